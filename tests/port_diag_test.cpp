/*
 * Exercises the parallel checks against a simulated LPT1 and wrap plug, with faults switched on
 * one at a time, and checks the serial helpers by their return values alone. The wait handed to
 * the register and latch checks advances the fixture's own clock.
 */
#include <gtest/gtest.h>

#include "pc/core/clock.h"
#include "pc/devices/parallel_devices.h"
#include "pc/devices/parallel_port.h"
#include "tests/parallel_diag.h"
#include "tests/serial_diag.h"

namespace kv {
namespace {

constexpr uint16_t kLpt1 = 0x378;

// ports_ takes clock_ and lpt_ takes ports_, so the declaration order is also the construction
// order they need.
class ParallelCheckTest : public ::testing::Test {
 protected:
  ParallelCheckTest() : ports_(clock_), lpt_(ports_, kLpt1) {}
  pc::Clock clock_{pc::Speed::kInstant};
  pc::Ports ports_;
  pc::ParallelPort lpt_;
  pc::ParallelWrapPlug plug_;
  std::function<void(uint32_t)> wait_ = [this](uint32_t ms) { clock_.Advance(pc::Clock::FromMs(ms)); };
};

// Each wire of the plug broken on its own fails the stage that uses it;
// pin 1 to 13 is used by no stage.
TEST_F(ParallelCheckTest, WrapPlugFailsAtTheStageOfTheBrokenWire) {
  lpt_.Attach(&plug_);
  const struct {
    int pin;
    int stage;
  } cases[] = {{0, 0}, {2, 1}, {15, 1}, {14, 2}, {12, 2}, {16, 3}, {10, 3}, {17, 4}, {11, 4}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pin);
    // Closing a wire by one pin has to undo an opening made by its other pin: were 15 still open,
    // the case for pin 14 would stop at stage 1 instead of 2.
    for (int pin : {2, 14, 16, 17, 1}) plug_.SetWireOpen(pin, false);
    if (c.pin) plug_.SetWireOpen(c.pin);
    EXPECT_EQ(ParallelWrapCheck(ports_, kLpt1), c.stage);
  }
  lpt_.Attach(nullptr);
  EXPECT_EQ(ParallelWrapCheck(ports_, kLpt1), 1) << "no plug";
}

TEST_F(ParallelCheckTest, WrapPlugGivesBackControlAndData) {
  lpt_.Attach(&plug_);
  // Both values are nonzero because the check itself last writes 00h to each register before
  // restoring, so a missing restore would show.
  ports_.Out(kLpt1, 0x41);
  ports_.Out(kLpt1 + 2, 0x0C);
  EXPECT_EQ(ParallelWrapCheck(ports_, kLpt1), 0);
  EXPECT_EQ(lpt_.control(), 0x0C);
  EXPECT_EQ(lpt_.data(), 0x41);
}

TEST_F(ParallelCheckTest, RegisterAndLatchFaults) {
  EXPECT_EQ(ParallelRegisterCheck(ports_, kLpt1, wait_), 0);
  EXPECT_EQ(ParallelLatchCheck(ports_, kLpt1, wait_), 0);
  lpt_.SetStatusStuckZero(true);
  EXPECT_EQ(ParallelRegisterCheck(ports_, kLpt1, wait_), 1);
  // The latch check does not read the status register, so this fault leaves it passing.
  EXPECT_EQ(ParallelLatchCheck(ports_, kLpt1, wait_), 0);
  lpt_.SetStatusStuckZero(false);
  lpt_.SetLatchBroken(true);
  EXPECT_EQ(ParallelRegisterCheck(ports_, kLpt1, wait_), 1);
  EXPECT_EQ(ParallelLatchCheck(ports_, kLpt1, wait_), 1);
}

TEST(WrapStageTextTest, OneMessagePerStage) {
  EXPECT_EQ(WrapStageText(1), "Wrap plug may not be attached");
  EXPECT_EQ(WrapStageText(2), "Error between pin 14 and pin 12");
  EXPECT_EQ(WrapStageText(3), "Error between pin 16 and pin 10");
  EXPECT_EQ(WrapStageText(4), "Error between pin 17 and pin 11");
}

TEST(SweepBaudsTest, DoublingFromThreeHundredUpToTheMaximum) {
  EXPECT_EQ(SweepBauds(9600), (std::vector<uint32_t>{300, 600, 1200, 2400, 4800, 9600}));
  EXPECT_EQ(SweepBauds(0), std::vector<uint32_t>{300});
  // The sweep only doubles from 300, so the maximum itself is used only if a doubling lands on it:
  // 76800 is followed by 153600, which is above 115200.
  EXPECT_EQ(SweepBauds(115200).back(), 76800u);
  EXPECT_EQ(SweepBauds(153600).back(), 153600u);
}

TEST(ParityWordTest, FiveCharacterWords) {
  EXPECT_EQ(ParityWord(0), "None ");
  EXPECT_EQ(ParityWord(1), "Odd  ");
  EXPECT_EQ(ParityWord(3), "Even ");
  EXPECT_EQ(ParityWord(5), "Mark ");
  EXPECT_EQ(ParityWord(7), "Space");
}

}  // namespace
}  // namespace kv
