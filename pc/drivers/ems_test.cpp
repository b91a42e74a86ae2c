// The expanded memory manager on bare memory: mapping shows a logical
// page's bytes, and every refusal has its status code.

#include "pc/drivers/ems.h"

#include <gtest/gtest.h>

namespace pc::drivers {
namespace {

constexpr uint16_t kDriverSeg = 0x0800;

// Maps the frame and then takes the vector, the order DriverSet uses at boot.
struct Rig {
  explicit Rig(EmsProfile p = {}) : mem(640, 4096), cpu(mem, clock, CpuType::k80386), ems(mem, cpu, p, 640) {
    ems.MapFrame();
    ems.Install(kDriverSeg, 0x00C0);
  }
  // Goes through the interrupt vector, so the stub from Install is tested too. ES:DI is 3000:0000,
  // below the lowest mappable page at 4000h, so results cannot land in an expanded page.
  Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    Regs r;
    r.SetAx(ax);
    r.SetBx(bx);
    r.SetDx(dx);
    r.es = 0x3000;
    r.SetDi(0);
    cpu.Int(0x67, r);
    return r;
  }
  uint16_t Alloc(uint16_t pages) {
    Regs r = Call(0x4300, pages);
    EXPECT_EQ(r.Ah(), 0);
    return r.Dx();
  }
  // cpu needs clock and mem, and ems needs mem and cpu, so this declaration order has to stay.
  Clock clock{Speed::kInstant};
  Memory mem;
  Cpu cpu;
  ExpandedMemory ems;
};

EmsProfile V32() {
  EmsProfile p;
  p.version = EmsVersion::k32;
  return p;
}

TEST(Ems, MappedPagesShowTheirOwnBytes) {
  Rig rig;
  const uint16_t a = rig.Alloc(2), b = rig.Alloc(1);
  ASSERT_EQ(rig.Call(0x4400, 0, a).Ah(), 0);  // physical 0 <- a:0
  rig.mem.Write8(0xD000, 5, 0x11);
  ASSERT_EQ(rig.Call(0x4401, 1, a).Ah(), 0);  // physical 1 <- a:1
  rig.mem.Write8(0xD400, 5, 0x22);
  ASSERT_EQ(rig.Call(0x4400, 0, b).Ah(), 0);  // b's page replaces a:0
  // A new page starts zeroed, so the 11h written to a:0 must not show here.
  EXPECT_EQ(rig.mem.Read8(0xD000, 5), 0x00);
  ASSERT_EQ(rig.Call(0x4402, 0, a).Ah(), 0);  // a:0 again, in another window
  // The 11h went into a:0 itself, so it turns up wherever that page is mapped.
  EXPECT_EQ(rig.mem.Read8(0xD800, 5), 0x11);
  EXPECT_EQ(rig.mem.Read8(0xD400, 5), 0x22);
}

TEST(Ems, ConventionalPageMapsAndUnmapsBackToDosMemory) {
  Rig rig;
  // Written before anything is mapped, so this byte belongs to the machine's own RAM.
  rig.mem.Write8(0x4000, 0, 0x5A);
  const uint16_t h = rig.Alloc(1);
  ASSERT_EQ(rig.Call(0x4404, 0, h).Ah(), 0);  // page 4 is 4000h
  EXPECT_EQ(rig.mem.Read8(0x4000, 0), 0x00);
  rig.mem.Write8(0x4000, 0, 0x77);
  ASSERT_EQ(rig.Call(0x4404, 0xFFFF, h).Ah(), 0);
  // The 77h went to the expanded page, and the RAM below kept its byte.
  EXPECT_EQ(rig.mem.Read8(0x4000, 0), 0x5A);
}

TEST(Ems, ContextSaveAndRestoreBringBackTheMapping) {
  Rig rig;
  const uint16_t h = rig.Alloc(2);
  rig.Call(0x4400, 0, h);
  rig.mem.Write8(0xD000, 0, 0x41);
  ASSERT_EQ(rig.Call(0x4700, 0, h).Ah(), 0);
  rig.Call(0x4400, 1, h);
  // Refused, so h and its pages are still there for the restore.
  EXPECT_EQ(rig.Call(0x4500, 0, h).Ah(), 0x86) << "a saved context keeps the handle";
  ASSERT_EQ(rig.Call(0x4800, 0, h).Ah(), 0);
  // Logical page 0 is back in the window where page 1 had been.
  EXPECT_EQ(rig.mem.Read8(0xD000, 0), 0x41);
}

TEST(Ems, CountsAndArrays) {
  EmsProfile p;
  p.pages = 128;
  p.usedPages = 8;
  p.usedHandles = 2;
  Rig rig(p);
  Regs r = rig.Call(0x4200);
  EXPECT_EQ(r.Bx(), 120);
  EXPECT_EQ(r.Dx(), 128);
  EXPECT_EQ(rig.Call(0x4B00).Bx(), 3) << "handle 0 and the two boot handles";
  EXPECT_EQ(rig.Call(0x4100).Bx(), 0xD000);
  EXPECT_EQ(rig.Call(0x4600).Al(), 0x40);
  EXPECT_EQ(rig.Call(0x5402).Bx(), 64);
  // From 4000h to A000h in steps of 400h is 24 windows, plus 4 in the frame.
  EXPECT_EQ(rig.Call(0x5801).Cx(), 28) << "24 conventional pages and the frame";
  rig.Call(0x5800);
  EXPECT_EQ(rig.mem.Read16(0x3000, 0), 0x4000);
  EXPECT_EQ(rig.mem.Read16(0x3000, 2), 4);
  // Entries are four bytes and sorted by segment, so the frame follows the 24 lower ones at byte
  // 96, yet carries number 0.
  EXPECT_EQ(rig.mem.Read16(0x3000, 24 * 4), 0xD000);
  EXPECT_EQ(rig.mem.Read16(0x3000, 24 * 4 + 2), 0);
  r = rig.Call(0x5900);
  EXPECT_EQ(rig.mem.Read16(0x3000, 0), 1024);
  r = rig.Call(0x5901);
  EXPECT_EQ(r.Bx(), 120);
  EXPECT_EQ(r.Dx(), 128);
  EXPECT_EQ(rig.Call(0x4C00, 0, 1).Bx(), 4) << "the boot handles share the pages";
  r = rig.Call(0x4D00);
  EXPECT_EQ(r.Bx(), 3);
}

TEST(Ems, Refusals) {
  struct Case {
    const char* what;
    bool v32;
    uint16_t ax, bx, dx;
    uint8_t ah;
  } cases[] = {
      {"zero pages", false, 0x4300, 0, 0, 0x89},
      {"more than all", false, 0x4300, 65, 0, 0x87},
      {"bad handle", false, 0x4400, 0, 9, 0x83},
      {"logical page out of range", false, 0x4400, 5, 1, 0x8A},
      {"physical page out of range", false, 0x4440, 0, 1, 0x8B},
      {"3.2 has only the frame", true, 0x4404, 0, 1, 0x8B},
      {"restore without save", false, 0x4800, 0, 1, 0x8E},
      {"4.0 function on 3.2", true, 0x5801, 0, 0, 0x84},
      {"no EEMS", false, 0x6000, 0, 0, 0x84},
      {"unknown subfunction", false, 0x4E09, 0, 0, 0x8F},
      {"unknown function", false, 0x7700, 0, 0, 0x84},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig per case, so no refusal depends on what an earlier case left behind.
    Rig rig(c.v32 ? V32() : EmsProfile{});
    // Its logical pages are 0 and 1, so page 5 is out of range, and handle 9 is not open.
    rig.Alloc(2);  // handle 1
    EXPECT_EQ(rig.Call(c.ax, c.bx, c.dx).Ah(), c.ah);
  }
}

TEST(Ems, HandlesRunOutAndSaveTwiceIsRefused) {
  EmsProfile p;
  // Handle 0 takes one of the three, which leaves two to allocate.
  p.handles = 3;
  Rig rig(p);
  const uint16_t h = rig.Alloc(1);
  rig.Alloc(1);
  EXPECT_EQ(rig.Call(0x4300, 1).Ah(), 0x85);
  EXPECT_EQ(rig.Call(0x4700, 0, h).Ah(), 0);
  EXPECT_EQ(rig.Call(0x4700, 0, h).Ah(), 0x8D);
}

TEST(Ems, ReallocateAndNames) {
  Rig rig;
  const uint16_t h = rig.Alloc(2);
  Regs r = rig.Call(0x5100, 5, h);
  EXPECT_EQ(r.Ah(), 0);
  EXPECT_EQ(r.Bx(), 5);
  EXPECT_EQ(rig.Call(0x4C00, 0, h).Bx(), 5);
  rig.mem.WriteFar(0x3100, 0, "BUFFERS ", 8);
  Regs n;
  n.SetAx(0x5301);
  n.SetDx(h);
  n.ds = 0x3100;
  rig.cpu.Int(0x67, n);
  ASSERT_EQ(n.Ah(), 0);
  Regs s;
  s.SetAx(0x5401);
  s.ds = 0x3100;
  rig.cpu.Int(0x67, s);
  EXPECT_EQ(s.Ah(), 0);
  EXPECT_EQ(s.Dx(), h);
  const uint16_t other = rig.Alloc(1);
  // The status overwrote AH, so the function number must be loaded again.
  n.SetAx(0x5301);
  n.SetDx(other);
  rig.cpu.Int(0x67, n);
  EXPECT_EQ(n.Ah(), 0xA1) << "names are unique";
}

TEST(Ems, InactiveManagerAnswersNothing) {
  EmsProfile p;
  p.active = false;
  Rig rig(p);
  EXPECT_EQ(rig.Call(0x4000).Ah(), 0x80);
  EXPECT_EQ(rig.Call(0x4600).Ah(), 0x80);
}

TEST(Ems, EemsWindowArray) {
  EmsProfile p = V32();
  p.eems = true;
  Rig rig(p);
  Regs r = rig.Call(0x6000);
  EXPECT_EQ(r.Ah(), 0);
  EXPECT_EQ(r.Al(), 4);
  // Two bytes an entry: offset 6 is the fourth window, D000h + 3 * 400h.
  EXPECT_EQ(rig.mem.Read16(0x3000, 6), 0xDC00);
}

}  // namespace
}  // namespace pc::drivers

namespace pc::drivers {
namespace {

TEST(EmsFaults, EachFaultGivesItsStatus) {
  {
    Rig rig;
    rig.ems.SetFaults({.noPages = true});
    EXPECT_EQ(rig.Call(0x4200).Bx(), 0);
    // The pool has room; the flag alone brings the refusal.
    EXPECT_EQ(rig.Call(0x4300, 1).Ah(), 0x88);
  }
  {
    Rig rig;
    rig.ems.SetFaults({.noHandles = true});
    EXPECT_EQ(rig.Call(0x4300, 1).Ah(), 0x85);
  }
  {
    Rig rig;
    const uint16_t h = rig.Alloc(1);
    rig.ems.SetFaults({.mapError = true});
    EXPECT_EQ(rig.Call(0x4400, 0, h).Ah(), 0x8A);
    EXPECT_EQ(rig.Call(0x4400, 0xFFFF, h).Ah(), 0);  // unmapping still works
  }
}

TEST(EmsFaults, ResidentPagesHoldTheirFill) {
  Rig rig;
  const uint16_t h = rig.ems.AllocateResident(2, "RESIDENT", 0xA5);
  ASSERT_NE(h, 0);
  EXPECT_EQ(rig.Call(0x4C00, 0, h).Bx(), 2);
  const auto bytes = rig.ems.PageBytes(h, 1);
  ASSERT_EQ(bytes.size(), ExpandedMemory::kPageBytes);
  EXPECT_EQ(bytes[0], 0xA5);
  EXPECT_EQ(bytes[ExpandedMemory::kPageBytes - 1], 0xA5);
  // Two pages mean logical 0 and 1, so 2 is one past the end.
  EXPECT_TRUE(rig.ems.PageBytes(h, 2).empty());
  ASSERT_EQ(rig.Call(0x4400, 1, h).Ah(), 0);
  rig.mem.Write8(0xD000, 7, 0x11);
  // The window and PageBytes reach the same buffer, so the write shows at once.
  EXPECT_EQ(rig.ems.PageBytes(h, 1)[7], 0x11);
}

}  // namespace
}  // namespace pc::drivers
