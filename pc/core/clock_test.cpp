#include "pc/core/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc {
namespace {

TEST(ClockTest, EventsFireByTimeThenBySchedulingOrder) {
  Clock clock;
  std::string order;
  clock.At(30, [&] { order += 'c'; });
  clock.At(10, [&] { order += 'a'; });
  clock.At(20, [&] { order += 'b'; });
  clock.At(20, [&] { order += 'B'; });  // same time: after 'b'
  clock.At(10, [&] { order += 'A'; });
  clock.Advance(19);
  EXPECT_EQ(order, "aA");
  clock.Advance(1);
  EXPECT_EQ(order, "aAbB");
  clock.Advance(100);
  EXPECT_EQ(order, "aAbBc");
  EXPECT_EQ(clock.NextEventTime(), UINT64_MAX);
}

TEST(ClockTest, EventsRunAtTheirOwnTimeDuringOneBigAdvance) {
  Clock clock;
  clock.Advance(50);
  std::vector<Ticks> seen;
  clock.At(10, [&] { seen.push_back(clock.Now()); });  // in the past: due now
  clock.After(5, [&] { seen.push_back(clock.Now()); });
  clock.After(70, [&] { seen.push_back(clock.Now()); });
  EXPECT_EQ(clock.NextEventTime(), 50u);
  clock.Advance(100);
  EXPECT_EQ(seen, (std::vector<Ticks>{50, 55, 120}));
  EXPECT_EQ(clock.Now(), 150u);
}

TEST(ClockTest, TimeNeverRunsBackwardsWhenAnEventAdvancesIt) {
  Clock clock;
  std::vector<Ticks> seen;
  clock.At(10, [&] { clock.Advance(30); });  // e.g. an event doing slow I/O
  clock.At(20, [&] { seen.push_back(clock.Now()); });
  clock.Advance(100);
  EXPECT_EQ(seen, (std::vector<Ticks>{20}));  // fired inside the nested advance
  EXPECT_EQ(clock.Now(), 100u);
}

TEST(ClockTest, CancelRemovesOnlyThatEvent) {
  Clock clock;
  int fired = 0;
  Clock::EventId a = clock.At(10, [&] { fired |= 1; });
  Clock::EventId b = clock.At(10, [&] { fired |= 2; });
  EXPECT_TRUE(clock.Pending(a));
  EXPECT_TRUE(clock.Cancel(a));
  EXPECT_FALSE(clock.Pending(a));
  EXPECT_FALSE(clock.Cancel(a));  // twice: nothing left to cancel
  clock.Advance(10);
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(clock.Pending(b));
  EXPECT_FALSE(clock.Cancel(b));  // already fired
}

TEST(ClockTest, EventsScheduleAndCancelEvents) {
  Clock clock;
  std::vector<std::pair<char, Ticks>> log;
  Clock::EventId victim = clock.At(40, [&] { log.push_back({'v', clock.Now()}); });
  clock.At(10, [&] {
    log.push_back({'a', clock.Now()});
    clock.After(0, [&] { log.push_back({'n', clock.Now()}); });  // same instant
    clock.After(15, [&] { log.push_back({'l', clock.Now()}); });
    clock.Cancel(victim);
  });
  clock.Advance(10);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], std::make_pair('n', Ticks(10)));
  clock.Advance(100);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].first, 'l');
}

TEST(ClockTest, PeriodicEventReschedulingItselfKeepsPace) {
  Clock clock;
  int count = 0;
  std::function<void()> tick = [&] {
    ++count;
    clock.After(12, tick);
  };
  clock.At(12, tick);
  for (int i = 0; i < 1000; ++i) clock.Advance(1);
  EXPECT_EQ(count, 1000 / 12);
  clock.Advance(1200);  // one long wait loses no periods
  EXPECT_EQ(count, 2200 / 12);
}

TEST(ClockTest, XtCpuClocksAreExactlyThreeTicks) {
  Clock clock;
  clock.SetCpuHz(kOscHz, 3);
  // 4 XT clocks = 12 oscillator ticks = 1 PIT clock, with no drift.
  const uint64_t kSteps = 3'000'000;
  for (uint64_t i = 0; i < kSteps; ++i) clock.AdvanceCpuClocks(4);
  EXPECT_EQ(clock.Now(), kSteps * 12);
  clock.AdvanceCpuClocks(1);
  EXPECT_EQ(clock.Now(), kSteps * 12 + 3);
}

TEST(ClockTest, WholeHzRateOfTheXtIsTakenAsTheExactFraction) {
  Clock clock;
  clock.SetCpuHz(4'772'727);
  for (int i = 0; i < 1'000'000; ++i) clock.AdvanceCpuClocks(4);
  EXPECT_EQ(clock.Now(), 12'000'000u);
  EXPECT_EQ(clock.cpuHz(), 4'772'726u);  // kOscHz / 3, truncated
}

TEST(ClockTest, CpuClockFractionCarriesAcrossCalls) {
  struct Case {
    uint64_t hz;
    uint64_t clocksPerCall;
    uint64_t calls;
  };
  const Case cases[] = {
      {8'000'000, 1, 8'000'000},    // one virtual second, a clock at a time
      {6'000'000, 7, 857'143},
      {25'000'000, 13, 1'000'000},
      {1, 1, 3},                    // slower than the oscillator: ticks per clock = kOscHz
      {8'000'000, 100'000'000'000'000, 2},  // clocks * ticks overflow 64 bits
  };
  for (const Case& c : cases) {
    Clock clock;
    clock.SetCpuHz(c.hz);
    for (uint64_t i = 0; i < c.calls; ++i) clock.AdvanceCpuClocks(c.clocksPerCall);
    uint64_t clocks = c.calls * c.clocksPerCall;
    // Integer floor of clocks * kOscHz / hz: no rounding error accumulates.
    unsigned __int128 want = (unsigned __int128)clocks * kOscHz / c.hz;
    EXPECT_EQ(clock.Now(), uint64_t(want)) << "hz=" << c.hz;
  }
}

TEST(ClockTest, CarryIsKeptWhenAnEventSpendsCpuClocks) {
  Clock clock;
  clock.SetCpuHz(2 * kOscHz, 3);  // 1.5 ticks a clock
  // The event falls due at the end of the first clock and does I/O itself.
  clock.At(1, [&] { clock.AdvanceCpuClocks(1); });
  clock.AdvanceCpuClocks(1);
  EXPECT_EQ(clock.Now(), 3u);
  clock.AdvanceCpuClocks(2);
  clock.AdvanceCpuClocks(1);
  EXPECT_EQ(clock.Now(), 7u);  // floor(5 clocks * 1.5): no half tick lost or doubled
}

TEST(ClockTest, InstantWaitJumpsToNextEventBoundedByMax) {
  Clock clock(Speed::kInstant);
  int fired = 0;
  clock.At(1'000'000, [&] { ++fired; });
  clock.WaitForEvent(100);  // bounded: stops short of the event
  EXPECT_EQ(clock.Now(), 100u);
  EXPECT_EQ(fired, 0);
  clock.WaitForEvent(10'000'000);
  EXPECT_EQ(clock.Now(), 1'000'000u);
  EXPECT_EQ(fired, 1);
  clock.WaitForEvent(500);  // empty queue: waits the whole bound
  EXPECT_EQ(clock.Now(), 1'000'500u);
  clock.WaitForEvent(0);  // always makes progress
  EXPECT_EQ(clock.Now(), 1'000'501u);
}

TEST(ClockTest, TimeConversions) {
  EXPECT_EQ(Clock::FromMs(1000), kOscHz);
  EXPECT_EQ(Clock::ToMs(Clock::FromMs(55)), 54u);  // floor on both sides
  EXPECT_EQ(Clock::ToUs(kOscHz), 1'000'000u);
  EXPECT_EQ(Clock::FromUs(1'000'000), kOscHz);
}

}  // namespace
}  // namespace pc
