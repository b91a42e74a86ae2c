/*
 * Checks the memory map's summary, detail rows and key handling on a fake main program's screen.
 * One hand-built map serves nearly all the tests, which either draw into a window they open
 * themselves or run ShowMemoryMap on queued keys. The expected addresses, sizes and kilobytes
 * follow from that map, so a change to an entry changes the strings below.
 */
#include "sysinfo/memory_map_view.h"

#include <gtest/gtest.h>

#include <string>

#include "overlay/records/record_io.h"
#include "probe/memory_table.h"
#include "sysinfo/fake_main_program.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

MemoryMap AtMap() {
  MemoryMap m{};
  m.areaStart[1] = 0;
  // Area ends are inclusive: 0 to 0x117FF is 0x11800 bytes, the 70 Kbytes of the summary row.
  m.areaEnd[1] = 0x117FF;
  m.areaStart[2] = 0x11800;
  m.areaEnd[2] = 0x9FFFF;
  m.areaStart[3] = 0xA0000;
  m.areaEnd[3] = 0xFFFFF;
  addEntry(m, 1, kEntryInterrupts, 0, 0, 0x400, "Interrupts");
  addEntry(m, 1, kEntryBiosData, 0, 0x400, 0x100, "BIOS Data Area");
  addEntry(m, 2, kEntryProgram, 0x1181, 0x11800, 0x1500, "COMMAND");
  // The program ends at 12CFF and its environment starts one paragraph later, at 12D10. From there
  // the entries run without a gap to the end of the area at 9FFFF.
  addEntry(m, 2, kEntryEnvironment, 0x1181, 0x12D10, 0x2E0, "COMMAND");
  addEntry(m, 2, kEntryMasterEnvironment, 0x1181, 0x12FF0, 0x10, "COMMAND");
  addEntry(m, 2, kEntryFreeMemory, 0, 0x13000, 0x8D000, "Free Memory");
  // Eleven upper-memory entries: more than the detail window shows.
  for (int i = 0; i < 11; ++i)
    addEntry(m, 3, kEntryNotUsed, 0, 0xA0000 + uint32_t(i) * 0x4000, 0x4000, "Not Used");
  return m;
}

class MemoryMapViewTest : public ::testing::Test {
 protected:
  MemoryMapViewTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {}
  FakeMainProgram rig;
  ServiceClient client;
};

TEST_F(MemoryMapViewTest, SummaryShowsTheThreeAreas) {
  OpenWindow(client, 3, 6, 51, 4, {}, false);
  DrawMemorySummary(client, AtMap());
  // Interior from (4, 7).
  EXPECT_EQ(rig.At(4 + 21, 7, 30), "Start   End     Size    Kbytes");
  EXPECT_EQ(rig.At(4 + 1, 8, 50), "DOS system area    000000  0117FF   011800      70");
  EXPECT_EQ(rig.At(4 + 1, 9, 50), "Program area       011800  09FFFF   08E800     570");
  EXPECT_EQ(rig.At(4 + 1, 10, 50), "Upper memory area  0A0000  0FFFFF   060000     384");
  // The first letter has the option key colour because it also picks the row; the rest of the name
  // has the heading colour.
  EXPECT_EQ(rig.AttrAt(4 + 1, 9), testkit::kColourOptionKey);
  EXPECT_EQ(rig.AttrAt(4 + 2, 9), testkit::kColourHeading);
}

TEST_F(MemoryMapViewTest, DetailRowsAndTheirColours) {
  const MemoryMap m = AtMap();
  OpenWindow(client, 5, 10, 57, 5, {}, true);
  DrawMemoryDetailRows(client, m, 2, 0, 4);
  // Interior from (6, 11); rows from window row 1.
  EXPECT_EQ(rig.At(6 + 1, 12, 55), "011800  012CFF  COMMAND                001500         5");
  EXPECT_EQ(rig.At(6 + 17, 13, 14), "COMMAND (ENV) ");
  EXPECT_EQ(rig.At(6 + 17, 14, 21), "COMMAND (MASTER ENV) ");
  EXPECT_EQ(rig.At(6 + 1, 15, 55), "013000  09FFFF  Free Memory            08D000       564");
  // Free memory is set apart by colour: its name does not use the colour of a program's name.
  EXPECT_EQ(rig.AttrAt(6 + 17, 15), testkit::kColourOptionKey);
  EXPECT_EQ(rig.AttrAt(6 + 17, 12), testkit::kColourInfo2);
  EXPECT_EQ(rig.AttrAt(6 + 1, 12), testkit::kColourInfo1);
  EXPECT_EQ(MemoryDetailHeading(), "Start   End                             Size      Kbytes");
}

TEST_F(MemoryMapViewTest, RowCountsPerArea) {
  MemoryMap m = AtMap();
  EXPECT_EQ(AreaRowCount(m, 1), 2);
  EXPECT_EQ(AreaRowCount(m, 2), 4);
  EXPECT_EQ(AreaRowCount(m, 3), 11);
  // An area without entries: heading only, no negative count.
  for (int i = m.entryCount - 1; i >= 0; --i)
    if (m.entries[i].area == 3) deleteEntry(m, i);
  // The loop goes from the last index down, so a removal cannot shift an entry that is still to be
  // visited.
  EXPECT_EQ(AreaRowCount(m, 3), 0);
  EXPECT_EQ(AreaRowCount(MemoryMap{}, 1), 0);
}

TEST_F(MemoryMapViewTest, KeysOpenTheirAreasPrintAndReturn) {
  const MemoryMap m = AtMap();
  const struct {
    const char* what;
    std::deque<uint16_t> keys;
    // Rows count from 0 and areas from 1, so remembered row 1 opens area 2.
    uint16_t remembered;
    int area;  // of the detail window, 0 for none
  } cases[] = {
      {"Enter on the remembered row", {viewkey::kEnter, viewkey::kEsc, viewkey::kEsc}, 1, 2},
      {"letter u", {'u', viewkey::kEsc, viewkey::kEsc}, 0, 3},
      {"letter D", {'D', viewkey::kEsc, viewkey::kEsc}, 2, 1},
      {"Esc only", {viewkey::kEsc}, 0, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    rig.windows.clear();
    // Where a detail window opens, the first Esc closes it and the second closes the summary.
    rig.scrollKeys = tc.keys;
    uint16_t row = tc.remembered;
    ShowMemoryMap(client, m, 1, row);
    ASSERT_EQ(rig.windows.size(), tc.area ? 2u : 1u);
    EXPECT_EQ(rig.windows[0].x, 3);
    EXPECT_EQ(rig.windows[0].y, 6);
    EXPECT_EQ(rig.windows[0].width, 51);
    EXPECT_EQ(rig.windows[0].height, 4);
    if (tc.area) {
      const auto& w = rig.windows[1];
      EXPECT_EQ(w.x, 5);
      EXPECT_EQ(w.y, tc.area + 8);
      // One heading row plus at most eight entries: area 2 with four entries is 5 high, area 3
      // with eleven is 9.
      EXPECT_EQ(w.height, std::min(AreaRowCount(m, tc.area), 8) + 1);
      EXPECT_TRUE(w.f10);
      // A letter moves the remembered row too: 'D' starts from row 2 and leaves 0.
      EXPECT_EQ(row, tc.area - 1);
    }
    // A key left over would mean that a window returned too early.
    EXPECT_TRUE(rig.scrollKeys.empty());
  }
  EXPECT_EQ(rig.helpTopics.front(), "CMEM1");

  // An empty area: the heading alone, and no list on the frame below it.
  MemoryMap noUpper = m;
  for (int i = noUpper.entryCount - 1; i >= 0; --i)
    if (noUpper.entries[i].area == 3) deleteEntry(noUpper, i);
  rig.windows.clear();
  rig.scrollKeys = {'U', viewkey::kEsc};
  // With no rows there is no list to scroll, so the detail window takes its keys from rig.keys,
  // while the summary goes on reading rig.scrollKeys.
  rig.keys = {viewkey::kF10, viewkey::kEsc};
  uint16_t emptyRow = 0;
  ShowMemoryMap(client, noUpper, 1, emptyRow);
  ASSERT_EQ(rig.windows.size(), 2u);
  EXPECT_EQ(rig.windows[1].height, 1);
  EXPECT_EQ(rig.printTitles.back(), "Upper memory area");
  // F10 on the empty area sends the title but no rows.
  EXPECT_TRUE(rig.printed.empty());
  EXPECT_TRUE(rig.keys.empty());

  // F10 in the upper-memory detail prints all eleven rows, not the eight shown.
  rig.scrollKeys = {'U', viewkey::kF10, viewkey::kEsc, viewkey::kEsc};
  uint16_t row = 0;
  ShowMemoryMap(client, m, 1, row);
  EXPECT_EQ(rig.printTitles.back(), "Upper memory area");
  EXPECT_EQ(rig.printSubtitles.back(), MemoryDetailHeading());
  ASSERT_EQ(rig.printed.size(), 11u);
  // The last entry starts at A0000 + 10 * 4000 = C8000, and 0x4000 bytes are 16 KB.
  EXPECT_EQ(rig.printed[10], "0C8000  0CBFFF  Not Used               004000        16");
}

}  // namespace
}  // namespace kv
