#pragma once
// The speaker and short waits, as a real-mode program reaches them: PIT
// channel 2 through 42h/43h gated by port 61h for tones, and the count of
// channel 0 for waits (see dosapi/timer_wait.h).
#include <cstdint>

#include "pc/core/ports.h"

namespace kv {

class Sound {
 public:
  explicit Sound(pc::Ports& ports) : ports_(ports) {}

  // Sounds `hz` (changing the pitch if a tone is on) and waits `ms`; the
  // tone keeps sounding until Silence or the next Tone.
  void Tone(int hz, int ms);
  void Silence();
  // Waits `ms` milliseconds of machine time (to a PIT clock).
  void Delay(int ms);

 private:
  pc::Ports& ports_;
  bool on_ = false;
};

}  // namespace kv
