#include "overlay/timer_wait.h"

namespace kv {
namespace {

constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint16_t kPitControl = 0x43;

uint16_t ReadChannel0(pc::Ports& ports) {
  ports.Out(kPitControl, 0x00);  // latch channel 0
  const uint8_t lo = ports.In(kPitChannel0);
  const uint8_t hi = ports.In(kPitChannel0);
  return uint16_t(lo | (hi << 8));
}

}  // namespace

void WaitTimerMs(pc::Ports& ports, uint32_t ms) {
  if (ms == 0) return;
  const uint64_t us = uint64_t(ms) * 1000;
  // The BIOS runs channel 0 as a square wave (mode 3) of 65536 counts,
  // which counts down by two each PIT clock: a drop of d between two
  // polls is d / 2 clocks.
  const uint64_t clocksNeeded = us * kPitHz / 1'000'000;
  uint64_t halfClocks = 0;
  uint16_t last = ReadChannel0(ports);
  const uint64_t maxPolls = uint64_t(us / 1000 + 1) * kPollsPerMs;
  for (uint64_t polls = 0; polls < maxPolls && halfClocks / 2 < clocksNeeded; ++polls) {
    const uint16_t now = ReadChannel0(ports);
    halfClocks += uint16_t(last - now);
    last = now;
  }
}

}  // namespace kv
