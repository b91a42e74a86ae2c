/*
 * Pins down the catalogue's order, titles, window layout, selection bits and machine filter
 * against fixed identifiers. A test works on its own TestSettings, which the catalogue functions
 * write their answers into, so calls within one test see what earlier calls left behind. The
 * selection test has to build the list before it can look anything up. The last two tests feed
 * hand-made MachineFacts to TestApplies, so no real hardware is consulted.
 */
#include "tests/test_catalogue.h"

#include <gtest/gtest.h>

#include <memory>

#include "overlay/records/record_io.h"

namespace kv {
namespace {

std::unique_ptr<TestSettings> Fresh() { return std::make_unique<TestSettings>(); }

TEST(TestCatalogueTest, ListHoldsEveryGroupSubgroupAndTestInOrder) {
  auto s = Fresh();
  ASSERT_EQ(BuildTestList(*s, 10), kCatalogueEntries);
  EXPECT_EQ(+s->testCount, 164);
  int groups = 0, subgroups = 0, tests = 0;
  for (int i = 0; i < s->testCount; ++i) {
    const uint32_t id = s->testList[i];
    // Strictly greater proves two things at once: the order is ascending and no identifier occurs
    // twice.
    if (i > 0) {
      EXPECT_GT(id, s->testList[i - 1]);
    }
    EXPECT_EQ(id & kTestSelected, 0u);
    // The lowest non-zero part decides the kind: 0x10203 is a test, 0x10200 a subgroup heading and
    // 0x10000 a group heading.
    if (TestOf(id) != 0)
      ++tests;
    else if (SubgroupOf(id) != 0)
      ++subgroups;
    else
      ++groups;
  }
  // The three counts add up to the list length: 10 + 14 + 140 = 164.
  EXPECT_EQ(groups, 10);
  EXPECT_EQ(subgroups, 14);
  EXPECT_EQ(tests, 140);
  EXPECT_EQ(s->testList[0], 0u);
  EXPECT_EQ(s->testList[163], 0x90002u);
  // The slot after the last entry is still zero, but so is entry 0, the CPU group, so a zero
  // cannot mark the end and loops must go by testCount.
  EXPECT_EQ(s->testList[164], 0u);
}

TEST(TestCatalogueTest, DescribeTestGivesTitlesAndRefusesWhatDoesNotExist) {
  auto s = Fresh();
  const struct {
    uint32_t id;
    int answer;
    const char *group, *subgroup, *test;
  } cases[] = {
      {0x10101, 1, "Memory Tests", "Base Memory tests", "Walking 1s test"},
      {0x10207, 1, "Memory Tests", "Extended Memory tests", "Inverted checkerboard test"},
      {0x30006, 1, "Fixed Disk Drive Tests", "", "Accordian read test"},
      {0x60101, 1, "Video/Monitor Tests", "Attribute tests", "Text 40x25 (mode 00H)"},
      {0x60603, 1, "Video/Monitor Tests", "Red/Green/Blue color purity tests", "Blue color purity"},
      {0x60809, 1, "Video/Monitor Tests", "Box color tests", "Graphics 320x200x256 (mode 13H)"},
      {0x90002, 1, "Game port Tests", "", "Paddle response test"},
      {0x10001, 0, "", "", ""},   // Memory has subgroups, no tests of its own
      {0x00100, 0, "", "", ""},   // CPU has no subgroups
      {0x10109, 0, "", "", ""},
      {0x60106, 0, "", "", ""},   // Attribute has five text modes
      {0x10600, 0, "", "", ""},
      {0xA0000, 0, "", "", ""},
  };
  // All rows share one record, so the refused identifiers at the end also prove that titles from
  // earlier rows are cleared.
  for (const auto& c : cases) {
    // The trace prints the identifier in decimal: 0x10101 shows as 65793.
    SCOPED_TRACE(c.id);
    EXPECT_EQ(DescribeTest(*s, c.id, 10), c.answer);
    EXPECT_EQ(FieldText(s->groupTitle), c.group);
    EXPECT_EQ(FieldText(s->subgroupTitle), c.subgroup);
    EXPECT_EQ(FieldText(s->testTitle), c.test);
  }
  // The selection bit is not part of the identifier.
  EXPECT_EQ(DescribeTest(*s, 0x80090002u, 10), 1);
}

TEST(TestCatalogueTest, LayoutChangesOnlyForHeadings) {
  auto s = Fresh();
  ASSERT_TRUE(DescribeTest(*s, 0x10100, 12));
  EXPECT_EQ(+s->windowWidth, 76);
  EXPECT_EQ(+s->windowHeight, 16);
  EXPECT_EQ(+s->currentRow, 6);
  EXPECT_EQ(+s->fixedHeight, 1);
  EXPECT_EQ(+s->groupWindow, 0);
  EXPECT_EQ(+s->windowX, 14);
  // A value DescribeTest would not choose here; if a test identifier rewrote the layout, the row
  // would be back at 6.
  s->currentRow = 9;  // the runner's line after some tests
  ASSERT_TRUE(DescribeTest(*s, 0x10103, 12));
  EXPECT_EQ(+s->currentRow, 9);
  // currentGroup keeps the group in its identifier position, while subgroup and test are plain
  // numbers. TestRunner::CurrentId relies on this when it ORs them together.
  EXPECT_EQ(s->currentGroup, 0x10000u);
  EXPECT_EQ(s->currentSubgroup, 1u);
  EXPECT_EQ(s->currentTest, 3u);
  ASSERT_TRUE(DescribeTest(*s, 0x80000, 12));
  EXPECT_EQ(+s->windowX, 0);
  EXPECT_EQ(+s->windowHeight, 22);
  EXPECT_EQ(+s->showTestLines, 0);
  ASSERT_TRUE(DescribeTest(*s, 0x40000, 12));
  EXPECT_EQ(+s->statusColumn, 16);
  EXPECT_EQ(+s->currentRow, 3);
}

TEST(TestCatalogueTest, SelectionFindsEveryEntryIncludingTheLast) {
  auto s = Fresh();
  BuildTestList(*s, 0);
  EXPECT_EQ(TestSelectionState(*s, 0x90002), 0);
  // Entry numbers start at 1, so index 163 answers 164 and 0 is left to mean "not listed".
  EXPECT_EQ(SetTestSelected(*s, 0x90002, true), 164);
  EXPECT_EQ(TestSelectionState(*s, 0x90002), 1);
  EXPECT_EQ(TestSelectionState(*s, 0x10009), -1);
  EXPECT_EQ(SetTestSelected(*s, 0x10009, true), 0);
  EXPECT_EQ(TestSelectionState(*s, 0xA0000), -1);
  ClearTestSelection(*s);
  EXPECT_EQ(TestSelectionState(*s, 0x90002), 0);
}

// A CGA machine with one serial port, a drive, 384 KB of extended memory and 16 KB of video memory
// at 0xB8000. Whatever stays at its default accounts for groups the table expects to be refused,
// such as 0x30000 and 0x50000.
MachineFacts AtFacts() {
  MachineFacts f;
  f.block.videoType[0] = 2;  // CGA
  f.block.serialPort[0] = 0x3F8;
  f.block.driveType[0] = 4;
  f.block.cmosExtMemKb = 384;
  f.map.entryCount = 1;
  f.map.entries[0].start = 0xB8000;
  f.map.entries[0].size = 0x4000;
  f.map.entries[0].type = kEntryVideoRam;
  f.mouseResets = [] { return true; };
  return f;
}

TEST(TestCatalogueTest, TestAppliesFollowsTheMachine) {
  auto s = Fresh();
  MachineFacts f = AtFacts();
  const struct {
    uint32_t id;
    bool applies;
  } cases[] = {
      {0x00000, true},  {0x10100, true},  {0x10200, true},  {0x10300, false}, {0x10400, false},
      {0x10500, true},  {0x10501, false}, {0x10502, true},  {0x10503, true},  {0x10504, false},
      {0x20000, true},  {0x30000, false}, {0x40000, true},  {0x50000, false}, {0x60000, true},
      {0x60101, true},  {0x60107, false},  // CGA: no mode 7 (there is no 7th attribute test either)
      {0x60105, false},                    // Attribute test 5 is mode 7
      {0x60206, true},                     // mode 4 on a CGA
      {0x60901, false},                    // no panning on a CGA
      {0x70000, true},  {0x80000, true},  {0x90000, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TestApplies(*s, f, c.id), c.applies) << std::hex << c.id;
  // An XMS driver owns extended memory.
  f.xms.version = 300;
  // Both answers are the reverse of the table's, with only the XMS version changed.
  EXPECT_FALSE(TestApplies(*s, f, 0x10200));
  EXPECT_TRUE(TestApplies(*s, f, 0x10400));
  // The link's serial port takes the console groups away.
  f.block.linkActive = 1;
  // Groups 6, 7 and 8 applied in the table, so their refusal here comes from linkActive alone.
  for (uint32_t g : {6u, 7u, 8u, 9u}) EXPECT_FALSE(TestApplies(*s, f, g << 16)) << g;
  for (uint32_t g : {0u, 1u, 2u, 4u}) EXPECT_TRUE(TestApplies(*s, f, g << 16)) << g;
}

TEST(TestCatalogueTest, MdaDisplayRunsOnlyModeSeven) {
  auto s = Fresh();
  MachineFacts f;
  f.block.videoType[0] = 1;
  f.map.entryCount = 1;
  f.map.entries[0] = {0, kEntryVideoRam, "", 0xB0000, 0x1000, 0};
  for (uint32_t sub = 1; sub <= 9; ++sub) {
    // The expected modes come from a separate record, because TestApplies refills the mode list in
    // its own settings while this loop is still reading. The list counts from 1.
    TestSettings scratch{};
    FillVideoModeList(scratch, sub);
    for (uint32_t t = 1; t <= scratch.videoModeCount; ++t)
      EXPECT_EQ(TestApplies(*s, f, MakeTestId(6, sub, t)), scratch.videoModes[t] == 7) << sub << " " << t;
  }
}

}  // namespace
}  // namespace kv
