// The mouse driver fed by host reports, and the network drivers' presence
// answers.

#include <gtest/gtest.h>

#include "pc/drivers/mouse_driver.h"
#include "pc/drivers/network.h"

namespace pc::drivers {
namespace {

// A bare machine: each test builds the driver it needs after the rig, so the driver is destroyed
// first, while the CPU it unregisters from still exists.
struct Rig {
  Rig() : mem(640, 0), cpu(mem, clock, CpuType::k80386) {}
  Regs Int(uint8_t n, uint16_t ax, uint16_t bx = 0) {
    Regs r;
    r.SetAx(ax);
    r.SetBx(bx);
    cpu.Int(n, r);
    return r;
  }
  Clock clock{Speed::kInstant};
  Memory mem;
  Cpu cpu;
};

TEST(MouseDriver, ResetAndIdentityComeFromTheProfile) {
  // An irq of FFh asks for the default of the mouse type, so the first serial case answers 4 and
  // the second, with 3 in the profile, answers 3. The PS/2 default is 0.
  struct Case {
    MouseKind kind;
    uint16_t resetBx, version;
    uint8_t irq;
    uint8_t ch, cl;
  } cases[] = {
      {MouseKind::kSerial, 0xFFFF, 0x0820, 0xFF, 2, 4},
      {MouseKind::kSerial, 0xFFFF, 0x0820, 3, 2, 3},
      {MouseKind::kPs2, 0x0002, 0x0620, 0xFF, 4, 0},
      {MouseKind::kBus, 0x0003, 0x0700, 0xFF, 1, 5},
      {MouseKind::kInPort, 0xFFFF, 0x0626, 2, 3, 2},
  };
  for (const auto& c : cases) {
    Rig rig;
    MouseDriverProfile p;
    p.kind = MouseDriverKind::kDriver;
    p.resetBx = c.resetBx;
    p.version = c.version;
    p.irq = c.irq;
    MouseDriver d(rig.mem, rig.cpu, p, c.kind, [] { return host::MouseReport{}; });
    d.Install(FarPtr{0x0200, 0x1000});
    Regs r = rig.Int(0x33, 0x0000);
    EXPECT_EQ(r.Ax(), 0xFFFF);
    EXPECT_EQ(r.Bx(), c.resetBx);
    r = rig.Int(0x33, 0x0024);
    EXPECT_EQ(r.Bx(), c.version);
    EXPECT_EQ(r.Ch(), c.ch);
    EXPECT_EQ(r.Cl(), c.cl);
  }
}

TEST(MouseDriver, FollowsTheHostMouse) {
  Rig rig;
  // The driver's callback refers to this variable, so assigning to it is how the test moves the
  // mouse. The next INT 33h picks up the change.
  host::MouseReport host;
  MouseDriverProfile p;
  p.kind = MouseDriverKind::kDriver;
  MouseDriver d(rig.mem, rig.cpu, p, MouseKind::kSerial, [&] { return host; });
  d.Install(FarPtr{0x0200, 0x1000});
  // With the host still at 0,0 the reset leaves the pointer at 320,100.
  rig.Int(0x33, 0x0000);
  // Cell 10,5 becomes pixel 80,40.
  host = {10, 5, 0};
  Regs r = rig.Int(0x33, 0x0003);
  EXPECT_EQ(r.Cx(), 80);
  EXPECT_EQ(r.Dx(), 40);
  EXPECT_EQ(r.Bx(), 0);
  // Two cells right is 96, with the left button now down.
  host = {12, 5, 1};
  r = rig.Int(0x33, 0x0003);
  EXPECT_EQ(r.Bx(), 1);
  r = rig.Int(0x33, 0x000B);
  // The jump to 80 counts -240 and the step to 96 counts 16, giving -224. Reading it clears the
  // total, so the next read gives 0.
  EXPECT_EQ(int16_t(r.Cx()), 80 - 320 + 16) << "motion since reset put the pointer mid-screen";
  EXPECT_EQ(rig.Int(0x33, 0x000B).Cx(), 0);
  host = {12, 5, 0};
  // This call polls before it answers, so the release is logged here as well, ready for function 6
  // below. The press keeps the place where it happened, 96.
  r = rig.Int(0x33, 0x0005, 0);
  EXPECT_EQ(r.Bx(), 1) << "one press of the left button";
  EXPECT_EQ(r.Cx(), 96);
  EXPECT_EQ(rig.Int(0x33, 0x0005, 0).Bx(), 0);
  EXPECT_EQ(rig.Int(0x33, 0x0006, 0).Bx(), 1);
  // Limits hold the pointer.
  Regs lim;
  lim.SetAx(0x0007);
  lim.SetCx(0);
  lim.SetDx(40);
  rig.cpu.Int(0x33, lim);
  // The pointer stood at 96 and is pulled to the new limit. The host report has not changed, so
  // polling does not move it again.
  EXPECT_EQ(rig.Int(0x33, 0x0003).Cx(), 40);
}

TEST(NetBios, RefusesTheInvalidCommandWithCode3) {
  Rig rig;
  NetBios nb(rig.mem, rig.cpu);
  nb.Install(FarPtr{0x0200, 0x1313});
  // The control block starts zeroed, so the 3 found in byte 1 was put there by the driver.
  rig.mem.FillFar(0x2000, 0, 0, 64);
  rig.mem.Write8(0x2000, 0, 0x7F);
  Regs r;
  r.es = 0x2000;
  r.SetBx(0);
  rig.cpu.Int(0x5C, r);
  EXPECT_EQ(r.Al(), 3);
  EXPECT_EQ(rig.mem.Read8(0x2000, 1), 3);
  EXPECT_EQ(rig.cpu.GetVector(0x5C).seg, 0x1313);
}

TEST(Ipx, MultiplexEntryAndOwnAddress) {
  Rig rig;
  bool chained = false;
  // This handler must be in place before Ipx is installed, because Install saves the vector it
  // finds and passes on the calls it does not answer.
  rig.cpu.SetVector(0x2F, rig.cpu.InstallStub(FarPtr{0, 0x0700}, [&](Regs&) { chained = true; }, 0));
  NetworkProfile p;
  p.ipx = true;
  p.netNumber = 0x0000ABCD;
  const uint8_t node[6] = {0x00, 0x00, 0x1B, 0x02, 0xC3, 0xD4};
  std::copy(node, node + 6, p.node);
  Ipx ipx(rig.mem, rig.cpu, p);
  ipx.Install(FarPtr{0x0200, 0x1725});
  Regs r = rig.Int(0x2F, 0x7A00);
  EXPECT_EQ(r.Al(), 0xFF);
  EXPECT_EQ(r.es, 0x1725);
  EXPECT_EQ(r.Di(), 0x0200);
  // AX = 1600h is not the IPX presence query, so it has to reach the earlier handler.
  rig.Int(0x2F, 0x1600);
  EXPECT_TRUE(chained);
  Regs c;
  c.SetBx(0x0009);
  c.es = 0x2000;
  c.SetSi(0);
  // The call uses the address the multiplex answer returned, as a program would, which proves that
  // it leads to the driver.
  rig.cpu.CallFar(FarPtr{r.Di(), r.es}, c);
  // The network number ABCDh is stored as four bytes with the high byte first, then come the six
  // node bytes.
  const uint8_t want[10] = {0x00, 0x00, 0xAB, 0xCD, 0x00, 0x00, 0x1B, 0x02, 0xC3, 0xD4};
  for (uint16_t i = 0; i < 10; ++i) EXPECT_EQ(rig.mem.Read8(0x2000, i), want[i]) << i;
}

}  // namespace
}  // namespace pc::drivers
