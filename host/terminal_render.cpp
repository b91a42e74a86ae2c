/*
 * Turns PC colours, attribute bytes and pixels into curses colour numbers and half-block cells,
 * without calling curses. Attributes and pixel colours both go through StyleForColours, and so
 * through CursesColourFor, which keeps the two drawing paths alike. The functions hold no state;
 * bad sizes and short pixel buffers give an empty image or colour 0.
 */
#include "host/terminal_render.h"

#include <algorithm>

namespace host {
namespace {

// Curses colour numbers of PC colours 0..7.
constexpr int kPcToCurses[8] = {0 /*black*/, 4 /*blue*/,    2 /*green*/, 6 /*cyan*/,
                                1 /*red*/,   5 /*magenta*/, 3 /*brown*/, 7 /*grey*/};

constexpr uint32_t kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace

int CursesColourFor(int pcColour, int colours) {
  pcColour &= 15;
  int base = kPcToCurses[pcColour & 7];
  // PC 9 has base 4: it becomes 12 with 16 colours and plain 4 with 8.
  return (pcColour & 8) && colours >= 16 ? base + 8 : base;
}

CellStyle StyleForColours(int pcFg, int pcBg, int colours) {
  CellStyle s;
  s.fg = CursesColourFor(pcFg, colours);
  s.bg = CursesColourFor(pcBg, colours);
  // Bold stands in for the lost bright foreground; a bright background has no such substitute and
  // turns dark.
  s.bold = (pcFg & 8) && colours < 16;
  return s;
}

CellStyle StyleForAttribute(uint8_t attr, bool blinkEnabled, int colours) {
  // For 0x9E the background is 9 & 7 = 1 with blink enabled and 9 without.
  int bg = (attr >> 4) & (blinkEnabled ? 7 : 15);
  CellStyle s = StyleForColours(attr & 15, bg, colours);
  s.blink = blinkEnabled && (attr & 0x80);
  return s;
}

int NearestPcColour(uint32_t rgb) {
  int best = 0;
  long bestDist = -1;
  for (int i = 0; i < 16; ++i) {
    long d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      long a = long((rgb >> shift) & 0xFF), b = long((kPcRgb[i] >> shift) & 0xFF);
      d += (a - b) * (a - b);
    }
    // Strictly less, so on a tie the lower colour number stays.
    if (bestDist < 0 || d < bestDist) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

HalfBlockImage ScaleToHalfBlocks(const ScreenView& screen, int termCols, int termRows) {
  HalfBlockImage img;
  int w = screen.width, h = screen.height;
  if (screen.text || w <= 0 || h <= 0 || termCols <= 0 || termRows <= 0) return img;
  // Width and height are limited separately and never enlarged, so the proportions can change.
  img.cols = std::min(termCols, w);
  int pixelRows = std::min(2 * termRows, h);  // pixel rows shown
  img.rows = (pixelRows + 1) / 2;
  img.cells.resize(size_t(img.cols) * size_t(img.rows));
  auto pixel = [&](int x, int slot) -> uint8_t {
    if (slot >= pixelRows) return 0;  // below an odd last row
    // With 200 rows shown in 50 slots, slot 7 reads row 7 * 200 / 50 = 28. The product is 64-bit
    // so that it cannot overflow.
    int y = int(int64_t(slot) * h / pixelRows);
    size_t i = size_t(y) * size_t(w) + size_t(x);
    return i < screen.pixels.size() ? screen.pixels[i] : 0;
  };
  for (int r = 0; r < img.rows; ++r) {
    for (int c = 0; c < img.cols; ++c) {
      int x = int(int64_t(c) * w / img.cols);
      HalfBlockCell& cell = img.cells[size_t(r) * size_t(img.cols) + size_t(c)];
      cell.upper = pixel(x, 2 * r);
      cell.lower = pixel(x, 2 * r + 1);
    }
  }
  return img;
}

TermSize NeededSize(const ScreenView& screen) {
  // Starts at 80x25, so a 40-column mode still asks for the 80 columns its doubled cells fill.
  TermSize need;
  if (screen.text) {
    need.cols = std::max(need.cols, screen.cols);
    need.rows = std::max(need.rows, screen.rows);
  }
  return need;
}

std::string TooSmallMessage(TermSize need, TermSize have) {
  return "Terminal too small: need " + std::to_string(need.cols) + "x" +
         std::to_string(need.rows) + ", have " + std::to_string(have.cols) + "x" +
         std::to_string(have.rows);
}

}  // namespace host
