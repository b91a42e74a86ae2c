/*
 * Checks the INT 15h services through calls on an emulated machine: extended memory size, block
 * move, refusals by machine type and the timed wait. Each test builds its own rig and compares
 * registers, memory or the virtual clock afterwards.
 */
#include <gtest/gtest.h>

#include "pc/bios/bios_test_rig.h"

namespace pc {
namespace {

using testkit::AtProfile;
using testkit::Rig;
using testkit::Screen;
using testkit::XtProfile;

// Leaves bytes 6 and 7 unwritten. Byte 7 is the top of the base, so the table must be zeroed
// beforehand and bases must stay below 16 MB.
void Descriptor(Memory& m, uint16_t seg, uint16_t off, uint32_t base, uint16_t limit) {
  m.Write16(seg, off, limit);
  m.Write8(seg, uint16_t(off + 2), uint8_t(base));
  m.Write8(seg, uint16_t(off + 3), uint8_t(base >> 8));
  m.Write8(seg, uint16_t(off + 4), uint8_t(base >> 16));
  m.Write8(seg, uint16_t(off + 5), 0x93);
}

TEST(Int15, ExtendedSizeIsWhatPostCounted) {
  Rig rig(AtProfile());
  Screen s;
  // Needed first: function 88h returns the size that POST stored.
  rig.bios.Post(s);
  Regs r = rig.Call(0x15, 0x8800);
  EXPECT_FALSE(r.Cf());
  EXPECT_EQ(r.Ax(), 384);
}

TEST(Int15, BlockMoveReachesExtendedMemoryWithA20Off) {
  Rig rig(AtProfile());
  // With A20 off an ordinary access to 110000h would land at 010000h, so this shows that the move
  // bypasses the gate.
  ASSERT_FALSE(rig.mem.A20());
  const uint16_t gdtSeg = 0x2000;
  rig.mem.FillFar(gdtSeg, 0, 0, 0x30);
  Descriptor(rig.mem, gdtSeg, 0x12, 0x30000, 0xFFFF);   // source: conventional
  Descriptor(rig.mem, gdtSeg, 0x1A, 0x110000, 0xFFFF);  // destination: above the HMA
  for (uint16_t i = 0; i < 8; ++i) rig.mem.Write8(0x3000, i, uint8_t(0xA0 + i));
  Regs in;
  in.es = gdtSeg;
  in.SetSi(0);
  in.SetCx(4);
  Regs r = rig.Call(0x15, 0x8700, in);
  EXPECT_EQ(r.Ah(), 0);
  EXPECT_FALSE(r.Cf());
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(rig.mem.ReadPhys(0x110000 + i), 0xA0 + i);
  // Four words are 8 bytes; the ninth must stay untouched.
  EXPECT_EQ(rig.mem.ReadPhys(0x110008), 0);
  EXPECT_FALSE(rig.mem.A20());

  // More than the descriptor's limit faults.
  Descriptor(rig.mem, gdtSeg, 0x1A, 0x110000, 0x0003);
  // Limit 3 covers 4 bytes, and the last offset of the move is 7.
  r = rig.Call(0x15, 0x8700, in);
  EXPECT_TRUE(r.Cf());
  EXPECT_NE(r.Ah(), 0);
}

TEST(Int15, ConfigurationAndDataAreaAnswers) {
  struct Case {
    Profile p;
    uint16_t ax;
    bool cf;
    uint8_t ah;
  } cases[] = {
      {XtProfile(), 0xC000, true, 0x86},   // no configuration table
      {AtProfile(), 0xC000, false, 0x00},
      {XtProfile(), 0x8800, true, 0x86},   // no extended memory on an 8088
      {AtProfile(), 0xC100, true, 0x86},   // no extended data area
      {AtProfile(), 0x2401, true, 0x86},   // A20 service only on PS/2
      {AtProfile(), 0x5500, true, 0x86},
  };
  for (const Case& c : cases) {
    Rig rig(c.p);
    Regs r = rig.Call(0x15, c.ax);
    EXPECT_EQ(r.Cf(), c.cf) << std::hex << c.ax;
    EXPECT_EQ(r.Ah(), c.ah) << std::hex << c.ax;
  }
}

TEST(Int15, WaitTakesVirtualTimeAndServesInterrupts) {
  Rig rig(AtProfile());
  int fired = 0;
  // Falls due inside the 100 ms wait, so it fires only if the wait lets events run.
  rig.clock.After(Clock::FromMs(1), [&] { ++fired; });
  Regs in;
  in.SetCx(0x0001);
  in.SetDx(0x86A0);  // 100000 us
  Ticks before = rig.clock.Now();
  Regs r = rig.Call(0x15, 0x8600, in);
  EXPECT_FALSE(r.Cf());
  EXPECT_EQ(fired, 1);
  EXPECT_GE(rig.clock.Now() - before, Clock::FromUs(100000));
  // Allows up to 1 ms of overhead.
  EXPECT_LT(rig.clock.Now() - before, Clock::FromUs(101000));
  EXPECT_EQ(rig.mem.Read8(kBdaSeg, kBdaWaitFlag), 0);
}

}  // namespace
}  // namespace pc
