#include "overlay/records/record_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "overlay/records/batch_file.h"
#include "overlay/records/log_control.h"
#include "overlay/records/memory_map.h"
#include "overlay/records/options_record.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/test_settings.h"

namespace kv {
namespace {

// A far record that runs past offset FFFFh continues at offset 0 of the same
// segment, never in the next 64 KB; with A20 off one past FFFFFh is 0, with
// A20 on the record runs on into the HMA.
struct WrapCase {
  const char* what;
  pc::FarPtr at;
  bool a20;
  size_t split;     // first byte of the record past the discontinuity
  uint32_t before;  // linear address of byte split - 1
  uint32_t after;   // linear address of byte split
};

class RecordWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(RecordWrapTest, OverlayBlockRoundTripsAndWrapsLikeTheCpu) {
  const WrapCase& c = GetParam();
  pc::Memory memory(640, 1024);
  memory.MapRam(0xF0000, 0x10000);  // RAM up to 1 MB, so the top page holds data
  memory.SetA20(c.a20);
  OverlayBlock block{};
  auto* raw = reinterpret_cast<uint8_t*>(&block);
  for (size_t i = 0; i < sizeof block; ++i) raw[i] = uint8_t(i * 7 + 1);
  block.cmosExtMemCfgKb = 0xBEEF;
  SetFieldText(block.computerType, "AT COMPATIBLE");

  WriteRecord(memory, c.at, block);

  EXPECT_EQ(memory.ReadPhys(c.before), raw[c.split - 1]);
  EXPECT_EQ(memory.ReadPhys(c.after), raw[c.split]);
  const uint16_t wordOff = uint16_t(c.at.off + offsetof(OverlayBlock, cmosExtMemCfgKb));
  EXPECT_EQ(memory.Read16(c.at.seg, wordOff), 0xBEEF);  // little-endian image

  OverlayBlock back = ReadRecord<OverlayBlock>(memory, c.at);
  EXPECT_EQ(std::memcmp(&back, &block, sizeof block), 0);
  EXPECT_EQ(FieldText(back.computerType), "AT COMPATIBLE");
}

INSTANTIATE_TEST_SUITE_P(
    Wraps, RecordWrapTest,
    ::testing::Values(
        WrapCase{"segment_offset", {0xFF00, 0x3000}, true, 0x100, 0x3FFFF, 0x30000},
        WrapCase{"a20_off_at_1mb", {0x0000, 0xFFF0}, false, 0x100, 0xFFFFF, 0x00000},
        WrapCase{"a20_on_into_hma", {0x0000, 0xFFF0}, true, 0x100, 0xFFFFF, 0x100000}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RecordIoTest, WritesTouchExactlyTheRecordsBytes) {
  pc::Memory memory(640, 0);
  memory.FillFar(0x1000, 0, 0xAA, 4096);
  XmsInfo xms{};
  xms.freeKb = 0x01020304;
  WriteRecord(memory, pc::FarPtr{0x10, 0x1000}, xms);
  EXPECT_EQ(memory.Read8(0x1000, 0x0F), 0xAA);
  EXPECT_EQ(memory.Read8(0x1000, 0x10 + sizeof xms), 0xAA);
  // Little-endian image at the field's offset.
  EXPECT_EQ(memory.Read8(0x1000, 0x10 + 115), 0x04);
  EXPECT_EQ(memory.Read8(0x1000, 0x10 + 118), 0x01);
}

TEST(RecordIoTest, TextFieldsStayTerminatedAndBounded) {
  LogControl log{};
  std::memset(log.keyId, 'X', sizeof log.keyId);  // no terminator at all
  EXPECT_EQ(FieldText(log.keyId), "XXXXXXXX");

  SetFieldText(log.keyId, "INDEX0-AND-MORE");
  EXPECT_EQ(FieldText(log.keyId), "INDEX0-");  // 7 characters + NUL
  EXPECT_EQ(log.keyId[7], '\0');

  std::memset(log.resultText, 'Y', sizeof log.resultText);
  SetFieldText(log.resultText, "Passed");
  EXPECT_EQ(FieldText(log.resultText), "Passed");
  for (size_t i = 6; i < sizeof log.resultText; ++i) EXPECT_EQ(log.resultText[i], '\0') << i;

  SetFieldText(log.resultText, "");
  EXPECT_EQ(FieldText(log.resultText), "");
}

TEST(RecordIoTest, RecordTableKeepsSegmentsThenOffsets) {
  OverlayBlock block{};
  SetRecordAddress(block, kTestSettingsEntry, pc::FarPtr{0x0123, 0x4567});
  const auto* raw = reinterpret_cast<const uint8_t*>(&block);
  // Entry 5: segment word at 2*5, offset word at 16 + 2*5.
  EXPECT_EQ(raw[10] | raw[11] << 8, 0x4567);
  EXPECT_EQ(raw[26] | raw[27] << 8, 0x0123);
  EXPECT_EQ(RecordAddress(block, kTestSettingsEntry), (pc::FarPtr{0x0123, 0x4567}));
}

TEST(BatchSettingsTest, SettingsBlockMovesWholeAndNothingElse) {
  TestSettings settings{};
  std::memset(&settings, 0x11, sizeof settings);
  settings.passes = 3;
  settings.serialMaxBaud = 19200;
  settings.xmsEndKb = 0x00ABCDEF;
  settings.pauseMode = 2;
  settings.allMemory[kXmsMemory] = 1;

  BatchFile batch{};
  batch.fixedDiskMask = 0x22;
  SetFieldText(batch.filePath, "C:\\RKV\\A.KVB");
  CopySettingsToBatch(settings, batch);
  EXPECT_EQ(+batch.passes, 3u);
  EXPECT_EQ(+batch.serialMaxBaud, 19200u);
  EXPECT_EQ(+batch.xmsEndKb, 0x00ABCDEFu);
  EXPECT_EQ(batch.pauseMode, 2);
  EXPECT_EQ(batch.allMemory[kXmsMemory], 1);
  EXPECT_EQ(batch.fixedDiskMask, 0x22);  // the masks are not part of the block
  EXPECT_EQ(FieldText(batch.filePath), "C:\\RKV\\A.KVB");

  TestSettings other{};
  batch.baseEndKb = 512;
  CopySettingsFromBatch(batch, other);
  EXPECT_EQ(+other.baseEndKb, 512u);
  EXPECT_EQ(+other.xmsEndKb, 0x00ABCDEFu);
  EXPECT_EQ(+other.keyboardLayout, 0);  // just before the block
  EXPECT_EQ(+other.resultReported, 0);  // just after it
}

}  // namespace
}  // namespace kv
