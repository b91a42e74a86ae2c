/*
 * Runs a one-line edit loop on keys from the key reader and builds number fields on top of it. A
 * field turns its value into text, lets EditText change that text, then parses it and redraws the
 * value in fixed form. Esc leaves the caller's value or buffer as it was. The screen's display
 * format decides whether a number is edited as hex or as decimal.
 */
#include "ui/fields.h"

#include <algorithm>
#include <cctype>

#include "ui/numbers.h"

namespace kv {
namespace {

// Hex without leading zeros, empty for 0: what a field shows to edit.
std::string BareHex(uint32_t value, int digits) {
  std::string s = HexText(value, digits);
  const size_t first = s.find_first_not_of('0');
  // An all-zero text has no first digit to start from, and substr at npos would throw.
  return first == std::string::npos ? std::string() : s.substr(first);
}

// Upper-cased and padded on the left with "0" to `digits`; false when a
// character is no hex digit.
bool ParseHex(std::string text, int digits, uint32_t& out) {
  // Empty text becomes all zeros and so parses as 0; "7" with four digits becomes "0007".
  if (int(text.size()) < digits) text.insert(0, size_t(digits) - text.size(), '0');
  uint32_t v = 0;
  for (char c : text) {
    const int u = std::toupper(static_cast<unsigned char>(c));
    int d;
    if (u >= '0' && u <= '9') d = u - '0';
    else if (u >= 'A' && u <= 'F') d = u - 'A' + 10;
    else return false;
    v = v << 4 | uint32_t(d);
  }
  // Written only on success, so a refused text leaves the caller's variable alone.
  out = v;
  return true;
}

}  // namespace

// Esc is absent because EditText handles it first: it drops the typed text instead of keeping it.
// Left and Right end the edit too, so the cursor stays at the end of the text.
bool EndsEdit(int code) {
  switch (code) {
    case key::kEnter: case key::kClickNothing: case key::kF2: case key::kF7: case key::kF8:
    case key::kHome: case key::kUp: case key::kPgUp: case key::kLeft: case key::kRight:
    case key::kEnd: case key::kDown: case key::kPgDn: case key::kIns: case key::kDel:
    case key::kF10:
      return true;
    default:
      return false;
  }
}

int64_t ParseDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Far beyond any field's range, and far from overflowing.
  constexpr int64_t kCap = 1'000'000'000'000'000'000;
  int64_t v = 0;
  // Below 10^17 another digit gives at most 10^18 - 1; from 10^17 on the value sticks at the cap
  // while the remaining digits are still consumed.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = v >= kCap / 10 ? kCap : v * 10 + (text[i] - '0');
  return negative ? -v : v;
}

int FieldEditor::EditText(int column, int row, int width, std::string& buffer) {
  // A negative width would turn into a huge size_t in the substr below.
  width = std::clamp(width, 0, Screen::kMaxTextLength);
  const std::string original = buffer.substr(0, size_t(width));
  std::string text = original;
  auto draw = [&](const std::string& t) {
    screen_.RepeatCharAcross(column, row, ' ', width);
    if (!t.empty()) screen_.PutText(column, row, t);
  };
  draw(text);
  bool first = true;
  int code = key::kEsc;
  for (int n = 0; n < kMaxKeys; ++n) {
    screen_.SetCursor(column + int(text.size()), row);
    code = keys_.GetKey();
    // Skipped before `first` is cleared, so moving the mouse does not stop the next typed
    // character from replacing the old text.
    if (code == key::kMouseMoved) continue;
    // The first key of any kind decides: typed text replaces the old,
    // anything else keeps it for editing.
    const bool wasFirst = first;
    first = false;
    if (code == key::kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        screen_.PutText(column + int(text.size()), row, " ");
      }
      continue;
    }
    if (code >= 32 && code <= 126) {
      if (wasFirst && !text.empty()) {
        text.clear();
        draw(text);
      }
      // Tested after the clearing above, so a full field can still be replaced by its first typed
      // character.
      if (int(text.size()) >= width) {
        keys_.Beep();
        continue;
      }
      text.push_back(char(code));
      screen_.PutText(column + int(text.size()) - 1, row, std::string(1, char(code)));
      screen_.RepeatCharAcross(column + int(text.size()), row, ' ', width - int(text.size()));
      continue;
    }
    if (code == key::kEsc) break;
    if (EndsEdit(code)) {
      buffer = text;
      screen_.ParkCursor();
      return code;
    }
    keys_.Beep();
  }
  // Esc, or a source that never ends the edit.
  draw(original);
  screen_.ParkCursor();
  return key::kEsc;
}

int FieldEditor::EditText(int column, int row, int width, pc::FarPtr buffer) {
  width = std::clamp(width, 0, Screen::kMaxTextLength);
  std::string text;
  for (int i = 0; i < width; ++i) {
    const uint8_t c = screen_.memory().Read8(buffer.seg, uint16_t(buffer.off + i));
    if (c == 0) break;
    text.push_back(char(c));
  }
  const int code = EditText(column, row, width, text);
  if (code == key::kEsc) return code;  // the buffer keeps what it held
  // Runs one step past the text to write the NUL; EditText keeps the text within `width`, so at
  // most width + 1 bytes are written.
  for (size_t i = 0; i <= text.size(); ++i)
    screen_.memory().Write8(buffer.seg, uint16_t(buffer.off + i), i < text.size() ? uint8_t(text[i]) : 0);
  return code;
}

void FieldEditor::DrawHex(int column, int row, int digits, uint32_t value) {
  if (digits == 8) PutHex32(screen_, column, row, value);
  else PutHex16(screen_, column, row, uint16_t(value));
}

void FieldEditor::DrawHex8(int column, int row, int value) {
  if (value < 0) return screen_.PutText(column, row, "-- ");
  PutHex8(screen_, column, row, uint8_t(value));
}

void FieldEditor::DrawDecimal(int column, int row, int width, int64_t value) {
  const std::string digits = std::to_string(value);
  screen_.RepeatCharAcross(column, row, ' ', width);
  // Right-aligned: 123 in a width of 5 starts two cells in. A number wider than the field starts
  // at `column`.
  screen_.PutText(column + std::max(0, width - int(digits.size())), row, digits);
}

int FieldEditor::EditDecimal(int column, int row, int width, int64_t min, int64_t max, int64_t& value) {
  std::string text = value != 0 ? std::to_string(value) : std::string();
  const int code = EditText(column, row, width, text);
  if (code != key::kEsc) value = std::clamp(ParseDecimal(text), min, max);
  DrawDecimal(column, row, width, value);
  return code;
}

int FieldEditor::EditHex(int column, int row, int digits, uint32_t& value) {
  if (DecimalFormat(screen_)) {
    // Decimal fields are signed: the value as the field's own width.
    int64_t v = digits == 8 ? int64_t(int32_t(value)) : int64_t(int16_t(value));
    const int64_t lo = digits == 8 ? INT32_MIN : INT16_MIN;
    const int64_t hi = digits == 8 ? INT32_MAX : INT16_MAX;
    const int code = EditDecimal(column, row, digits + 1, lo, hi, v);
    // Back to the field's bit pattern: -5 in a 16-bit field is 0xFFFFFFFB, masked to 0xFFFB.
    value = uint32_t(v) & (digits == 8 ? 0xFFFFFFFFu : 0xFFFFu);
    return code;
  }
  int code = key::kEsc;
  for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
    // Each retry starts from the stored value, not from the refused text.
    std::string text = BareHex(value, digits);
    code = EditText(column, row, digits, text);
    if (code == key::kEsc) break;
    uint32_t parsed;
    if (!ParseHex(text, digits, parsed)) {
      keys_.Beep();
      continue;
    }
    value = parsed;
    break;
  }
  // Reached on every way out of the loop, Esc included, to bring back the leading zeros the edit
  // text lacks.
  DrawHex(column, row, digits, value);
  return code;
}

int FieldEditor::EditHex32(int column, int row, uint32_t& value) { return EditHex(column, row, 8, value); }

int FieldEditor::EditHex16(int column, int row, uint16_t& value) {
  uint32_t v = value;
  const int code = EditHex(column, row, 4, v);
  value = uint16_t(v);
  return code;
}

int FieldEditor::EditHex8(int column, int row, int& value) {
  // Editing starts at 0 when there is no value, so Esc needs the original to give back -1.
  const int original = value;
  const int start = value < 0 || value > 0xFF ? 0 : value;
  if (DecimalFormat(screen_)) {
    // A byte: typed values outside 0..255 are clamped, never wrapped.
    int64_t v = start;
    const int code = EditDecimal(column, row, 3, 0, 0xFF, v);
    value = code == key::kEsc ? original : int(v);
    return code;
  }
  std::string text = BareHex(uint32_t(start), 2);
  const int code = EditText(column, row, 2, text);
  if (code != key::kEsc) {
    uint32_t parsed;
    // Empty is tested first because ParseHex would read it as 0. Text that is no hex gives "none"
    // here, while EditHex asks again.
    value = (!text.empty() && ParseHex(text, 2, parsed)) ? int(parsed) : -1;
  }
  DrawHex8(column, row, value);
  return code;
}

}  // namespace kv
