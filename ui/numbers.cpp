/*
 * Formats numbers and writes them at window-relative cells, as hexadecimal or decimal by the
 * format kept in the screen state. The PutHex functions differ only in digit count and pass
 * through PutNumber, which chooses between HexText and PutRight. PutSegOff and PutBinary8 make
 * their own layout.
 */
#include "ui/numbers.h"

#include <algorithm>

namespace kv {
namespace {

// Right-aligned in a blanked field; a number longer than the field (ten
// digits of a 32-bit value in nine columns) runs on to the right rather
// than over whatever stands before it.
void PutRight(Screen& screen, int column, int row, uint32_t value, int width) {
  // 640 in nine columns starts six cells in; 4294967295 has ten digits, so the offset is held at 0
  // and it ends one cell past the field.
  const std::string text = std::to_string(value);
  screen.RepeatCharAcross(column, row, ' ', width);
  screen.PutText(column + std::max(0, width - int(text.size())), row, text);
}

// Both forms fill digits + 1 columns, so a field can be rewritten in the other format without
// leaving old characters behind.
void PutNumber(Screen& screen, int column, int row, uint32_t value, int digits) {
  if (DecimalFormat(screen)) return PutRight(screen, column, row, value, digits + 1);
  screen.PutText(column, row, HexText(value, digits) + ' ');
}

}  // namespace

void SetDisplayFormat(Screen& screen, uint8_t format) { screen.state().displayFormat = format; }
uint8_t GetDisplayFormat(const Screen& screen) { return screen.state().displayFormat; }

std::string HexText(uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(size_t(digits), '0');
  // Fills from the right, one nibble at a time, so higher nibbles that find no place are dropped:
  // 0x12ABCDEF in 6 digits gives "ABCDEF".
  for (int i = digits - 1; i >= 0; --i, value >>= 4) s[size_t(i)] = kDigits[value & 0xF];
  return s;
}

void PutHex8(Screen& screen, int column, int row, uint8_t value) { PutNumber(screen, column, row, value, 2); }
void PutHex16(Screen& screen, int column, int row, uint16_t value) { PutNumber(screen, column, row, value, 4); }
void PutHex24(Screen& screen, int column, int row, uint32_t value) {
  // The mask matters for decimal output, which would otherwise show the top byte too.
  PutNumber(screen, column, row, value & 0xFFFFFF, 6);
}
void PutHex32(Screen& screen, int column, int row, uint32_t value) { PutNumber(screen, column, row, value, 8); }

void PutSegOff(Screen& screen, int column, int row, uint16_t segment, uint16_t offset) {
  // Tested before the format, so 0:0 reads the same in each of them.
  if (segment == 0 && offset == 0) return screen.PutText(column, row, kNullSegOff);
  if (GetDisplayFormat(screen) == 1) {
    PutRight(screen, column, row, segment, 5);
    screen.PutText(column + 5, row, ":");
    PutRight(screen, column + 6, row, offset, 5);
    return;
  }
  screen.PutText(column, row, HexText(segment, 4) + ':' + HexText(offset, 4) + ' ');
}

// Only the low eight bits are shown, highest first: 0x1A5 gives "10100101". The display format
// plays no part.
void PutBinary8(Screen& screen, int column, int row, uint16_t value) {
  std::string bits(8, '0');
  for (int i = 0; i < 8; ++i)
    if (value & (0x80 >> i)) bits[size_t(i)] = '1';
  screen.PutText(column, row, bits);
}

}  // namespace kv
