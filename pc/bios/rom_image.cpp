#include "pc/bios/rom_image.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "pc/core/cpu.h"
#include "pc/core/machine_events.h"

namespace pc {
namespace {

struct DiskType {
  uint16_t cylinders;
  uint8_t heads;
  uint16_t precomp;
  uint16_t landing;
  uint8_t sectors;
};

// The AT drive-type table as it became common: types 1..46 (15 reserved);
// types that vendors filled in differently are left empty.
constexpr uint16_t kNone = 0xFFFF;
constexpr std::array<DiskType, 47> kDiskTypes = {{
    {0, 0, 0, 0, 0},           {306, 4, 128, 305, 17},    {615, 4, 300, 615, 17},
    {615, 6, 300, 615, 17},    {940, 8, 512, 940, 17},    {940, 6, 512, 940, 17},
    {615, 4, kNone, 615, 17},  {462, 8, 256, 511, 17},    {733, 5, kNone, 733, 17},
    {900, 15, kNone, 901, 17}, {820, 3, kNone, 820, 17},  {855, 5, kNone, 855, 17},
    {855, 7, kNone, 855, 17},  {306, 8, 128, 319, 17},    {733, 7, kNone, 733, 17},
    {0, 0, 0, 0, 0},           {612, 4, 0, 663, 17},      {977, 5, 300, 977, 17},
    {977, 7, kNone, 977, 17},  {1024, 7, 512, 1023, 17},  {733, 5, 300, 732, 17},
    {733, 7, 300, 732, 17},    {733, 5, 300, 733, 17},    {306, 4, 0, 336, 17},
    {612, 4, 305, 663, 17},    {306, 4, kNone, 340, 17},  {612, 4, kNone, 670, 17},
    {698, 7, 300, 732, 17},    {976, 5, 488, 977, 17},    {306, 4, 0, 340, 17},
    {611, 4, 306, 663, 17},    {732, 7, 300, 732, 17},    {1023, 5, kNone, 1023, 17},
    {0, 0, 0, 0, 0},           {0, 0, 0, 0, 0},           {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},           {0, 0, 0, 0, 0},           {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},           {0, 0, 0, 0, 0},           {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},           {0, 0, 0, 0, 0},           {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},           {0, 0, 0, 0, 0},
}};

// CRTC values for 40x25, 80x25, graphics and monochrome, then the regen
// sizes, the column counts and the 3D8h mode bytes of modes 0..7.
constexpr std::array<uint8_t, 88> kVideoParams = {
    0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0, 0, 0, 0,
    0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0, 0, 0, 0,
    0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x06, 0x07, 0, 0, 0, 0,
    0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C, 0, 0, 0, 0,
    0x00, 0x08, 0x00, 0x10, 0x00, 0x40, 0x00, 0x40,
    40, 40, 80, 80, 40, 40, 80, 80,
    0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29,
};

// The diskette parameter table for the first drive's highest density:
// specify bytes, motor-off delay, 512-byte sectors, EOT, gap, DTL, format
// gap, fill byte, head settle, motor start.
std::array<uint8_t, 11> DisketteTable(const Profile& p) {
  DisketteKind kind = p.diskettes.empty() ? DisketteKind::k360 : p.diskettes.front();
  uint8_t eot = 9, gap = 0x2A, fmtGap = 0x50;
  switch (kind) {
    case DisketteKind::k360:
    case DisketteKind::k720:
      break;
    case DisketteKind::k1200:
      eot = 15, gap = 0x1B, fmtGap = 0x54;
      break;
    case DisketteKind::k1440:
      eot = 18, gap = 0x1B, fmtGap = 0x6C;
      break;
  }
  return {0xDF, 0x02, 0x25, 0x02, eot, gap, 0xFF, fmtGap, 0xF6, 0x0F, 0x08};
}

int DiskTypeSlot(const Profile& p, int drive) {
  uint8_t t = p.fixedDisks[size_t(drive)].cmosType;
  if (t >= 1 && t <= 46 && t != 15) return t;
  return 48 + drive;  // user-defined geometry
}

void Put16(std::vector<uint8_t>& rom, size_t at, uint16_t v) {
  rom[at] = uint8_t(v);
  rom[at + 1] = uint8_t(v >> 8);
}

void PutDiskEntry(std::vector<uint8_t>& rom, size_t at, const DiskType& d) {
  std::fill(rom.begin() + long(at), rom.begin() + long(at) + 16, 0);
  if (d.cylinders == 0) return;
  Put16(rom, at + kDiskTabCylinders, d.cylinders);
  rom[at + kDiskTabHeads] = d.heads;
  Put16(rom, at + kDiskTabPrecomp, d.precomp);
  rom[at + kDiskTabControl] = d.heads > 8 ? 0x08 : 0x00;
  Put16(rom, at + kDiskTabLanding, d.landing);
  rom[at + kDiskTabSectors] = d.sectors;
}

}  // namespace

std::vector<uint8_t> CopyrightBytes(std::string_view text, CopyrightForm form) {
  size_t rep = form == CopyrightForm::kDoubled ? 2 : form == CopyrightForm::kQuadrupled ? 4 : 1;
  std::vector<uint8_t> out;
  out.reserve(text.size() * rep + rep);
  for (char c : text) out.insert(out.end(), rep, uint8_t(c));
  out.insert(out.end(), rep, 0);  // NUL-terminated like the rest of the ROM's strings
  return out;
}

FarPtr RomStubSlot(int index) {
  if (index < 0 || index >= kRomStubCount) throw MachineFault("ROM stub slot out of range");
  return FarPtr{uint16_t(kRomStubArea + index * kRomStubPitch), kBiosSeg};
}

FarPtr FixedDiskTable(const Profile& profile, int drive) {
  if (drive < 0 || drive > 1 || size_t(drive) >= profile.fixedDisks.size()) return FarPtr{};
  return FarPtr{uint16_t(kRomDiskTypes + DiskTypeSlot(profile, drive) * 16), kBiosSeg};
}

void BuildSystemRom(Memory& mem, const Profile& profile) {
  static_assert(Cpu::kStubSize <= kRomStubPitch);
  static_assert(kRomDiskTypes + kRomDiskTypeCount * 16 <= kRomOwnEnd);
  const BiosProfile& b = profile.bios;
  // Erased EPROM cells read FFh.
  std::vector<uint8_t> rom(kSystemRomSize, 0xFF);
  // An AT-class BIOS fills its 64 KB with code; on the PC and XT the
  // sockets below the BIOS and ROM BASIC at F6000h stay erased. The filler
  // stands for code and holds no byte a copyright search starts on.
  if (profile.bus != Bus::kIsa8) {
    static constexpr uint8_t kCode[] = {0x55, 0x8B, 0xEC, 0x50, 0x53, 0x51, 0x52, 0x1E,
                                        0x06, 0x07, 0x1F, 0x5A, 0x59, 0x5B, 0x58, 0x5D, 0xCB};
    for (uint32_t i = 0; i < kRomStubArea; ++i) rom[i] = kCode[i % sizeof kCode];
  }

  // The copyright goes first; the BIOS's own structures must not overlap it.
  std::vector<uint8_t> text = CopyrightBytes(b.copyright, b.copyrightForm);
  uint32_t textLin = (uint32_t(b.copyrightSeg) << 4) + b.copyrightOff;
  uint32_t textEnd = textLin + uint32_t(text.size());
  if (!b.copyright.empty()) {
    if (textLin < kSystemRomBase || textEnd > kSystemRomBase + kRomDummyIret) {
      throw MachineFault("profile " + profile.name + ": BIOS copyright must lie in F0000h-FFF52h");
    }
    uint32_t ownLo = kSystemRomBase + kRomStubArea, ownHi = kSystemRomBase + kRomOwnEnd;
    if (textLin < ownHi && textEnd > ownLo) {
      throw MachineFault("profile " + profile.name +
                         ": BIOS copyright overlaps the BIOS tables at F000:6000-661F");
    }
    std::copy(text.begin(), text.end(), rom.begin() + long(textLin - kSystemRomBase));
  }

  std::fill(rom.begin() + kRomStubArea, rom.begin() + kRomOwnEnd, 0x00);

  // INT 15h C0h: length word, model, submodel, revision, feature bytes 1..5.
  Put16(rom, kRomConfigTable, 8);
  rom[kRomConfigTable + 2] = b.model;
  rom[kRomConfigTable + 3] = b.submodel;
  rom[kRomConfigTable + 4] = b.revision;
  rom[kRomConfigTable + 5] = b.featureByte;

  auto dt = DisketteTable(profile);
  std::copy(dt.begin(), dt.end(), rom.begin() + kRomDisketteTable);
  std::copy(kVideoParams.begin(), kVideoParams.end(), rom.begin() + kRomVideoParams);

  for (size_t t = 0; t < kDiskTypes.size(); ++t) PutDiskEntry(rom, kRomDiskTypes + t * 16, kDiskTypes[t]);
  for (size_t d = 0; d < profile.fixedDisks.size() && d < 2; ++d) {
    // The drive the machine has is the one the table describes.
    const FixedDiskProfile& fd = profile.fixedDisks[d];
    size_t at = kRomDiskTypes + size_t(DiskTypeSlot(profile, int(d))) * 16;
    bool same = rom[at + kDiskTabHeads] == fd.heads && rom[at + kDiskTabSectors] == fd.sectors &&
                (rom[at] | (rom[at + 1] << 8)) == fd.cylinders;
    if (!same) PutDiskEntry(rom, at, DiskType{fd.cylinders, fd.heads, kNone, fd.cylinders, fd.sectors});
  }

  rom[kRomDummyIret] = 0xCF;
  // FFFF:0000 = F000:FFF0: JMP FAR to the reset handler in stub slot 0.
  FarPtr reset = RomStubSlot(0);
  rom[kRomResetJump] = 0xEA;
  Put16(rom, kRomResetJump + 1, reset.off);
  Put16(rom, kRomResetJump + 3, reset.seg);

  char date[9] = {};
  std::snprintf(date, sizeof date, "%-8.8s", b.date.c_str());
  std::copy(date, date + 8, rom.begin() + kRomDate);
  rom[kRomDate + 8] = 0;
  rom[kRomModel] = b.model;
  rom[kRomChecksum] = 0;

  // A shadowed BIOS runs from RAM that the chipset write-protects once the
  // copy is made, so to programs it is ROM either way.
  mem.MapRom(kSystemRomBase, kSystemRomSize);
  mem.Load(kSystemRomBase, rom);
}

uint8_t RomSum(Memory& mem, uint32_t base, uint32_t size) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum = uint8_t(sum + mem.ReadPhys(base + i));
  return sum;
}

void SealRom(Memory& mem, uint32_t base, uint32_t size) {
  if (size == 0) return;
  uint32_t last = base + size - 1;
  uint8_t zero = 0;
  mem.Load(last, {&zero, 1});
  uint8_t fix = uint8_t(0x100 - RomSum(mem, base, size));
  mem.Load(last, {&fix, 1});
}

uint32_t PlaceOptionRom(Memory& mem, uint32_t base, std::vector<uint8_t> image) {
  if (base < 0xC0000 || base >= 0xF0000 || (base & 0x7FF))
    throw MachineFault("option ROM must start on a 2 KB boundary in C0000h-EFFFFh");
  size_t len = std::max<size_t>(image.size() + 1, 512);  // room for the checksum byte
  len = (len + 511) & ~size_t(511);
  if (len > 255 * 512 || base + len > 0xF0000) throw MachineFault("option ROM too large");
  image.resize(len, 0x00);
  image[0] = 0x55;
  image[1] = 0xAA;
  image[2] = uint8_t(len / 512);
  uint32_t mapLo = base & ~(Memory::kPageSize - 1);
  uint32_t mapHi = (base + uint32_t(len) + Memory::kPageSize - 1) & ~(Memory::kPageSize - 1);
  mem.MapRom(mapLo, mapHi - mapLo);
  mem.Load(base, image);
  SealRom(mem, base, uint32_t(len));
  return uint32_t(len);
}

}  // namespace pc
