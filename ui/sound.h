#pragma once
// The speaker and short waits, as a real-mode program reaches them: PIT
// channel 2 through 42h/43h gated by port 61h for tones, and the count of
// channel 0 for waits. The BIOS tick (55 ms) is far too coarse for the 4 ms
// steps of a growing window, and the AT's wait service is missing on an XT
// and no finer than its clock interrupt, so waits count PIT clocks.
#include <cstdint>

#include "pc/core/ports.h"

namespace kv {

class Sound {
 public:
  static constexpr uint32_t kPitHz = 1'193'182;
  // Channel-0 polls allowed per millisecond of a fallback wait: far more
  // than any bus speed needs, so it only stops a wait whose time stands still.
  static constexpr uint32_t kPollsPerMs = 50'000;

  explicit Sound(pc::Ports& ports) : ports_(ports) {}

  // Sounds `hz` (changing the pitch if a tone is on) and waits `ms`; the
  // tone keeps sounding until Silence or the next Tone.
  void Tone(int hz, int ms);
  void Silence();
  // Waits `ms` milliseconds of machine time (to a PIT clock).
  void Delay(int ms);

 private:
  uint16_t ReadChannel0();

  pc::Ports& ports_;
  bool on_ = false;
};

}  // namespace kv
