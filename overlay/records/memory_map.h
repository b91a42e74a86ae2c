/*
 * Lays out three records as packed byte images, so that code which shares them agrees on where a
 * field sits; nothing is executed here. MemoryMap opens with a fixed header of DOS facts, pointers
 * and totals and ends in a table of 32-byte entries, with entryCount telling how many are in use.
 * EmsInfo and XmsInfo stand alone and hold no reference into that table. The assertions at the end
 * pin sizes and offsets, so a changed field stops the build instead of silently shifting the data
 * behind it.
 */
#pragma once
// MemoryMap, EmsInfo and XmsInfo: the map of the first megabyte (and the
// HMA) and the expanded and extended memory facts gathered by the inventory.
#include <cstddef>
#include <cstdint>

namespace kv {

// MemoryMap::entries repeats this 64 as a literal, so the two must be changed together, along with
// the record size asserted below.
inline constexpr int kMemoryMapSlots = 64;
// No entry type has the value 0, so the zero slot kept at the end can mark the end of the table
// even when it is full.
inline constexpr int kMemoryMapMaxEntries = 63;  // the last slot always stays zero

// Entry types; the DOS block types are the letters of their (sub-)MCBs.
enum MemoryEntryType : uint8_t {
  // The numbered types stay below 'B' (66), so they cannot collide with the letter types. The
  // values 8, 14, 22 and 23 have no name here.
  kEntryNotUsed = 1,
  kEntryInterrupts = 2,
  kEntryBiosData = 3,
  kEntryDosData = 4,
  kEntryIo = 5,
  kEntryDos = 6,
  kEntryEnvironment = 7,
  kEntryMasterEnvironment = 9,
  kEntryFreeMemory = 10,
  kEntryVideoRam = 11,
  kEntryEmsPage = 12,
  kEntryEmsPageFrame = 13,
  kEntryUmbHeader = 15,
  kEntryUmbJumpMarker = 16,
  kEntryFreeUmb = 17,
  kEntryRam = 18,
  kEntryRom = 19,
  kEntryRomBios = 20,
  kEntrySystemRom = 21,
  kEntryHma = 24,
  // From here on the value is the letter itself, so a type byte taken from DOS can be stored
  // without translation.
  kEntryBuffers = 'B',
  kEntryBuffersEms = 'C',
  kEntryDevice = 'D',
  kEntryDriverAppendage = 'E',
  kEntryFiles = 'F',
  kEntryFileSystem = 'I',
  kEntryDrivePathTable = 'L',
  // DOS marks an ordinary memory block with 'M' when another block follows it and with 'Z' when it
  // is the last of its chain.
  kEntryProgram = 'M',
  kEntryStacks = 'S',
  kEntryFcbs = 'X',
  kEntryLastProgram = 'Z',
};

// Indexes of areaStart/areaEnd (index 0 unused).
enum MemoryArea : uint8_t {
  // The values start at 1 and the arrays have four elements, so an area number is used as the
  // index without subtracting 1.
  kAreaDosSystem = 1,
  kAreaProgram = 2,
  kAreaUpperMemory = 3,
};

#pragma pack(push, 1)
// Without packing, start would move from offset 22 to 24 and the entry would grow from 32 to 36
// bytes, which breaks the table stride.
struct MemoryMapEntry {
  uint8_t area;
  uint8_t type;
  char name[20];
  // Segment times 16 plus offset: A000:0000 gives 655360. The HMA begins at 100000h, which no
  // longer fits in 20 bits.
  uint32_t start;               // linear address
  // start + size is the first byte after the entry, unlike areaEnd, which names the last byte
  // inside.
  uint32_t size;                // bytes
  uint16_t owner;
};

struct MemoryMap {
  // Runs from 0 to kMemoryMapMaxEntries; a count of 64 would use up the slot that has to stay
  // zero.
  uint8_t entryCount;
  uint8_t dosKind;
  uint8_t umbProvider;
  uint8_t hmaUsedByDos;
  uint8_t dosMajor;
  uint8_t dosMinor;
  uint8_t lastDrive;
  uint8_t fileCount;
  uint8_t fcbCount;
  uint8_t protectedFcbs;
  uint8_t bufferCount;
  uint8_t secondaryBuffers;
  uint8_t reserved12[1];
  uint8_t deviceCount;
  uint16_t mainProgramPsp;      // written by the main program before each run
  uint8_t reserved16[2];
  uint16_t masterEnvSegment;
  uint16_t umbChainMark;
  // Segment first, then offset: the reverse of the far pointer pairs further down.
  uint16_t listSegment;
  uint16_t listOffset;
  // An MCB starts on a paragraph boundary, so a segment word alone is enough to address it.
  uint16_t firstMcb;
  uint16_t programMcb;
  // Far pointers as offset, segment; words 30..61 start as FFFFh.
  uint16_t dpbPointer[2];
  uint16_t sftPointer[2];
  uint16_t bufferPointer[2];
  uint16_t fcbPointer[2];
  uint16_t cdsPointer[2];
  // The FFFFh fill of bytes 30..61 covers this array and the next one as well as the five pointers
  // before them.
  uint8_t reserved50[8];
  uint8_t reserved58[4];
  uint16_t stackCount;
  uint16_t stackSize;
  uint32_t areaStart[4];
  // The length of an area is end - start + 1: 0 to 655359 is 655360 bytes.
  uint32_t areaEnd[4];          // inclusive
  uint8_t reserved98[8];
  uint8_t reserved106[4];
  uint32_t umbTotal;
  uint8_t reserved114[8];
  uint32_t tpaFree;
  uint32_t umbFree;
  uint32_t driversSize;
  uint32_t filesSize;
  uint32_t fcbsSize;
  uint32_t buffersSize;
  uint32_t cdsSize;
  uint32_t stacksSize;
  // To keep the order, an insertion has to move the later entries up one slot, and it must not
  // happen once 63 are in use. A removal has to clear the slot it frees at the end.
  MemoryMapEntry entries[64];   // sorted by start; slots past entryCount are zero
};

struct EmsInfo {
  uint16_t pageFrame;
  uint16_t umbAnchor;
  // Scaled by 10, while XmsInfo::version is scaled by 100, so the two cannot share a formatting
  // routine unchanged.
  uint16_t version;             // EMS version x 10 (32 or 40), 0 unsupported
  uint16_t physicalPages;
  // A standard EMS page is 16 KB, so 64 pages make 1024 KB.
  uint16_t totalPages;
  uint16_t freePages;
  uint16_t totalHandles;
  uint16_t freeHandles;
  uint16_t rawPages;
  uint16_t freeRawPages;
  // A paragraph is 16 bytes, so a raw page of 16 KB is stored as 1024.
  uint16_t rawPageSize;         // paragraphs
  uint16_t alternateSets;
  uint8_t manager;              // 1 unknown, 2 QEMM, 3 Tele-Ware, 4 386MAX
  uint8_t state;                // 0 no driver, 1 inactive, 2 active
  uint8_t eems;
  char managerText[96];
  uint32_t totalKb;
  uint32_t freeKb;
};

struct XmsInfo {
  // An XMS driver is entered by a far call to an address it reports, not by an interrupt. The
  // segment comes first here too.
  uint16_t entrySegment;
  uint16_t entryOffset;
  // Version 0351h becomes 351; taken as a plain binary number it would be 849.
  uint16_t version;             // BCD digits read as decimal: 0300h gives 300
  uint16_t revision;
  uint8_t reserved8[2];
  uint16_t freeHandles;
  uint16_t hma;                 // 0 none, 1 available, 2 in use
  uint8_t reserved14[2];
  // Multiply by 16 for bytes, in 32 bits: 1000h paragraphs are 65536 bytes, which overflows a
  // word.
  uint16_t largestUmb;          // paragraphs
  uint8_t a20;
  char driverText[96];
  uint32_t freeKb;
};
#pragma pack(pop)

static_assert(sizeof(MemoryMapEntry) == 32);
static_assert(offsetof(MemoryMapEntry, area) == 0);
static_assert(offsetof(MemoryMapEntry, type) == 1);
static_assert(offsetof(MemoryMapEntry, name) == 2);
static_assert(offsetof(MemoryMapEntry, start) == 22);
static_assert(offsetof(MemoryMapEntry, size) == 26);
static_assert(offsetof(MemoryMapEntry, owner) == 30);

// 154 header bytes plus 64 entries of 32 bytes make 2202.
static_assert(sizeof(MemoryMap) == 2202);
static_assert(offsetof(MemoryMap, entryCount) == 0);
static_assert(offsetof(MemoryMap, dosKind) == 1);
static_assert(offsetof(MemoryMap, umbProvider) == 2);
static_assert(offsetof(MemoryMap, hmaUsedByDos) == 3);
static_assert(offsetof(MemoryMap, dosMajor) == 4);
static_assert(offsetof(MemoryMap, dosMinor) == 5);
static_assert(offsetof(MemoryMap, lastDrive) == 6);
static_assert(offsetof(MemoryMap, fileCount) == 7);
static_assert(offsetof(MemoryMap, fcbCount) == 8);
static_assert(offsetof(MemoryMap, protectedFcbs) == 9);
static_assert(offsetof(MemoryMap, bufferCount) == 10);
static_assert(offsetof(MemoryMap, secondaryBuffers) == 11);
static_assert(offsetof(MemoryMap, reserved12) == 12);
static_assert(offsetof(MemoryMap, deviceCount) == 13);
static_assert(offsetof(MemoryMap, mainProgramPsp) == 14);
static_assert(offsetof(MemoryMap, reserved16) == 16);
static_assert(offsetof(MemoryMap, masterEnvSegment) == 18);
static_assert(offsetof(MemoryMap, umbChainMark) == 20);
static_assert(offsetof(MemoryMap, listSegment) == 22);
static_assert(offsetof(MemoryMap, listOffset) == 24);
static_assert(offsetof(MemoryMap, firstMcb) == 26);
static_assert(offsetof(MemoryMap, programMcb) == 28);
static_assert(offsetof(MemoryMap, dpbPointer) == 30);
static_assert(offsetof(MemoryMap, sftPointer) == 34);
static_assert(offsetof(MemoryMap, bufferPointer) == 38);
static_assert(offsetof(MemoryMap, fcbPointer) == 42);
static_assert(offsetof(MemoryMap, cdsPointer) == 46);
static_assert(offsetof(MemoryMap, reserved50) == 50);
static_assert(offsetof(MemoryMap, reserved58) == 58);
static_assert(offsetof(MemoryMap, stackCount) == 62);
static_assert(offsetof(MemoryMap, stackSize) == 64);
static_assert(offsetof(MemoryMap, areaStart) == 66);
static_assert(offsetof(MemoryMap, areaEnd) == 82);
static_assert(offsetof(MemoryMap, reserved98) == 98);
static_assert(offsetof(MemoryMap, reserved106) == 106);
static_assert(offsetof(MemoryMap, umbTotal) == 110);
static_assert(offsetof(MemoryMap, reserved114) == 114);
static_assert(offsetof(MemoryMap, tpaFree) == 122);
static_assert(offsetof(MemoryMap, umbFree) == 126);
static_assert(offsetof(MemoryMap, driversSize) == 130);
static_assert(offsetof(MemoryMap, filesSize) == 134);
static_assert(offsetof(MemoryMap, fcbsSize) == 138);
static_assert(offsetof(MemoryMap, buffersSize) == 142);
static_assert(offsetof(MemoryMap, cdsSize) == 146);
static_assert(offsetof(MemoryMap, stacksSize) == 150);
// Entry i starts at 154 + 32 * i, so the last slot, 63, starts at 2170.
static_assert(offsetof(MemoryMap, entries) == 154);

static_assert(sizeof(EmsInfo) == 131);
static_assert(offsetof(EmsInfo, pageFrame) == 0);
static_assert(offsetof(EmsInfo, umbAnchor) == 2);
static_assert(offsetof(EmsInfo, version) == 4);
static_assert(offsetof(EmsInfo, physicalPages) == 6);
static_assert(offsetof(EmsInfo, totalPages) == 8);
static_assert(offsetof(EmsInfo, freePages) == 10);
static_assert(offsetof(EmsInfo, totalHandles) == 12);
static_assert(offsetof(EmsInfo, freeHandles) == 14);
static_assert(offsetof(EmsInfo, rawPages) == 16);
static_assert(offsetof(EmsInfo, freeRawPages) == 18);
static_assert(offsetof(EmsInfo, rawPageSize) == 20);
static_assert(offsetof(EmsInfo, alternateSets) == 22);
static_assert(offsetof(EmsInfo, manager) == 24);
static_assert(offsetof(EmsInfo, state) == 25);
static_assert(offsetof(EmsInfo, eems) == 26);
static_assert(offsetof(EmsInfo, managerText) == 27);
static_assert(offsetof(EmsInfo, totalKb) == 123);
static_assert(offsetof(EmsInfo, freeKb) == 127);

static_assert(sizeof(XmsInfo) == 119);
static_assert(offsetof(XmsInfo, entrySegment) == 0);
static_assert(offsetof(XmsInfo, entryOffset) == 2);
static_assert(offsetof(XmsInfo, version) == 4);
static_assert(offsetof(XmsInfo, revision) == 6);
static_assert(offsetof(XmsInfo, reserved8) == 8);
static_assert(offsetof(XmsInfo, freeHandles) == 10);
static_assert(offsetof(XmsInfo, hma) == 12);
static_assert(offsetof(XmsInfo, reserved14) == 14);
static_assert(offsetof(XmsInfo, largestUmb) == 16);
static_assert(offsetof(XmsInfo, a20) == 18);
static_assert(offsetof(XmsInfo, driverText) == 19);
static_assert(offsetof(XmsInfo, freeKb) == 115);

}  // namespace kv
