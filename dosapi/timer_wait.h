#pragma once
// Short waits as a real-mode program makes them: by counting PIT channel 0.
// The BIOS tick (55 ms) is far too coarse for the 4 ms steps of a growing
// window or a probe's settling time, and the AT's wait service is missing
// on an XT and no finer than its clock interrupt, so waits count PIT clocks.
// `Io` is whatever reaches the ports for the program: pc::Ports, a
// MachineAccess, a rig.
#include <cstdint>

#include "dosapi/io_ports.h"

namespace kv::dosapi {

// Channel-0 polls allowed per millisecond of a wait: far more than any bus
// speed needs, so it only stops a wait whose time stands still.
inline constexpr uint32_t kPollsPerMs = 50'000;

template <class Io>
uint16_t ReadTimerChannel0(Io& io) {
  io.Out(pit::kControl, pit::kLatchChannel0);
  const uint8_t lo = io.In(pit::kChannel0);
  const uint8_t hi = io.In(pit::kChannel0);
  return uint16_t(lo | (hi << 8));
}

// Waits `ms` milliseconds of machine time (to a PIT clock).
template <class Io>
void WaitTimerMs(Io& io, uint32_t ms) {
  if (ms == 0) return;
  const uint64_t us = uint64_t(ms) * 1000;
  // The BIOS runs channel 0 as a square wave (mode 3) of 65536 counts,
  // which counts down by two each PIT clock: a drop of d between two
  // polls is d / 2 clocks.
  const uint64_t clocksNeeded = us * pit::kInputHz / 1'000'000;
  uint64_t halfClocks = 0;
  uint16_t last = ReadTimerChannel0(io);
  const uint64_t maxPolls = uint64_t(us / 1000 + 1) * kPollsPerMs;
  for (uint64_t polls = 0; polls < maxPolls && halfClocks / 2 < clocksNeeded; ++polls) {
    const uint16_t now = ReadTimerChannel0(io);
    halfClocks += uint16_t(last - now);
    last = now;
  }
}

}  // namespace kv::dosapi
