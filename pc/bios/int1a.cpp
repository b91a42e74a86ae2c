/*
 * Implements INT 1Ah, the time-of-day service, for functions 00h to 07h. Functions 00h and 01h
 * work on the tick count in the BIOS data area and need no clock chip; the others go through
 * CmosRead and CmosWrite and report failure in CF. Before these touch a time, date or alarm field,
 * RtcRunning checks the divider and WaitUpdateDone lets an update in progress finish. Field values
 * pass between registers and CMOS unconverted.
 */
#include "pc/bios/bda.h"
#include "pc/bios/bios.h"

namespace pc {
namespace {
// Register A: bit 7 update in progress; bits 4-6 the divider (010 = running).
constexpr uint8_t kRegA = 0x0A, kRegB = 0x0B;
constexpr uint8_t kUip = 0x80, kDividerMask = 0x70, kDividerRun = 0x20;
constexpr uint8_t kBSet = 0x80, kBAlarm = 0x20, kB24h = 0x02, kBDst = 0x01;
constexpr uint8_t kRegCentury = 0x32, kRegCenturyPs2 = 0x37;
// An update cycle lasts under 2 ms: this many status reads are plenty.
constexpr int kUipPolls = 10000;
}  // namespace

// The index must go to port 70h before port 71h is used. Bit 7 of that port masks NMI on an AT, so
// it is kept clear.
uint8_t Bios::CmosRead(uint8_t reg) {
  ports_.Out(0x70, uint8_t(reg & 0x7F));
  return ports_.In(0x71);
}

void Bios::CmosWrite(uint8_t reg, uint8_t value) {
  ports_.Out(0x70, uint8_t(reg & 0x7F));
  ports_.Out(0x71, value);
}

bool Bios::RtcRunning() {
  return profile_.cmos != CmosKind::kNone && (CmosRead(kRegA) & kDividerMask) == kDividerRun;
}

bool Bios::WaitUpdateDone() {
  for (int i = 0; i < kUipPolls; ++i) {
    if (!(CmosRead(kRegA) & kUip)) return true;
  }
  return false;
}

void Bios::Int1A(Regs& r) {
  const uint8_t fn = r.Ah();
  if (fn == 0x00) {
    uint32_t t = mem_.Read32(kBdaSeg, kBdaTicks);
    r.SetCx(uint16_t(t >> 16));
    r.SetDx(uint16_t(t));
    r.SetAl(mem_.Read8(kBdaSeg, kBdaMidnight));
    mem_.Write8(kBdaSeg, kBdaMidnight, 0);  // the flag is read once
    return;
  }
  if (fn == 0x01) {
    mem_.Write32(kBdaSeg, kBdaTicks, uint32_t(r.Cx()) << 16 | r.Dx());
    mem_.Write8(kBdaSeg, kBdaMidnight, 0);
    return;
  }
  // Unknown functions leave CF and the other registers as they were.
  if (fn > 0x07) return;
  if (profile_.cmos == CmosKind::kNone) {
    r.SetCf(true);
    return;
  }
  // Setting the time or date restarts a stopped clock; reading needs it running.
  const bool setting = fn == 0x03 || fn == 0x05;
  if (!RtcRunning()) {
    if (!setting) {
      r.SetCf(true);
      return;
    }
    CmosWrite(kRegA, 0x26);
    // Register B is read back below, so a set call on a stopped clock builds on this 24-hour
    // value.
    CmosWrite(kRegB, kB24h);
  }
  if (!WaitUpdateDone()) {
    r.SetCf(true);
    return;
  }
  r.SetCf(false);
  const uint8_t b = CmosRead(kRegB);
  switch (fn) {
    case 0x02:
      r.SetDh(CmosRead(0x00));
      r.SetCl(CmosRead(0x02));
      r.SetCh(CmosRead(0x04));
      r.SetDl(b & kBDst);
      break;
    case 0x03:
      // While SET is on the chip does not update, so no carry can change a field between these
      // writes.
      CmosWrite(kRegB, uint8_t(b | kBSet));
      CmosWrite(0x00, r.Dh());
      CmosWrite(0x02, r.Cl());
      CmosWrite(0x04, r.Ch());
      // Clearing SET restarts updates. With B = 00h and DL = 01h this writes 03h: 24-hour mode
      // plus daylight saving.
      CmosWrite(kRegB, uint8_t(((b & ~(kBSet | kBDst)) | kB24h) | (r.Dl() & kBDst)));
      break;
    case 0x04:
      r.SetCh(CmosRead(kRegCentury));
      r.SetCl(CmosRead(0x09));
      r.SetDh(CmosRead(0x08));
      r.SetDl(CmosRead(0x07));
      break;
    case 0x05:
      CmosWrite(kRegB, uint8_t(b | kBSet));
      CmosWrite(0x07, r.Dl());
      CmosWrite(0x08, r.Dh());
      CmosWrite(0x09, r.Cl());
      CmosWrite(kRegCentury, r.Ch());
      if (profile_.cmos == CmosKind::kPs2) CmosWrite(kRegCenturyPs2, r.Ch());
      CmosWrite(kRegB, uint8_t(b & ~kBSet));
      break;
    case 0x06:
      if (b & kBAlarm) {  // one alarm at a time
        r.SetCf(true);
        break;
      }
      CmosWrite(0x01, r.Dh());
      CmosWrite(0x03, r.Cl());
      CmosWrite(0x05, r.Ch());
      CmosWrite(kRegB, uint8_t(b | kBAlarm));
      ports_.Out(0xA1, uint8_t(ports_.In(0xA1) & ~0x01));  // let IRQ 8 through
      break;
    case 0x07:
      CmosWrite(kRegB, uint8_t(b & ~kBAlarm));
      break;
  }
}

}  // namespace pc
