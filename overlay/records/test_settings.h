/*
 * Lays out one packed record of 4344 bytes whose fields sit at fixed byte offsets, together with
 * the indexes and the bit mask needed to read it. The settings and results come first, then the
 * window geometry and titles, then the pass and test counters, and the test list fills the rest.
 * No padding is inserted, so a field's place depends on the size of everything before it. The
 * asserts at the end pin each field's offset and the total size, so an inserted, resized or
 * swapped field stops the build.
 */
#pragma once
// TestSettings: what the tests overlay keeps between its runs: the user's
// settings, the runner's state, the current test description and the test
// list with its selection bits.
#include <cstddef>
#include <cstdint>

namespace kv {

// Indexes of allMemory.
enum MemoryKindIndex : int {
  // These values index allMemory, which has exactly four bytes, so a fifth kind would need a
  // larger array and would move every field after it.
  kBaseMemory = 0,
  kExtendedMemory = 1,
  kEmsMemory = 2,
  kXmsMemory = 3,
};

// testList spells out the same 1023 in its bound, so change the two together.
inline constexpr int kTestListCapacity = 1023;
// The other 31 bits hold the rest of the entry, so mask this bit off before using them: 0x80000005
// is a selected entry whose remaining bits are 5.
inline constexpr uint32_t kTestSelected = 0x80000000u;  // bit 31 of a list entry

#pragma pack(push, 1)
struct TestSettings {
  uint8_t reserved0[10];
  uint16_t keyboardLayout;      // 0 Enhanced 101, 1 AT 84, 2 PC/XT 83
  // passes .. allMemory are the 45 bytes a batch test file carries.
  uint32_t passes;              // 0 = until Esc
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
  // Packing puts this word at the odd offset 57. Access it through the struct, since a plain
  // uint16_t pointer assumes an aligned address.
  uint16_t resultReported;
  int16_t abortState;
  uint16_t testFailures;
  uint16_t groupFailures;
  int16_t testResult;
  uint8_t disketteMask;
  uint8_t fixedDiskMask;
  uint8_t serialMask;
  uint8_t parallelMask;
  uint8_t batchMode;
  uint8_t showTestLines;
  uint8_t groupWindow;
  uint8_t subgroupWindow;
  uint8_t windowX;
  uint8_t windowY;
  uint8_t windowWidth;
  uint8_t windowHeight;
  uint8_t fixedHeight;
  uint8_t statusColumn;
  uint8_t currentRow;
  char groupTitle[41];
  char subgroupTitle[41];
  char testTitle[41];
  // Holds bytes 205 to 211 so that videoModeCount stays at 212.
  char reserved205[7];
  uint8_t videoModeCount;
  // Entry 0 is outside the counted range, so 19 bytes leave room for at most 18 modes.
  uint8_t videoModes[19];       // entries 1..videoModeCount
  uint32_t passNumber;
  uint32_t currentGroup;
  uint32_t currentSubgroup;
  uint32_t currentTest;
  uint16_t testCount;
  // Fills bytes 250 and 251, which starts testList at 252, a multiple of four.
  uint8_t reserved250[2];
  uint32_t testList[1023];
};
#pragma pack(pop)

// The list starts at 252 and takes 1023 * 4 = 4092 bytes, which gives 4344.
static_assert(sizeof(TestSettings) == 4344);
// The size check alone would miss two fields of equal size trading places; the offsets catch that.
static_assert(offsetof(TestSettings, reserved0) == 0);
static_assert(offsetof(TestSettings, keyboardLayout) == 10);
static_assert(offsetof(TestSettings, passes) == 12);
static_assert(offsetof(TestSettings, serialMaxBaud) == 16);
static_assert(offsetof(TestSettings, baseStartKb) == 20);
static_assert(offsetof(TestSettings, baseEndKb) == 24);
static_assert(offsetof(TestSettings, extStartKb) == 28);
static_assert(offsetof(TestSettings, extEndKb) == 32);
static_assert(offsetof(TestSettings, emsStartKb) == 36);
static_assert(offsetof(TestSettings, emsEndKb) == 40);
static_assert(offsetof(TestSettings, xmsStartKb) == 44);
static_assert(offsetof(TestSettings, xmsEndKb) == 48);
static_assert(offsetof(TestSettings, pauseMode) == 52);
static_assert(offsetof(TestSettings, allMemory) == 53);
static_assert(offsetof(TestSettings, resultReported) == 57);
static_assert(offsetof(TestSettings, abortState) == 59);
static_assert(offsetof(TestSettings, testFailures) == 61);
static_assert(offsetof(TestSettings, groupFailures) == 63);
static_assert(offsetof(TestSettings, testResult) == 65);
static_assert(offsetof(TestSettings, disketteMask) == 67);
static_assert(offsetof(TestSettings, fixedDiskMask) == 68);
static_assert(offsetof(TestSettings, serialMask) == 69);
static_assert(offsetof(TestSettings, parallelMask) == 70);
static_assert(offsetof(TestSettings, batchMode) == 71);
static_assert(offsetof(TestSettings, showTestLines) == 72);
static_assert(offsetof(TestSettings, groupWindow) == 73);
static_assert(offsetof(TestSettings, subgroupWindow) == 74);
static_assert(offsetof(TestSettings, windowX) == 75);
static_assert(offsetof(TestSettings, windowY) == 76);
static_assert(offsetof(TestSettings, windowWidth) == 77);
static_assert(offsetof(TestSettings, windowHeight) == 78);
static_assert(offsetof(TestSettings, fixedHeight) == 79);
static_assert(offsetof(TestSettings, statusColumn) == 80);
static_assert(offsetof(TestSettings, currentRow) == 81);
static_assert(offsetof(TestSettings, groupTitle) == 82);
static_assert(offsetof(TestSettings, subgroupTitle) == 123);
static_assert(offsetof(TestSettings, testTitle) == 164);
static_assert(offsetof(TestSettings, reserved205) == 205);
static_assert(offsetof(TestSettings, videoModeCount) == 212);
static_assert(offsetof(TestSettings, videoModes) == 213);
static_assert(offsetof(TestSettings, passNumber) == 232);
static_assert(offsetof(TestSettings, currentGroup) == 236);
static_assert(offsetof(TestSettings, currentSubgroup) == 240);
static_assert(offsetof(TestSettings, currentTest) == 244);
static_assert(offsetof(TestSettings, testCount) == 248);
static_assert(offsetof(TestSettings, reserved250) == 250);
static_assert(offsetof(TestSettings, testList) == 252);

}  // namespace kv
