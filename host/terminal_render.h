#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/view.h"

namespace host {

// The pure half of the terminal front end: how a PC cell or pixel becomes
// curses colours, kept apart from curses so it can be checked.

// A curses colour number for PC colour 0..15 on a terminal with `colours`
// colours. Curses orders black, red, green, yellow, blue, magenta, cyan,
// white; the PC orders black, blue, green, cyan, red, magenta, brown, grey.
// With fewer than 16 colours the bright half folds onto the dark one.
int CursesColourFor(int pcColour, int colours);

struct CellStyle {
  int fg = 7, bg = 0;  // curses colour numbers
  bool bold = false;   // bright foreground on an 8-colour terminal
  bool blink = false;
  bool operator==(const CellStyle&) const = default;
};
CellStyle StyleForColours(int pcFg, int pcBg, int colours);
// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink or (with
// blink disabled) bright background.
CellStyle StyleForAttribute(uint8_t attr, bool blinkEnabled, int colours);

// The PC colour nearest to an RGB value, for graphics palettes.
int NearestPcColour(uint32_t rgb);

// A graphics screen reduced to half-block cells: each cell shows an upper
// and a lower pixel (palette indices), nearest-neighbour sampled to fill at
// most termCols x termRows.
struct HalfBlockCell {
  uint8_t upper = 0, lower = 0;
};
struct HalfBlockImage {
  int cols = 0, rows = 0;
  std::vector<HalfBlockCell> cells;  // row-major
};
HalfBlockImage ScaleToHalfBlocks(const ScreenView& screen, int termCols, int termRows);

// The terminal size a screen needs: 80x25 at least, more for taller modes.
struct TermSize {
  int cols = 80, rows = 25;
};
TermSize NeededSize(const ScreenView& screen);
std::string TooSmallMessage(TermSize need, TermSize have);

}  // namespace host
