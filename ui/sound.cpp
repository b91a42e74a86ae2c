#include "ui/sound.h"

#include <algorithm>

#include "dosapi/io_ports.h"

namespace kv {
namespace {
using pit::kChannel0, pit::kChannel2, pit::kControl, pit::kPortB;
constexpr uint8_t kSpeakerBits = pit::kPortBGate2 | pit::kPortBSpeaker;
}  // namespace

void Sound::Tone(int hz, int ms) {
  const int clamped = std::clamp(hz, 19, int(kPitHz));
  const uint32_t divisor = kPitHz / uint32_t(clamped);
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

uint16_t Sound::ReadChannel0() {
  ports_.Out(kControl, pit::kLatchChannel0);
  const uint8_t lo = ports_.In(kChannel0);
  const uint8_t hi = ports_.In(kChannel0);
  return uint16_t(lo | (hi << 8));
}

void Sound::Delay(int ms) {
  if (ms <= 0) return;
  const uint32_t us = uint32_t(ms) * 1000;
  // The BIOS runs channel 0 as a square wave (mode 3) of 65536 counts,
  // which counts down by two each PIT clock: a drop of d between two
  // polls is d / 2 clocks.
  const uint64_t clocksNeeded = uint64_t(us) * kPitHz / 1'000'000;
  uint64_t halfClocks = 0;
  uint16_t last = ReadChannel0();
  const uint64_t maxPolls = uint64_t(us / 1000 + 1) * kPollsPerMs;
  for (uint64_t polls = 0; polls < maxPolls && halfClocks / 2 < clocksNeeded; ++polls) {
    const uint16_t now = ReadChannel0();
    halfClocks += uint16_t(last - now);
    last = now;
  }
}

}  // namespace kv
