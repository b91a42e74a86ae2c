/*
 * Defines the packed 810-byte block through which the programs share state, with two helpers for
 * its record table. The table gives the far address of a separate record for an entry number:
 * SetRecordAddress stores one, RecordAddress puts it together again, and the result can be passed
 * to ReadRecord or WriteRecord. An address therefore has to be stored before it is looked up,
 * since neither helper checks what the table holds. The rest of the block is plain data found by
 * fixed offset, which the assertions at the end pin down.
 */
#pragma once
// OverlayBlock: the block every program of the suite addresses as raw bytes.
// Control fields (record table, menu and key state, program directory, help
// topic, mouse and link state) come first; the machine inventory follows.
#include <cstddef>
#include <cstdint>

#include "pc/core/regs.h"

namespace kv {

// Entries of the record table.
enum RecordEntry : int {
  // These numbers are positions in the shared table. Renumbering one would make programs built
  // with the old values fetch the wrong record.
  kOptionsRecordEntry = 0,
  kMemoryMapEntry = 1,
  kEmsInfoEntry = 2,
  kXmsInfoEntry = 3,
  kLogControlEntry = 4,
  kTestSettingsEntry = 5,
  kBatchFileEntry = 6,
  // Keeps its place so that the table still has eight entries and the fields behind it do not
  // move.
  kUnusedEntry = 7,
  // The number of entries, not an entry: used as an index it would reach one element past either
  // array.
  kRecordEntries = 8,
};

// Action codes an overlay run finds in currentMenu.
inline constexpr uint8_t kActionInventory = 255;
// The action codes sit at the top of the byte range, 253..255, well away from the small number
// used for kMenuRunProgram.
inline constexpr uint8_t kActionCommandLineHelp = 254;
inline constexpr uint8_t kActionHelpViewer = 253;
inline constexpr uint8_t kMenuRunProgram = 7;  // overlay 1 ended asking for a program run
// 255 also stands for kActionInventory and kMouseOutside, so its meaning depends on the field it
// is read from.
inline constexpr uint8_t kNoMenuColumn = 255;
inline constexpr uint8_t kMouseOutside = 255;
// Size of the zero-filled area whose address sits in reserved32.
inline constexpr uint16_t kOverlayScratchSize = 882;

#pragma pack(push, 1)
// Other programs address this by byte offset, so a field cannot be inserted, resized or moved on
// one side alone. Packing puts many words at odd offsets, such as linkPortBase at 51.
struct OverlayBlock {
  // The table keeps all segments first, then all offsets.
  uint16_t recordSegments[8];
  // Entry n has its segment at byte 2n and its offset at byte 16 + 2n; for kLogControlEntry (4)
  // these are bytes 8 and 24. The two halves are not adjacent, so an entry cannot be read as one
  // ready-made far pointer.
  uint16_t recordOffsets[8];
  uint16_t reserved32[2];       // segment, offset of the 882-byte zero area
  uint16_t mainPsp;
  // The shift by one keeps item 0 apart from no choice: item 0 is stored as 1, item 3 as 4.
  uint16_t preselect;           // 0, or item + 1 for the next pull-down
  uint16_t keyResult;
  uint8_t reserved42[1];
  uint8_t linkActive;
  uint8_t linkIrq;
  uint16_t controllerPrinters[3];
  uint16_t linkPortBase;
  // Test for the action codes before using this as an index. The menu arrays below have 12 rows,
  // and 253..255 would run far past them.
  uint8_t currentMenu;
  uint8_t menuColumns[12];
  // Element [m][i] lies at byte 66 + 10 * m + i, so [2][3] is byte 89.
  uint8_t menuMemory[12][10];
  // The trailing backslash lets a file name be appended directly. The text may have 60 characters,
  // that backslash included, before the NUL.
  char programDirectory[61];    // "X:\DIR\" with trailing backslash
  char helpTopic[6];            // 4 characters, 1 hex digit, NUL
  uint8_t reserved253[10];      // byte 253 cleared whenever a display format is chosen
  uint8_t reserved263[52];
  uint8_t mouseColumn;
  uint8_t mouseRow;
  uint8_t reserved317[1];
  uint8_t mouseWindowColumn;
  uint8_t mouseWindowRow;

  // Switch flags set by the main program.
  uint8_t allPorts;
  uint8_t umaDetail;
  uint8_t memoryDetail;
  uint8_t noSnow;
  uint8_t showProgress;

  // Machine inventory.
  uint8_t cpuType;
  uint8_t fpuType;
  uint8_t cmosKind;
  uint8_t mcaBus;
  uint8_t keyboardEnhanced;
  uint8_t gameAxes;
  uint8_t irqLines;
  uint8_t dmaChannels;
  uint8_t reserved333[2];
  uint16_t mcaSlotCount;
  uint8_t reserved337[2];
  uint16_t serialPort[4];
  uint16_t parallelPort[4];     // the fourth word is always 0
  // The drive arrays share one index, so entry 4 in each describes the first fixed disk, and
  // driveCylinders[4] is the word at byte 381. driveLetter further down has six rows as well.
  uint8_t driveType[6];         // entries 0..3 diskettes, 4..5 fixed disks
  uint8_t driveBiosNumber[6];
  uint8_t driveHeads[6];
  uint16_t driveCylinders[6];
  uint16_t driveSectors[6];
  uint16_t driveSectorBytes[6];
  // Index 0 is the primary and 1 the secondary adapter, here and in videoRamKb and videoName.
  uint8_t videoType[2];         // primary, secondary
  uint16_t videoRamKb[2];
  uint8_t reserved415[4];
  uint8_t mouseType;            // 0FFh = none
  uint8_t mouseIrq;
  uint8_t mouseButtons;         // 0 = no mouse driver
  // 0820h means 8.20; printed as a binary number it would come out as 2080.
  uint16_t mouseDriverVersion;  // BCD major.minor
  uint16_t mcaAdapterId[20];
  uint32_t cmosExtMemKb;
  uint8_t reserved468[4];
  uint8_t reserved472[12];
  uint8_t networkKind;
  uint8_t netbiosPresent;
  // Two bytes for each drive. FieldText reads a row as at most two characters, whether or not a
  // NUL is present.
  char driveLetter[6][2];
  char videoName[2][12];
  // Room for the eight characters of an mm/dd/yy date and the NUL.
  char biosDate[9];
  char computerType[61];
  char biosCopyright[96];
  char videoCopyright[96];
  uint8_t reserved784[4];
  uint16_t cmosDiskette[2];
  uint16_t cmosFixedDisk[2];
  uint8_t reserved796[6];
  uint16_t cmosDisplay;
  uint16_t cmosBaseMemKb;
  // A word ends at 65535 KB, while cmosExtMemKb is a separate field of 32 bits.
  uint16_t cmosExtMemCfgKb;
  uint8_t reserved808[2];
};
#pragma pack(pop)

// FarPtr is filled offset first, the opposite of the table's order. Both halves are words, so
// swapping them would still compile and give a wrong address. The entry must be 0..7, and a zeroed
// entry comes back as 0000:0000, which looks like any other address.
inline pc::FarPtr RecordAddress(const OverlayBlock& block, RecordEntry entry) {
  return pc::FarPtr{block.recordOffsets[entry], block.recordSegments[entry]};
}

// Changes only the block passed in. If that is a host copy made by ReadRecord, it has to go back
// through WriteRecord before code that reads machine memory can see the new address.
inline void SetRecordAddress(OverlayBlock& block, RecordEntry entry, pc::FarPtr at) {
  // Both halves have to be stored together, because a new segment with the old offset points to an
  // unrelated place.
  block.recordSegments[entry] = at.seg;
  block.recordOffsets[entry] = at.off;
}

static_assert(sizeof(OverlayBlock) == 810);
static_assert(offsetof(OverlayBlock, recordSegments) == 0);
// Eight segment words take bytes 0..15, so the offsets begin at 16.
static_assert(offsetof(OverlayBlock, recordOffsets) == 16);
static_assert(offsetof(OverlayBlock, reserved32) == 32);
static_assert(offsetof(OverlayBlock, mainPsp) == 36);
static_assert(offsetof(OverlayBlock, preselect) == 38);
static_assert(offsetof(OverlayBlock, keyResult) == 40);
static_assert(offsetof(OverlayBlock, reserved42) == 42);
static_assert(offsetof(OverlayBlock, linkActive) == 43);
static_assert(offsetof(OverlayBlock, linkIrq) == 44);
static_assert(offsetof(OverlayBlock, controllerPrinters) == 45);
static_assert(offsetof(OverlayBlock, linkPortBase) == 51);
static_assert(offsetof(OverlayBlock, currentMenu) == 53);
static_assert(offsetof(OverlayBlock, menuColumns) == 54);
static_assert(offsetof(OverlayBlock, menuMemory) == 66);
static_assert(offsetof(OverlayBlock, programDirectory) == 186);
static_assert(offsetof(OverlayBlock, helpTopic) == 247);
static_assert(offsetof(OverlayBlock, reserved253) == 253);
static_assert(offsetof(OverlayBlock, reserved263) == 263);
static_assert(offsetof(OverlayBlock, mouseColumn) == 315);
static_assert(offsetof(OverlayBlock, mouseRow) == 316);
static_assert(offsetof(OverlayBlock, reserved317) == 317);
static_assert(offsetof(OverlayBlock, mouseWindowColumn) == 318);
static_assert(offsetof(OverlayBlock, mouseWindowRow) == 319);
static_assert(offsetof(OverlayBlock, allPorts) == 320);
static_assert(offsetof(OverlayBlock, umaDetail) == 321);
static_assert(offsetof(OverlayBlock, memoryDetail) == 322);
static_assert(offsetof(OverlayBlock, noSnow) == 323);
static_assert(offsetof(OverlayBlock, showProgress) == 324);
// The five switch flags take bytes 320..324, and the machine inventory begins right after them.
static_assert(offsetof(OverlayBlock, cpuType) == 325);
static_assert(offsetof(OverlayBlock, fpuType) == 326);
static_assert(offsetof(OverlayBlock, cmosKind) == 327);
static_assert(offsetof(OverlayBlock, mcaBus) == 328);
static_assert(offsetof(OverlayBlock, keyboardEnhanced) == 329);
static_assert(offsetof(OverlayBlock, gameAxes) == 330);
static_assert(offsetof(OverlayBlock, irqLines) == 331);
static_assert(offsetof(OverlayBlock, dmaChannels) == 332);
static_assert(offsetof(OverlayBlock, reserved333) == 333);
static_assert(offsetof(OverlayBlock, mcaSlotCount) == 335);
static_assert(offsetof(OverlayBlock, reserved337) == 337);
static_assert(offsetof(OverlayBlock, serialPort) == 339);
static_assert(offsetof(OverlayBlock, parallelPort) == 347);
static_assert(offsetof(OverlayBlock, driveType) == 355);
static_assert(offsetof(OverlayBlock, driveBiosNumber) == 361);
static_assert(offsetof(OverlayBlock, driveHeads) == 367);
static_assert(offsetof(OverlayBlock, driveCylinders) == 373);
static_assert(offsetof(OverlayBlock, driveSectors) == 385);
static_assert(offsetof(OverlayBlock, driveSectorBytes) == 397);
static_assert(offsetof(OverlayBlock, videoType) == 409);
static_assert(offsetof(OverlayBlock, videoRamKb) == 411);
static_assert(offsetof(OverlayBlock, reserved415) == 415);
static_assert(offsetof(OverlayBlock, mouseType) == 419);
static_assert(offsetof(OverlayBlock, mouseIrq) == 420);
static_assert(offsetof(OverlayBlock, mouseButtons) == 421);
static_assert(offsetof(OverlayBlock, mouseDriverVersion) == 422);
static_assert(offsetof(OverlayBlock, mcaAdapterId) == 424);
static_assert(offsetof(OverlayBlock, cmosExtMemKb) == 464);
static_assert(offsetof(OverlayBlock, reserved468) == 468);
static_assert(offsetof(OverlayBlock, reserved472) == 472);
static_assert(offsetof(OverlayBlock, networkKind) == 484);
static_assert(offsetof(OverlayBlock, netbiosPresent) == 485);
static_assert(offsetof(OverlayBlock, driveLetter) == 486);
static_assert(offsetof(OverlayBlock, videoName) == 498);
static_assert(offsetof(OverlayBlock, biosDate) == 522);
static_assert(offsetof(OverlayBlock, computerType) == 531);
static_assert(offsetof(OverlayBlock, biosCopyright) == 592);
static_assert(offsetof(OverlayBlock, videoCopyright) == 688);
static_assert(offsetof(OverlayBlock, reserved784) == 784);
static_assert(offsetof(OverlayBlock, cmosDiskette) == 788);
static_assert(offsetof(OverlayBlock, cmosFixedDisk) == 792);
static_assert(offsetof(OverlayBlock, reserved796) == 796);
static_assert(offsetof(OverlayBlock, cmosDisplay) == 802);
static_assert(offsetof(OverlayBlock, cmosBaseMemKb) == 804);
static_assert(offsetof(OverlayBlock, cmosExtMemCfgKb) == 806);
// The last two bytes, 808 and 809, bring the block to its full 810.
static_assert(offsetof(OverlayBlock, reserved808) == 808);

}  // namespace kv
