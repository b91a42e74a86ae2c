/*
 * Lays out the resident tables of a DOS kernel in emulated memory, in the shape the profile's DOS
 * version expects. Build first settles sizes and drive counts, then runs the table builders in a
 * fixed order, and WriteList goes last because it publishes the pointers the others recorded.
 * Tables of fixed size sit in the kernel data segment, while configurable ones take paragraphs
 * from a cursor, allocNext_, that starts just above the first memory control block (MCB).
 * BuildMcbs then sizes that block from where the cursor stopped. Later calls update file,
 * directory and drive entries in place, and Corrupt damages a chosen chain on request.
 */
#include "pc/dos/kernel_layout.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "pc/bios/bda.h"
#include "pc/dos/disk_sectors.h"

namespace pc::dos {
namespace {

// Owner word of blocks that belong to DOS itself; owner 0 marks a free block.
constexpr uint16_t kOwnerSystem = 0x0008;
constexpr uint16_t kOwnerDrDosUmb = 0x0007;  // DR DOS: the block that skips to upper memory
constexpr FarPtr kEndOfChain{0xFFFF, 0xFFFF};
constexpr uint16_t kBiosHeadersOffset = 0x0023;  // after the DOS BIOS entry jumps
constexpr int kBuffer23Size = 16 + 512;          // DOS 2/3 buffer: header and sector
constexpr int kBuffer45Header = 0x14;            // DOS 4/5 buffer header
// Bounds the MCB walk in Corrupt, so that a damaged chain cannot keep it looping.
constexpr int kMaxMcbWalk = 4096;
constexpr uint16_t kCdsPhysical = 0x4000, kCdsNetwork = 0x8000;

// Rounds up to whole 16-byte paragraphs: 17 bytes need 2, and 0 bytes need 0.
uint16_t Paras(uint32_t bytes) { return uint16_t((bytes + 15) / 16); }
uint16_t Align16(uint32_t off) { return uint16_t((off + 15) & ~15u); }

// DisketteGeometry and BuildDpbs fill this by position, so the field order must match their brace
// lists. The defaults describe a 360 KB diskette.
struct Geometry {
  uint16_t bytesPerSector = 512;
  uint8_t sectorsPerCluster = 2;
  uint16_t reserved = 1;
  uint8_t fats = 2;
  uint16_t rootEntries = 112;
  uint32_t totalSectors = 720;
  uint16_t sectorsPerFat = 2;
  uint8_t media = 0xFD;
};

// The 360 KB kind leaves the switch and takes the last return, which also serves a value outside
// the enumeration.
Geometry DisketteGeometry(DisketteKind kind) {
  switch (kind) {
    case DisketteKind::k1200: return {512, 1, 1, 2, 224, 2400, 7, 0xF9};
    case DisketteKind::k720: return {512, 2, 1, 2, 112, 1440, 3, 0xF9};
    case DisketteKind::k1440: return {512, 1, 1, 2, 224, 2880, 9, 0xF0};
    case DisketteKind::k360: break;
  }
  return {512, 2, 1, 2, 112, 720, 2, 0xFD};
}

// The same partition INT 21h 36h and INT 25h show for C:.
Geometry FixedGeometry(const FixedDiskProfile& d, bool bigSectors) {
  DiskGeometry f = FixedDiskGeometry(d, bigSectors);
  Geometry g;
  g.bytesPerSector = f.bytesPerSector;
  g.sectorsPerCluster = f.sectorsPerCluster;
  g.reserved = f.reservedSectors;
  g.fats = f.fats;
  g.rootEntries = f.rootEntries;
  g.totalSectors = f.totalSectors;
  g.sectorsPerFat = f.sectorsPerFat;
  g.media = f.media;
  return g;
}

}  // namespace

KernelLayout::KernelLayout(Memory& memory, const Profile& profile)
    : memory_(memory), profile_(profile), layout_(LayoutFor(profile.dos.version)) {}

// ---------------------------------------------------------------------------
// Building

uint16_t KernelLayout::DataParasNeeded() const {
  // Offsets count from dosSeg_: the list, five file entries behind a 6-byte header, the drive
  // parameter blocks, then the buffer info. BuildFileTables and BuildDpbs repeat this arithmetic
  // and BuildBuffers works back from the end, so a change here must be made there too. blockUnits_
  // has to be set before the call.
  uint32_t off = Align16(layout_.listOffset + layout_.listSize);
  off = Align16(off + 6 + 5 * layout_.sftEntrySize);    // first file table
  off = Align16(off + uint32_t(blockUnits_) * layout_.dpbSize);
  if (layout_.subBlocks) off += 0x20;                    // buffer info (+ DOS 4 hash entry)
  return Paras(off);
}

void KernelLayout::Build() {
  const DosProfile& dos = profile_.dos;

  // Base memory as POST left it (the BDA word already excludes an EBDA).
  uint32_t kb = memory_.Read16(kBdaSeg, kBdaMemoryKb);
  // A zero word, or one larger than the configured memory, is not believed; the configured size is
  // used instead.
  if (kb == 0 || kb > memory_.baseKb()) kb = memory_.baseKb();
  // First paragraph past base memory: 640 KB gives 640 * 64 = 0xA000.
  baseTop_ = uint16_t(std::min<uint32_t>(kb, 640) * 64);

  drivers_.clear();
  int driverUnits = 0;
  for (const std::string& line : dos.devices) {
    drivers_.push_back({DescribeDriver(line), 0});
    // Only block drivers take drive letters, so the units of character drivers are not counted.
    if (!(drivers_.back().driver.attribute & kAttrCharDevice)) driverUnits += drivers_.back().driver.units;
  }
  blockUnits_ = std::min(3 + driverUnits, 26);  // the DOS BIOS drives A:, B: and C:

  // Kept as a count, not an index: a mapped E: gives 5. Letters outside A to Z are ignored.
  int highestMapped = 0;
  for (const DriveProfile& d : dos.drives) {
    char up = char(std::toupper(static_cast<unsigned char>(d.letter)));
    if (up >= 'A' && up <= 'Z') highestMapped = std::max(highestMapped, up - 'A' + 1);
  }
  // Turns the LASTDRIVE letter into a count, so 'Z' or 'z' gives 26. Anything that is not a letter
  // falls back to 5, drives A: to E:.
  int wanted = dos.lastDrive >= 'A' && dos.lastDrive <= 'Z' ? dos.lastDrive - 'A' + 1
               : dos.lastDrive >= 'a' && dos.lastDrive <= 'z' ? dos.lastDrive - 'a' + 1
                                                              : 5;
  // DOS 2 has no LASTDRIVE: its drives are the block units (and mapped ones).
  if (layout_.cdsEntrySize == 0) wanted = 0;
  // The largest demand wins: LASTDRIVE=E (5) with three block units and a mapped H: (8) gives 8.
  // It cannot fall below blockUnits_, so each block unit has a directory entry where the version
  // keeps such a table.
  lastDrive_ = std::min(26, std::max({wanted, blockUnits_, highestMapped}));

  dosSeg_ = uint16_t(kDosBiosSeg + layout_.ioParas);
  // Must come after blockUnits_ is final, since the size of the parameter blocks depends on it.
  uint16_t dataParas = DataParasNeeded();
  uint16_t codeParas = layout_.kernelCodeParas;
  if (layout_.version == DosVersion::k500 && dos.dosHigh) codeParas = 0x0040;  // code lives in the HMA
  // The first MCB header takes this one paragraph, and the tables allocated later start right
  // behind it.
  firstMcb_ = uint16_t(dosSeg_ + dataParas + codeParas);
  allocNext_ = uint16_t(firstMcb_ + 1);
  // Zeroes everything below the first MCB, so the builders can leave out fields whose value is
  // zero.
  Clear(kDosBiosSeg, uint32_t(firstMcb_ - kDosBiosSeg));

  // The order matters. BuildDrivers links to the BIOS chain, may replace its CON and patches
  // parameter blocks that must already exist; BuildCds copies pointers to those blocks; BuildMcbs
  // needs the final allocNext_; WriteList reads what all of them recorded.
  BuildBiosDevices();
  BuildDpbs();
  BuildDrivers();
  BuildFileTables();
  BuildFcbs();
  BuildBuffers();
  BuildCds();
  BuildStacks();
  BuildMcbs();
  WriteList();
}

void KernelLayout::Clear(uint16_t seg, uint32_t paras) {
  // In steps that stay inside one segment: a far fill wraps at 64 KB.
  while (paras > 0) {
    // 0x0FFF paragraphs are 65,520 bytes, the largest step of whole paragraphs below 64 KB.
    uint16_t step = uint16_t(std::min<uint32_t>(paras, 0x0FFF));
    memory_.FillFar(seg, 0, 0, size_t(step) * 16);
    seg = uint16_t(seg + step);
    paras -= step;
  }
}

// Hands out zeroed paragraphs by moving a cursor upward; nothing is given back. It may run only
// before BuildMcbs, which takes the cursor as the end of the DOS block.
uint16_t KernelLayout::Alloc(uint16_t paras) {
  uint16_t seg = allocNext_;
  Clear(seg, paras);
  allocNext_ = uint16_t(allocNext_ + paras);
  return seg;
}

// Puts a one-paragraph header, shaped like an MCB, in front of the data and returns the data
// segment, not the header. With allocNext_ at 0x0500 and 4 paragraphs, the header is at 0x0500,
// the result is 0x0501 and the cursor moves to 0x0505. Names are cut at 8 characters and padded
// with zeros.
uint16_t KernelLayout::SubBlock(char letter, uint16_t paras, std::string_view name) {
  uint16_t header = Alloc(uint16_t(paras + 1));
  memory_.Write8(header, 0, uint8_t(letter));
  memory_.Write16(header, 1, uint16_t(header + 1));
  memory_.Write16(header, 3, paras);
  char n[8] = {};
  std::memcpy(n, name.data(), std::min<size_t>(name.size(), 8));
  memory_.WriteFar(header, 8, n, 8);
  return uint16_t(header + 1);
}

void KernelLayout::BuildBiosDevices() {
  struct Builtin {
    const char* name;
    uint16_t attribute;
  };
  // Positions count: the loop below takes entry 0 as CON and entry 3 as the clock. The entry
  // without a name is the block device for A: to C:.
  std::vector<Builtin> list = {{"CON     ", 0x8013}, {"AUX     ", 0x8000},
                               {"PRN     ", layout_.lptAttribute}, {"CLOCK$  ", 0x8008},
                               {nullptr, layout_.blockAttribute}, {"COM1    ", 0x8000},
                               {"LPT1    ", layout_.lptAttribute}, {"LPT2    ", layout_.lptAttribute},
                               {"LPT3    ", layout_.lptAttribute}, {"COM2    ", 0x8000}};
  if (layout_.com34) {
    list.push_back({"COM3    ", 0x8000});
    list.push_back({"COM4    ", 0x8000});
  }
  // Entry points sit after the headers, 8 bytes apiece, as stubs would.
  uint16_t code = uint16_t(kBiosHeadersOffset + list.size() * kDeviceHeaderSize);
  for (size_t i = 0; i < list.size(); ++i) {
    DeviceHeader h;
    h.at = {uint16_t(kBiosHeadersOffset + i * kDeviceHeaderSize), kDosBiosSeg};
    h.next = i + 1 < list.size()
                 ? FarPtr{uint16_t(kBiosHeadersOffset + (i + 1) * kDeviceHeaderSize), kDosBiosSeg}
                 : kEndOfChain;
    h.attribute = list[i].attribute;
    // The two entry points share the device's 8 bytes, 4 bytes apart.
    h.strategy = uint16_t(code + i * 8);
    h.interrupt = uint16_t(code + i * 8 + 4);
    if (list[i].name) {
      std::memcpy(h.name, list[i].name, 8);
    } else {
      h.name[0] = 3;  // units; the 7 signature bytes stay zero
    }
    WriteDeviceHeader(memory_, h);
    if (i == 0) con_ = h.at;
    if (i == 3) clock_ = h.at;
    if (!list[i].name) biosBlockDevice_ = h.at;
  }
  firstBiosDevice_ = {kBiosHeadersOffset, kDosBiosSeg};
  lastBiosDevice_ = {uint16_t(kBiosHeadersOffset + (list.size() - 1) * kDeviceHeaderSize), kDosBiosSeg};
}

void KernelLayout::BuildDpbs() {
  FarPtr biosBlock = biosBlockDevice_;
  // Skips the list and the five-entry file table, exactly as DataParasNeeded does.
  uint16_t off = Align16(Align16(layout_.listOffset + layout_.listSize) + 6 + 5 * layout_.sftEntrySize);
  dpbs_.clear();
  // All addresses are worked out first, because each block stores a pointer to the one after it.
  for (int i = 0; i < blockUnits_; ++i) dpbs_.push_back({uint16_t(off + i * layout_.dpbSize), dosSeg_});
  dpbFirst_ = dpbs_.empty() ? kEndOfChain : dpbs_[0];

  const bool dos4 = layout_.dpbSize == 0x21;
  // A 0x21-byte block holds the sectors per FAT as a word instead of a byte, which moves the
  // fields from 0x10 on up by one: 0x12 becomes 0x13. Offsets below 0x10 stay as they are.
  auto at = [&](int field) { return uint16_t(field + (dos4 && field >= 0x10 ? 1 : 0)); };
  for (int i = 0; i < blockUnits_; ++i) {
    Geometry g;
    if (i < 2) {
      DisketteKind kind = DisketteKind::k360;
      if (!profile_.diskettes.empty()) {
        // With a single diskette in the profile, B: gets the same geometry as A:, because the
        // index stops at the last entry.
        kind = profile_.diskettes[std::min<size_t>(i, profile_.diskettes.size() - 1)];
      }
      g = DisketteGeometry(kind);
    } else if (i == 2) {
      g = FixedGeometry(profile_.fixedDisks.empty() ? FixedDiskProfile{} : profile_.fixedDisks[0],
                        layout_.major >= 4);
    } else {
      g = {512, 1, 1, 1, 64, 128, 1, 0xFA};  // an installable RAM or external drive
    }
    uint16_t seg = dpbs_[i].seg, o = dpbs_[i].off;
    uint16_t firstDir = uint16_t(g.reserved + g.fats * g.sectorsPerFat);
    // For a 360 KB diskette the directory starts at sector 1 + 2 * 2 = 5, its 112 entries of 32
    // bytes fill 7 sectors, and data starts at sector 12. That leaves (720 - 12) / 2 = 354
    // clusters. The division rounds up, so a partly filled directory sector still counts.
    uint16_t firstData = uint16_t(firstDir + (g.rootEntries * 32 + g.bytesPerSector - 1) / g.bytesPerSector);
    uint32_t clusters = g.totalSectors > firstData ? (g.totalSectors - firstData) / g.sectorsPerCluster : 0;
    // Base-2 logarithm of the cluster size: 1 sector gives 0, 2 give 1, 8 give 3.
    uint8_t shift = 0;
    while ((1u << shift) < g.sectorsPerCluster) ++shift;
    memory_.Write8(seg, o, uint8_t(i));
    memory_.Write8(seg, uint16_t(o + 1), uint8_t(i < 3 ? i : i - 3));
    memory_.Write16(seg, uint16_t(o + 2), g.bytesPerSector);
    memory_.Write8(seg, uint16_t(o + 4), uint8_t(g.sectorsPerCluster - 1));
    memory_.Write8(seg, uint16_t(o + 5), shift);
    memory_.Write16(seg, uint16_t(o + 6), g.reserved);
    memory_.Write8(seg, uint16_t(o + 8), g.fats);
    memory_.Write16(seg, uint16_t(o + 9), g.rootEntries);
    memory_.Write16(seg, uint16_t(o + 0x0B), firstData);
    // Clusters are numbered from 2, so the highest number is the count plus one: 354 clusters end
    // at 355.
    memory_.Write16(seg, uint16_t(o + 0x0D), uint16_t(std::min<uint32_t>(clusters + 1, 0xFFFF)));
    if (dos4) {
      memory_.Write16(seg, uint16_t(o + 0x0F), g.sectorsPerFat);
    } else {
      // This layout has one byte for the FAT size, so larger values are capped at 255.
      memory_.Write8(seg, uint16_t(o + 0x0F), uint8_t(std::min<uint16_t>(g.sectorsPerFat, 0xFF)));
    }
    memory_.Write16(seg, uint16_t(o + at(0x10)), firstDir);
    // The device pointer of an installable unit is set when its driver is placed.
    memory_.Write16(seg, uint16_t(o + at(0x12)), biosBlock.off);
    memory_.Write16(seg, uint16_t(o + at(0x14)), biosBlock.seg);
    memory_.Write8(seg, uint16_t(o + at(0x16)), g.media);
    memory_.Write8(seg, uint16_t(o + at(0x17)), 0xFF);  // not yet accessed: rebuild on first use
    FarPtr next = i + 1 < blockUnits_ ? dpbs_[i + 1] : kEndOfChain;
    memory_.Write16(seg, uint16_t(o + at(0x18)), next.off);
    memory_.Write16(seg, uint16_t(o + at(0x1A)), next.seg);
    if (layout_.cdsEntrySize == 0) {
      // DOS 2 keeps the current directory here: root, empty path.
      memory_.Write16(seg, uint16_t(o + 0x1C), 0);
    } else {
      memory_.Write16(seg, uint16_t(o + at(0x1C)), 0);
      memory_.Write16(seg, uint16_t(o + at(0x1E)), 0xFFFF);  // free clusters unknown
    }
  }
}

// Works in two passes: the first gives each driver its memory and sign-on text, the second writes
// the headers and links them. Drivers X then Y give the chain NUL, Y, X, CON. Without drivers,
// firstDriver_ is simply the first BIOS device.
void KernelLayout::BuildDrivers() {
  // Loaded in DEVICE= order, each at the next paragraph; the chain lists the
  // last one loaded first, right after NUL.
  FarPtr next = firstBiosDevice_;
  // Installable block units start after A:, B: and C:, so the first one is D:. The counter runs on
  // from driver to driver.
  int unit = 3;
  std::vector<FarPtr> at;
  for (Pending& p : drivers_) {
    const InstallableDriver& d = p.driver;
    p.seg = layout_.subBlocks ? SubBlock('D', d.paras, d.fileName) : Alloc(d.paras);
    at.push_back({0, p.seg});
    // A NUL after the header keeps its name out of the sign-on text.
    memory_.Write8(p.seg, kDeviceHeaderSize, 0);
    // The limit leaves room for the NUL in front and keeps the last byte of the block zero, as
    // Alloc cleared it, so the text stays terminated even when it is cut.
    memory_.WriteFar(p.seg, kDeviceHeaderSize + 1, d.text.data(),
                     std::min<size_t>(d.text.size(), size_t(d.paras) * 16 - kDeviceHeaderSize - 2));
  }
  for (size_t i = 0; i < drivers_.size(); ++i) {
    const InstallableDriver& d = drivers_[i].driver;
    DeviceHeader h;
    h.at = at[i];
    h.next = next;
    h.attribute = d.attribute;
    // Entry points normally sit at 0x0100. A smaller block puts them in its last 8 bytes: 8
    // paragraphs are 128 bytes, which gives 0x78 and 0x7C.
    h.strategy = uint16_t(std::min<uint32_t>(0x0100, d.paras * 16u - 8));
    h.interrupt = uint16_t(h.strategy + 4);
    if (d.attribute & kAttrCharDevice) {
      std::memcpy(h.name, d.headerName, 8);
      if (std::memcmp(d.headerName, "CON     ", 8) == 0) con_ = h.at;  // the newest CON wins
    } else {
      h.name[0] = char(d.units);
      // Stops at blockUnits_, since the 26-letter limit can leave a driver with more units than
      // there are parameter blocks.
      for (int u = 0; u < d.units && unit < blockUnits_; ++u, ++unit) {
        const bool dos4 = layout_.dpbSize == 0x21;
        // Replaces the BIOS block device that BuildDpbs stored here as the owner of the unit. The
        // offsets are the same fields, shifted by one in the 0x21-byte layout.
        memory_.Write16(dpbs_[unit].seg, uint16_t(dpbs_[unit].off + (dos4 ? 0x13 : 0x12)), h.at.off);
        memory_.Write16(dpbs_[unit].seg, uint16_t(dpbs_[unit].off + (dos4 ? 0x15 : 0x14)), h.at.seg);
      }
    }
    WriteDeviceHeader(memory_, h);
    next = h.at;
  }
  firstDriver_ = next;
}

// The first five entries live in the kernel data area and the rest of FILES= in one allocated
// block: FILES=20 gives 5 and 15. With 5 or fewer there is only the first block. Each block starts
// with a 6-byte header, a far pointer to the next block and an entry count.
void KernelLayout::BuildFileTables() {
  const int entry = layout_.sftEntrySize;
  FarPtr first{Align16(layout_.listOffset + layout_.listSize), dosSeg_};
  int rest = std::max(0, std::min<int>(profile_.dos.files, 255) - 5);
  sftBlocks_ = {{first, 5}};
  if (rest > 0) {
    uint16_t paras = Paras(6 + uint32_t(rest) * entry);
    uint16_t seg = layout_.subBlocks ? SubBlock('F', paras, "") : Alloc(paras);
    sftBlocks_.push_back({{0, seg}, rest});
  }
  for (size_t i = 0; i < sftBlocks_.size(); ++i) {
    const Block& b = sftBlocks_[i];
    FarPtr next = i + 1 < sftBlocks_.size() ? sftBlocks_[i + 1].at : kEndOfChain;
    memory_.FillFar(b.at.seg, b.at.off, 0, 6 + size_t(b.count) * entry);
    memory_.Write16(b.at.seg, b.at.off, next.off);
    memory_.Write16(b.at.seg, uint16_t(b.at.off + 2), next.seg);
    memory_.Write16(b.at.seg, uint16_t(b.at.off + 4), uint16_t(b.count));
  }
}

// Uses the same header and entry size as the file tables, but as one block with no successor.
// Versions whose layout has no such field keep the end marker and use no memory.
void KernelLayout::BuildFcbs() {
  fcbTable_ = kEndOfChain;
  if (layout_.fcbTable == kNone) return;
  int count = std::clamp<int>(profile_.dos.fcbs, 1, 255);
  uint16_t paras = Paras(6 + uint32_t(count) * layout_.sftEntrySize);
  uint16_t seg = layout_.subBlocks ? SubBlock('X', paras, "") : Alloc(paras);
  fcbTable_ = {0, seg};
  memory_.Write16(seg, 0, 0xFFFF);
  memory_.Write16(seg, 2, 0xFFFF);
  memory_.Write16(seg, 4, uint16_t(count));
}

void KernelLayout::BuildBuffers() {
  int count = corruptTooManyBuffers_ ? 120 : std::clamp<int>(profile_.dos.buffers, 1, 255);
  // Filled only by the separately allocated buffers of the older layout. It stays empty for the
  // ring, and Corrupt relies on that to refuse a buffer cycle there.
  bufferHeaders_.clear();
  if (!layout_.subBlocks) {
    // One buffer after the other, linked in address order.
    for (int i = 0; i < count; ++i) bufferHeaders_.push_back({0, Alloc(Paras(kBuffer23Size))});
    for (size_t i = 0; i < bufferHeaders_.size(); ++i) {
      FarPtr b = bufferHeaders_[i];
      FarPtr next = i + 1 < bufferHeaders_.size() ? bufferHeaders_[i + 1] : kEndOfChain;
      memory_.Write16(b.seg, 0, next.off);
      memory_.Write16(b.seg, 2, next.seg);
      memory_.Write8(b.seg, 4, 0xFF);  // no drive: unused
    }
    // The count is at least 1, so a first buffer exists.
    buffersPtr_ = bufferHeaders_[0];
    return;
  }
  // DOS 4/5: a ring of buffers in the "B" sub-block, then the look-ahead
  // buffers; the list points at a buffer info record in the kernel.
  const int lookahead = 1;
  const uint32_t each = kBuffer45Header + 512;
  // 120 buffers of 532 bytes take 63,840 bytes, and the look-ahead sector brings that to 64,352,
  // still inside one segment.
  count = std::min(count, 120);  // the ring is addressed by 16-bit offsets in one segment
  uint16_t seg = SubBlock('B', Paras(count * each + lookahead * 512u), "");
  for (int i = 0; i < count; ++i) {
    uint16_t off = uint16_t(i * each);
    // The remainder closes the ring: three buffers link 0, 0x214, 0x428 and back to 0. A single
    // buffer points to itself in both directions.
    memory_.Write16(seg, off, uint16_t(((i + 1) % count) * each));
    memory_.Write16(seg, uint16_t(off + 2), uint16_t(((i + count - 1) % count) * each));
    memory_.Write8(seg, uint16_t(off + 4), 0xFF);
  }
  uint16_t info = uint16_t((DataParasNeeded() - 2) * 16);  // the last 32 bytes of kernel data
  FarPtr lookPtr{uint16_t(count * each), seg};
  buffersPtr_ = {info, dosSeg_};
  // In DOS 4 the info record points to a hash entry 16 bytes further on, and that entry points to
  // the first buffer. The other branch stores the pointer to the first buffer directly.
  if (layout_.version == DosVersion::k401) {
    uint16_t hash = uint16_t(info + 0x10);
    memory_.Write16(dosSeg_, info, hash);
    memory_.Write16(dosSeg_, uint16_t(info + 2), dosSeg_);
    memory_.Write16(dosSeg_, uint16_t(info + 4), 1);  // one hash chain
    memory_.Write16(dosSeg_, uint16_t(hash + 2), 0);
    memory_.Write16(dosSeg_, uint16_t(hash + 4), seg);
  } else {
    memory_.Write16(dosSeg_, info, 0);
    memory_.Write16(dosSeg_, uint16_t(info + 2), seg);
    memory_.Write16(dosSeg_, uint16_t(info + 4), 0);  // dirty buffers
  }
  memory_.Write16(dosSeg_, uint16_t(info + 6), lookPtr.off);
  memory_.Write16(dosSeg_, uint16_t(info + 8), lookPtr.seg);
  memory_.Write16(dosSeg_, uint16_t(info + 0x0A), uint16_t(lookahead));
  memory_.Write8(dosSeg_, uint16_t(info + 0x0C), 0);  // buffers in base memory
}

// The path field is 67 bytes, at most 66 characters and a terminator, and the flags word follows
// at 0x43. Writing the whole field wipes the remains of a longer earlier path. A drive without an
// entry is ignored.
void KernelLayout::WriteCdsEntry(int drive, std::string_view path, uint16_t flags) {
  FarPtr e = CdsEntry(drive);
  if (e.IsNull()) return;
  char p[67] = {};
  std::memcpy(p, path.data(), std::min<size_t>(path.size(), 66));
  memory_.WriteFar(e.seg, e.off, p, sizeof p);
  memory_.Write16(e.seg, uint16_t(e.off + 0x43), flags);
}

void KernelLayout::BuildCds() {
  cds_ = kEndOfChain;
  if (layout_.cdsEntrySize == 0) return;
  uint16_t paras = Paras(uint32_t(lastDrive_) * layout_.cdsEntrySize);
  uint16_t seg = layout_.subBlocks ? SubBlock('L', paras, "") : Alloc(paras);
  // Must be set before the loop, because CdsEntry returns a null pointer while cds_ is still the
  // end marker.
  cds_ = {0, seg};
  for (int d = 0; d < lastDrive_; ++d) {
    FarPtr e = CdsEntry(d);
    std::string root = std::string(1, char('A' + d)) + ":\\";
    WriteCdsEntry(d, root, 0);
    // Letters without a block device get the end marker FFFF:FFFF here.
    FarPtr dpb = DpbFor(d);
    memory_.Write16(e.seg, uint16_t(e.off + 0x45), dpb.off);
    memory_.Write16(e.seg, uint16_t(e.off + 0x47), dpb.seg);
    memory_.Write16(e.seg, uint16_t(e.off + 0x49), 0xFFFF);  // never visited
    memory_.Write16(e.seg, uint16_t(e.off + 0x4B), 0xFFFF);  // no redirector record
    memory_.Write16(e.seg, uint16_t(e.off + 0x4D), 0xFFFF);
    memory_.Write16(e.seg, uint16_t(e.off + 0x4F), 2);       // the root's backslash
  }
  // Entries start with zero flags; only block units and mapped drives are switched on, so the
  // remaining letters up to lastDrive_ stay invalid.
  for (int d = 0; d < blockUnits_; ++d) SetDriveValid(d, true);
  for (const DriveProfile& dp : profile_.dos.drives) {
    int d = std::toupper(static_cast<unsigned char>(dp.letter)) - 'A';
    if (d >= 0 && d < lastDrive_) SetDriveValid(d, true);
  }
}

void KernelLayout::BuildStacks() {
  if (!layout_.stacks || profile_.dos.stackCount == 0) return;
  const uint16_t count = std::min<uint16_t>(profile_.dos.stackCount, 64);
  const uint16_t size = std::clamp<uint16_t>(profile_.dos.stackSize, 32, 512);
  const uint16_t array = 0x12;
  // An 18-byte header, an 8-byte control entry per stack, then the stacks. 9 stacks of 128 bytes
  // need 18 + 72 + 1152 = 1242 bytes, or 78 paragraphs; the largest setting, 64 of 512, needs
  // 33,298 bytes and still fits one segment.
  uint32_t bytes = array + 8u * count + uint32_t(count) * size;
  uint16_t seg = layout_.subBlocks ? SubBlock('S', Paras(bytes), "") : Alloc(Paras(bytes));
  memory_.Write16(seg, 2, count);
  memory_.Write16(seg, 4, uint16_t(8 * count));
  memory_.Write16(seg, 6, size);
  memory_.Write16(seg, 8, 0);
  memory_.Write16(seg, 0x0A, seg);
  memory_.Write16(seg, 0x0C, array);
  memory_.Write16(seg, 0x0E, uint16_t(array + 8 * (count - 1)));
  memory_.Write16(seg, 0x10, uint16_t(array + 8 * (count - 1)));
  for (uint16_t i = 0; i < count; ++i) {
    // Offset of the topmost word of stack i, as stacks grow downward. With 9 stacks of 128 bytes
    // the first top is 18 + 72 + 128 - 2 = 216.
    uint16_t top = uint16_t(array + 8 * count + (i + 1) * size - 2);
    memory_.Write16(seg, uint16_t(array + 8 * i + 6), top);
  }
}

// The size leaves out the header itself, so the next MCB is at seg + paras + 1. Only the header
// paragraph is cleared, not the block behind it.
void KernelLayout::WriteMcb(uint16_t seg, char sig, uint16_t owner, uint16_t paras,
                            std::string_view name) {
  memory_.FillFar(seg, 0, 0, 16);
  memory_.Write8(seg, 0, uint8_t(sig));
  memory_.Write16(seg, 1, owner);
  memory_.Write16(seg, 3, paras);
  if (layout_.mcbNames) memory_.WriteFar(seg, 8, name.data(), std::min<size_t>(name.size(), 8));
}

// Returns the first segment and the segment just past the end, or nothing when no page in the
// scanned area is free. A range already held in umbRange_ takes precedence over the scan.
std::optional<std::pair<uint16_t, uint16_t>> KernelLayout::PickUmbRange() {
  if (umbRange_) return umbRange_;
  // The memory manager fills the lowest free stretch of 32 KB or more;
  // failing that, the longest one.
  constexpr uint32_t kEnough = 0x8000;
  uint32_t bestStart = 0, bestLen = 0, runStart = 0, runLen = 0;
  for (uint32_t a = 0xC8000; a < 0xF0000; a += Memory::kPageSize) {
    if (memory_.KindAt(a) == RegionKind::kOpenBus) {
      if (runLen == 0) runStart = a;
      runLen += Memory::kPageSize;
      // A longer run replaces the best one only while that is below 32 KB. The branch after it
      // lets the chosen run keep growing past that mark. With 16 KB free at 0xC8000 and 64 KB at
      // 0xD0000, the second run takes over and the result is 0xD000 to 0xE000.
      if (runLen > bestLen && bestLen < kEnough) bestStart = runStart, bestLen = runLen;
      else if (bestStart == runStart) bestLen = runLen;
    } else {
      runLen = 0;
    }
  }
  if (bestLen == 0) return std::nullopt;
  return std::make_pair(uint16_t(bestStart >> 4), uint16_t((bestStart + bestLen) >> 4));
}

void KernelLayout::BuildMcbs() {
  // Covers everything Alloc handed out, so an allocation after this point would fall outside the
  // block.
  WriteMcb(firstMcb_, 'M', kOwnerSystem, uint16_t(allocNext_ - firstMcb_ - 1),
           layout_.subBlocks ? "SD" : "");
  if (layout_.version == DosVersion::k500 && profile_.dos.dosHigh) {
    const uint16_t scParas = 0x0050;  // the kernel's low stub and its tables
    WriteMcb(allocNext_, 'M', kOwnerSystem, scParas, "SC");
    allocNext_ = uint16_t(allocNext_ + scParas + 1);
  }
  programMcb_ = allocNext_;

  umbFirst_ = 0;
  std::optional<std::pair<uint16_t, uint16_t>> umb;
  const bool umbCapable = layout_.version == DosVersion::k500 || layout_.drDos;
  if (umbCapable && profile_.dos.umb) umb = PickUmbRange();
  // The range must start at or above the end of base memory and hold at least two paragraphs, an
  // MCB header and one paragraph of data.
  if (umb && (umb->first < baseTop_ || umb->second <= umb->first + 1)) umb.reset();
  if (!umb) {
    // One free block takes the rest of base memory: from 0x1000 to a top of 0xA000 it is 0x8FFF
    // paragraphs, the header not counted.
    WriteMcb(programMcb_, 'Z', 0, uint16_t(baseTop_ - programMcb_ - 1), "");
    return;
  }
  // The top paragraph of base memory holds a DOS block spanning everything
  // up to the first upper memory block (DOS 5: owner 8 named "SC"; DR DOS:
  // owner 7); the free UMB ends the chain.
  uint32_t base = uint32_t(umb->first) << 4, size = uint32_t(umb->second - umb->first) << 4;
  // Memory is mapped in whole pages, so the start is rounded down and the end up.
  uint32_t mapBase = base & ~(Memory::kPageSize - 1);
  uint32_t mapEnd = (base + size + Memory::kPageSize - 1) & ~(Memory::kPageSize - 1);
  // Skipped when the first page is already RAM.
  if (memory_.KindAt(mapBase) != RegionKind::kRam) memory_.MapRam(mapBase, mapEnd - mapBase);
  uint16_t sc = uint16_t(baseTop_ - 1);
  WriteMcb(programMcb_, 'M', 0, uint16_t(sc - programMcb_ - 1), "");
  // With base memory ending at 0xA000 and upper memory starting at 0xD000, this header sits at
  // 0x9FFF and claims 0x3000 paragraphs. A walk therefore steps over the video and ROM area and
  // lands exactly on the upper block.
  WriteMcb(sc, 'M', layout_.drDos ? kOwnerDrDosUmb : kOwnerSystem, uint16_t(umb->first - sc - 1), "SC");
  WriteMcb(umb->first, 'Z', 0, uint16_t(umb->second - umb->first - 1), "");
  umbFirst_ = umb->first;
}

void KernelLayout::WriteList() {
  const uint16_t s = dosSeg_, l = layout_.listOffset;
  auto w16 = [&](int field, uint16_t v) {
    // kNone marks a field this DOS version does not have, so the calls below need no version
    // checks.
    if (field != kNone) memory_.Write16(s, uint16_t(l + field), v);
  };
  auto w8 = [&](int field, uint8_t v) {
    if (field != kNone) memory_.Write8(s, uint16_t(l + field), v);
  };
  auto wPtr = [&](int field, FarPtr p) {
    w16(field, p.off);
    // The test has to look at the field itself: kNone + 2 would no longer equal kNone, and w16
    // would write to a stray offset.
    if (field != kNone) w16(field + 2, p.seg);
  };
  // The first MCB's segment is stored in the word just before the list, at a negative offset.
  memory_.Write16(s, uint16_t(l - 2), firstMcb_);
  wPtr(0x00, dpbFirst_);
  wPtr(0x04, sftBlocks_[0].at);
  wPtr(0x08, clock_);
  wPtr(0x0C, con_);
  w16(layout_.maxSector, 512);
  wPtr(layout_.buffers, buffersPtr_);
  wPtr(layout_.cds, cds_);
  wPtr(layout_.fcbTable, fcbTable_);
  w16(layout_.protectedFcbs, 0);
  w8(layout_.blockDevices, uint8_t(blockUnits_));
  // Where both names share one offset, the block unit count written above must stay.
  if (layout_.lastDrive != layout_.blockDevices) w8(layout_.lastDrive, uint8_t(lastDrive_));
  w8(layout_.joinCount, 0);
  w16(layout_.buffersX, corruptTooManyBuffers_ ? 120 : std::clamp<uint16_t>(profile_.dos.buffers, 1, 255));
  w16(layout_.buffersY, 1);
  w8(layout_.bootDrive, 3);  // C:
  w8(layout_.dwordMoves, profile_.cpu >= CpuType::k80386 ? 1 : 0);
  w16(layout_.extendedKb, uint16_t(std::min<uint32_t>(profile_.extendedKb, 0xFFFF)));
  // Holds the MCB in the last paragraph of base memory that leads to upper memory, not the upper
  // block itself; 0xFFFF means there is none.
  w16(layout_.firstUmb, umbFirst_ ? uint16_t(baseTop_ - 1) : 0xFFFF);
  w16(layout_.scanStart, firstMcb_);

  // The NUL header is the head of the device chain, so linking it to firstDriver_ makes the
  // drivers and BIOS devices reachable.
  DeviceHeader nul;
  nul.at = NulDevice();
  nul.next = firstDriver_;
  nul.attribute = kAttrNul;
  nul.strategy = uint16_t(l + layout_.listSize);  // the kernel's own do-nothing entries
  nul.interrupt = nul.strategy;
  std::memcpy(nul.name, "NUL     ", 8);
  WriteDeviceHeader(memory_, nul);
}

// ---------------------------------------------------------------------------
// Tables other parts of DOS keep current

int KernelLayout::SftCount() const {
  int n = 0;
  for (const Block& b : sftBlocks_) n += b.count;
  return n;
}

// Numbers run on across the blocks: index 7 passes the five entries of the first block and becomes
// entry 2 of the second. A negative or too large index gives a null pointer, which callers must
// test for.
FarPtr KernelLayout::SftEntry(int index) const {
  if (index < 0) return {};
  for (const Block& b : sftBlocks_) {
    if (index < b.count) return {uint16_t(b.at.off + 6 + index * layout_.sftEntrySize), b.at.seg};
    index -= b.count;
  }
  return {};
}

void KernelLayout::ClearSftEntry(int index) {
  FarPtr e = SftEntry(index);
  if (!e.IsNull()) memory_.FillFar(e.seg, e.off, 0, size_t(layout_.sftEntrySize));
}

// Clears the entry before filling it, so nothing of an earlier file remains in the fields not
// written here.
void KernelLayout::WriteSftEntry(int index, const SftInfo& info) {
  FarPtr e = SftEntry(index);
  if (e.IsNull()) return;
  const SftOffsets& o = layout_.sft;
  auto at = [&](int field) { return uint16_t(e.off + field); };
  memory_.FillFar(e.seg, e.off, 0, size_t(layout_.sftEntrySize));
  // Bit 7 of the device word tells a character device from a file; for a file the low six bits are
  // the drive, with 0 for A:.
  const bool device = info.deviceInfo & 0x80;
  FarPtr target;
  if (device) {
    if (auto h = Devices().FindCharacterDevice(std::string_view(info.name, 8))) target = h->at;
  } else {
    FarPtr dpb = DpbFor(info.deviceInfo & 0x3F);
    if (dpb != kEndOfChain) target = dpb;
  }
  if (o.byteCounts) {
    memory_.Write8(e.seg, at(o.handleCount), uint8_t(info.handleCount));
    memory_.Write8(e.seg, at(o.openMode), uint8_t(info.openMode));
    // The drive is stored counting from 1 here, so A: is 1 and a device has 0.
    memory_.Write8(e.seg, at(0x03), device ? 0 : uint8_t((info.deviceInfo & 0x3F) + 1));
    memory_.Write8(e.seg, at(o.deviceInfo), uint8_t(info.deviceInfo));
  } else {
    memory_.Write16(e.seg, at(o.handleCount), info.handleCount);
    memory_.Write16(e.seg, at(o.openMode), info.openMode);
    memory_.Write16(e.seg, at(o.deviceInfo), info.deviceInfo);
  }
  memory_.Write8(e.seg, at(o.attribute), info.attribute);
  memory_.Write16(e.seg, at(o.devicePtr), target.off);
  memory_.Write16(e.seg, at(o.devicePtr + 2), target.seg);
  memory_.Write16(e.seg, at(o.time), info.time);
  memory_.Write16(e.seg, at(o.date), info.date);
  memory_.Write32(e.seg, at(o.size), info.size);
  memory_.Write32(e.seg, at(o.position), info.position);
  memory_.WriteFar(e.seg, at(o.name), info.name, 11);
  if (o.ownerPsp != kNone) memory_.Write16(e.seg, at(o.ownerPsp), info.ownerPsp);
}

// Gives a null pointer for versions without this table, for drives beyond lastDrive_ and before
// BuildCds has placed it.
FarPtr KernelLayout::CdsEntry(int drive) const {
  if (layout_.cdsEntrySize == 0 || drive < 0 || drive >= lastDrive_ || cds_ == kEndOfChain) return {};
  return {uint16_t(cds_.off + drive * layout_.cdsEntrySize), cds_.seg};
}

// Signals a missing drive with the end marker rather than a null pointer, so callers compare with
// kEndOfChain, not IsNull.
FarPtr KernelLayout::DpbFor(int drive) const {
  if (drive < 0 || drive >= int(dpbs_.size())) return kEndOfChain;
  return dpbs_[drive];
}

void KernelLayout::SetCurrentDirectory(int drive, std::string_view path) {
  // Accept "C:\DIR", "\DIR" or "DIR"; store the DOS form.
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (layout_.cdsEntrySize == 0) {
    FarPtr dpb = DpbFor(drive);
    if (dpb == kEndOfChain) return;
    char p[64] = {};
    std::memcpy(p, path.data(), std::min<size_t>(path.size(), 63));
    // The older layout keeps the path in the parameter block, without drive letter or leading
    // backslash; an empty string means the root.
    memory_.WriteFar(dpb.seg, uint16_t(dpb.off + 0x1E), p, sizeof p);
    return;
  }
  FarPtr e = CdsEntry(drive);
  if (e.IsNull()) return;
  // Three characters of prefix and up to 63 of path make 66, which leaves the last byte of the
  // field as terminator. The flags behind the field are not touched.
  std::string full = std::string(1, char('A' + drive)) + ":\\" + std::string(path.substr(0, 63));
  char p[67] = {};
  std::memcpy(p, full.data(), std::min<size_t>(full.size(), 66));
  memory_.WriteFar(e.seg, e.off, p, sizeof p);
}

void KernelLayout::SetDriveValid(int drive, bool valid) {
  FarPtr e = CdsEntry(drive);
  if (e.IsNull()) return;
  // Drives past the block devices are host directories: DOS sees them as
  // redirected, like a network drive.
  uint16_t flags = !valid ? 0 : drive < blockUnits_ ? kCdsPhysical : uint16_t(kCdsNetwork | kCdsPhysical);
  // Writes the whole flags word, so other bits set there are lost. With three block units, C: gets
  // 0x4000 and a mapped H: gets 0xC000.
  memory_.Write16(e.seg, uint16_t(e.off + 0x43), flags);
}

// ---------------------------------------------------------------------------
// Faults

bool KernelLayout::Corrupt(Corruption kind) {
  if (kind == Corruption::kTooManyBuffers) {
    if (firstMcb_ != 0) return false;  // only takes effect when the tables are laid out
    corruptTooManyBuffers_ = true;
    return true;
  }
  if (firstMcb_ == 0) return false;
  switch (kind) {
    case Corruption::kDeviceChainCycle:
    case Corruption::kDeviceChainUnterminated: {
      ChainWalk w = Devices().Walk();
      // The change goes into the last header, which is known only when the walk reached a proper
      // end.
      if (!w.terminated) return false;
      DeviceHeader last = w.headers.back();
      // One kind links the tail back to the first BIOS device; the other leaves 0000:0000 where
      // the end marker belongs.
      last.next = kind == Corruption::kDeviceChainCycle ? firstBiosDevice_ : FarPtr{0, 0};
      WriteDeviceHeader(memory_, last);
      return true;
    }
    case Corruption::kBadMcbSignature:
    case Corruption::kMcbAfterZ: {
      uint16_t seg = firstMcb_;
      for (int i = 0; i < kMaxMcbWalk; ++i) {
        uint8_t sig = memory_.Read8(seg, 0);
        uint16_t paras = memory_.Read16(seg, 3);
        if (sig != 'M' && sig != 'Z') return false;
        if (sig == 'Z') {
          if (kind == Corruption::kBadMcbSignature) {
            memory_.Write8(seg, 0, 'X');
            return true;
          }
          // The real block gives up one paragraph and must keep at least one.
          if (paras < 2) return false;
          // Give the last paragraph of the block to something that looks
          // like a further MCB.
          memory_.Write16(seg, 3, uint16_t(paras - 1));
          // A block at 0x1000 with 0x8FFF paragraphs shrinks to 0x8FFE, so its successor would be
          // at 0x9FFF, which is seg plus the old size.
          uint16_t fake = uint16_t(seg + paras);
          memory_.Write8(fake, 0, 'M');
          memory_.Write16(fake, 1, 0x0000);
          memory_.Write16(fake, 3, 0x0100);
          return true;
        }
        seg = uint16_t(seg + paras + 1);
      }
      return false;
    }
    case Corruption::kSftCycle: {
      const Block& last = sftBlocks_.back();
      // With only the built-in block, first and last are the same and it points to itself.
      memory_.Write16(last.at.seg, last.at.off, sftBlocks_[0].at.off);
      memory_.Write16(last.at.seg, uint16_t(last.at.off + 2), sftBlocks_[0].at.seg);
      return true;
    }
    case Corruption::kBufferCycle: {
      if (bufferHeaders_.empty()) return false;
      FarPtr last = bufferHeaders_.back();
      memory_.Write16(last.seg, 0, bufferHeaders_[0].off);
      memory_.Write16(last.seg, 2, bufferHeaders_[0].seg);
      return true;
    }
    // Dealt with before the switch.
    case Corruption::kTooManyBuffers:
      break;
  }
  return false;
}

}  // namespace pc::dos
