/*
 * Checks the chip map's layout, lookup, drawing and file checks on plain maps, then runs the
 * dialogs against a fake main program. The dialog tests queue keys and edits in the rig before the
 * call and afterwards look at its screen, files and prompts. EightBitBoard supplies the shared
 * map, whose 256 KB banks do not divide 640 KB evenly, which brings out the edge cases.
 */
#include "mainmenu/ram_chip_map.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mainmenu/ram_chip_editor.h"
#include "overlay/key_codes.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

// Board 1: 640 KB base from 0, banks of 256 Kbit 1-bit chips, 8-bit word.
RamChipMap EightBitBoard(int banks, int32_t extended = 0) {
  RamChipMap map = DefaultRamChipMap();
  map.banksMinus1[0] = int16_t(banks - 1);
  map.parity[0] = 0;
  // Sets the chips of all ten banks, so a test may pick any bank count.
  for (int k = 0; k < kRamBanks; ++k) map.chipSize[0][k] = 2;
  map.baseMemory[0] = 640;
  map.extendedMemory[0] = extended;
  map.extendedStart[0] = extended ? 1024 : 0;
  // The fields were set directly, so the starts from DefaultRamChipMap are stale until this call;
  // lookups would find no bank.
  LayOutBanks(map, 0);
  return map;
}

// The third bank starts at 512, below the 640 KB end, and is placed. The fourth would start at
// 768, so it depends on extended memory.
TEST(RamChipMapTest, BanksAreLaidOutThroughBaseThenExtendedMemory) {
  RamChipMap map = EightBitBoard(4);
  EXPECT_EQ(map.bankSize[0][0], 256);
  EXPECT_EQ(map.bankStart[0][0], 0);
  EXPECT_EQ(map.bankStart[0][1], 256);
  EXPECT_EQ(map.bankStart[0][2], 512);
  EXPECT_EQ(map.bankStart[0][3], -1);  // no extended memory to go on with
  map = EightBitBoard(4, 512);
  EXPECT_EQ(map.bankStart[0][3], 1024);
}

// Board 2 has a 16-bit word, so its lane can be 0 or 1; board 1 always gives lane 0. The address
// 300000 is about 293 KB and so falls in the bank from 256 to 512.
TEST(RamChipMapTest, LookupFindsBoardBankAndLaneWithHalfOpenRanges) {
  RamChipMap map = EightBitBoard(3);
  map.wordSize[1] = 1;
  map.banksMinus1[1] = 0;
  map.chipSize[1][0] = 3;  // 1 Mbit x 2 lanes = 2048 KB
  map.extendedMemory[1] = 2048;
  map.extendedStart[1] = 1024;
  LayOutBanks(map, 1);
  const struct {
    uint32_t address;
    int board, bank, lane;
  } cases[] = {
      {300000, 0, 1, 0},
      {0, 0, 0, 0},
      {256 * 1024 - 1, 0, 0, 0},
      {256 * 1024, 0, 1, 0},           // the boundary belongs to the bank that starts there
      {640 * 1024 - 1, 0, 2, 0},
      {640 * 1024, -1, -1, 0},         // the top of base memory is on no board
      {1024 * 1024, 1, 0, 0},
      {1024 * 1024 + 3, 1, 0, 1},      // lane = offset mod 2
      {3072 * 1024, -1, -1, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.address);
    const RamChipHit hit = FindRamChip(map, tc.address);
    EXPECT_EQ(hit.board, tc.board);
    EXPECT_EQ(hit.bank, tc.bank);
    // The lane means nothing without a bank, so it is not compared for misses.
    if (tc.bank >= 0) {
      EXPECT_EQ(hit.lane, tc.lane);
    }
  }
  // On a board but past its placed banks.
  RamChipMap two = EightBitBoard(2);
  // Two banks end at 512 KB while the board's base memory runs to 640, so 600 KB is on the board
  // but in no bank.
  const RamChipHit hit = FindRamChip(two, 600 * 1024);
  EXPECT_EQ(hit.board, 0);
  EXPECT_EQ(hit.bank, -1);
}

TEST(RamChipMapTest, BadBitsMarkTheirChipRows) {
  const RamChipMap map = EightBitBoard(3);
  const auto rows = DrawBank(map, 0, 1, true, true, true, "7654*210p", 0);
  ASSERT_EQ(rows.size(), 11u);  // frame, parity on top, 8 chip rows, frame
  EXPECT_EQ(rows[1].substr(1, 4), "pppp");
  // Bit 3 is the fourth chip row from the top (bit 0 on top).
  for (int bit = 0; bit < 8; ++bit) {
    // Row 0 is the frame and row 1 the parity, so bit n is drawn on row 2 + n. Checking all eight
    // bits shows that no other row is marked.
    const bool marked = rows[size_t(2 + bit)].substr(1, 4) == "****";
    EXPECT_EQ(marked, bit == 3) << bit;
  }
  EXPECT_EQ(rows[0][0], char(0xC9));
  // With parity alone bad, the mark goes to the parity row under the top frame.
  const auto parity = DrawBank(map, 0, 1, true, true, false, "76543210*", 0);
  EXPECT_EQ(parity[1].substr(1, 4), "****");
}

TEST(RamChipMapTest, DamagedFilesAreRefusedWhole) {
  const RamChipMap good = EightBitBoard(3);
  const auto bytes = FormatRamChipMap(good);
  ASSERT_TRUE(ParseRamChipMap(bytes));
  // Copies the valid record and overwrites bytes at one offset, so each case differs from an
  // accepted file in one respect. The offsets are those asserted in the header.
  auto with = [&](size_t offset, std::initializer_list<uint8_t> b) {
    auto copy = bytes;
    std::memcpy(copy.data() + offset, std::data(b), b.size());
    return copy;
  };
  // A stored count of 10 means eleven banks, as the field holds the count less one. The chip size
  // case hits the sixth bank of board 2, which has just one bank in use: unused banks are checked
  // too.
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
      {"long", [&] { auto v = bytes; v.push_back(0); return v; }()},
      {"ten banks and more", with(0, {10, 0})},
      {"word size code", with(12, {3, 0})},
      {"parity code", with(24 + 2, {0xFF, 0xFF})},
      {"chip size code", with(36 + 2 * 15, {5, 0})},
      {"chip type code", with(156, {3, 0})},
      {"negative base memory", with(756, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"description without NUL", [&] { auto v = bytes; std::memset(v.data() + 852, 'x', 31); return v; }()},
  };
  for (const auto& tc : cases) EXPECT_FALSE(ParseRamChipMap(tc.file)) << tc.what;
  // Stored starts are computed again, never trusted.
  auto stale = with(516 + 4, {0x00, 0x10, 0, 0});
  const auto parsed = ParseRamChipMap(stale);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->bankStart[0][1], 256);
}

// The rig must be declared before the client, since members are built in that order and the
// client's constructor takes the rig's cpu and memory.
class RamChipDialogTest : public ::testing::Test {
 protected:
  RamChipDialogTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {}
  testkit::FakeMainProgram rig;
  ServiceClient client;
};

TEST_F(RamChipDialogTest, LookupFromTheLogNamesBankAndChips) {
  // With an address given, the dialog asks for no keys and stops once, at the final wait.
  RamChipLookup(client, EightBitBoard(3), 300000, "7654*210p");
  EXPECT_EQ(rig.windows.back().title, kRamChipLookupTitle);
  EXPECT_TRUE(rig.ScreenHas("System Board"));
  EXPECT_EQ(rig.waits, 1);
  // Bank 1's drawing, framed double, with the fourth chip row marked.
  EXPECT_TRUE(rig.ScreenHas(std::string(1, char(0xBA)) + "****"));
}

TEST_F(RamChipDialogTest, LookupOfAnAddressOnNoBoardSaysSo) {
  // 0x200000 is 2 MB, far above the 640 KB board. The second call takes the other miss, on the
  // board but past its two banks.
  RamChipLookup(client, EightBitBoard(3), 0x200000, "76543210p");
  EXPECT_TRUE(rig.ScreenHas(kNotOnAnyBoard));
  RamChipLookup(client, EightBitBoard(2), 600 * 1024, "76543210p");
  EXPECT_TRUE(rig.ScreenHas("This memory address is on board 1 but is not represented in any of the banks."));
}

TEST_F(RamChipDialogTest, DamagedOrMissingFileGivesTheDefaultMapAndEscWritesNothing) {
  // A file of 100 bytes fails the size check, so the default map is shown. Comparing the files
  // before and after proves that the damaged one is left as it was.
  rig.files["C:\\RKV\\RAMCHIP.SPL"] = std::vector<uint8_t>(100, 0xFF);
  const auto before = rig.files;
  rig.keys = {};
  rig.edits = {};
  EditRamChipMap(client, "C:\\RKV\\");
  EXPECT_EQ(rig.files, before);
  EXPECT_TRUE(rig.ScreenHas("System Board"));
  EXPECT_EQ(rig.helpTopics.back(), "SETT3");
}

TEST_F(RamChipDialogTest, EndSavesTheEditedMap) {
  // The edit ends the description, the first field, with End: the new text has to be stored before
  // the key leaves the screen. The directory has no trailing backslash here, which tests that the
  // name is joined properly.
  rig.edits = {testkit::Edit{key::kEnd, "Main board", 0, true}};
  EditRamChipMap(client, "C:\\RKV");
  const auto it = rig.files.find("C:\\RKV\\RAMCHIP.SPL");
  ASSERT_NE(it, rig.files.end());
  const auto map = ParseRamChipMap(it->second);
  ASSERT_TRUE(map);
  EXPECT_STREQ(map->description[0], "Main board");
}

}  // namespace
}  // namespace kv
namespace kv {
namespace {
// The first prompt belongs to the description and the second to the number of banks, where PgDn is
// read as a plain key. Board sets the help topic each time it starts, so a count other than 1
// shows that a second board was opened.
TEST_F(RamChipDialogTest, DownLeavesTheDescriptionAndPgDnTurnsTheBoard) {
  rig.edits = {testkit::Edit{key::kDown, "", 0, false}};
  rig.keys = {key::kPgDn};
  EditRamChipMap(client, "C:\\RKV");
  ASSERT_GE(rig.prompts.size(), 2u);
  EXPECT_NE(rig.prompts[1].find("Left/Right arrow Change banks"), std::string::npos);
  EXPECT_NE(rig.helpTopics.size(), 1u);
}
}  // namespace
}  // namespace kv
