/*
 * Checks the text rules behind the pick lists: building a five-character help topic, cutting an
 * item string at its '$' marks, measuring the list width and reading the disabled bit. These work
 * on plain strings, except for one test that stores a topic through OverlayFields and reads the
 * record back from machine memory.
 */
#include "ui/menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/menus_test_rig.h"

namespace kv {
namespace {

// Four characters of the name survive, so a fifth gives way to the digit: "Conf0" with 15 becomes
// CONF plus F. The index is masked with 15, which turns 16 into 0 and 255 into F.
TEST(HelpTopicTest, PadsToFourAndAppendsTheHexDigitOfTheIndex) {
  struct Case {
    const char* name;
    int index;
    const char* topic;
  } cases[] = {
      {"RKV", 0, "RKV00"},      {"RKV", 5, "RKV05"},     {"", 3, "00003"},
      {"MAIN", 10, "MAINA"},    {"Conf0", 15, "CONFF"},  {"Benchmarks", 2, "BENC2"},
      {"log00", 1, "LOG01"},    {"ab", 16, "AB000"},     {"ab", 17, "AB001"},
      {"Utilities", 255, "UTILF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
    EXPECT_EQ(HelpTopicFor(c.name, c.index), c.topic);
  }
}

TEST(HelpTopicTest, StoredInTheOverlayBlockWithItsTerminator) {
  testkit::MenuRig rig;
  SetHelpTopic(rig.block, "Config", 4);
  EXPECT_EQ(rig.block.helpTopic(), "CONF4");
  // Reading the raw record bypasses helpTopic(), so the stored bytes themselves are checked. The
  // five characters fill bytes 0 to 4, which puts the NUL in byte 5.
  const auto stored = ReadRecord<OverlayBlock>(rig.u.machine.memory(), rig.kBlockAt);
  EXPECT_EQ(stored.helpTopic[5], '\0');
  EXPECT_EQ(std::string(stored.helpTopic, 5), "CONF4");
}

// For Ab and Longer the width is max(2, 6 + 1) + 1 = 8. An empty second item still counts one, so
// "$$" measures 2.
TEST(ItemStringTest, SplitsOnDollarAndMeasuresTheListWidth) {
  struct Case {
    std::string items;
    size_t cap;
    std::vector<std::string> split;
    int width;
  } cases[] = {
      // Later items count one character more than their length.
      {"Alpha$Beta$", 20, {"Alpha", "Beta"}, 6},
      {"Ab$Longer$", 20, {"Ab", "Longer"}, 8},
      {"Dial Controller$Answer Controller$Modem settings$Remote Site settings$"
       "Window settings$Quit, exit to DOS$",
       20, {"Dial Controller", "Answer Controller", "Modem settings", "Remote Site settings",
            "Window settings", "Quit, exit to DOS"}, 22},
      {"Diagnostics Main Menu$Controller send files$Remote send files$Settings$"
       "Quit, end diagnostic session$",
       20, {"Diagnostics Main Menu", "Controller send files", "Remote send files", "Settings",
            "Quit, end diagnostic session"}, 30},
      {"One$Two", 20, {"One"}, 4},  // text after the last '$' is no item
      {"", 20, {}, 1},
      {"$$", 20, {"", ""}, 2},
      {"A$B$C$D$", 2, {"A", "B"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    const auto split = SplitItems(c.items, c.cap);
    EXPECT_EQ(std::vector<std::string>(split.begin(), split.end()), c.split);
    EXPECT_EQ(PickListWidth(split), c.width);
  }
}

TEST(ItemStringTest, DisabledItemsShowTheirLetterWithoutBit7) {
  // 0xC4 is 'D' (0x44) with bit 7 set.
  EXPECT_TRUE(ItemDisabled("\xC4isk"));
  EXPECT_EQ(HotLetter("\xC4isk"), 'D');
  EXPECT_FALSE(ItemDisabled("Disk"));
  EXPECT_FALSE(ItemDisabled(""));
  EXPECT_EQ(HotLetter(""), 0);
}

}  // namespace
}  // namespace kv
