/*
 * Calls the timer interrupt by hand, one call per tick, and checks the tick count, the midnight
 * flag, the user hook at INT 1Ch, the EOI and the diskette motor countdown.
 */
#include <gtest/gtest.h>

#include "pc/bios/bios_test_rig.h"

namespace pc {
namespace {

using testkit::Rig;
using testkit::XtProfile;

TEST(Int08, CountsTicksCallsUserHookAndEois) {
  Rig rig(XtProfile());
  int user = 0;
  rig.cpu.SetVector(0x1C, rig.cpu.InstallStub(FarPtr{0x0100, 0x0050}, [&](Regs&) { ++user; },
                                               rig.cpu.NewOwner()));
  for (int i = 0; i < 3; ++i) rig.Call(0x08, 0);
  EXPECT_EQ(rig.mem.Read32(kBdaSeg, kBdaTicks), 3u);
  EXPECT_EQ(user, 3);
  EXPECT_EQ(rig.Count(0x20, 0x20), 3u);
}

TEST(Int08, RollsOverAtMidnight) {
  Rig rig(XtProfile());
  // Two below the day's length of 1800B0h: the first tick gives 1800AFh and must not roll over,
  // the second reaches the limit and wraps to 0.
  rig.mem.Write32(kBdaSeg, kBdaTicks, 0x1800AE);
  rig.Call(0x08, 0);
  EXPECT_EQ(rig.mem.Read32(kBdaSeg, kBdaTicks), 0x1800AFu);
  EXPECT_EQ(rig.mem.Read8(kBdaSeg, kBdaMidnight), 0);
  rig.Call(0x08, 0);
  EXPECT_EQ(rig.mem.Read32(kBdaSeg, kBdaTicks), 0u);
  EXPECT_EQ(rig.mem.Read8(kBdaSeg, kBdaMidnight), 1);
  // INT 1Ah 00h reports the rollover once.
  Regs r = rig.Call(0x1A, 0x0000);
  EXPECT_EQ(r.Al(), 1);
  EXPECT_EQ(rig.Call(0x1A, 0x0000).Al(), 0);
}

TEST(Int08, StopsDisketteMotorsWhenTheCountRunsOut) {
  Rig rig(XtProfile());
  rig.mem.Write8(kBdaSeg, kBdaDiskMotor, 0x81);
  rig.mem.Write8(kBdaSeg, kBdaDiskMotorCount, 2);
  // A start value the handler does not write, so an unchanged FFh proves the first tick, taking
  // the count from 2 to 1, left the port alone.
  uint8_t dor = 0xFF;
  PortRange fdc = rig.ports.Claim("test diskette controller", 0x3F2, 1, [](uint16_t) { return uint8_t(0); },
                                  [&](uint16_t, uint8_t v) { dor = v; });
  rig.Call(0x08, 0);
  EXPECT_EQ(dor, 0xFF);
  rig.Call(0x08, 0);
  EXPECT_EQ(dor, 0x0C);
  // The handler clears the low four bits and keeps the rest: 81h & F0h = 80h.
  EXPECT_EQ(rig.mem.Read8(kBdaSeg, kBdaDiskMotor), 0x80);
}

}  // namespace
}  // namespace pc
