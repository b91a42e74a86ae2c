#pragma once
// The bottom screen row: key legends and the prompt text, drawn in
// whole-screen coordinates whatever window is current. A prompt hold (a
// count kept with the screen state) takes the help legend off and lets the
// text start at column 0.
#include <cstdint>
#include <string_view>

#include "ui/keys.h"
#include "ui/screen.h"

namespace kv {

inline constexpr char kPickListPromptText[] =
    "\263\030\031 Select option and press Enter or type first letter\263";

class PromptLine {
 public:
  static constexpr int kRow = 24;
  static constexpr int kTextEnd = 69;  // the text never reaches the Esc legend

  explicit PromptLine(KeyReader& keys) : keys_(keys), screen_(keys.screen()) {}

  void SetPromptLine(std::string_view text);
  void SetCancelPrompt();
  void SetPickListPrompt() { SetPromptLine(kPickListPromptText); }
  // 0 holds (counts up), 1 releases (counts down, never below 0).
  void HoldPrompt(int release);
  bool IsPromptFree() const { return screen_.state().promptHold == 0; }

 private:
  uint8_t AttributeOf(ColourRole role);
  uint8_t BarAttribute();
  void Put(int column, std::string_view text, uint8_t attribute);

  KeyReader& keys_;
  Screen& screen_;
};

// Holds the prompt for a scope: every way out releases it.
class PromptHold {
 public:
  explicit PromptHold(PromptLine& line) : line_(line) { line_.HoldPrompt(0); }
  ~PromptHold() { line_.HoldPrompt(1); }
  PromptHold(const PromptHold&) = delete;
  PromptHold& operator=(const PromptHold&) = delete;

 private:
  PromptLine& line_;
};

}  // namespace kv
