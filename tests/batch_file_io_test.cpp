/*
 * Takes a batch record through its whole life: built new, opened and collapsed as a tree, turned
 * into bytes, read back, fitted to a machine and applied to a test list. Entries are compared as
 * raw 32-bit values, with group, subgroup and test in the three low bytes and the selected flag in
 * bit 31. The record starts from Settings(), whose values ParseBatchFile accepts.
 */
#include "tests/batch_file_io.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "overlay/records/record_io.h"

namespace kv {
namespace {

// Keep these within what ParseBatchFile allows: the round trip and the last check of the
// damaged-file test load an image built from them.
std::unique_ptr<TestSettings> Settings() {
  auto s = std::make_unique<TestSettings>();
  s->passes = 3;
  s->serialMaxBaud = 9600;
  s->baseEndKb = 640;
  s->allMemory[kBaseMemory] = 1;
  s->pauseMode = 2;
  s->disketteMask = 15;
  s->serialMask = 5;
  return s;
}

std::vector<uint32_t> Ids(const BatchFile& b) {
  std::vector<uint32_t> ids;
  for (int i = 0; i < b.entryCount; ++i) ids.push_back(uint32_t(+b.entries[i]));
  return ids;
}

TEST(BatchFileTest, NewFileListsTheTenGroupsAndTheSettings) {
  auto b = std::make_unique<BatchFile>();
  SetFieldText(b->filePath, "C:\\RKV\\X.KVB");
  NewBatchFile(*b, *Settings());
  EXPECT_EQ(Ids(*b), (std::vector<uint32_t>{0, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000,
                                            0x80000, 0x90000}));
  EXPECT_EQ(+b->passes, 3u);
  EXPECT_EQ(+b->serialMask, 5);
  EXPECT_EQ(FieldText(b->filePath), "C:\\RKV\\X.KVB");
}

TEST(BatchFileTest, TreeOpensAndCollapsesBackToTheGroups) {
  auto b = std::make_unique<BatchFile>();
  NewBatchFile(*b, *Settings());
  BatchSelect(*b, 0x10000, true);
  ASSERT_EQ(+b->entryCount, 15);
  // Bit 31 marks the selected group. Its five subgroups went in right after it, so the count grew
  // from 10 to 15.
  EXPECT_EQ(+b->entries[1], 0x80010000u);
  EXPECT_EQ(+b->entries[2], 0x10100u);
  EXPECT_EQ(+b->entries[6], 0x10500u);
  BatchSelect(*b, 0x10100, true);
  ASSERT_EQ(+b->entryCount, 23);
  EXPECT_EQ(+b->entries[3], 0x10101u);
  EXPECT_EQ(+b->entries[10], 0x10108u);
  // Eight tests went in below their subgroup, 15 + 8 = 23, which pushes the next subgroup from
  // entry 3 to entry 11.
  EXPECT_EQ(+b->entries[11], 0x10200u);
  BatchSelect(*b, 0x10103, true);
  BatchSelect(*b, 0x10105, true);
  BatchSelect(*b, 0x10103, false);
  EXPECT_EQ(+b->entryCount, 23);  // test 5 keeps the subgroup open
  BatchSelect(*b, 0x10105, false);
  EXPECT_EQ(+b->entryCount, 15);  // the last test closes it
  // No bit 31 here: closing the subgroup also took its own selection away.
  EXPECT_EQ(+b->entries[2], 0x10100u);
  BatchSelect(*b, 0x10000, false);
  EXPECT_EQ(+b->entryCount, 10);
  // The last entry toggles like the others.
  BatchSelect(*b, 0x90000, true);
  // Group 9, subgroup 0, test 2: these tests hang directly below their group, with no subgroup
  // level between.
  EXPECT_EQ(+b->entries[b->entryCount - 1], 0x90002u);
  BatchSelect(*b, 0x90002, true);
  EXPECT_EQ(+b->entries[b->entryCount - 1], 0x80090002u);
}

TEST(BatchFileTest, SavedFileLoadsBackTheSameBytes) {
  auto b = std::make_unique<BatchFile>();
  NewBatchFile(*b, *Settings());
  BatchSelect(*b, 0x10000, true);
  BatchSelect(*b, 0x10100, true);
  BatchSelect(*b, 0x10101, true);
  const std::vector<uint8_t> bytes = SerializeBatchFile(*b);
  ASSERT_EQ(bytes.size(), 77u + 4 + 23 * 4);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 20);
  EXPECT_EQ(bytes[77], 23);
  EXPECT_EQ(bytes[79], 0);
  auto loaded = std::make_unique<BatchFile>();
  ASSERT_TRUE(ParseBatchFile(bytes, *loaded));
  EXPECT_EQ(SerializeBatchFile(*loaded), bytes);
  EXPECT_EQ(Ids(*loaded), Ids(*b));
}

TEST(BatchFileTest, DamagedFilesAreRefusedWhole) {
  auto b = std::make_unique<BatchFile>();
  NewBatchFile(*b, *Settings());
  const std::vector<uint8_t> good = SerializeBatchFile(*b);
  auto damaged = [&](auto change) {
    std::vector<uint8_t> bytes = good;
    change(bytes);
    return bytes;
  };
  // The settings start at byte 32, the count at 77 and the entries at 81, four bytes each with the
  // low byte first. Changing byte 2 of entry 3 therefore turns 0x30000 into 0xA0000, and byte 1 of
  // entry 1 turns 0x10000 into 0x10900.
  const std::vector<std::vector<uint8_t>> cases = {
      damaged([](auto& v) { v[0] = 'C'; }),
      damaged([](auto& v) { v[1] = 21; }),
      damaged([](auto& v) { v.pop_back(); }),                     // short read
      damaged([](auto& v) { v.push_back(0); }),                   // more than the count says
      damaged([](auto& v) { v[77] = 0xFF, v[78] = 0x03; }),       // 1023 + ... entries
      damaged([](auto& v) { v[78] = 0x04; }),                     // count above 1023
      damaged([](auto& v) { v[32 + 44] = 4; }),                   // pause mode
      damaged([](auto& v) { v[32] = 0x11, v[33] = 0x27; }),       // 10001 passes
      damaged([](auto& v) { v[36] = 0x01; }),                     // no dialog baud rate
      damaged([](auto& v) { v[32 + 45] = 2; }),                   // All memory flag
      damaged([](auto& v) { v[81 + 4 * 3 + 2] = 0x0A; }),         // group 10
      damaged([](auto& v) { v[81 + 4 * 1 + 1] = 0x09; }),         // Memory subgroup 9
      std::vector<uint8_t>(good.begin(), good.begin() + 80),
      std::vector<uint8_t>{},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto out = std::make_unique<BatchFile>();
    // A marker: if the record were filled before a later check failed, passes would no longer read
    // 77.
    out->passes = 77;
    EXPECT_FALSE(ParseBatchFile(cases[i], *out)) << i;
    EXPECT_EQ(+out->passes, 77u) << "nothing applied, case " << i;
  }
  auto out = std::make_unique<BatchFile>();
  EXPECT_TRUE(ParseBatchFile(good, *out));
}

TEST(BatchFileTest, AllMemoryTakesThisMachinesRange) {
  auto s = Settings();
  s->baseStartKb = 128;
  s->baseEndKb = 256;
  auto b = std::make_unique<BatchFile>();
  NewBatchFile(*b, *s);
  MachineFacts f;
  // An inclusive end, the last byte of 512K.
  f.map.areaEnd[kAreaProgram] = 512 * 1024 - 1;
  ApplyMachineRanges(*b, f);
  EXPECT_EQ(+b->baseStartKb, 0u);
  EXPECT_EQ(+b->baseEndKb, 512u);
  // Without the flag the range is kept, within this machine's limits.
  b->allMemory[kBaseMemory] = 0;
  b->baseStartKb = 64;
  b->baseEndKb = 900;
  b->extStartKb = 500;
  b->extEndKb = 1030;
  ApplyMachineRanges(*b, f);
  EXPECT_EQ(+b->baseStartKb, 64u);
  EXPECT_EQ(+b->baseEndKb, 512u);
  // 500 is raised to the 1024K where extended memory begins, and 1030 goes up to the next multiple
  // of 16, 65 * 16 = 1040.
  EXPECT_EQ(+b->extStartKb, 1024u);
  EXPECT_EQ(+b->extEndKb, 1040u);
}

TEST(BatchFileTest, RunSelectsOnlyWhatAppliesAndIsListed) {
  auto b = std::make_unique<BatchFile>();
  NewBatchFile(*b, *Settings());
  BatchSelect(*b, 0x60000, true);
  BatchSelect(*b, 0x60100, true);
  BatchSelect(*b, 0x60101, true);
  auto s = Settings();
  // The list has to exist before the selection, which counts only entries it finds there.
  BuildTestList(*s, 0);
  MachineFacts f;
  f.block.linkActive = 1;
  const BatchSelection sel = SelectFromBatch(*b, *s, f);
  EXPECT_EQ(sel.present, 3);
  EXPECT_EQ(sel.applicable, 0);  // the link takes Video/Monitor away
  EXPECT_EQ(TestSelectionState(*s, 0x60101), 0);
}

}  // namespace
}  // namespace kv
