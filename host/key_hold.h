#pragma once
#include <cstddef>
#include <deque>

#include "host/view.h"

namespace host {

// Host keys typed ahead (a paste, a fast typist) wait here until the machine
// can take them, one stroke each time its keyboard buffer has room, as a
// typist waits for the full-buffer beep to stop. Bounded: past kMaxHeld
// strokes the rest are lost.
class KeyHold {
 public:
  static constexpr size_t kMaxHeld = 512;

  // False when the stroke was lost to a full hold.
  bool Push(View& view, const KeyStroke& key);
  // Passes on what the machine can take now; call once a frame.
  void Feed(View& view);
  size_t size() const { return held_.size(); }

 private:
  std::deque<KeyStroke> held_;
};

}  // namespace host
