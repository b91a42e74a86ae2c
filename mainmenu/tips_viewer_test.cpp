/*
 * Tests the loading and lookup of tips on byte vectors, then runs ShowTips against a fake main
 * program. The fake takes scripted keys and records windows, scroll calls, messages, open handles
 * and freed blocks, which the tests compare with what the viewer should have done. The last test
 * builds a tips file from the source text in the project tree and is skipped when the environment
 * does not say where that is.
 */
#include "mainmenu/tips_viewer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mainmenu/tips_file.h"
#include "overlay/key_codes.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

// Must equal the upper-case path that ShowTips joins from the directory given in Show() and the
// file name.
constexpr char kFile[] = "C:\\RKV\\TIPS.SPL";

std::vector<std::string> Lines(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("tip line " + std::to_string(i + 1));
  return out;
}

// The order matters: the "?" entry stands before the exact one with the same four characters, and
// the tests use the positions. LONG0 has more lines than the window shows, and COLR0 mixes colour
// codes with another control code.
std::vector<uint8_t> Tips() {
  return FormatTipsFile({{"MEMT?Memory any", {"any"}},
                         {"MEMT1Memory one", {"one"}},
                         {"LONG0Long tip", Lines(25)},
                         {"COLR0Colours", {"\004Head\001 a\007b"}}});
}

TEST(TipsFileTest, KeysMatchFourCharactersAndTheSubKey) {
  HelpTable index;
  const auto bytes = Tips();
  size_t pos = 0;
  ASSERT_TRUE(LoadTipsIndex(
      [&](uint8_t* out, uint16_t n) {
        // The position only moves by amounts that fitted, so this subtraction cannot wrap around.
        if (bytes.size() - pos < n) return false;
        std::memcpy(out, bytes.data() + pos, n);
        pos += n;
        return true;
      },
      uint32_t(bytes.size()), index));
  EXPECT_EQ(index.count, 4);
  EXPECT_EQ(index.reserved, 10);  // "Memory any" is the longest title
  EXPECT_EQ(FindTip(index, "MEMT1"), 0);  // the first in the file wins
  EXPECT_EQ(FindTip(index, "MEMT7"), 0);
  EXPECT_EQ(FindTip(index, "LONG0"), 2);
  // The sub-key of LONG0 is a plain 0 and no wildcard, and a key of fewer than five characters
  // matches nothing.
  EXPECT_EQ(FindTip(index, "LONG1"), -1);
  EXPECT_EQ(FindTip(index, "MEM"), -1);
}

TEST(TipsFileTest, DamagedFilesAreRefused) {
  const auto good = Tips();
  // Starts at position 0 with a new table on each call, so the cases do not affect one another.
  auto load = [](const std::vector<uint8_t>& bytes) {
    HelpTable index;
    size_t pos = 0;
    return LoadTipsIndex(
        [&](uint8_t* out, uint16_t n) {
          if (bytes.size() - pos < n) return false;
          std::memcpy(out, bytes.data() + pos, n);
          pos += n;
          return true;
        },
        uint32_t(bytes.size()), index);
  };
  // 5 key characters and 56 of title make 61, one over the limit.
  auto longString = FormatTipsFile({{"AAAA0" + std::string(56, 't'), {"x"}}});
  auto pastEnd = good;
  // The header takes 4 bytes and the offset is stored low byte first, so this is its highest byte
  // and the offset becomes at least 0x7F000000.
  pastEnd[4 + 3] = 0x7F;  // the first entry's text offset far past the end
  EXPECT_TRUE(load(good));
  EXPECT_FALSE(load(std::vector<uint8_t>(good.begin(), good.begin() + 3)));
  // The header and the first entry take 4 + 6 + 16 = 26 bytes, so a cut at 30 falls inside the
  // second entry's offset and line count.
  EXPECT_FALSE(load(std::vector<uint8_t>(good.begin(), good.begin() + 30)));
  EXPECT_FALSE(load(longString));
  EXPECT_FALSE(load(pastEnd));
  // More than 128 entries: the first 128 are kept.
  std::vector<HelpSourceTopic> many;
  // Dropping the leading 1 of 1000 + i leaves three digits, so the keys run from T000 to T129,
  // each with sub-key 0.
  for (int i = 0; i < 130; ++i) many.push_back({"T" + std::to_string(1000 + i).substr(1) + "0Tip", {"x"}});
  const auto big = FormatTipsFile(many);
  HelpTable index;
  size_t pos = 0;
  ASSERT_TRUE(LoadTipsIndex(
      [&](uint8_t* out, uint16_t n) {
        if (big.size() - pos < n) return false;
        std::memcpy(out, big.data() + pos, n);
        pos += n;
        return true;
      },
      uint32_t(big.size()), index));
  EXPECT_EQ(index.count, kTipsEntryLimit);
}

class TipsViewerTest : public ::testing::Test {
 protected:
  TipsViewerTest() : client(rig.cpu, rig.mem, {0, 0x2000}) { rig.files[kFile] = Tips(); }
  // Each key answers one ScrollList call, so it stands for one turn of a screen's loop.
  void Show(std::string key, std::initializer_list<uint16_t> keys) {
    rig.scrollKeys = keys;
    ShowTips(client, "C:\\RKV\\", key);
  }
  // Declared before the client, which is constructed from the rig's processor and memory.
  testkit::FakeMainProgram rig;
  ServiceClient client;
};

TEST_F(TipsViewerTest, ShowsTheMatchingTipAndScrollsALongOne) {
  Show("MEMT1", {key::kEsc});
  ASSERT_EQ(rig.windows.size(), 1u);
  EXPECT_EQ(rig.windows[0].title, kTipsWindowTitle);
  // One title row and the single line of the text.
  EXPECT_EQ(rig.windows[0].height, 2);
  EXPECT_TRUE(rig.ScreenHas("Memory any"));
  EXPECT_EQ(rig.prompts.back(), kTipsTextPrompt);
  rig.windows.clear();
  Show("LONG0", {key::kEsc});
  EXPECT_EQ(rig.windows[0].height, 11);
  // The scroll call gets all 25 lines as its total but only the 10 visible ones as rows.
  EXPECT_EQ(rig.scrollCalls.back().total, 25);
  EXPECT_EQ(rig.scrollCalls.back().rows, 10);
  EXPECT_EQ(rig.freed.size(), 6u);  // per run: the two blocks and the path's
  EXPECT_EQ(rig.openHandles, 0);
}

TEST_F(TipsViewerTest, ColourCodesTakeNoColumnAndOtherCodesLeaveABlank) {
  Show("COLR0", {key::kEsc});
  // Window at (2, 5): row 1 is screen row 7, column 1 screen column 4.
  EXPECT_EQ(rig.At(4, 7, 8), "Head a b");
  EXPECT_EQ(rig.AttrAt(4, 7), testkit::kColourHeading);
  // Column 9 is the "a", which follows the change to colour 1.
  EXPECT_EQ(rig.AttrAt(9, 7), testkit::kColourInfo1);
}

TEST_F(TipsViewerTest, IndexKeyOpensTheIndexWhereEnterShowsATip) {
  Show("INDEX", {'M', key::kEnter, key::kEsc});
  // The index, drawn again after the letter, then the tip.
  ASSERT_EQ(rig.windows.size(), 3u);
  const auto& index = rig.windows[0];
  // The longest title has 10 characters and the window adds 2; half of 12 is the 6 taken from
  // column 40 below.
  EXPECT_EQ(index.width, 12);
  EXPECT_EQ(index.x, 40 - 6);
  EXPECT_EQ(index.height, 21);
  EXPECT_EQ(rig.scrollCalls[0].rows, 20);
  EXPECT_EQ(rig.scrollCalls[0].total, 4);
  // "M": fewer than 20 from there, so the list starts at 0 and the cursor
  // goes to the first "M" title.
  EXPECT_EQ(rig.scrollCalls[1].first, 0);
  EXPECT_EQ(rig.scrollCalls[1].cursor, 0);
  EXPECT_EQ(rig.windows[2].title, kTipsWindowTitle);
  EXPECT_TRUE(rig.ScreenHas("Memory any"));
}

TEST_F(TipsViewerTest, UnknownKeySaysSoAndGoesToTheIndex) {
  // The text window is not opened for an unknown key, so the one window recorded is the index, and
  // Esc leaves from there.
  Show("ZZZZ1", {key::kEsc});
  EXPECT_EQ(rig.messages, std::vector<std::string>{std::string(kTipsNoText) + "ZZZZ1"});
  ASSERT_EQ(rig.windows.size(), 1u);
  EXPECT_EQ(rig.windows[0].height, 21);
}

TEST_F(TipsViewerTest, MissingOrDamagedFileGivesTheErrorLineAndWritesNothing) {
  // The empty vector stands for a missing file; the other ends after 3 bytes, inside the 4-byte
  // header.
  for (const auto& file : {std::vector<uint8_t>(), std::vector<uint8_t>{5, 0, 10}}) {
    rig.files.clear();
    if (!file.empty()) rig.files[kFile] = file;
    const auto before = rig.files;
    rig.errorLines.clear();
    // No keys are scripted, as no screen should come up to ask for one.
    Show("MEMT1", {});
    EXPECT_EQ(rig.errorLines, std::vector<std::string>{kTipsLoadError});
    EXPECT_TRUE(rig.windows.empty());
    EXPECT_EQ(rig.files, before);
    EXPECT_EQ(rig.openHandles, 0);
  }
}

TEST_F(TipsViewerTest, NoMemoryFreesTheBlockThatWasGranted) {
  rig.segLimit = uint16_t(rig.nextSeg + 200);  // room for the text buffer only
  Show("MEMT1", {});
  EXPECT_EQ(rig.errorLines, std::vector<std::string>{kTipsNoMemory});
  EXPECT_EQ(rig.freed.size(), 1u);
}

}  // namespace
}  // namespace kv

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "inventory/help_source.h"

namespace kv {
namespace {

// The shipped TIPS.SPL: it builds, the key every test line carries finds a
// tip, and every line fits the tips window.
TEST(ShippedTipsTest, TheTestLineKeyFindsATipAndEveryLineFits) {
  const char* root = std::getenv("RKV_SOURCE_DIR");
  if (!root) GTEST_SKIP() << "RKV_SOURCE_DIR not set (run through CTest)";
  std::ifstream in(std::string(root) + "/data/tips.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<HelpSourceError> errors;
  const auto entries = HelpShippingOrder(ParseHelpSource(text.str(), errors, kTipsStringLimit));
  // Each parse error is reported with its line and the test goes on, so one run lists them all.
  for (const auto& e : errors) ADD_FAILURE() << "tips.txt:" << e.line << ": " << e.why;
  const auto bytes = FormatTipsFile(entries);
  HelpTable index;
  size_t pos = 0;
  ASSERT_TRUE(LoadTipsIndex(
      [&](uint8_t* out, uint16_t n) {
        if (bytes.size() - pos < n) return false;
        std::memcpy(out, bytes.data() + pos, n);
        pos += n;
        return true;
      },
      uint32_t(bytes.size()), index));
  EXPECT_GE(FindTip(index, "0000F"), 0);  // the runner's key, '0000FFFF'
  EXPECT_GE(index.count, 10);
  for (const auto& e : entries)
    for (const auto& line : e.lines) {
      // The runs themselves are dropped; only the column they end at counts, and the bound of 71
      // is one below the width of 72 that Text() gives its window.
      int end = 0;
      HelpLineRuns(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()), end, 200,
                   true);
      EXPECT_LE(end, 71) << e.name << ": " << line;
    }
}

}  // namespace
}  // namespace kv
