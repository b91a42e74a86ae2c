/*
 * Puts short questions and notices to the user and waits for the answer. Text goes to the current
 * window, a small box or the bottom row, and keys come from the shared key reader. The key loops
 * here read at most kMaxKeys keys, so none of them waits without end. The error line and the
 * format choice save the bottom row's cells and restore them by destructor on every way out.
 */
#include "ui/questions.h"

#include <array>
#include <string>

#include "ui/numbers.h"

namespace kv {
namespace {
constexpr int kBottomRow = PromptLine::kRow;
constexpr size_t kDisplayFormatByte = 253;  // in the overlay block

// The 80 cells of the bottom row, taken and put back whole.
struct SavedRow {
  explicit SavedRow(Screen& screen) : screen_(screen) {
    for (int c = 0; c < 80; ++c) cells_[size_t(c)] = screen_.ReadCell(c, kBottomRow);
  }
  ~SavedRow() {
    for (int c = 0; c < 80; ++c) screen_.WriteCell(c, kBottomRow, cells_[size_t(c)]);
  }
  Screen& screen_;
  std::array<uint16_t, 80> cells_{};
};
}  // namespace

int Questions::AskYesNo(int column, int row, std::string_view question) {
  const uint8_t saved = screen_.GetAttribute();
  std::string text(question.substr(0, size_t(Screen::kMaxTextLength)));
  text += "? (Y/N)";
  screen_.UseHeadingColor();
  screen_.PutText(column, row, text);
  screen_.UseInfoColor1();
  // One blank is left after the question: "Quit" at column 2 becomes 11 characters, so the answer
  // goes to 2 + 11 + 1 = 14.
  const int answerColumn = column + int(text.size()) + 1;
  // Stays Esc when the key limit runs out without an answer.
  int answer = key::kEsc;
  for (int n = 0; n < kMaxKeys; ++n) {
    screen_.SetCursor(answerColumn, row);
    const int code = keys_.GetKeyUpper();
    if (code >= 32 && code <= 127) screen_.PutText(answerColumn, row, std::string(1, char(code)));
    if (code == key::kEsc) break;
    if (code == 'Y' || code == 'N') {
      answer = code == 'Y' ? 1 : 0;
      break;
    }
  }
  screen_.ParkCursor();
  screen_.SetAttribute(saved);
  return answer;
}

void Questions::MessageBox(std::string_view text) {
  text = text.substr(0, size_t(Screen::kMaxTextLength));
  windows_.OpenWindow(15, 14, int(text.size()) + 3, 1, "", false);
  screen_.PutText(1, 0, text);
  keys_.Beep();
  // Mouse moves do not dismiss the box; the first other key or the limit does.
  for (int n = 0; n < kMaxKeys && keys_.GetKey() == key::kMouseMoved; ++n) {
  }
  // Back to the window the caller had; what lies under the box is the
  // caller's to redraw.
  windows_.CloseWindow();
}

void Questions::ShowErrorLine(std::string_view text) {
  SavedRow saved(screen_);
  auto put = [&](int column, std::string_view s) {
    // Text past column 79 is dropped, not carried on.
    for (size_t i = 0; i < s.size() && column + int(i) < 80; ++i)
      screen_.WriteCell(column + int(i), kBottomRow, uint16_t(uint8_t(s[i]) << 8 | kErrorAttribute));
  };
  put(0, std::string(80, ' '));
  put(4, "Error:");  // ends just before column 10
  put(11, text);
  keys_.Beep();
  keys_.WaitAnyKey();
}

int Questions::WaitDone(bool f10Allowed) {
  if (keys_.hooks().continuousRefresh) keys_.hooks().continuousRefresh();
  prompt_.SetPromptLine(kDonePrompt);
  keys_.Beep();
  for (int n = 0; n < kMaxKeys; ++n) {
    const int code = keys_.GetKeyUpper();
    if (code == key::kEsc || (f10Allowed && code == key::kF10)) return code;
  }
  return key::kEsc;
}

void Questions::ChooseDisplayFormat(int /*how: 1 is the only form there is*/) {
  SavedRow saved(screen_);
  PromptHold hold(prompt_);  // released before the row comes back
  for (int n = 0; n < kMaxKeys; ++n) {
    prompt_.SetPromptLine(kDisplayFormatPrompt);
    const int code = keys_.GetKeyUpper();
    if (code == key::kEsc) break;
    // Other keys go round again, and the prompt is drawn anew each time.
    if (code != 'H' && code != 'D') continue;
    SetDisplayFormat(screen_, code == 'H' ? 0 : 1);
    // With a zero segment the format is still set, but no byte is cleared in the block.
    const pc::FarPtr block = keys_.overlayBlock();
    if (block.seg != 0) screen_.memory().Write8(block.seg, uint16_t(block.off + kDisplayFormatByte), 0);
    break;
  }
}

void Questions::SetFormatPrompt(int flag) { prompt_.SetPromptLine(flag == 1 ? kFormatLegend : ""); }

}  // namespace kv
