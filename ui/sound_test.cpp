#include "ui/sound.h"

#include <gtest/gtest.h>

#include "pc/devices/speaker.h"
#include "ui/test_machine.h"

namespace kv {
namespace {

using testkit::UiMachine;

// Waits count the timer's channel 0, which an XT and an AT both have; the
// machine time that passes must match to a fraction of a millisecond.
class SoundTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SoundTest, DelayLetsThatMuchMachineTimePass) {
  UiMachine u(GetParam());
  for (int ms : {1, 4, 25, 175}) {
    SCOPED_TRACE(ms);
    const pc::Ticks start = u.machine.clock().Now();
    u.sound.Delay(ms);
    const double elapsedMs = double(u.machine.clock().Now() - start) * 1000.0 / double(pc::kOscHz);
    EXPECT_GE(elapsedMs, ms - 0.01);
    EXPECT_LT(elapsedMs, ms + 0.2);
  }
}

TEST_P(SoundTest, TonesFollowEachOtherWithoutAGapAndSilenceEndsThem) {
  UiMachine u(GetParam());
  u.machine.speaker().ClearTones();
  u.sound.Tone(1000, 25);
  u.sound.Tone(1500, 25);
  u.sound.Silence();
  const auto& tones = u.machine.speaker().tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0].hz, 1000, 2);
  EXPECT_NEAR(tones[1].hz, 1500, 2);
  for (const auto& t : tones) EXPECT_NEAR(pc::Clock::ToUs(t.end - t.start), 25000, 100);
  EXPECT_EQ(tones[0].end, tones[1].start);
  EXPECT_FALSE(u.machine.speaker().Sounding());
  // The other bits of port 61h are left as they were.
  EXPECT_EQ(u.machine.ports().In(0x61) & 0x03, 0);
}

INSTANTIATE_TEST_SUITE_P(Machines, SoundTest, ::testing::Values("xt", "at"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kv
