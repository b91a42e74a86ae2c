/*
 * Runs a key loop over a table of pointers, one per dialog row, into a private copy of the options
 * record. Each pass repaints the values, waits for a key, then moves the row or steps the byte
 * behind it. Row numbers tie the labels, the pointer table and the value ranges together, so a row
 * added or moved must change in all three.
 */
#include "ui/window_settings.h"

#include <cstdint>
#include <string>

#include "ui/menus.h"

namespace kv {
namespace {

constexpr int kLabelEnd = 24;
constexpr int kValueColumn = 25;
constexpr int kFrameStyleRow = 3;
constexpr int kFirstColourRow = 4;
constexpr uint8_t kSolidBlock = 219;
// Keys the dialog reads at most before it gives up as if Esc was pressed:
// only a runaway key source ever gets there.
constexpr int kMaxKeys = 100'000;

// Padded to eleven characters so that a shorter name wipes out the longer one drawn before it.
constexpr std::string_view kFrameNames[4] = {"Single line", "Double line", "Solid      ",
                                             "None       "};

bool IsBackgroundRow(int row) { return row == 6 || row == 10 || row == 14 || row == 16; }

// The record's byte behind each dialog row, in row order.
std::array<uint8_t*, kWindowSettingRows> Fields(OptionsRecord& o) {
  return {&o.explodingWindows, &o.shadow3d,      &o.sound,          &o.frameStyle,
          &o.optionKeyColor,   &o.headingColor,  &o.highlightColor, &o.infoColor1,
          &o.infoColor2,       &o.frameColor,    &o.windowBackground, &o.backdropColor,
          &o.promptColor1,     &o.promptColor2,  &o.promptBackground, &o.inactiveForeground,
          &o.inactiveBackground};
}

}  // namespace

uint8_t StepWindowSetting(int row, uint8_t value, int step) {
  if (row < kFrameStyleRow) return value ? 0 : 1;
  const int span = row == kFrameStyleRow ? 4 : IsBackgroundRow(row) ? 8 : 16;
  // C++ remainders keep the sign, hence the second wrap: 0 stepped by -1 over 8 gives -1, then 7.
  return uint8_t(((int(value) + step) % span + span) % span);
}

int WindowSettingsDialog(PickLists& lists, PromptLine& prompt, int x, int y,
                         OptionsRecord& options) {
  Screen& screen = lists.screen();
  const bool colour = screen.videoMode() != 7;
  const int selectable = colour ? kWindowSettingRows : kWindowSettingSwitchRows;

  lists.windows().OpenWindow(x, y, 40, kWindowSettingRows, kWindowSettingsTitle, false);
  prompt.SetPromptLine(kWindowSettingsPrompt);
  prompt.SetCancelPrompt();
  for (int row = 0; row < kWindowSettingRows; ++row) {
    if (row < selectable)
      screen.UseHeadingColor();
    else
      screen.UseInactiveColor();
    screen.PutTextBefore(kLabelEnd, row, kWindowSettingLabels[size_t(row)]);
  }

  // Working values: the record is touched only by Enter.
  OptionsRecord work = options;
  const std::array<uint8_t*, kWindowSettingRows> value = Fields(work);
  int row = 0;
  for (int keys = 0; keys < kMaxKeys; ++keys) {
    for (int r = 0; r < selectable; ++r) {
      // Set anew for each row, because a colour row leaves its own foreground behind.
      screen.UseInfoColor1();
      const uint8_t v = *value[size_t(r)];
      if (r < kFrameStyleRow) {
        screen.PutText(kValueColumn, r, v ? "On " : "Off");
      } else if (r == kFrameStyleRow) {
        // The mask keeps a stored value above 3 inside the name table.
        screen.PutText(kValueColumn, r, kFrameNames[v & 3]);
      } else {
        // Background rows show their colour as a foreground too.
        screen.SetForeground(v);
        screen.PutText(kValueColumn, r, std::string(5, char(kSolidBlock)));
      }
    }
    const int k = lists.SelectRow(row);
    if (k == key::kUp) {
      // Adding the count first keeps the remainder from going negative: row 0 of 17 goes to 16.
      row = (row + selectable - 1) % selectable;
    } else if (k == key::kDown) {
      row = (row + 1) % selectable;
    } else if (k == key::kLeft || k == key::kRight) {
      uint8_t& v = *value[size_t(row)];
      v = StepWindowSetting(row, v, k == key::kLeft ? -1 : +1);
    } else if (k == key::kEnter) {
      const std::array<uint8_t*, kWindowSettingRows> target = Fields(options);
      // On a mono screen just rows 0 to 3 are copied, so the stored colours survive.
      for (int r = 0; r < selectable; ++r) *target[size_t(r)] = *value[size_t(r)];
      options.backdropBackground = 0;
      return 1;
    } else if (k == key::kEsc) {
      return 0;
    }
  }
  return 0;
}

}  // namespace kv
