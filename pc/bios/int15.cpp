/*
 * Answers the INT 15h system services, with the machine profile deciding which of them exist.
 * Int15 picks a service by AH; most paths end in fail, which sets CF and an error code, or ok,
 * which clears both. The block move takes its addresses from descriptors in the caller's memory
 * and works on physical memory, while the wait guards itself with a flag in the BIOS data area.
 */
#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/bios/rom_image.h"

namespace pc {
namespace {
constexpr uint8_t kUnsupported = 0x86;
constexpr uint32_t kMoveClocksPerWord = 4;

struct Descriptor {
  uint32_t base;
  uint32_t limit;
};

// The base is scattered over bytes 2 to 4 and byte 7: 00 00 11 and 00 give 110000h. The limit is
// taken as 16 bits, in bytes.
Descriptor ReadDescriptor(Memory& mem, uint16_t seg, uint16_t off) {
  Descriptor d;
  d.limit = mem.Read16(seg, off);
  d.base = mem.Read8(seg, uint16_t(off + 2)) | uint32_t(mem.Read8(seg, uint16_t(off + 3))) << 8 |
           uint32_t(mem.Read8(seg, uint16_t(off + 4))) << 16 |
           uint32_t(mem.Read8(seg, uint16_t(off + 7))) << 24;  // high base byte (386 layout)
  return d;
}
}  // namespace

void Bios::Int15(Regs& r) {
  const bool at = profile_.cpu >= CpuType::k80286;
  auto fail = [&](uint8_t code) {
    r.SetAh(code);
    r.SetCf(true);
  };
  auto ok = [&] {
    r.SetAh(0);
    r.SetCf(false);
  };

  switch (r.Ah()) {
    case 0x4F:  // keyboard intercept: keep the code (CF stays set)
      return;
    case 0x85:  // SysReq
    case 0x90:  // device busy
    case 0x91:  // interrupt complete
      if (!at) return fail(kUnsupported);
      return ok();
    case 0xC0:
      if (!profile_.bios.configTable) return fail(kUnsupported);
      r.es = kBiosSeg;
      r.SetBx(kRomConfigTable);
      return ok();
    case 0xC1:
      if (!HasEbda()) return fail(kUnsupported);
      r.es = mem_.Read16(kBdaSeg, kBdaEbdaSeg);
      r.SetCf(false);
      return;
    case 0x88:
      if (!at) return fail(kUnsupported);
      // The size POST counted; the field is 16 bits wide.
      r.SetAx(uint16_t(extendedKb_ > 0xFFFF ? 0xFFFF : extendedKb_));
      // ok() would clear AH, the high byte of this answer: 384 = 0180h would come back as 128.
      r.SetCf(false);
      return;
    case 0x87: {
      if (!at) return fail(kUnsupported);
      const uint32_t words = r.Cx();
      // 8000h words are 64 KB, the most a 16-bit limit can cover.
      if (words > 0x8000) return fail(0x02);
      Descriptor src = ReadDescriptor(mem_, r.es, uint16_t(r.Si() + 0x12));
      Descriptor dst = ReadDescriptor(mem_, r.es, uint16_t(r.Si() + 0x1A));
      const uint32_t bytes = words * 2;
      // A move past a segment limit faults in protected mode.
      if (bytes && (bytes - 1 > src.limit || bytes - 1 > dst.limit)) return fail(0x02);
      if (profile_.cpu == CpuType::k80286) {  // 24 address lines
        src.base &= 0xFFFFFF;
        dst.base &= 0xFFFFFF;
      }
      // Copies upwards byte by byte, so a destination that starts inside the source rereads bytes
      // already overwritten.
      for (uint32_t i = 0; i < bytes; ++i) mem_.WritePhys(dst.base + i, mem_.ReadPhys(src.base + i));
      clock_.AdvanceCpuClocks(uint64_t(words) * kMoveClocksPerWord);
      ok();
      r.SetZf(true);
      return;
    }
    case 0x86: {
      if (!at) return fail(kUnsupported);
      if (mem_.Read8(kBdaSeg, kBdaWaitFlag) & 0x01) return fail(0x80);  // a wait is running
      const uint64_t us = uint64_t(r.Cx()) << 16 | r.Dx();
      // Set before waiting, because interrupts are served meanwhile and a wait started from one
      // must be refused with 80h.
      mem_.Write8(kBdaSeg, kBdaWaitFlag, 0x01);
      WaitUntil([] { return false; }, clock_.Now() + Clock::FromUs(us));
      mem_.Write8(kBdaSeg, kBdaWaitFlag, 0x00);
      return ok();
    }
    case 0x24:
      if (profile_.bus != Bus::kMca) return fail(kUnsupported);
      switch (r.Al()) {
        case 0:
        case 1:
          mem_.SetA20(r.Al() == 1);
          return ok();
        case 2:
          ok();
          r.SetAl(mem_.A20() ? 1 : 0);
          return;
        case 3:
          ok();
          r.SetBx(0x0003);  // through the keyboard controller and port 92h
          return;
        default:
          return fail(kUnsupported);
      }
    default:
      return fail(kUnsupported);
  }
}

}  // namespace pc
