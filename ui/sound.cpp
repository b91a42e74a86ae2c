#include "ui/sound.h"

#include <algorithm>

#include "dosapi/io_ports.h"
#include "dosapi/timer_wait.h"

namespace kv {
namespace {
using pit::kChannel2, pit::kControl, pit::kPortB;
constexpr uint8_t kSpeakerBits = pit::kPortBGate2 | pit::kPortBSpeaker;
}  // namespace

void Sound::Tone(int hz, int ms) {
  const int clamped = std::clamp(hz, 19, int(pit::kInputHz));
  const uint32_t divisor = pit::kInputHz / uint32_t(clamped);
  if (!on_) {
    ports_.Out(kControl, pit::kChannel2SquareWave);
  }
  // While a tone sounds only the count changes: in mode 3 the new count
  // takes over at the end of the half-cycle, so the pitch moves without a
  // gap.
  ports_.Out(kChannel2, uint8_t(divisor));
  ports_.Out(kChannel2, uint8_t(divisor >> 8));
  if (!on_) {
    ports_.Out(kPortB, uint8_t(ports_.In(kPortB) | kSpeakerBits));
    on_ = true;
  }
  Delay(ms);
}

void Sound::Silence() {
  ports_.Out(kPortB, uint8_t(ports_.In(kPortB) & ~kSpeakerBits));
  on_ = false;
}

void Sound::Delay(int ms) {
  if (ms <= 0) return;
  dosapi::WaitTimerMs(ports_, uint32_t(ms));
}

}  // namespace kv
