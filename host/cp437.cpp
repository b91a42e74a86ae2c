/*
 * Converts between CP437 bytes, code points and UTF-8, and renders text screens with those pieces.
 * A screen cell's low byte goes through Cp437ToUnicode to a code point, and AppendUtf8 adds its
 * encoded form to the row being built. ScreenToUtf8 joins the rows, while DecodeUtf8 goes the
 * other way, from UTF-8 text to code points. Nothing here keeps state between calls.
 */
#include "host/cp437.h"

#include <array>

namespace host {
namespace {

// 00h-1Fh: the glyphs the character generator draws for control codes.
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// 80h-FFh: accented letters, box drawing, shades, Greek and mathematics.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

// Only the two ends of the byte range need tables; 20h-7Eh equal ASCII and pass through unchanged.
char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return 0x2302;  // house
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values past the Unicode range are replaced before the length is chosen, so they
  // come out as the three bytes EF BF BD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For U+2554: 0x2554 >> 12 is 2, giving E2; the middle six bits are 0x15, giving 95; the low
    // six are 0x14, giving 94.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::string ToUtf8(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

std::vector<char32_t> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  size_t i = 0;
  while (i < text.size()) {
    uint8_t b = uint8_t(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // A sequence cut off by the end of the text is caught here, before its missing bytes are read.
    if (extra < 0 || i + size_t(extra) >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask strips the length bits from the lead byte: for E2, 0x3F >> 2 is 0x0F, which leaves
    // 2.
    char32_t cp = extra == 0 ? b : char32_t(b & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      uint8_t c = uint8_t(text[i + size_t(k)]);
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = cp << 6 | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so the bytes after it get their own chance: E2 41 42
      // decodes to U+FFFD, 'A', 'B'.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return out;
}

std::string RowToUtf8(const ScreenView& screen, int row) {
  std::string out;
  if (!screen.text || row < 0 || row >= screen.rows || screen.cols <= 0) return out;
  for (int col = 0; col < screen.cols; ++col) {
    size_t index = size_t(row) * size_t(screen.cols) + size_t(col);
    // The high byte of a cell is dropped. A cell missing from a short buffer becomes a space,
    // which keeps the row at its full width.
    uint8_t ch = index < screen.cells.size() ? uint8_t(screen.cells[index] & 0xFF) : 0x20;
    AppendUtf8(out, Cp437ToUnicode(ch));
  }
  return out;
}

std::string ScreenToUtf8(const ScreenView& screen) {
  std::string out;
  if (!screen.text) return out;
  // A graphics screen has already returned empty, without even newlines.
  for (int row = 0; row < screen.rows; ++row) {
    out += RowToUtf8(screen, row);
    out += '\n';
  }
  return out;
}

}  // namespace host
