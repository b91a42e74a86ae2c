#include "pc/devices/pit.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

constexpr Ticks kClk = Pit::kTicksPerClock;

// Port accesses cost no time here, so every test counts PIT clocks exactly.
class PitTest : public ::testing::Test {
 protected:
  PitTest() { ports.SetCostClocks(0); }
  void Clocks(uint64_t n) { clock.Advance(n * kClk); }
  void Program(int ch, uint8_t mode, uint16_t count) {
    ports.Out(0x43, uint8_t((ch << 6) | 0x30 | (mode << 1)));
    ports.Out(uint16_t(0x40 + ch), uint8_t(count));
    ports.Out(uint16_t(0x40 + ch), uint8_t(count >> 8));
  }
  uint16_t Read(int ch) {
    uint8_t lo = ports.In(uint16_t(0x40 + ch));
    return uint16_t(lo | (ports.In(uint16_t(0x40 + ch)) << 8));
  }
  uint8_t Status(int ch) {
    ports.Out(0x43, uint8_t(0xE0 | (2 << ch)));  // read-back: status only
    return ports.In(uint16_t(0x40 + ch));
  }
  Clock clock;
  Ports ports{clock};
  std::vector<Ticks> edges;
  Pit pit{ports, clock, [this] { edges.push_back(clock.Now()); }};
};

TEST_F(PitTest, LatchHoldsValueWhileCounterRuns) {
  Program(0, 2, 1000);
  Clocks(1);  // the count loads on the first clock after it is written
  EXPECT_EQ(Read(0), 1000);
  Clocks(100);
  ports.Out(0x43, 0x00);  // latch channel 0
  Clocks(50);
  ports.Out(0x43, 0x00);  // ignored: the first latch is still unread
  EXPECT_EQ(Read(0), 900);
  EXPECT_EQ(Read(0), 850);  // unlatched reads follow the counter
}

TEST_F(PitTest, ByteAccessModesAndFlipFlop) {
  pit.SetGate2(true);
  ports.Out(0x43, 0x94);  // channel 2, low byte only, mode 2
  ports.Out(0x42, 0x40);
  Clocks(1);
  EXPECT_EQ(ports.In(0x42), 0x40);
  EXPECT_EQ(pit.Divisor(2), 0x0040);
  ports.Out(0x43, 0xA4);  // high byte only
  ports.Out(0x42, 0x02);
  EXPECT_EQ(pit.Divisor(2), 0x0200);
  ports.Out(0x43, 0xB4);  // both bytes
  ports.Out(0x42, 0x34);
  ports.Out(0x43, 0xB4);  // a control word restarts the byte order
  ports.Out(0x42, 0x78);
  ports.Out(0x42, 0x56);
  EXPECT_EQ(pit.Divisor(2), 0x5678);
  Clocks(2);
  ports.Out(0x43, 0x80);  // latch channel 2
  EXPECT_EQ(ports.In(0x42), 0x77);  // low first
  Clocks(5);
  ports.Out(0x43, 0x80);  // a new latch cannot jump in before the high byte
  EXPECT_EQ(ports.In(0x42), 0x56);
  EXPECT_EQ(Read(2), 0x5678 - 6);  // the second latch was dropped: live again
}

TEST_F(PitTest, Mode3OddCountSequence) {
  pit.SetGate2(true);
  Program(2, 3, 5);
  // N = 5: N-1 loaded, down by two; OUT high 3 clocks, low 2.
  const struct {
    uint16_t value;
    bool out;
  } expect[] = {{4, true}, {2, true}, {0, true}, {4, false}, {2, false},
                {4, true}, {2, true}, {0, true}, {4, false}, {2, false}};
  for (const auto& e : expect) {
    Clocks(1);
    ports.Out(0x43, 0xC8);  // read-back count and status of channel 2
    uint8_t status = ports.In(0x42);
    EXPECT_EQ(Read(2), e.value);
    EXPECT_EQ((status & 0x80) != 0, e.out);
    EXPECT_EQ(pit.Out2(), e.out);
  }
}

TEST_F(PitTest, CounterFrozenAfterControlWordUntilCountWritten) {
  Clocks(1000);
  const uint16_t before = Read(0);
  ports.Out(0x43, 0x34);
  Clocks(300);
  EXPECT_EQ(Read(0), before);
  EXPECT_NE(Status(0) & 0x40, 0);  // null count
  ports.Out(0x40, 0x10);
  ports.Out(0x40, 0x00);
  EXPECT_EQ(Read(0), before);  // not loaded until the next clock
  Clocks(1);
  EXPECT_EQ(Status(0) & 0x40, 0);
  EXPECT_EQ(Read(0), 0x10);
  Clocks(3);
  EXPECT_EQ(Read(0), 0x0D);
}

TEST_F(PitTest, ReadBackStatusThenCount) {
  Program(1, 0, 0x1234);
  Clocks(5);
  ports.Out(0x43, 0xC4);  // count and status of channel 1
  EXPECT_EQ(ports.In(0x41), 0x30);  // OUT low, counting, lo/hi, mode 0, binary
  EXPECT_EQ(Read(1), 0x1234 - 4);
}

TEST_F(PitTest, Mode3NewCountWaitsForEndOfHalfCycle) {
  pit.SetGate2(true);
  Program(2, 3, 100);
  Clocks(11);  // 10 clocks into the 50-clock high half
  ports.Out(0x42, 20);
  ports.Out(0x42, 0);
  Clocks(39);
  EXPECT_EQ(Read(2), 2);  // still the old count's last step
  EXPECT_TRUE(pit.Out2());
  Clocks(1);  // half-cycle ends: the new count runs the low half
  EXPECT_EQ(Read(2), 20);
  EXPECT_FALSE(pit.Out2());
  Clocks(10);
  EXPECT_TRUE(pit.Out2());
  EXPECT_EQ(Read(2), 20);
}

TEST_F(PitTest, Mode2NewCountWaitsForTerminalCount) {
  Program(0, 2, 100);
  Clocks(31);
  edges.clear();
  ports.Out(0x40, 10);
  ports.Out(0x40, 0);
  Clocks(70);  // the old period ends 100 clocks after the load
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0], (1 + 100) * kClk);
  Clocks(10);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[1] - edges[0], 10 * kClk);
}

TEST_F(PitTest, Irq0RateFollowsTheDivisor) {
  const struct {
    uint16_t count;
    uint64_t seconds;
    size_t edges;
  } cases[] = {{0, 10, 182}, {1193, 1, 1000}, {11932, 2, 199}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Program(0, 3, c.count);
    edges.clear();
    const Ticks start = clock.Now();
    clock.Advance(c.seconds * kOscHz);
    EXPECT_EQ(edges.size(), c.edges);
    if (edges.size() >= 2) {
      const Ticks period = (c.count ? c.count : 65536) * kClk;
      EXPECT_EQ(edges[1] - edges[0], period);
      EXPECT_LE(edges[0] - start, period + kClk);
    }
  }
}

TEST_F(PitTest, Mode0RaisesOutOnceAtTerminalCount) {
  Program(0, 0, 50);
  EXPECT_FALSE(pit.Out(0));
  clock.Advance(kOscHz / 100);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0], 51 * kClk);
  EXPECT_TRUE(pit.Out(0));
}

TEST_F(PitTest, Gate2StopsAndRestartsChannel2) {
  Program(2, 3, 8);
  Clocks(20);
  EXPECT_TRUE(pit.Out2());  // gate low: OUT held high, count not loaded
  EXPECT_NE(Status(2) & 0x40, 0);
  pit.SetGate2(true);
  Clocks(1);
  EXPECT_EQ(Read(2), 8);
  Clocks(4);
  EXPECT_FALSE(pit.Out2());
  pit.SetGate2(false);
  EXPECT_TRUE(pit.Out2());
  const uint16_t held = Read(2);
  Clocks(7);
  EXPECT_EQ(Read(2), held);
}

// The timed-loop sample: B6h, FFFFh, k clocks after the load the count is
// FFFEh - 2k, so FFFFh minus the reading is 2k + 1 (odd N loads N - 1).
TEST_F(PitTest, TimedLoopSampleIsTwoKPlusOne) {
  pit.SetGate2(true);
  for (uint64_t k : {0u, 1u, 12289u, 3666u, 32766u}) {
    ports.Out(0x43, 0xB6);
    ports.Out(0x42, 0xFF);
    ports.Out(0x42, 0xFF);
    Clocks(1 + k);  // the count loads on the first clock after the high byte
    const uint8_t lo = ports.In(0x42);
    const uint16_t count = uint16_t(lo | (ports.In(0x42) << 8));
    EXPECT_EQ(0xFFFFu - count, 2 * k + 1) << "k=" << k;
  }
}

}  // namespace
}  // namespace pc
