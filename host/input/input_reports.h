#pragma once
#include <cstdint>
#include <vector>

namespace host {

// What the host's keyboard and mouse hand to whatever they drive (the
// machine's keyboard and mouse driver, or the Controller). Plain records,
// so a driver takes them without knowing any front end.

// A key as the host gives it. `scanCodes` is the complete set-1 sequence
// (makes and breaks, E0 prefixes, modifier presses around it).
struct KeyStroke {
  std::vector<uint8_t> scanCodes;
};

struct MouseReport {
  int x = 0, y = 0;  // text cell under the pointer
  uint8_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

}  // namespace host
