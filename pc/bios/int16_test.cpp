/*
 * Exercises the INT 16h keyboard service on a rig built from AtProfile, checking the ring pointers
 * in the BIOS data area directly in memory. Function 05h stores the key in CX, 00h and 10h take
 * one out, and 01h and 11h report through ZF whether one is waiting. For the blocking reads, a
 * clock event or an idle callback delivers the key while the call is still waiting.
 */
#include <gtest/gtest.h>

#include "pc/bios/bios_test_rig.h"

namespace pc {
namespace {

using testkit::AtProfile;
using testkit::Rig;

TEST(Int16, RingWrapsAndStatusReportsThroughZf) {
  Rig rig(AtProfile());
  EXPECT_TRUE(rig.Call(0x16, 0x0100).Zf());
  // Go round the ring twice: head and tail wrap from 3Eh back to 1Eh.
  for (uint16_t k = 1; k <= 40; ++k) {
    Regs in;
    in.SetCx(uint16_t(0x1E00 | k));
    ASSERT_EQ(rig.Call(0x16, 0x0500, in).Al(), 0);
    Regs st = rig.Call(0x16, 0x0100);
    ASSERT_FALSE(st.Zf());
    EXPECT_EQ(st.Ax(), 0x1E00 | k);
    EXPECT_EQ(rig.Call(0x16, 0x0000).Ax(), 0x1E00 | k);
    uint16_t head = rig.mem.Read16(kBdaSeg, kBdaKbHead);
    EXPECT_GE(head, kBdaKbRing);
    EXPECT_LT(head, kBdaKbRingEnd);
  }
  EXPECT_TRUE(rig.Call(0x16, 0x1100).Zf());
}

TEST(Int16, StoreFailsWhenFull) {
  Rig rig(AtProfile());
  Regs in;
  in.SetCx(0x3920);
  // The ring from 1Eh to 3Eh has 16 two-byte slots, but head equal to tail means empty, so 15 keys
  // fit and the sixteenth store returns AL = 1.
  for (int i = 0; i < 15; ++i) ASSERT_EQ(rig.Call(0x16, 0x0500, in).Al(), 0) << i;
  EXPECT_EQ(rig.Call(0x16, 0x0500, in).Al(), 1);
}

TEST(Int16, RingBoundsComeFromStartAndEndWords) {
  Rig rig(AtProfile());
  // A program moved the buffer to 0040:00A0..00A8 (4 slots).
  for (uint16_t off : {kBdaKbStart, kBdaKbHead, kBdaKbTail}) rig.mem.Write16(kBdaSeg, off, 0xA0);
  rig.mem.Write16(kBdaSeg, kBdaKbEnd, 0xA8);
  // Nine keys pass through four slots, so both pointers reach A8h and must return to A0h.
  for (uint16_t round = 0; round < 3; ++round) {
    for (uint16_t k = 0; k < 3; ++k) {
      Regs in;
      in.SetCx(uint16_t(0x2000 + k));
      ASSERT_EQ(rig.Call(0x16, 0x0500, in).Al(), 0);
    }
    Regs in;
    EXPECT_EQ(rig.Call(0x16, 0x0500, in).Al(), 1);
    for (uint16_t k = 0; k < 3; ++k) EXPECT_EQ(rig.Call(0x16, 0x1000).Ax(), 0x2000 + k);
  }
}

TEST(Int16, ReadWaitsInVirtualTimeForAKey) {
  Rig rig(AtProfile());
  rig.clock.After(Clock::FromMs(2000), [&] {
    rig.scan.push_back(0x1C);
    Regs r;
    rig.cpu.Int(0x09, r);
  });
  EXPECT_EQ(rig.Call(0x16, 0x0000).Ax(), 0x1C0D);
  EXPECT_GE(rig.clock.Now(), Clock::FromMs(2000));
  EXPECT_LT(rig.clock.Now(), Clock::FromMs(2100));
}

TEST(Int16, ReadCallsIdleUntilAKeyArrives) {
  Rig rig(AtProfile());
  int idles = 0;
  rig.bios.SetIdle([&] {
    rig.clock.Advance(Clock::FromMs(10));
    // The key is stored by a nested INT 16h call while the outer read is still waiting.
    if (++idles == 5) {
      Regs in;
      in.SetCx(0x3B00);
      rig.Call(0x16, 0x0500, in);
    }
  });
  EXPECT_EQ(rig.Call(0x16, 0x1000).Ax(), 0x3B00);
  EXPECT_EQ(idles, 5);
}

TEST(Int16, StatusPollAdvancesTime) {
  Rig rig(AtProfile());
  Ticks before = rig.clock.Now();
  rig.Call(0x16, 0x0100);
  EXPECT_GT(rig.clock.Now(), before);
}

}  // namespace
}  // namespace pc
