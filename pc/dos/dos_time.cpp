// Date and time: INT 21h 2Ah-2Dh. DOS keeps the time of day in the BIOS tick
// count and its own day number, which it advances when the BIOS reports a
// midnight rollover; setting either also sets the real-time clock.
#include "pc/dos/dos.h"

namespace pc::dos {
namespace {
constexpr uint32_t kTicksPerDay = 0x1800B0;

uint8_t Bcd(int v) { return uint8_t(((v / 10) << 4) | (v % 10)); }
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}

// Days since 1980-01-01 (a Tuesday) and back.
int32_t ToDays(int y, int m, int d) {
  int32_t n = 0;
  for (int yy = 1980; yy < y; ++yy) n += Leap(yy) ? 366 : 365;
  for (int mm = 1; mm < m; ++mm) n += DaysIn(y, mm);
  return n + d - 1;
}
void FromDays(int32_t n, int* y, int* m, int* d) {
  int yy = 1980;
  // Bounded: DOS dates end in 2107.
  while (yy < 2108 && n >= (Leap(yy) ? 366 : 365)) n -= Leap(yy++) ? 366 : 365;
  int mm = 1;
  while (mm < 12 && n >= DaysIn(yy, mm)) n -= DaysIn(yy, mm++);
  *y = yy;
  *m = mm;
  *d = int(n) + 1;
}
bool ValidDate(int y, int m, int d) {
  return y >= 1980 && y <= 2099 && m >= 1 && m <= 12 && d >= 1 && d <= DaysIn(y, m);
}
}  // namespace

void Dos::InitDate() {
  days_ = 0;
  Regs r;
  r.SetAh(0x04);
  r.SetCf(false);
  cpu_.Int(0x1A, r);
  if (r.Cf()) return;  // no clock: 1-1-1980, as DOS starts without one
  int y = FromBcd(r.Ch()) * 100 + FromBcd(r.Cl());
  int m = FromBcd(r.Dh()), d = FromBcd(r.Dl());
  if (ValidDate(y, m, d)) days_ = ToDays(y, m, d);
}

void Dos::CatchUpMidnight() {
  Regs r;
  r.SetAh(0x00);
  cpu_.Int(0x1A, r);  // reading clears the BIOS midnight flag: DOS owns it
  if (r.Al()) days_ += r.Al();
}

bool Dos::TimeInt21(Regs& r) {
  switch (r.Ah()) {
    case 0x2A: {
      CatchUpMidnight();
      int y, m, d;
      FromDays(days_, &y, &m, &d);
      r.SetCx(uint16_t(y));
      r.SetDh(uint8_t(m));
      r.SetDl(uint8_t(d));
      r.SetAl(uint8_t((days_ + 2) % 7));  // 1-1-1980 was a Tuesday
      return true;
    }
    case 0x2B: {
      int y = r.Cx(), m = r.Dh(), d = r.Dl();
      if (!ValidDate(y, m, d)) {
        r.SetAl(0xFF);
        return true;
      }
      CatchUpMidnight();
      days_ = ToDays(y, m, d);
      Regs s;
      s.SetAh(0x05);
      s.SetCh(Bcd(y / 100));
      s.SetCl(Bcd(y % 100));
      s.SetDh(Bcd(m));
      s.SetDl(Bcd(d));
      cpu_.Int(0x1A, s);
      r.SetAl(0x00);
      return true;
    }
    case 0x2C: {
      CatchUpMidnight();
      uint32_t ticks = mem_.Read32(0x40, 0x6C) % kTicksPerDay;
      // The tick runs at 1193182/65536 Hz: centiseconds = ticks * 65536 / 11931.82
      uint64_t cs = uint64_t(ticks) * 65536 * 100 / 1193182;
      r.SetCh(uint8_t(cs / 360000));
      r.SetCl(uint8_t(cs / 6000 % 60));
      r.SetDh(uint8_t(cs / 100 % 60));
      r.SetDl(uint8_t(cs % 100));
      return true;
    }
    case 0x2D: {
      int h = r.Ch(), mi = r.Cl(), s = r.Dh(), cs = r.Dl();
      if (h > 23 || mi > 59 || s > 59 || cs > 99) {
        r.SetAl(0xFF);
        return true;
      }
      // A rollover not yet seen belongs to the old time: count it before
      // the BIOS clears its flag with the new count.
      CatchUpMidnight();
      uint64_t total = ((uint64_t(h) * 60 + mi) * 60 + s) * 100 + cs;
      uint32_t ticks = uint32_t(total * 1193182 / (65536 * 100));
      Regs t;
      t.SetAh(0x01);
      t.SetCx(uint16_t(ticks >> 16));
      t.SetDx(uint16_t(ticks));
      cpu_.Int(0x1A, t);
      Regs c;
      c.SetAh(0x03);
      c.SetCh(Bcd(h));
      c.SetCl(Bcd(mi));
      c.SetDh(Bcd(s));
      c.SetDl(0);
      cpu_.Int(0x1A, c);
      r.SetAl(0x00);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pc::dos
