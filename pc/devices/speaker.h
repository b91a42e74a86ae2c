#pragma once
#include <cstddef>
#include <vector>

#include "pc/core/clock.h"
#include "pc/devices/pit.h"

namespace pc {

// The PC speaker: PIT channel 2's OUT, let through when port 61h bit 1 is
// set. Tones are recorded (not played) so tests can hear a beep.
class Speaker {
 public:
  struct Tone {
    Ticks start = 0, end = 0;
    double hz = 0;
  };
  static constexpr size_t kMaxTones = 4096;

  Speaker(Pit& pit, Clock& clock);
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  // Port 61h bits 0 (timer 2 gate) and 1 (speaker data).
  void SetPort61(bool gate, bool data);

  bool Sounding() const { return sounding_; }
  double CurrentHz() const { return sounding_ ? hz_ : 0.0; }
  // Finished tones, oldest first (the last kMaxTones of them).
  const std::vector<Tone>& tones() const { return tones_; }
  void ClearTones() { tones_.clear(); }

 private:
  void Update();

  Pit& pit_;
  Clock& clock_;
  bool gate_ = false, data_ = false;
  bool sounding_ = false;
  double hz_ = 0;
  Ticks start_ = 0;
  std::vector<Tone> tones_;
};

}  // namespace pc
