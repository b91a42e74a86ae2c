/*
 * Checks INT 1Ah against the rig's CMOS array, which the tests load and inspect directly while the
 * calls go through the interrupt. AtProfile gives a machine with a clock, XtProfile one without.
 * Values are BCD, so 2359h in CX means 23:59.
 */
#include <gtest/gtest.h>

#include "pc/bios/bios_test_rig.h"

namespace pc {
namespace {

using testkit::AtProfile;
using testkit::Rig;
using testkit::XtProfile;

void SetClock(Rig& rig) {
  uint8_t* c = rig.cmos.data();
  c[0x00] = 0x56, c[0x02] = 0x34, c[0x04] = 0x12;  // 12:34:56
  c[0x07] = 0x28, c[0x08] = 0x02, c[0x09] = 0x91, c[0x32] = 0x19;  // 28 Feb 1991
}

TEST(Int1A, ReadsTimeAndDateInBcd) {
  Rig rig(AtProfile());
  SetClock(rig);
  rig.cmos[0x0B] = 0x03;  // 24-hour, daylight saving
  Regs t = rig.Call(0x1A, 0x0200);
  EXPECT_FALSE(t.Cf());
  EXPECT_EQ(t.Cx(), 0x1234);
  EXPECT_EQ(t.Dh(), 0x56);
  EXPECT_EQ(t.Dl(), 0x01);
  Regs d = rig.Call(0x1A, 0x0400);
  EXPECT_FALSE(d.Cf());
  EXPECT_EQ(d.Cx(), 0x1991);
  EXPECT_EQ(d.Dx(), 0x0228);
}

TEST(Int1A, CarryWhenTheClockCannotAnswer) {
  struct Case {
    const char* why;
    bool cmos;
    uint8_t regA;
  } cases[] = {
      {"no CMOS", false, 0x26},
      {"divider stopped", true, 0x06},
      {"divider in reset", true, 0x66},
      {"update never ends", true, 0xA6},
  };
  // Register A values 06h and 66h have divider bits other than 010, so RtcRunning fails. A6h has
  // the right divider, but its update bit stays set until WaitUpdateDone gives up.
  for (const Case& c : cases) {
    Rig rig(c.cmos ? AtProfile() : XtProfile());
    SetClock(rig);
    rig.cmos[0x0A] = c.regA;
    for (uint16_t ax : {0x0200, 0x0400}) {
      Regs r;
      // CF starts clear, so finding it set proves that the handler set it.
      r.SetCf(false);
      r = rig.Call(0x1A, ax, r);
      EXPECT_TRUE(r.Cf()) << c.why << " " << std::hex << ax;
    }
  }
}

TEST(Int1A, SetTimeAndDateWriteTheClock) {
  Rig rig(AtProfile());
  rig.cmos[0x0A] = 0x06;  // stopped: setting the time starts it
  Regs in;
  in.SetCx(0x2359);
  in.SetDx(0x5800);
  EXPECT_FALSE(rig.Call(0x1A, 0x0300, in).Cf());
  EXPECT_EQ(rig.cmos[0x04], 0x23);
  EXPECT_EQ(rig.cmos[0x02], 0x59);
  EXPECT_EQ(rig.cmos[0x00], 0x58);
  // 06h has become 26h: the divider was started before the fields were written.
  EXPECT_EQ(rig.cmos[0x0A], 0x26);
  EXPECT_EQ(rig.cmos[0x0B] & 0x80, 0);  // updates running again
  // CX splits into century 20h and year 01h, DX into month 12h and day 31h.
  in.SetCx(0x2001);
  in.SetDx(0x1231);
  EXPECT_FALSE(rig.Call(0x1A, 0x0500, in).Cf());
  EXPECT_EQ(rig.cmos[0x32], 0x20);
  EXPECT_EQ(rig.cmos[0x09], 0x01);
  EXPECT_EQ(rig.cmos[0x08], 0x12);
  EXPECT_EQ(rig.cmos[0x07], 0x31);
}

TEST(Int1A, AlarmOnceAtATime) {
  Rig rig(AtProfile());
  Regs in;
  in.SetCx(0x0630);
  in.SetDx(0x0000);
  EXPECT_FALSE(rig.Call(0x1A, 0x0600, in).Cf());
  EXPECT_EQ(rig.cmos[0x05], 0x06);
  EXPECT_EQ(rig.cmos[0x03], 0x30);
  EXPECT_EQ(rig.cmos[0x0B] & 0x20, 0x20);
  // The alarm bit is still on from the first call, so this one is refused until function 07h
  // clears it.
  EXPECT_TRUE(rig.Call(0x1A, 0x0600, in).Cf());
  rig.Call(0x1A, 0x0700);
  EXPECT_EQ(rig.cmos[0x0B] & 0x20, 0);
}

TEST(Int1A, TickCountReadAndSet) {
  Rig rig(XtProfile());
  Regs in;
  in.SetCx(0x0012);
  in.SetDx(0x3456);
  rig.Call(0x1A, 0x0100, in);
  Regs r = rig.Call(0x1A, 0x0000);
  EXPECT_EQ(r.Cx(), 0x0012);
  EXPECT_EQ(r.Dx(), 0x3456);
}

}  // namespace
}  // namespace pc
