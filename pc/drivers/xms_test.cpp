// The XMS driver on bare memory: HMA, A20, blocks and moves, UMBs, and the
// INT 2Fh chain it joins.

#include "pc/drivers/xms.h"

#include <gtest/gtest.h>

namespace pc::drivers {
namespace {

// A driver with a 1024 KB pool and its entry at 0800:00C0. Tests go through the far call as a
// guest program would, and use `xms` directly for faults and set-up.
struct Rig {
  explicit Rig(XmsProfile p = {}, bool dosHigh = false)
      : mem(640, 4096), cpu(mem, clock, CpuType::k80386), xms(mem, cpu, p, 1024, dosHigh) {
    // Hooked before Install, so the driver finds an earlier handler to chain to; `chained` records
    // the AX that reaches it.
    cpu.SetVector(0x2F, cpu.InstallStub(FarPtr{0x0000, 0x0700}, [this](Regs& r) { chained = r.Ax(); }, 0));
    xms.Install(0x0800, 0x00C0);
  }
  // The function number goes in the high byte of `ax`. BL is an error code only when AX comes back
  // 0.
  Regs Call(uint16_t ax, uint16_t dx = 0, uint16_t bx = 0) {
    Regs r;
    r.SetAx(ax);
    r.SetDx(dx);
    r.SetBx(bx);
    cpu.CallFar(xms.entry(), r);
    return r;
  }
  uint16_t Alloc(uint16_t kb) {
    Regs r = Call(0x0900, kb);
    EXPECT_EQ(r.Ax(), 1);
    return r.Dx();
  }
  // The move structure at 3000:0000.
  Regs Move(uint32_t length, uint16_t sh, uint32_t so, uint16_t dh, uint32_t dof) {
    // For handle 0 the offset is a packed seg:off, segment in the high word.
    mem.Write32(0x3000, 0, length);
    mem.Write16(0x3000, 4, sh);
    mem.Write32(0x3000, 6, so);
    mem.Write16(0x3000, 10, dh);
    mem.Write32(0x3000, 12, dof);
    Regs r;
    r.SetAx(0x0B00);
    r.ds = 0x3000;
    r.SetSi(0);
    cpu.CallFar(xms.entry(), r);
    return r;
  }
  // Members are built in this order: the CPU needs the clock and memory, and the driver needs both
  // memory and CPU.
  Clock clock{Speed::kInstant};
  Memory mem;
  Cpu cpu;
  ExtendedMemoryManager xms;
  uint16_t chained = 0;
};

TEST(Xms, MultiplexAnswersAndChainsTheRest) {
  Rig rig;
  Regs r;
  r.SetAx(0x4300);
  rig.cpu.Int(0x2F, r);
  EXPECT_EQ(r.Al(), 0x80);
  r.SetAx(0x4310);
  rig.cpu.Int(0x2F, r);
  EXPECT_EQ(r.es, 0x0800);
  EXPECT_EQ(r.Bx(), 0x00C0);
  r.SetAx(0x1600);
  rig.cpu.Int(0x2F, r);
  EXPECT_EQ(rig.chained, 0x1600);
}

TEST(Xms, VersionHmaAndA20) {
  Rig rig;
  Regs r = rig.Call(0x0000);
  EXPECT_EQ(r.Ax(), 0x0300);
  EXPECT_EQ(r.Bx(), 0x0260);
  EXPECT_EQ(r.Dx(), 1);
  EXPECT_EQ(rig.Call(0x0100, 0xFFFF).Ax(), 1);
  r = rig.Call(0x0100, 0xFFFF);
  EXPECT_EQ(r.Bl(), 0x91) << "already in use";
  // The first release frees the HMA; the second finds nothing held.
  EXPECT_EQ(rig.Call(0x0200).Ax(), 1);
  EXPECT_EQ(rig.Call(0x0200).Bl(), 0x93);

  EXPECT_EQ(rig.Call(0x0700).Ax(), 0);
  rig.Call(0x0300);
  EXPECT_TRUE(rig.mem.A20());
  EXPECT_EQ(rig.Call(0x0700).Ax(), 1);
  // Global flag on and local count 1. Function 04h then clears the flag but the count holds the
  // line on; 06h brings the count to 0 and A20 drops.
  rig.Call(0x0500);
  r = rig.Call(0x0400);
  EXPECT_EQ(r.Bl(), 0x94) << "a local enable keeps it on";
  EXPECT_TRUE(rig.mem.A20());
  EXPECT_EQ(rig.Call(0x0600).Ax(), 1);
  EXPECT_FALSE(rig.mem.A20());
}

TEST(Xms, DosHighHoldsTheHmaWithA20On) {
  Rig rig({}, true);
  // The constructor marked the HMA as taken, so the first request already fails.
  EXPECT_EQ(rig.Call(0x0100, 0xFFFF).Bl(), 0x91);
  EXPECT_EQ(rig.Call(0x0700).Ax(), 1);
}

TEST(Xms, NoHma) {
  XmsProfile p;
  p.hma = false;
  Rig rig(p);
  EXPECT_EQ(rig.Call(0x0000).Dx(), 0);
  EXPECT_EQ(rig.Call(0x0100, 0xFFFF).Bl(), 0x90);
}

TEST(Xms, BlocksMoveLockAndFree) {
  Rig rig;
  Regs r = rig.Call(0x0800);
  EXPECT_EQ(r.Ax(), 1024);
  EXPECT_EQ(r.Dx(), 1024);
  const uint16_t h = rig.Alloc(64);
  EXPECT_EQ(rig.Call(0x0800).Dx(), 960);
  for (uint16_t i = 0; i < 16; ++i) rig.mem.Write8(0x2000, i, uint8_t(i + 1));
  // The pattern travels from 2000:0000 to byte 100 of the block, then back out to 2100:0000,
  // covering both directions of a move.
  ASSERT_EQ(rig.Move(16, 0, 0x20000000, h, 100).Ax(), 1);
  ASSERT_EQ(rig.Move(16, h, 100, 0, 0x21000000).Ax(), 1);
  for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(rig.mem.Read8(0x2100, i), i + 1);

  r = rig.Call(0x0C00, h);
  EXPECT_EQ(r.Ax(), 1);
  // The lock returns the physical address in DX:BX; byte 100 there must be the first pattern
  // value, 1.
  const uint32_t linear = (uint32_t(r.Dx()) << 16) | r.Bx();
  EXPECT_EQ(rig.mem.ReadPhys(linear + 100), 1);
  EXPECT_EQ(rig.Call(0x0A00, h).Bl(), 0xAB) << "locked";
  r = rig.Call(0x0E00, h);
  EXPECT_EQ(r.Bh(), 1);
  // One handle of the default profile's 32 is in use.
  EXPECT_EQ(r.Bl(), 31);
  EXPECT_EQ(r.Dx(), 64);
  EXPECT_EQ(rig.Call(0x0D00, h).Ax(), 1);
  EXPECT_EQ(rig.Call(0x0D00, h).Bl(), 0xAA);
  // Resizing needs the lock released above. No other block follows, so it grows from 64 to 128 KB
  // in place.
  EXPECT_EQ(rig.Call(0x0F00, h, 128).Ax(), 1);
  EXPECT_EQ(rig.Call(0x0E00, h).Dx(), 128);
  EXPECT_EQ(rig.Call(0x0A00, h).Ax(), 1);
  EXPECT_EQ(rig.Call(0x0A00, h).Bl(), 0xA2);
}

TEST(Xms, MovesAreBoundsChecked) {
  Rig rig;
  // A 1 KB block, so the limits below are against 1024 bytes: 1020 + 16 and 1016 + 16 both run
  // past it. In the last case FFFF:FFF0 is 10FFE0h, and 32 more bytes pass 10FFF0h.
  const uint16_t h = rig.Alloc(1);
  struct Case {
    const char* what;
    uint32_t length;
    uint16_t sh;
    uint32_t so;
    uint16_t dh;
    uint32_t dof;
    uint8_t bl;
  } cases[] = {
      {"odd length", 3, 0, 0x20000000, h, 0, 0xA7},
      {"past the block's end", 16, 0, 0x20000000, h, 1020, 0xA6},
      {"longer than the block", 2048, h, 0, 0, 0x20000000, 0xA7},
      {"source past the end", 16, h, 1016, 0, 0x20000000, 0xA4},
      {"bad source handle", 2, 77, 0, h, 0, 0xA3},
      {"bad destination handle", 2, h, 0, 77, 0, 0xA5},
      {"beyond the HMA", 32, 0, 0xFFFFFFF0, h, 0, 0xA4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Regs r = rig.Move(c.length, c.sh, c.so, c.dh, c.dof);
    EXPECT_EQ(r.Ax(), 0);
    EXPECT_EQ(r.Bl(), c.bl);
  }
}

TEST(Xms, MemoryAndHandlesRunOut) {
  XmsProfile p;
  p.handles = 2;
  Rig rig(p);
  // More than the 1024 KB pool, while both handles are still free.
  EXPECT_EQ(rig.Call(0x0900, 2000).Bl(), 0xA0);
  rig.Alloc(1);
  rig.Alloc(1);
  // 1022 KB remain, so it is the handle table that has run out.
  EXPECT_EQ(rig.Call(0x0900, 1).Bl(), 0xA1);
}

TEST(Xms, UmbRequests) {
  Rig rig;
  Regs r = rig.Call(0x1000, 0xFFFF);
  EXPECT_EQ(r.Bl(), 0xB1) << "none to give";
  EXPECT_EQ(r.Dx(), 0);

  // One range of 800h paragraphs; the FFFFh request is the usual way to ask for the largest size,
  // which comes back in DX.
  rig.xms.SetUmbs({{0xC800, 0x0800}});
  r = rig.Call(0x1000, 0xFFFF);
  EXPECT_EQ(r.Ax(), 0);
  EXPECT_EQ(r.Bl(), 0xB0);
  EXPECT_EQ(r.Dx(), 0x0800);
  r = rig.Call(0x1000, 0x0100);
  EXPECT_EQ(r.Ax(), 1);
  EXPECT_EQ(r.Bx(), 0xC800);
  EXPECT_EQ(r.Dx(), 0x0100);
  // C900h is where the free remainder now starts; it was never handed out, so it cannot be
  // released.
  EXPECT_EQ(rig.Call(0x1100, 0xC900).Bl(), 0xB2);
  EXPECT_EQ(rig.Call(0x1100, 0xC800).Ax(), 1);

  rig.xms.SetUmbRequestSucceeds(true);
  // The list now holds C900h with 700h paragraphs and the returned C800h with 100h, so the request
  // is cut down to 700h instead of failing.
  r = rig.Call(0x1000, 0xFFFF);
  EXPECT_EQ(r.Ax(), 1) << "the fault grants the largest";
}

TEST(Xms, Version2LacksThe32BitFunctions) {
  XmsProfile p;
  p.version = 0x0200;
  Rig rig(p);
  // Below version 3 the function is reported as not implemented.
  EXPECT_EQ(rig.Call(0x8800).Bl(), 0x80);
  XmsProfile v3;
  Rig rig3(v3);
  Regs r = rig3.Call(0x8800);
  EXPECT_EQ(r.eax, 1024u);
  EXPECT_EQ(r.edx, 1024u);
}

}  // namespace
}  // namespace pc::drivers

namespace pc::drivers {
namespace {

TEST(XmsFaults, RefusedAllocationsAndLocks) {
  Rig rig;
  // Allocated before the fault is switched on, so there is a valid handle for the lock test.
  const uint16_t h = rig.Alloc(16);
  rig.xms.SetAllocationRefused(true);
  Regs r = rig.Call(0x0900, 16);
  EXPECT_EQ(r.Ax(), 0);
  EXPECT_EQ(r.Bl(), 0xA0);
  rig.xms.SetLockRefused(true);
  r = rig.Call(0x0C00, h);
  EXPECT_EQ(r.Ax(), 0);
  EXPECT_EQ(r.Bl(), 0xAD);
  // The lock fault is lifted on its own, and the same handle locks normally again.
  rig.xms.SetLockRefused(false);
  EXPECT_EQ(rig.Call(0x0C00, h).Ax(), 1);
}

TEST(XmsFaults, ResidentBlockHoldsItsFill) {
  Rig rig;
  const uint16_t h = rig.xms.AllocateResident(8, 0xA5);
  ASSERT_NE(h, 0);
  const uint32_t start = rig.xms.BlockStart(h);
  EXPECT_GE(start, ExtendedMemoryManager::kEmbBase);
  EXPECT_EQ(rig.mem.ReadPhys(start), 0xA5);
  // Last byte of the 8 KB block, offset 8191, to show that the fill reaches the end.
  EXPECT_EQ(rig.mem.ReadPhys(start + 8 * 1024 - 1), 0xA5);
  // The next handle is not allocated.
  EXPECT_EQ(rig.xms.BlockStart(uint16_t(h + 1)), 0u);
  // The resident block shows up through the guest interface like an ordinary one.
  const Regs info = rig.Call(0x0E00, h);
  EXPECT_EQ(info.Ax(), 1);
  EXPECT_EQ(info.Dx(), 8);
}

}  // namespace
}  // namespace pc::drivers
