#include "ui/sound.h"

#include <algorithm>

namespace kv {
namespace {
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kSystemPort = 0x61;
constexpr uint8_t kSpeakerBits = 0x03;  // timer 2 gate and speaker data
}  // namespace

void Sound::Tone(int hz, int ms) {
  const int clamped = std::clamp(hz, 19, int(kPitHz));
  const uint32_t divisor = kPitHz / uint32_t(clamped);
  if (!on_) {
    // Channel 2, low then high byte, square wave.
    ports_.Out(kPitControl, 0xB6);
  }
  // While a tone sounds only the count changes: in mode 3 the new count
  // takes over at the end of the half-cycle, so the pitch moves without a
  // gap.
  ports_.Out(kPitChannel2, uint8_t(divisor));
  ports_.Out(kPitChannel2, uint8_t(divisor >> 8));
  if (!on_) {
    ports_.Out(kSystemPort, uint8_t(ports_.In(kSystemPort) | kSpeakerBits));
    on_ = true;
  }
  Delay(ms);
}

void Sound::Silence() {
  ports_.Out(kSystemPort, uint8_t(ports_.In(kSystemPort) & ~kSpeakerBits));
  on_ = false;
}

void Sound::Delay(int ms) {
  if (ms <= 0) return;
  WaitTimerMs(ports_, uint32_t(ms));
}

}  // namespace kv
