/*
 * Draws a ScreenView into an RGB picture and saves it as a PNG. Graphics pixels are looked up in
 * the palette, while text cells are drawn from font glyphs. A view that fails the size checks
 * yields an empty picture, which WritePng then refuses with a message, so RenderScreen needs no
 * error result of its own.
 */
#include "host/screenshot.h"

#include "host/cp437.h"

namespace host {
namespace {

// The text colours of a CGA-compatible display (brown, not dark yellow).
constexpr uint32_t kTextRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int kMaxCells = 132 * 60;
constexpr int kMaxPixels = 1024 * 768;

}  // namespace

Picture RenderScreen(const ScreenView& s, const ConsoleFont* font) {
  Picture p;
  if (!s.text) {
    if (s.width <= 0 || s.height <= 0 || s.width * s.height > kMaxPixels ||
        s.pixels.size() < size_t(s.width) * size_t(s.height))
      return p;
    p.width = s.width;
    p.height = s.height;
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = s.rgb[s.pixels[i]] & 0xFFFFFF;
    return p;
  }
  if (!font || s.cols <= 0 || s.rows <= 0 || s.cols * s.rows > kMaxCells ||
      s.cells.size() < size_t(s.cols) * size_t(s.rows))
    return p;
  const int h = font->height();
  p.width = s.cols * 8;
  p.height = s.rows * h;
  p.pixels.resize(size_t(p.width) * size_t(p.height));
  for (int row = 0; row < s.rows; ++row) {
    for (int col = 0; col < s.cols; ++col) {
      const uint16_t cell = s.cells[size_t(row) * size_t(s.cols) + size_t(col)];
      // The high byte holds the colours and the low byte the character: 0x1E41 is character 0x41
      // in colour 14 on colour 1.
      const uint8_t attr = uint8_t(cell >> 8);
      const uint32_t* colours = s.textPalette ? s.rgb.data() : kTextRgb;
      const uint32_t fg = colours[attr & 0x0F] & 0xFFFFFF;
      // With blinking on, the top attribute bit is not part of the colour: 0x9F gives background
      // 1, but 9 with it off.
      const uint32_t bg = colours[s.blinkEnabled ? (attr >> 4) & 0x07 : attr >> 4] & 0xFFFFFF;
      const uint8_t* glyph = font->Glyph(Cp437ToUnicode(uint8_t(cell)));
      const bool cursor = s.cursorVisible && row == s.cursorRow && col == s.cursorCol;
      for (int y = 0; y < h; ++y) {
        uint8_t bits = glyph[y];
        // The cursor fills the two lowest rows of the cell, rows 14 and 15 of a 16-row font,
        // replacing the glyph there.
        if (cursor && y >= h - 2) bits = 0xFF;
        uint32_t* out = &p.pixels[size_t(row * h + y) * size_t(p.width) + size_t(col) * 8];
        // The top bit is the leftmost pixel, so 0x41 lights pixels 1 and 7.
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
  return p;
}

bool Screenshot(const ScreenView& screen, const std::string& path, std::string* error) {
  std::optional<ConsoleFont> font;
  if (screen.text) {
    font = ConsoleFont::Load(ConsoleFont::kDefaultPath, error);
    if (!font) return false;
  }
  Picture p = RenderScreen(screen, font ? &*font : nullptr);
  return WritePng(path, p, error);
}

}  // namespace host
