/*
 * Draws the bottom row in layers: a blank text area, the legends at both ends, then the caller's
 * text. Colours are found by setting the screen's attribute, reading it back and restoring it, so
 * the caller's attribute survives. The hold count in the screen state decides whether the left
 * legend appears.
 */
#include "ui/prompt_line.h"

namespace kv {
namespace {
constexpr uint8_t kBar = 0xB3;
}

uint8_t PromptLine::AttributeOf(ColourRole role) {
  // Through the screen's own colour rules, so a monochrome screen gets
  // the attributes it can show.
  const uint8_t saved = screen_.GetAttribute();
  screen_.UseRole(role);
  const uint8_t a = screen_.GetAttribute();
  screen_.SetAttribute(saved);
  return a;
}

uint8_t PromptLine::BarAttribute() {
  const uint8_t saved = screen_.GetAttribute();
  screen_.SetForeground(screen_.scheme().backdropColor);
  screen_.SetBackground(screen_.scheme().promptBackground);
  const uint8_t a = screen_.GetAttribute();
  screen_.SetAttribute(saved);
  return a;
}

void PromptLine::Put(int column, std::string_view text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i)
    screen_.WriteCell(column + int(i), kRow, uint16_t(uint8_t(text[i]) << 8 | attribute));
}

void PromptLine::SetPromptLine(std::string_view text) {
  const uint8_t bar = BarAttribute();
  const uint8_t key = AttributeOf(ColourRole::kPrompt1);
  const uint8_t plain = AttributeOf(ColourRole::kPrompt2);
  const bool held = !IsPromptFree();
  for (int c = 0; c <= kTextEnd; ++c) screen_.WriteCell(c, kRow, uint16_t(' ' << 8 | plain));
  if (!held) {
    Put(0, "\263", bar);
    Put(8, "\263", bar);
    if (keys_.ControllerSession()) {  // drawn over the second bar, as the legend is 8 wide
      Put(1, " Online ", plain);
    } else {
      Put(3, " Help", plain);
      Put(1, "F1", key);
    }
  }
  Put(70, "\263", bar);
  Put(79, "\263", bar);
  Put(71, "Esc", key);
  Put(74, " Exit", plain);

  int column = held ? 0 : 8;
  if (!held && !text.empty() && uint8_t(text[0]) != kBar)
    column = 39 - int(text.size()) / 2;
  // A bar turns the key colour on and a blank turns it off, so only the word right after a bar is
  // marked as a key.
  bool inWord = false;
  for (size_t i = 0; i < text.size() && column <= kTextEnd; ++i, ++column) {
    const uint8_t ch = uint8_t(text[i]);
    uint8_t attribute = plain;
    if (ch == kBar) {
      attribute = bar;
      inWord = true;
    } else if (ch == ' ') {
      inWord = false;
    } else if (inWord) {
      attribute = key;
    }
    // Centred text of 80 or more characters starts left of the screen: 90 give 39 - 45 = -6, and
    // the first six are skipped.
    if (column >= 0) screen_.WriteCell(column, kRow, uint16_t(ch << 8 | attribute));
  }
}

void PromptLine::SetCancelPrompt() {
  // Relies on SetPromptLine having drawn the bar at column 79, as " Cancel" ends at 78.
  Put(68, "\263", BarAttribute());
  Put(69, "Esc", AttributeOf(ColourRole::kPrompt1));
  Put(72, " Cancel", AttributeOf(ColourRole::kPrompt2));
}

// Other values than 0 and 1 change nothing. The count stops at 0xFFFF, as wrapping to 0 would free
// the prompt.
void PromptLine::HoldPrompt(int release) {
  ScreenState& st = screen_.state();
  const uint16_t hold = st.promptHold;
  if (release == 0) {
    if (hold < 0xFFFF) st.promptHold = uint16_t(hold + 1);
  } else if (release == 1 && hold > 0) {
    st.promptHold = uint16_t(hold - 1);
  }
}

}  // namespace kv
