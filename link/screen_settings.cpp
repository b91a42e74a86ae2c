/*
 * Edits three session settings in a window, on a local copy that goes back to the session only on
 * Enter. Each pass of the key loop redraws all three values, waits in SelectRow for a key and
 * applies it to the current line. A changed colour setting also runs clearShadow, before the
 * session is written.
 */
#include "link/screen_settings.h"

#include "ui/menus.h"

namespace kv {
namespace {

// An octal escape ends after three digits; a hex one would swallow the A and the E that follow.
constexpr char kArrowsSavePrompt[] = "\263Arrows change option\263Enter Save";
constexpr int kLabelEnd = 25;  // labels end at column 24
constexpr int kValueColumn = 26;
constexpr int kMsColumn = 31;
constexpr int kLines = 3;
constexpr int kRefreshLine = 2;
constexpr int kMsPerStep = 50;
// Keys the dialog reads at most before it gives up as if Esc was pressed:
// only a runaway key source ever gets there.
constexpr int kMaxKeys = 100'000;

}  // namespace

uint8_t StepRefreshTicks(uint8_t ticks, int step) {
  if (ticks > kMaxRefreshTicks) ticks = kMaxRefreshTicks;
  // Right never yields 41: 40 gives 41 % 41 = 0, and 41 gives 42 % 41 = 1.
  if (step > 0) return uint8_t((ticks + 1) % kMaxRefreshTicks);
  return ticks == 0 ? kMaxRefreshTicks : uint8_t(ticks - 1);
}

int ScreenSettingsDialog(PickLists& lists, PromptLine& prompt, int x, int y, LinkSession& session,
                         const std::function<void()>& clearShadow) {
  Screen& screen = lists.screen();
  uint8_t values[kLines] = {session.screenColours, session.remoteKeyboard, session.refreshTicks};
  lists.windows().OpenWindow(x, y, 60, kLines, "", false);
  screen.UseHeadingColor();
  screen.PutTextBefore(kLabelEnd, 0, "Screen colors:");
  screen.PutTextBefore(kLabelEnd, 1, "Remote keyboard:");
  screen.PutTextBefore(kLabelEnd, 2, "Refresh Rate:");
  prompt.SetPromptLine(kArrowsSavePrompt);
  prompt.SetCancelPrompt();

  int line = 0;
  for (int n = 0; n < kMaxKeys; ++n) {
    screen.UseInfoColor1();
    screen.PutText(kValueColumn, 0, values[0] ? "On " : "Off");
    screen.PutText(kValueColumn, 1, values[1] ? "On " : "Off");
    // "Continuous" is two characters longer than "2050 MS." and would leave "us" behind it.
    screen.ClearToEndOfRow(kValueColumn, kRefreshLine);
    if (values[2] == 0) {
      screen.PutText(kValueColumn, kRefreshLine, "Continuous");
    } else {
      screen.PutDecimal(kValueColumn, kRefreshLine, uint32_t(values[2]) * kMsPerStep, 4);
      screen.PutText(kMsColumn, kRefreshLine, "MS.");
    }
    const int k = UpperKey(lists.SelectRow(line));
    if (k == key::kUp) {
      line = (line + kLines - 1) % kLines;
    } else if (k == key::kDown) {
      line = (line + 1) % kLines;
    } else if (k == key::kLeft || k == key::kRight) {
      const int step = k == key::kLeft ? -1 : +1;
      if (line == kRefreshLine)
        values[2] = StepRefreshTicks(values[2], step);
      else
        values[line] = values[line] ? 0 : 1;
    } else if (k == key::kEnter) {
      // Compared as on or off, and before the session value is overwritten below.
      const bool coloursChanged = (values[0] != 0) != (session.screenColours != 0);
      if (coloursChanged && clearShadow) clearShadow();
      session.screenColours = values[0];
      session.remoteKeyboard = values[1];
      session.refreshTicks = values[2];
      return 1;
    } else if (k == key::kEsc) {
      return 0;
    }
  }
  return 0;
}

}  // namespace kv
