/*
 * Drives the game port through port writes and reads while moving the clock by hand. The fixture
 * attaches axes 0 and 1 only, leaving 2 and 3 to show absent behaviour. Pulse lengths are measured
 * by counting steps until an axis bit drops, as a polling program would.
 */
#include "pc/devices/game_port.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

class GamePortTest : public ::testing::Test {
 protected:
  GamePortTest() : ports_(clock_), game_(ports_, clock_, 0x3) { ports_.SetCostClocks(0); }

  // What a program's counting loop sees: bit `axis` high for how many
  // steps of `step` ticks after the trigger.
  int Count(int axis, Ticks step, int limit = 100000) {
    ports_.Out(GamePort::kPort, 0);
    int n = 0;
    // The limit ends the loop for an axis that never drops.
    while (n < limit && (ports_.In(GamePort::kPort) & (1 << axis))) {
      ++n;
      clock_.Advance(step);
    }
    return n;
  }

  Clock clock_;
  Ports ports_;
  GamePort game_;
};

TEST_F(GamePortTest, PulseLengthFollowsThePosition) {
  constexpr Ticks kStep = 14;  // about 1 us
  struct Case {
    uint8_t pos;
    double us;
  } cases[] = {{0, 24.2}, {1, 35.2}, {50, 574.2}, {100, 1124.2}, {255, 2829.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.pos));
    game_.SetAxis(0, c.pos);
    int n = Count(0, kStep);
    // Counting rounds up to a whole step and PulseTicks rounds down by under a tick, hence the
    // tolerance.
    EXPECT_NEAR(double(n * kStep), c.us * kOscHz / 1e6, double(kStep + 1));
    clock_.Advance(Clock::FromMs(5));
  }
}

TEST_F(GamePortTest, AbsentAxisIsSeenAbsentByBothProbes) {
  game_.SetAxis(1, 255);
  ports_.Out(GamePort::kPort, 0);
  uint8_t afterTrigger = ports_.In(GamePort::kPort);
  clock_.Advance(Clock::FromMs(100));
  uint8_t afterWait = ports_.In(GamePort::kPort);
  for (int axis = 0; axis < 4; ++axis) {
    bool counts = (afterTrigger & (1 << axis)) && !(afterWait & (1 << axis));
    EXPECT_EQ(counts, axis < 2) << "axis " << axis;
  }
  EXPECT_EQ(Count(2, Clock::FromUs(1)), 0);
}

TEST_F(GamePortTest, StuckAxisNeverTimesOutAndRunningOneShotIsNotRetriggered) {
  game_.SetStuckAxis(0, true);
  // 2000 steps of 10 us make 20 ms, far beyond the longest pulse of 2829.2 us.
  EXPECT_EQ(Count(0, Clock::FromUs(10), 2000), 2000);
  game_.SetStuckAxis(0, false);
  clock_.Advance(Clock::FromMs(5));

  game_.SetAxis(1, 100);  // 1124.2 us
  ports_.Out(GamePort::kPort, 0);
  clock_.Advance(Clock::FromUs(1000));
  ports_.Out(GamePort::kPort, 0);  // ignored: still timing
  clock_.Advance(Clock::FromUs(200));
  // At 1200 us the first pulse is over; a retrigger at 1000 us would have held the bit until
  // 2124.2 us.
  EXPECT_EQ(ports_.In(GamePort::kPort) & 0x02, 0);
}

TEST_F(GamePortTest, ButtonsReadLowWhilePressed) {
  EXPECT_EQ(ports_.In(GamePort::kPort) & 0xF0, 0xF0);
  game_.SetButton(0, true);
  game_.SetButton(3, true);
  // Buttons 0 and 3 clear bits 4 and 7, turning F0h into 60h.
  EXPECT_EQ(ports_.In(GamePort::kPort) & 0xF0, 0x60);
  game_.SetButton(0, false);
  EXPECT_EQ(ports_.In(GamePort::kPort) & 0xF0, 0x70);
  EXPECT_EQ(ports_.In(GamePort::kPort) & 0x0F, 0) << "axes low before any trigger";
}

}  // namespace
}  // namespace pc
