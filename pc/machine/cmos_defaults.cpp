#include "pc/machine/cmos_defaults.h"

#include "pc/devices/cmos_rtc.h"

namespace pc {
namespace {
uint8_t DisketteCode(DisketteKind k) {
  switch (k) {
    case DisketteKind::k360: return 1;
    case DisketteKind::k1200: return 2;
    case DisketteKind::k720: return 3;
    case DisketteKind::k1440: return 4;
  }
  return 0;
}
}  // namespace

void WriteCmosDefaults(CmosRtc& cmos, const Profile& p) {
  cmos.SetRegister(CmosRtc::kRegA, 0x26);  // 32.768 kHz divider, 1024 Hz rate
  cmos.SetRegister(CmosRtc::kRegB, 0x02);  // BCD, 24-hour
  cmos.SetRegister(CmosRtc::kRegDiag, 0x00);
  cmos.SetRegister(CmosRtc::kRegShutdown, 0x00);

  uint8_t d0 = p.diskettes.size() > 0 ? DisketteCode(p.diskettes[0]) : 0;
  uint8_t d1 = p.diskettes.size() > 1 ? DisketteCode(p.diskettes[1]) : 0;
  cmos.SetRegister(0x10, uint8_t(d0 << 4 | d1));

  // Fixed disk types: a type above 14 is stored as 15 with the real type
  // in 19h (disk 0) / 1Ah (disk 1).
  uint8_t nib[2] = {0, 0};
  for (size_t i = 0; i < 2 && i < p.fixedDisks.size(); ++i) {
    uint8_t t = p.fixedDisks[i].cmosType;
    if (t >= 15) {
      nib[i] = 15;
      cmos.SetRegister(uint8_t(0x19 + i), t);
    } else {
      nib[i] = t;
    }
  }
  cmos.SetRegister(0x12, uint8_t(nib[0] << 4 | nib[1]));

  // Equipment byte: diskettes present and count, display, coprocessor.
  uint8_t equip = 0;
  if (!p.diskettes.empty()) equip |= 0x01 | uint8_t((p.diskettes.size() - 1) << 6);
  if (p.fpu != FpuType::kNone) equip |= 0x02;
  switch (p.video.kind) {
    case VideoKind::kMda: equip |= 0x30; break;
    case VideoKind::kCga: equip |= 0x20; break;
    default: break;  // 00: EGA/VGA with their own BIOS
  }
  cmos.SetRegister(0x14, equip);

  uint16_t base = uint16_t(p.baseKb > 640 ? 640 : p.baseKb);
  cmos.SetRegister(0x15, uint8_t(base));
  cmos.SetRegister(0x16, uint8_t(base >> 8));
  uint16_t ext = uint16_t(p.extendedKb > 0xFFFF ? 0xFFFF : p.extendedKb);
  cmos.SetRegister(0x17, uint8_t(ext));
  cmos.SetRegister(0x18, uint8_t(ext >> 8));
  cmos.SetRegister(0x30, uint8_t(ext));
  cmos.SetRegister(0x31, uint8_t(ext >> 8));

  if (p.cmos == CmosKind::kPs2) {
    // The reference diskette's setup records each slot's adapter id in the
    // extended CMOS, 35 bytes a slot, and the slot count at 18Eh.
    for (size_t i = 0; i < p.mcaSlots.size(); ++i) {
      cmos.SetExtended(uint16_t(35 * i), uint8_t(p.mcaSlots[i].adapterId));
      cmos.SetExtended(uint16_t(35 * i + 1), uint8_t(p.mcaSlots[i].adapterId >> 8));
      for (int b = 0; b < 4; ++b) cmos.SetExtended(uint16_t(35 * i + 2 + b), p.mcaSlots[i].pos[b]);
    }
    cmos.SetExtended(0x18E, uint8_t(p.mcaSlots.size()));
  }

  uint16_t sum = cmos.ComputeChecksum();
  cmos.SetRegister(CmosRtc::kRegChecksumHigh, uint8_t(sum >> 8));
  cmos.SetRegister(CmosRtc::kRegChecksumLow, uint8_t(sum));
}

}  // namespace pc
