/*
 * Checks tone recording by programming PIT channel 2 through its ports, switching gate and data,
 * and advancing a virtual clock by hand. A tone joins the list only once it ends, so each test
 * silences the speaker before counting.
 */
#include "pc/devices/speaker.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

class SpeakerTest : public ::testing::Test {
 protected:
  // What a beep routine does: channel 2 square wave, then gate and data on.
  void SetDivisor(uint16_t div) {
    ports.Out(0x43, 0xB6);
    ports.Out(0x42, uint8_t(div));
    ports.Out(0x42, uint8_t(div >> 8));
  }
  void Port61(bool gate, bool data) {
    // The gate goes to both devices, as a port 61h write does: the PIT needs it for counting, the
    // speaker for its own check.
    pit.SetGate2(gate);
    speaker.SetPort61(gate, data);
  }
  Clock clock;
  Ports ports{clock};
  Pit pit{ports, clock, nullptr};
  // Declared last so it is destroyed first, while the PIT whose listener it clears still exists.
  Speaker speaker{pit, clock};
};

TEST_F(SpeakerTest, BeepIsRecordedWithFrequencyAndLength) {
  SetDivisor(1193);
  const Ticks start = clock.Now();
  Port61(true, true);
  EXPECT_TRUE(speaker.Sounding());
  clock.Advance(Clock::FromMs(175));
  Port61(false, false);
  ASSERT_EQ(speaker.tones().size(), 1u);
  const Speaker::Tone& t = speaker.tones()[0];
  EXPECT_NEAR(t.hz, 1000.0, 0.5);
  EXPECT_EQ(t.start, start);
  EXPECT_NEAR(double(t.end - t.start) * 1000.0 / double(kOscHz), 175.0, 0.01);
}

TEST_F(SpeakerTest, DivisorChangeSplitsTheTone) {
  SetDivisor(1193);
  Port61(true, true);
  clock.Advance(Clock::FromMs(10));
  // No port 61h write happens here; the PIT's listener closes the 1000 Hz tone and opens the 500
  // Hz one.
  SetDivisor(2386);
  clock.Advance(Clock::FromMs(10));
  Port61(true, false);
  ASSERT_EQ(speaker.tones().size(), 2u);
  EXPECT_NEAR(speaker.tones()[0].hz, 1000.0, 0.5);
  EXPECT_NEAR(speaker.tones()[1].hz, 500.0, 0.5);
  EXPECT_EQ(speaker.tones()[0].end, speaker.tones()[1].start);
}

TEST_F(SpeakerTest, SilentUnlessGateDataAndSquareWave) {
  const struct {
    bool gate, data;
    uint8_t control;
  } cases[] = {{true, false, 0xB6}, {false, true, 0xB6}, {true, true, 0xB4}};
  for (const auto& c : cases) {
    ports.Out(0x43, c.control);
    // 04A9h is 1193, low byte first.
    ports.Out(0x42, 0xA9);
    ports.Out(0x42, 0x04);
    Port61(c.gate, c.data);
    EXPECT_FALSE(speaker.Sounding());
    Port61(false, false);
  }
  EXPECT_TRUE(speaker.tones().empty());
}

TEST_F(SpeakerTest, ToneListIsBounded) {
  SetDivisor(1193);
  // Records 4106 tones, so the oldest ten are dropped.
  for (size_t i = 0; i < Speaker::kMaxTones + 10; ++i) {
    Port61(true, true);
    clock.Advance(100);
    Port61(true, false);
  }
  EXPECT_EQ(speaker.tones().size(), Speaker::kMaxTones);
  speaker.ClearTones();
  EXPECT_TRUE(speaker.tones().empty());
}

}  // namespace
}  // namespace pc
