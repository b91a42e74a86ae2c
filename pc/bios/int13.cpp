#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/bios/rom_image.h"

namespace pc {
namespace {
constexpr uint8_t kBadCommand = 0x01;
constexpr uint8_t kNotReady = 0xAA;

struct DisketteGeometry {
  uint8_t cmosType;  // also the INT 13h 08h drive type in BL
  uint16_t cylinders;
  uint8_t sectors;
};

DisketteGeometry Geometry(DisketteKind k) {
  switch (k) {
    case DisketteKind::k360: return {1, 40, 9};
    case DisketteKind::k1200: return {2, 80, 15};
    case DisketteKind::k720: return {3, 80, 9};
    case DisketteKind::k1440: return {4, 80, 18};
  }
  return {1, 40, 9};
}

// CH: low 8 bits of the last cylinder; CL: its top 2 bits over the sectors.
void PutCylinders(Regs& r, uint16_t cylinders, uint8_t sectors) {
  const uint16_t last = uint16_t(cylinders - 1);
  r.SetCh(uint8_t(last));
  r.SetCl(uint8_t((sectors & 0x3F) | ((last >> 2) & 0xC0)));
}
}  // namespace

void Bios::Int13(Regs& r) {
  const uint8_t fn = r.Ah();
  const bool fixed = r.Dl() & 0x80;
  const size_t index = r.Dl() & 0x7F;
  const bool present = fixed ? index < profile_.fixedDisks.size() : index < profile_.diskettes.size();
  auto done = [&](uint8_t status) {
    mem_.Write8(kBdaSeg, fixed ? kBdaFixedStatus : kBdaDiskStatus, status);
    r.SetAh(status);
    r.SetCf(status != 0);
  };
  // The PC and XT diskette BIOS knows only reset to format (00h-05h); the
  // fixed-disk BIOS of the XT already answers 08h and 10h.
  const bool xtDiskette = !fixed && !profile_.bios.diskParams;
  switch (fn) {
    case 0x00:
      return done(fixed && !present ? kBadCommand : 0);
    case 0x01: {
      uint8_t last = mem_.Read8(kBdaSeg, fixed ? kBdaFixedStatus : kBdaDiskStatus);
      r.SetAh(last);
      r.SetAl(last);
      r.SetCf(last != 0);
      return;
    }
    case 0x08: {
      if (xtDiskette || !present) return done(kBadCommand);
      if (fixed) {
        const FixedDiskProfile& d = profile_.fixedDisks[index];
        PutCylinders(r, d.cylinders, d.sectors);
        r.SetDh(uint8_t(d.heads - 1));
        r.SetDl(uint8_t(profile_.fixedDisks.size()));
      } else {
        DisketteGeometry g = Geometry(profile_.diskettes[index]);
        r.SetBx(g.cmosType);
        PutCylinders(r, g.cylinders, g.sectors);
        r.SetDh(1);
        r.SetDl(uint8_t(profile_.diskettes.size()));
        r.es = kBiosSeg;
        r.SetDi(kRomDisketteTable);
      }
      r.SetAx(0);
      return done(0);
    }
    case 0x10:
      if (!fixed) return done(kBadCommand);
      return done(present ? 0 : kNotReady);
    case 0x15: {
      if (xtDiskette) return done(kBadCommand);
      uint8_t type = 0;
      if (present && fixed) {
        const FixedDiskProfile& d = profile_.fixedDisks[index];
        uint32_t sectors = uint32_t(d.cylinders) * d.heads * d.sectors;
        r.SetCx(uint16_t(sectors >> 16));
        r.SetDx(uint16_t(sectors));
        type = 3;
      } else if (present) {
        // The 360 KB drive has no change line.
        type = profile_.diskettes[index] == DisketteKind::k360 ? 1 : 2;
      }
      mem_.Write8(kBdaSeg, fixed ? kBdaFixedStatus : kBdaDiskStatus, 0);
      r.SetAh(type);
      r.SetCf(false);
      return;
    }
    default:
      return done(kBadCommand);
  }
}

}  // namespace pc
