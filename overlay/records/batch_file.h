#pragma once
// BatchFile: the image of the current batch test file (*.KVB). The file holds
// the first 77 bytes, then the entry count and a zero word, then the entries;
// the path is kept in memory only.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "overlay/records/test_settings.h"

namespace kv {

inline constexpr uint8_t kBatchSignature = 'B';
inline constexpr uint8_t kBatchFormatVersion = 20;
inline constexpr size_t kBatchHeaderSize = 77;       // bytes 0..76 as stored
inline constexpr size_t kBatchSettingsSize = 45;     // passes .. allMemory

#pragma pack(push, 1)
struct BatchFile {
  uint8_t signature;            // 'B'
  uint8_t formatVersion;        // 20
  uint8_t reserved2[4];
  uint8_t disketteMask;
  uint8_t fixedDiskMask;
  uint8_t serialMask;
  uint8_t parallelMask;
  uint8_t reserved10[22];
  // The same 45 bytes as TestSettings passes .. allMemory.
  uint32_t passes;
  uint32_t serialMaxBaud;
  uint32_t baseStartKb;
  uint32_t baseEndKb;
  uint32_t extStartKb;
  uint32_t extEndKb;
  uint32_t emsStartKb;
  uint32_t emsEndKb;
  uint32_t xmsStartKb;
  uint32_t xmsEndKb;
  uint8_t pauseMode;
  uint8_t allMemory[4];
  char filePath[81];            // not stored in the file
  uint16_t entryCount;
  uint8_t reserved160[2];
  uint32_t entries[1023];       // TestIds, bit 31 = selected
};
#pragma pack(pop)

static_assert(sizeof(BatchFile) == 4254);
static_assert(offsetof(BatchFile, signature) == 0);
static_assert(offsetof(BatchFile, formatVersion) == 1);
static_assert(offsetof(BatchFile, reserved2) == 2);
static_assert(offsetof(BatchFile, disketteMask) == 6);
static_assert(offsetof(BatchFile, fixedDiskMask) == 7);
static_assert(offsetof(BatchFile, serialMask) == 8);
static_assert(offsetof(BatchFile, parallelMask) == 9);
static_assert(offsetof(BatchFile, reserved10) == 10);
static_assert(offsetof(BatchFile, passes) == 32);
static_assert(offsetof(BatchFile, filePath) == 77);
static_assert(offsetof(BatchFile, entryCount) == 158);
static_assert(offsetof(BatchFile, reserved160) == 160);
static_assert(offsetof(BatchFile, entries) == 162);
static_assert(offsetof(BatchFile, passes) + kBatchSettingsSize == kBatchHeaderSize);

// The settings block is copied between the two records as raw bytes, so its
// layout must be the same in both.
inline constexpr size_t kBatchSettingsOffset = offsetof(BatchFile, passes);
inline constexpr size_t kTestSettingsBatchOffset = offsetof(TestSettings, passes);
#define KV_SAME_SETTING_OFFSET(field)                                   \
  static_assert(offsetof(BatchFile, field) - kBatchSettingsOffset ==    \
                offsetof(TestSettings, field) - kTestSettingsBatchOffset)
KV_SAME_SETTING_OFFSET(serialMaxBaud);
KV_SAME_SETTING_OFFSET(baseStartKb);
KV_SAME_SETTING_OFFSET(baseEndKb);
KV_SAME_SETTING_OFFSET(extStartKb);
KV_SAME_SETTING_OFFSET(extEndKb);
KV_SAME_SETTING_OFFSET(emsStartKb);
KV_SAME_SETTING_OFFSET(emsEndKb);
KV_SAME_SETTING_OFFSET(xmsStartKb);
KV_SAME_SETTING_OFFSET(xmsEndKb);
KV_SAME_SETTING_OFFSET(pauseMode);
KV_SAME_SETTING_OFFSET(allMemory);
#undef KV_SAME_SETTING_OFFSET
static_assert(offsetof(TestSettings, allMemory) + 4 - kTestSettingsBatchOffset ==
              kBatchSettingsSize);

// The 45 settings bytes move as one block, as the tests overlay does when it
// makes a new file from the current settings or runs a file.
inline void CopySettingsToBatch(const TestSettings& settings, BatchFile& batch) {
  std::memcpy(reinterpret_cast<uint8_t*>(&batch) + kBatchSettingsOffset,
              reinterpret_cast<const uint8_t*>(&settings) + kTestSettingsBatchOffset,
              kBatchSettingsSize);
}

inline void CopySettingsFromBatch(const BatchFile& batch, TestSettings& settings) {
  std::memcpy(reinterpret_cast<uint8_t*>(&settings) + kTestSettingsBatchOffset,
              reinterpret_cast<const uint8_t*>(&batch) + kBatchSettingsOffset,
              kBatchSettingsSize);
}

}  // namespace kv
