/*
 * Exercises the port bus against a small register-file device: claiming, releasing and moving
 * ranges, clashes between owners, the I/O map, access timing, tracing and word access. The fixture
 * supplies a clock and an empty bus. Each test keeps its PortRange objects alive for as long as it
 * needs the ports routed, and declares devices ahead of their ranges because the handlers point
 * back into the device.
 */
#include "pc/core/ports.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "pc/core/machine_events.h"

namespace pc {
namespace {

// A register file behind a claim, logging the ports it is asked about.
struct FakeDevice {
  uint8_t regs[8] = {};
  std::vector<uint16_t> seen;
  const char* name = "fake device";
  PortRange Claim(Ports& ports, uint16_t base) {
    // Both handlers capture this, so the device must stay at the same address until the range is
    // released. The bus passes the absolute port number, hence the subtraction of base, which
    // gives 0 to 7 for the eight claimed ports.
    return ports.Claim(
        name, base, 8,
        [this, base](uint16_t p) {
          seen.push_back(p);
          return regs[p - base];
        },
        [this, base](uint16_t p, uint8_t v) {
          seen.push_back(p);
          regs[p - base] = v;
        });
  }
};

class PortsTest : public ::testing::Test {
 protected:
  PortsTest() { clock.SetCpuHz(kOscHz, 3); }  // 3 ticks a CPU clock
  Clock clock;
  // Declared after the clock because the bus is constructed from a reference to it.
  Ports ports{clock};
};

TEST_F(PortsTest, UnclaimedPortsReadFfAndSwallowWrites) {
  // The list includes both ends of the port space, so the table lookup is tried at its first and
  // last entries.
  for (uint16_t p : {0x0000, 0x0201, 0x03F8, 0xFFFF}) {
    EXPECT_EQ(ports.In(p), 0xFF) << p;
    ports.Out(p, 0x00);
    EXPECT_FALSE(ports.Claimed(p));
  }
}

TEST_F(PortsTest, ClaimRoutesItsRangeOnly) {
  FakeDevice dev;
  PortRange r = dev.Claim(ports, 0x3F8);
  // 3FBh minus the base 3F8h is register 3.
  ports.Out(0x3FB, 0x83);
  EXPECT_EQ(dev.regs[3], 0x83);
  EXPECT_EQ(ports.In(0x3FB), 0x83);
  EXPECT_EQ(ports.Peek(0x3FB), 0x83);
  EXPECT_EQ(ports.In(0x3F7), 0xFF);  // just outside on both sides
  EXPECT_EQ(ports.In(0x400), 0xFF);
  EXPECT_TRUE(ports.Claimed(0x3FF));
  // Three entries stand for the Out, the In and the Peek. The two reads just outside the range
  // left no trace in the device.
  EXPECT_EQ(dev.seen, (std::vector<uint16_t>{0x3FB, 0x3FB, 0x3FB}));
}

TEST_F(PortsTest, ClaimEndsWithItsRangeObject) {
  FakeDevice dev;
  {
    PortRange r = dev.Claim(ports, 0x60);
    PortRange moved = std::move(r);
    r.Release();  // moved-from: releases nothing
    EXPECT_TRUE(ports.Claimed(0x60));
    PortRange assigned;
    // Ownership has now passed through move construction and move assignment, and the claim must
    // survive both until assigned leaves the scope.
    assigned = std::move(moved);
    EXPECT_TRUE(ports.Claimed(0x67));
  }
  EXPECT_FALSE(ports.Claimed(0x60));
  EXPECT_EQ(ports.In(0x61), 0xFF);
  // The ports are free to claim again, and the slot is reused cleanly.
  FakeDevice other;
  other.regs[1] = 0x4C;
  PortRange again = other.Claim(ports, 0x60);
  EXPECT_EQ(ports.In(0x61), 0x4C);
  // The read of 61h made after the release did not reach the first device's handler.
  EXPECT_TRUE(dev.seen.empty());
}

TEST_F(PortsTest, AssigningOverALiveClaimReleasesIt) {
  FakeDevice a, b;
  PortRange ra = a.Claim(ports, 0x40);
  PortRange rb = b.Claim(ports, 0x80);
  // The old claim of ra has to be released before it takes over the other one, otherwise 40h would
  // stay claimed with no object left to free it.
  ra = std::move(rb);
  EXPECT_FALSE(ports.Claimed(0x40));
  EXPECT_TRUE(ports.Claimed(0x80));
}

TEST_F(PortsTest, OverlappingClaimsAreAWiringError) {
  FakeDevice a, b;
  PortRange ra = a.Claim(ports, 0x20);
  // This would cover 27h to 2Eh, while the existing claim covers 20h to 27h.
  EXPECT_THROW((void)b.Claim(ports, 0x27), MachineFault);  // overlaps the last port
  // Covers 19h to 20h, so seven free ports are passed before the clash is found at the last one.
  EXPECT_THROW((void)b.Claim(ports, 0x19), MachineFault);  // overlaps the first
  // The range would end at 65537, one past the limit; the next line tries an empty range.
  EXPECT_THROW((void)ports.Claim("test", 0xFFFF, 2, nullptr, nullptr), MachineFault);
  EXPECT_THROW((void)ports.Claim("test", 0x100, 0, nullptr, nullptr), MachineFault);
  // A failed claim takes nothing.
  EXPECT_FALSE(ports.Claimed(0x19));
  // 28h belonged to the rejected claim at 27h and must still be free.
  EXPECT_FALSE(ports.Claimed(0x28));
  PortRange top = ports.Claim("test", 0xFFFF, 1, nullptr, nullptr);
  EXPECT_EQ(ports.In(0xFFFF), 0xFF);  // claimed without a reader: still floats
}

TEST_F(PortsTest, DoubleClaimNamesBothOwners) {
  FakeDevice uart, modem;
  uart.name = "COM1 UART";
  modem.name = "internal modem";
  PortRange r = uart.Claim(ports, 0x3F8);
  try {
    (void)modem.Claim(ports, 0x3FC);
    FAIL() << "the second claim was taken";
  } catch (const MachineFault& f) {
    // The message names the first port found in conflict, which here is the first port of the
    // second claim, and puts the existing owner ahead of the new one.
    EXPECT_STREQ(f.what(), "port 03FCh claimed by both COM1 UART and internal modem");
  }
  EXPECT_EQ(ports.OwnerOf(0x3FF), "COM1 UART");
  EXPECT_EQ(ports.OwnerOf(0x400), "");
}

TEST_F(PortsTest, MapListsEveryClaimInPortOrder) {
  FakeDevice pic, uart, top;
  pic.name = "master PIC";
  uart.name = "COM1 UART";
  top.name = "top";
  // Claims are made out of port order on purpose, so the map cannot pass by returning them in
  // order of creation.
  PortRange ru = uart.Claim(ports, 0x3F8);
  PortRange rp = pic.Claim(ports, 0x20);
  PortRange one = ports.Claim("game port", 0x201, 1, nullptr, nullptr);
  // Covers FFF8h to FFFFh, which makes the walk in Map end exactly at the top of the port space.
  PortRange rt = top.Claim(ports, 0xFFF8);
  auto map = ports.Map();
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map[0].owner, "master PIC");
  EXPECT_EQ(map[0].first, 0x20);
  EXPECT_EQ(map[0].count, 8u);
  EXPECT_EQ(map[1].owner, "game port");
  EXPECT_EQ(map[1].first, 0x201);
  EXPECT_EQ(map[1].count, 1u);
  EXPECT_EQ(map[2].owner, "COM1 UART");
  EXPECT_EQ(map[3].owner, "top");
  EXPECT_EQ(map[3].first, 0xFFF8);
  // A released claim leaves the map; its ports can be claimed again.
  one.Release();
  map = ports.Map();
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[1].owner, "COM1 UART");
  // A new claim on the freed port must show the new owner's name, not the one left from before.
  PortRange again = ports.Claim("joystick", 0x201, 1, nullptr, nullptr);
  EXPECT_EQ(ports.OwnerOf(0x201), "joystick");
}

TEST_F(PortsTest, EveryAccessCostsBusTimeThenReachesTheSafePoint) {
  ports.SetCostClocks(5);
  std::vector<Ticks> safePoints;
  ports.SetSafePoint([&] { safePoints.push_back(clock.Now()); });
  std::optional<Ticks> handlerTime;
  PortRange r = ports.Claim(
      "test", 0x42, 1, [&](uint16_t) { handlerTime = clock.Now(); return uint8_t(0); }, nullptr);
  ports.In(0x42);
  ports.Out(0x80, 1);
  ports.In16(0x42);
  // The device sees the access at the end of its bus cycle.
  EXPECT_EQ(handlerTime, Ticks(15 * 3));
  // In16 contributes two safe points, one for each byte, at 45 and 60.
  EXPECT_EQ(safePoints, (std::vector<Ticks>{15, 30, 45, 60}));
  EXPECT_EQ(ports.accessCount(), 4u);
  ports.Peek(0x42);  // free, and not a safe point
  EXPECT_EQ(clock.Now(), 60u);
  EXPECT_EQ(safePoints.size(), 4u);
}

TEST_F(PortsTest, TraceSeesValuesAndDirection) {
  FakeDevice dev;
  dev.regs[0] = 0x12;
  PortRange r = dev.Claim(ports, 0x70);
  std::vector<Ports::Access> log;
  ports.SetTrace([&](const Ports::Access& a) { log.push_back(a); });
  ports.Out(0x71, 0x8F);
  ports.In(0x70);
  ports.In(0x300);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(log[0].write);
  EXPECT_EQ(log[0].port, 0x71);
  EXPECT_EQ(log[0].value, 0x8F);
  EXPECT_FALSE(log[1].write);
  EXPECT_EQ(log[1].value, 0x12);
  EXPECT_EQ(log[2].value, 0xFF);
  // Time is charged before the trace entry is made, so successive accesses carry rising times.
  EXPECT_LT(log[0].time, log[1].time);
}

TEST_F(PortsTest, WordAccessIsLowByteThenHighByte) {
  FakeDevice dev;
  PortRange r = dev.Claim(ports, 0x1F0);
  ports.Out16(0x1F2, 0xBEEF);
  EXPECT_EQ(dev.regs[2], 0xEF);
  EXPECT_EQ(dev.regs[3], 0xBE);
  EXPECT_EQ(ports.In16(0x1F2), 0xBEEF);
  EXPECT_EQ(dev.seen, (std::vector<uint16_t>{0x1F2, 0x1F3, 0x1F2, 0x1F3}));
  // At the top of the space the second byte wraps to port 0.
  PortRange low = ports.Claim("test", 0, 1, [](uint16_t) { return uint8_t(0x44); }, nullptr);
  // FFFFh is unclaimed and supplies FFh as the low byte; port 0 supplies 44h as the high byte.
  EXPECT_EQ(ports.In16(0xFFFF), 0x44FF);
}

TEST_F(PortsTest, SafePointMayDeliverAnInterruptThatDoesIo) {
  // An ISR run from the safe point does its own port I/O: no re-entrancy trouble.
  FakeDevice dev;
  PortRange r = dev.Claim(ports, 0x20);
  int depth = 0, delivered = 0;
  ports.SetSafePoint([&] {
    // The Out below reaches the safe point again, and without the depth check the hook would call
    // itself without end. The delivered check limits the test to one interrupt.
    if (depth || delivered) return;
    ++depth;
    ++delivered;
    ports.Out(0x20, 0x20);  // EOI
    --depth;
  });
  ports.In(0x21);
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(dev.regs[0], 0x20);
}

}  // namespace
}  // namespace pc
