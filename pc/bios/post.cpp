/*
 * Runs the power-on self test: it programs the interrupt controllers and timer, builds the BIOS
 * data area, brings up video, counts memory, checks CMOS, lists devices and runs option ROMs. Post
 * fixes the order, and the other methods are its steps. They read the machine's make-up from
 * profile_ and leave their results in the BIOS data area, in CMOS and on the PostScreen. Later
 * steps depend on earlier ones: CheckCmos, for example, needs the extendedKb_ that CountExtended
 * returned.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/bios/rom_image.h"

namespace pc {
namespace {

constexpr uint32_t kBlock = 0x10000;          // memory is counted in 64 KB steps
constexpr uint32_t kTestClocksPerByte = 4;    // write, read back, twice
constexpr uint32_t kExtendedStride = 1024;    // extended memory: one probe per KB
// 1,573,040 timer ticks, the length of a day in the tick count at kBdaTicks.
constexpr uint32_t kTicksPerDay = 0x1800B0;

// Text beyond 95 characters is cut off. The arguments reach snprintf unchecked, so callers cast
// them to the type that the format names.
std::string Format(const char* fmt, auto... args) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

const char* CpuName(CpuType t) {
  switch (t) {
    case CpuType::k8088: return "8088";
    case CpuType::k8086: return "8086";
    case CpuType::kV20: return "NEC V20";
    case CpuType::kV30: return "NEC V30";
    case CpuType::k80188: return "80188";
    case CpuType::k80186: return "80186";
    case CpuType::k80286: return "80286";
    case CpuType::k80386: return "80386";
    case CpuType::k80486: return "80486";
  }
  return "Unknown";
}

// Null means there is no x87 name to print; Post then chooses between the Weitek line and "No
// coprocessor".
const char* FpuName(FpuType t) {
  switch (t) {
    case FpuType::k8087: return "8087";
    case FpuType::k80287: return "80287";
    case FpuType::k80387: return "80387";
    case FpuType::k80487: return "Integrated";
    default: return nullptr;
  }
}

const char* DisketteName(DisketteKind k) {
  switch (k) {
    case DisketteKind::k360: return "360 KB";
    case DisketteKind::k1200: return "1.2 MB";
    case DisketteKind::k720: return "720 KB";
    case DisketteKind::k1440: return "1.44 MB";
  }
  return "?";
}

const char* MouseName(MouseKind k) {
  switch (k) {
    case MouseKind::kBus: return "Bus mouse";
    case MouseKind::kSerial: return "Serial mouse";
    case MouseKind::kInPort: return "InPort mouse";
    case MouseKind::kPs2: return "PS/2 mouse";
    default: return nullptr;
  }
}

bool HasMathChip(FpuType t) { return t != FpuType::kNone && t != FpuType::kWeitek; }

// 59h gives 5 * 10 + 9 = 59.
uint8_t FromBcd(uint8_t v) { return uint8_t((v >> 4) * 10 + (v & 0x0F)); }

// A byte holds its value through both patterns and is put back as it was.
bool TestByte(Memory& mem, uint32_t addr) {
  uint8_t keep = mem.ReadPhys(addr);
  bool good = true;
  // The two patterns are complements, so each bit is tried both as 0 and as 1.
  for (uint8_t pattern : {uint8_t(0x55), uint8_t(0xAA)}) {
    mem.WritePhys(addr, pattern);
    good = good && mem.ReadPhys(addr) == pattern;
  }
  mem.WritePhys(addr, keep);
  return good;
}

}  // namespace

// The size test leaves room for FillDataArea to take 1 KB off base memory.
bool Bios::HasEbda() const {
  // Feature byte bit 2: the machine allocates an extended BIOS data area.
  return profile_.bios.configTable && (profile_.bios.featureByte & 0x04) && profile_.baseKb > 1;
}

// Builds the word from the profile alone, so it can be called before the data area is filled. A
// machine with two diskette drives, CGA, one serial port, a game port and one parallel port gives
// 0001h + 0040h + 0020h + 0200h + 1000h + 4000h = 5261h.
uint16_t Bios::EquipmentWord() const {
  const Profile& p = profile_;
  uint16_t w = 0;
  if (!p.diskettes.empty()) {
    w |= 0x0001;
    // Bits 6-7 hold the drive count less one, so two drives give 40h; a count above four is stored
    // as four.
    w |= uint16_t(((std::min<size_t>(p.diskettes.size(), 4) - 1) & 3) << 6);
  }
  if (HasMathChip(p.fpu)) w |= 0x0002;
  if (p.mouse == MouseKind::kPs2) w |= 0x0004;
  uint16_t video = 0;  // EGA, VGA and MCGA carry their own BIOS: 00
  switch (p.video.kind) {
    case VideoKind::kCga: video = 2; break;
    case VideoKind::kMda: video = 3; break;
    default: break;
  }
  w |= uint16_t(video << 4);
  unsigned com = 0, lpt = 0;
  // The limits match the four COM and three LPT words that FillDataArea writes, and keep the
  // counts from spilling into neighbouring bits.
  for (const auto& s : p.serial) com += s.inBda && com < 4;
  for (const auto& l : p.parallel) lpt += l.inBda && lpt < 3;
  w |= uint16_t(com << 9);
  if (p.gamePort) w |= 0x1000;
  w |= uint16_t(lpt << 14);
  return w;
}

// ICW1 opens a sequence in which the next writes to the odd port are taken as ICW2, ICW3 and ICW4,
// so their order is fixed. The mask goes last, because a write there counts as a mask only after
// the sequence has ended. A single controller has no ICW3.
void Bios::InitInterruptControllers() {
  if (profile_.slavePic) {
    ports_.Out(0x20, 0x11);  // ICW1: edge, cascade, ICW4 follows
    ports_.Out(0x21, 0x08);  // ICW2: IRQ 0-7 at INT 08h-0Fh
    ports_.Out(0x21, 0x04);  // ICW3: slave on IR2
    ports_.Out(0x21, 0x01);  // ICW4: 8086 mode
    ports_.Out(0xA0, 0x11);
    ports_.Out(0xA1, 0x70);  // IRQ 8-15 at INT 70h-77h
    ports_.Out(0xA1, 0x02);  // slave id 2
    ports_.Out(0xA1, 0x01);
    ports_.Out(0x21, 0xB8);  // timer, keyboard, cascade, diskette
    ports_.Out(0xA1, 0x9D);  // coprocessor, fixed disk, IRQ 9
  } else {
    ports_.Out(0x20, 0x13);  // ICW1: edge, single, ICW4 follows
    ports_.Out(0x21, 0x08);
    ports_.Out(0x21, 0x01);
    ports_.Out(0x21, 0xBC);  // timer, keyboard, diskette
  }
}

// Each control word must come before its count bytes. The refresh count of 12h is 18 input clocks
// at 1.193 MHz, about 15 us.
void Bios::InitTimer() {
  ports_.Out(0x43, 0x36);  // channel 0, both bytes, mode 3
  ports_.Out(0x40, 0x00);  // count 0 = 65536: 18.2 Hz
  ports_.Out(0x40, 0x00);
  ports_.Out(0x43, 0x54);  // channel 1, low byte, mode 2: DRAM refresh
  ports_.Out(0x41, 0x12);  // every 15 us
}

// Walks base memory in 64 KB blocks, updating the running total after each one, and returns the
// size in KB. The last block is shorter when the size is not a multiple of 64. With test false,
// memory is neither read nor written and no time is charged.
uint32_t Bios::CountBase(PostScreen& out, bool test) {
  const uint32_t top = std::min<uint32_t>(profile_.baseKb, 640) * 1024;
  uint32_t kb = 0;
  for (uint32_t block = 0; block < top; block += kBlock) {
    uint32_t end = std::min(top, block + kBlock);
    if (test) {
      bool good = true;
      // TestByte stands first in the expression, so the rest of the block is still tested after a
      // failure.
      for (uint32_t a = block; a < end; ++a) good = TestByte(mem_, a) && good;
      // A full block costs 65536 * 4 = 262144 CPU clocks of virtual time.
      clock_.AdvanceCpuClocks(uint64_t(end - block) * kTestClocksPerByte);
      // The address shown is the start of the block: a bad byte at 2A123h is reported as 20000h.
      if (!good) out.Line(Format("Memory error at %05Xh", unsigned(block)));
    }
    kb = end / 1024;
    out.Update(Format("Base memory %u KB", unsigned(kb)));
  }
  out.Line(Format("Base memory %u KB OK", unsigned(kb)));
  return kb;
}

// Works like CountBase, from 1 MB upward. Processors below the 80286 return 0 at once, a test that
// relies on the order of the CpuType values.
uint32_t Bios::CountExtended(PostScreen& out, bool test) {
  if (profile_.cpu < CpuType::k80286 || profile_.extendedKb == 0) return 0;
  const uint32_t top = Memory::kOneMb + std::min(profile_.extendedKb, Memory::kMaxExtendedKb) * 1024;
  uint32_t kb = 0;
  for (uint32_t block = Memory::kOneMb; block < top; block += kBlock) {
    uint32_t end = std::min(top, block + kBlock);
    if (test) {
      bool good = true;
      for (uint32_t a = block; a < end; a += kExtendedStride) good = TestByte(mem_, a) && good;
      // Time is charged for the whole block, although one byte per KB is probed.
      clock_.AdvanceCpuClocks(uint64_t(end - block) * kTestClocksPerByte);
      if (!good) out.Line(Format("Memory error at %06Xh", unsigned(block)));
    }
    kb = (end - Memory::kOneMb) / 1024;
    out.Update(Format("Extended memory %u KB", unsigned(kb)));
  }
  out.Line(Format("Extended memory %u KB OK", unsigned(kb)));
  return kb;
}

void Bios::FillDataArea(uint32_t memKb) {
  const Profile& p = profile_;
  unsigned com = 0;
  for (const auto& s : p.serial) {
    // The index grows only when a port is stored, so ports that are not listed leave no gap: the
    // first listed one takes the COM1 word.
    if (s.inBda && com < 4) mem_.Write16(kBdaSeg, uint16_t(kBdaComBase + 2 * com++), s.base);
  }
  unsigned lpt = 0;
  for (const auto& l : p.parallel) {
    if (l.inBda && lpt < 3) mem_.Write16(kBdaSeg, uint16_t(kBdaLptBase + 2 * lpt++), l.base);
  }
  mem_.Write16(kBdaSeg, kBdaEquipment, EquipmentWord());
  if (HasEbda()) {
    // 1 KB at the top of base memory; its first byte is its size in KB.
    memKb -= 1;
    // 1 KB is 64 paragraphs, so 639 KB puts the area at segment 9FC0h. The reduced size is what
    // the memory word below reports, which keeps programs out of the area.
    uint16_t seg = uint16_t(memKb * 64);
    mem_.FillFar(seg, 0, 0, 1024);
    mem_.Write8(seg, 0, 1);
    mem_.Write16(kBdaSeg, kBdaEbdaSeg, seg);
  }
  mem_.Write16(kBdaSeg, kBdaMemoryKb, uint16_t(memKb));
  // Head equal to tail marks the keyboard ring as empty.
  mem_.Write16(kBdaSeg, kBdaKbHead, kBdaKbRing);
  mem_.Write16(kBdaSeg, kBdaKbTail, kBdaKbRing);
  mem_.Write16(kBdaSeg, kBdaKbStart, kBdaKbRing);
  mem_.Write16(kBdaSeg, kBdaKbEnd, kBdaKbRingEnd);
  if (p.keyboard == KeyboardKind::kAt) mem_.Write8(kBdaSeg, kBdaKbStatus, kKs3Enhanced);
  // PrinterBios::WaitNotBusy uses the printer count; 20 units make it wait some 8 s.
  for (int i = 0; i < 4; ++i) {
    mem_.Write8(kBdaSeg, uint16_t(kBdaLptTimeout + i), 20);
    mem_.Write8(kBdaSeg, uint16_t(kBdaComTimeout + i), 1);
  }
  mem_.Write8(kBdaSeg, kBdaDiskCount, uint8_t(std::min<size_t>(p.fixedDisks.size(), 255)));
  if (!p.fixedDisks.empty() && p.fixedDisks.front().heads > 8)
    mem_.Write8(kBdaSeg, kBdaDiskControl, 0x08);

  // The time of day from the real-time clock.
  if (p.cmos != CmosKind::kNone && RtcRunning() && WaitUpdateDone()) {
    // Register B bit 2 is set when the clock holds binary values, clear when it holds BCD.
    bool bcd = !(CmosRead(0x0B) & 0x04);
    auto val = [&](uint8_t reg) {
      uint8_t v = CmosRead(reg);
      return bcd ? FromBcd(v) : v;
    };
    uint32_t secs = uint32_t(val(0x04)) * 3600 + uint32_t(val(0x02)) * 60 + val(0x00);
    // 12:00:00 is 43200 s and gives 786520 ticks, half a day. The product needs 64 bits, and the
    // remainder keeps the count below one full day.
    mem_.Write32(kBdaSeg, kBdaTicks, uint32_t(uint64_t(secs % 86400) * kTicksPerDay / 86400));
  }
}

// Must run after CountExtended, since it compares CMOS with extendedKb_. baseKb is the counted
// size, before any extended BIOS data area is taken off.
void Bios::CheckCmos(PostScreen& out, uint32_t baseKb) {
  if (profile_.cmos == CmosKind::kNone) return;
  uint8_t diag = CmosRead(0x0E);
  if (!(CmosRead(0x0D) & 0x80)) {
    diag |= 0x80;
    out.Line("CMOS battery failed");
  }
  uint16_t sum = 0;
  for (uint8_t reg = 0x10; reg <= 0x2D; ++reg) sum = uint16_t(sum + CmosRead(reg));
  uint16_t stored = uint16_t(CmosRead(0x2E) << 8 | CmosRead(0x2F));
  if (sum != stored) {
    diag |= 0x40;
    out.Line("CMOS checksum error");
  } else {
    // Sizes are compared only when the checksum matches, since otherwise the stored bytes mean
    // little. They are low byte first: 80h and 02h give 0280h, or 640 KB.
    uint32_t cmosBase = CmosRead(0x15) | uint32_t(CmosRead(0x16)) << 8;
    uint32_t cmosExt = CmosRead(0x17) | uint32_t(CmosRead(0x18)) << 8;
    if (cmosBase != baseKb || cmosExt != std::min<uint32_t>(extendedKb_, 0xFFFF)) {
      diag |= 0x10;
      out.Line("CMOS memory size mismatch");
    }
  }
  // What POST found, where the AT keeps it (outside the checksummed range).
  uint16_t ext = uint16_t(std::min<uint32_t>(extendedKb_, 0xFFFF));
  CmosWrite(0x30, uint8_t(ext));
  CmosWrite(0x31, uint8_t(ext >> 8));
  CmosWrite(0x0E, diag);
}

// Looks on 2 KB boundaries for the signature 55h AAh, a length in 512-byte units and bytes that
// sum to zero. The entry point is offset 3 in the ROM's segment, such as C800:0003 for C8000h, and
// it is called only if a native stub is installed there.
void Bios::ScanOptionRoms(uint32_t from, uint32_t to) {
  for (uint32_t a = from; a < to; a += 0x800) {
    if (mem_.ReadPhys(a) != 0x55 || mem_.ReadPhys(a + 1) != 0xAA) continue;
    uint32_t len = uint32_t(mem_.ReadPhys(a + 2)) * 512;
    if (len == 0 || RomSum(mem_, a, len) != 0) continue;  // a bad ROM is skipped
    FarPtr init{0x0003, uint16_t(a >> 4)};
    if (cpu_.IsNativeStub(init)) {
      Regs r;
      cpu_.CallFar(init, r);
    }
    // The loop adds 800h again, so that much is taken off here. A 32 KB ROM at C0000h moves the
    // address by 7800h, then 800h, to C8000h.
    a += ((len + 0x7FF) & ~0x7FFu) - 0x800;  // continue after this ROM
  }
}

void Bios::SetInitialVideoMode() {
  Regs r;
  // Video bits of 3 mean MDA. The monochrome EGA, VGA and MCGA kinds report 00 in the equipment
  // word, so they are tested by kind to get mode 7 as well.
  r.SetAx(((EquipmentWord() >> 4) & 3) == 3 || profile_.video.kind == VideoKind::kEgaMono ||
                  profile_.video.kind == VideoKind::kVgaMono || profile_.video.kind == VideoKind::kMcgaMono
              ? 0x0007
              : 0x0003);
  cpu_.Int(0x10, r);
}

void Bios::ShowDevices(PostScreen& out) {
  const Profile& p = profile_;
  for (size_t i = 0; i < p.diskettes.size() && i < 4; ++i)
    out.Line(Format("Diskette drive %c: %s", char('A' + i), DisketteName(p.diskettes[i])));
  for (size_t i = 0; i < p.fixedDisks.size(); ++i) {
    const auto& d = p.fixedDisks[i];
    // 615 cylinders * 4 heads * 17 sectors * 512 bytes is 21,411,840 bytes, shown as 20 MB because
    // the division rounds down.
    uint64_t mb = uint64_t(d.cylinders) * d.heads * d.sectors * 512 / (1024 * 1024);
    out.Line(Format("Fixed disk %u: %u cylinders, %u heads, %u sectors (%u MB)", unsigned(i),
                    unsigned(d.cylinders), unsigned(d.heads), unsigned(d.sectors), unsigned(mb)));
  }
  unsigned com = 0, lpt = 0;
  for (const auto& s : p.serial) {
    // The number goes up only for ports that pass the test, so it agrees with the word
    // FillDataArea filled.
    if (s.inBda && com < 4) out.Line(Format("Serial port COM%u at %Xh", ++com, unsigned(s.base)));
  }
  for (const auto& l : p.parallel) {
    if (l.inBda && lpt < 3) out.Line(Format("Parallel port LPT%u at %Xh", ++lpt, unsigned(l.base)));
  }
  if (p.gamePort) out.Line("Game port");
  if (const char* m = MouseName(p.mouse)) out.Line(m);
}

void Bios::Post(PostScreen& out) {
  cpu_.Cli();
  // Read before the fill below, which clears the flag along with the rest of the data area.
  const bool warm = mem_.Read16(kBdaSeg, kBdaResetFlag) == kWarmBootMagic;
  InitInterruptControllers();
  InitTimer();
  // A fresh data area; the video BIOS fills its own part on the mode set.
  mem_.FillFar(kBdaSeg, 0, 0, 256);
  if (profile_.cpu >= CpuType::k80286) mem_.SetA20(false);

  // Video first, so the rest can be seen.
  uint32_t kb = std::min<uint32_t>(profile_.baseKb, 640);
  // Uses the size from the profile, as memory is counted only once there is a screen to show it
  // on. The video ROM scan follows, so its init code finds the data area filled.
  FillDataArea(kb);
  ScanOptionRoms(0xC0000, 0xC8000);
  SetInitialVideoMode();

  out.Line(profile_.bios.vendor);
  if (!profile_.bios.copyright.empty()) out.Line(profile_.bios.copyright);
  out.Line(Format("%s processor", CpuName(profile_.cpu)));
  if (const char* f = FpuName(profile_.fpu))
    out.Line(Format("%s coprocessor", f));
  else if (!profile_.weitek)
    out.Line("No coprocessor");
  if (profile_.weitek || profile_.fpu == FpuType::kWeitek) out.Line("Weitek coprocessor");

  // A warm boot skips the test but still sizes memory.
  kb = CountBase(out, !warm);
  extendedKb_ = CountExtended(out, !warm);
  CheckCmos(out, kb);
  ShowDevices(out);
  ScanOptionRoms(0xC8000, 0xF0000);

  // With the flag cleared, the next POST tests memory again unless a program sets it anew.
  mem_.Write16(kBdaSeg, kBdaResetFlag, 0);
  cpu_.Sti();
}

}  // namespace pc
