#pragma once
// Short waits as a real-mode program makes them: by counting PIT channel 0.
// The BIOS tick (55 ms) is far too coarse for the 4 ms steps of a growing
// window or a probe's settling time, and the AT's wait service is missing
// on an XT and no finer than its clock interrupt, so waits count PIT clocks.
#include <cstdint>

#include "pc/core/ports.h"

namespace kv {

inline constexpr uint32_t kPitHz = 1'193'182;
// Channel-0 polls allowed per millisecond of a wait: far more than any bus
// speed needs, so it only stops a wait whose time stands still.
inline constexpr uint32_t kPollsPerMs = 50'000;

// Waits `ms` milliseconds of machine time (to a PIT clock).
void WaitTimerMs(pc::Ports& ports, uint32_t ms);

}  // namespace kv
