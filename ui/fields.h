#pragma once
// The one-line text editor and the number fields built on it. Fields are
// drawn at window-relative positions in the current attribute; each edit
// returns the key that ended it.
#include <cstdint>
#include <string>

#include "pc/core/regs.h"
#include "ui/keys.h"

namespace kv {

// True for the keys that end an edit and keep what was typed.
bool EndsEdit(int code);

// The usual decimal conversion: leading blanks, an optional sign, then
// digits up to the first non-digit (none gives 0); saturates at 10^18
// instead of wrapping.
int64_t ParseDecimal(std::string_view text);

class FieldEditor {
 public:
  // Keys one edit reads at most before it gives up as if Esc was pressed.
  static constexpr int kMaxKeys = 100'000;
  // Times a refused hex text starts the edit again at most.
  static constexpr int kMaxRetries = 1000;

  explicit FieldEditor(KeyReader& keys) : keys_(keys), screen_(keys.screen()) {}

  // `buffer` holds at most `width` characters on return; on Esc it keeps
  // the text it came with.
  int EditText(int column, int row, int width, std::string& buffer);
  // The same on a NUL-terminated buffer in machine memory, which must hold
  // width + 1 bytes: no more is ever written.
  int EditText(int column, int row, int width, pc::FarPtr buffer);

  int EditHex32(int column, int row, uint32_t& value);
  int EditHex16(int column, int row, uint16_t& value);
  // -1 is "none", shown as "--".
  int EditHex8(int column, int row, int& value);

 private:
  int EditHex(int column, int row, int digits, uint32_t& value);
  // Signed decimal field, clamped to [min, max].
  int EditDecimal(int column, int row, int width, int64_t min, int64_t max, int64_t& value);
  void DrawDecimal(int column, int row, int width, int64_t value);
  void DrawHex(int column, int row, int digits, uint32_t value);
  void DrawHex8(int column, int row, int value);

  KeyReader& keys_;
  Screen& screen_;
};

}  // namespace kv
