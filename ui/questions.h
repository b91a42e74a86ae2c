#pragma once
// Questions and notices: the Yes/No question, the message box, the error
// line, the "Done" wait and the choice of display format.
#include <cstdint>
#include <string_view>

#include "ui/keys.h"
#include "ui/prompt_line.h"
#include "ui/windows.h"

namespace kv {

inline constexpr char kDisplayFormatPrompt[] = "Display format\263H Hex\263D Decimal\263";
inline constexpr char kFormatLegend[] = "\263F2 Format\263";
inline constexpr char kDonePrompt[] = "Done, press ESC...";

class Questions {
 public:
  // Keys a question reads at most before it answers as if Esc was pressed.
  static constexpr int kMaxKeys = 100'000;
  static constexpr uint8_t kErrorAttribute = 0x4F;  // white on red

  Questions(KeyReader& keys, PromptLine& prompt, WindowManager& windows)
      : keys_(keys), prompt_(prompt), windows_(windows), screen_(keys.screen()) {}

  // 1 yes, 0 no, 27 Esc.
  int AskYesNo(int column, int row, std::string_view question);
  void MessageBox(std::string_view text);
  void ShowErrorLine(std::string_view text);
  // 27, or 370 when F10 is allowed and pressed.
  int WaitDone(bool f10Allowed);
  void ChooseDisplayFormat(int how);
  void SetFormatPrompt(int flag);

 private:
  KeyReader& keys_;
  PromptLine& prompt_;
  WindowManager& windows_;
  Screen& screen_;
};

}  // namespace kv
