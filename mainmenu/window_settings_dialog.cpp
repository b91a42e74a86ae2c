/*
 * Runs a dialog in which up and down choose a setting and left and right step its value. Changes
 * go to a working copy of the options record and reach the caller's record only on Enter. Drawing,
 * stepping and saving all go by one row order, the one set in Fields: switches first, then the
 * frame style, then the colours.
 */
#include "mainmenu/window_settings_dialog.h"

#include <array>
#include <string>

#include "dosapi/bios_data_area.h"
#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/options_record.h"
#include "overlay/records/record_io.h"
#include "ui/window_settings.h"

namespace kv {
namespace {

constexpr int kLabelEnd = 24;
constexpr int kValueColumn = 25;
constexpr int kFrameStyleRow = 3;
constexpr int kKeyLimit = 100000;
constexpr std::string_view kFrameNames[4] = {"Single line", "Double line", "Solid      ", "None       "};

// Row numbers follow the order in Fields. These rows step through 8 values and the other colour
// rows through 16, so reordering the fields means changing this too.
bool IsBackgroundRow(int row) { return row == 6 || row == 10 || row == 14 || row == 16; }

uint8_t Step(int row, uint8_t value, int step) {
  if (row < kFrameStyleRow) return value ? 0 : 1;
  const int span = row == kFrameStyleRow ? 4 : IsBackgroundRow(row) ? 8 : 16;
  // The remainder of a negative number is negative in C++, so the span is added before the second
  // one: 0 stepped left in a span of 16 gives -1, then 15. To the right, 7 in a span of 8 gives 0.
  return uint8_t(((int(value) + step) % span + span) % span);
}

// The pointers lead into `o` and hold only while that record exists.
std::array<uint8_t*, kWindowSettingRows> Fields(OptionsRecord& o) {
  return {&o.explodingWindows, &o.shadow3d,      &o.sound,          &o.frameStyle,
          &o.optionKeyColor,   &o.headingColor,  &o.highlightColor, &o.infoColor1,
          &o.infoColor2,       &o.frameColor,    &o.windowBackground, &o.backdropColor,
          &o.promptColor1,     &o.promptColor2,  &o.promptBackground, &o.inactiveForeground,
          &o.inactiveBackground};
}

}  // namespace

int EditWindowSettings(ServiceClient& c, int x, int y, pc::FarPtr options) {
  // A monochrome screen offers the switches only.
  const bool colour = c.memory().Read8(bda::kSegment, bda::kVideoMode) != bda::kMonoVideoMode;
  const int selectable = colour ? kWindowSettingRows : kWindowSettingSwitchRows;
  OpenWindow(c, x, y, 40, kWindowSettingRows, c.Text(kWindowSettingsTitle), false);
  SetPromptLine(c, c.Text(kWindowSettingsPrompt));
  SetCancelPrompt(c);
  for (int row = 0; row < kWindowSettingRows; ++row) {
    if (row < selectable) UseHeadingColor(c);
    else UseInactiveColor(c);
    PutTextRight(c, kLabelEnd, row, kWindowSettingLabels[size_t(row)]);
  }
  OptionsRecord work = ReadRecord<OptionsRecord>(c.memory(), options);
  const std::array<uint8_t*, kWindowSettingRows> value = Fields(work);
  int row = 0;
  for (int keys = 0; keys < kKeyLimit; ++keys) {
    for (int r = 0; r < selectable; ++r) {
      UseInfoColor1(c);
      const uint8_t v = *value[size_t(r)];
      if (r < kFrameStyleRow) {
        // "On " is padded to cover all of "Off".
        PutText(c, kValueColumn, r, c.Text(v ? "On " : "Off"));
      } else if (r == kFrameStyleRow) {
        // The mask keeps any stored byte within the four names.
        PutText(c, kValueColumn, r, c.Text(kFrameNames[v & 3]));
      } else {
        SetForeground(c, v);
        PutText(c, kValueColumn, r, c.Text(std::string(5, char(219))));
      }
    }
    const uint16_t k = SelectRow(c, uint16_t(row));
    if (k == key::kUp) {
      row = (row + selectable - 1) % selectable;
    } else if (k == key::kDown) {
      row = (row + 1) % selectable;
    } else if (k == key::kLeft || k == key::kRight) {
      uint8_t& v = *value[size_t(row)];
      v = Step(row, v, k == key::kLeft ? -1 : +1);
    } else if (k == key::kEnter) {
      // The record is read anew and only the selectable rows are copied in, so other fields keep
      // their stored values; on a monochrome screen that includes the colours.
      OptionsRecord saved = ReadRecord<OptionsRecord>(c.memory(), options);
      const std::array<uint8_t*, kWindowSettingRows> target = Fields(saved);
      for (int r = 0; r < selectable; ++r) *target[size_t(r)] = *value[size_t(r)];
      saved.backdropBackground = 0;
      WriteRecord(c.memory(), options, saved);
      return 1;
    } else if (k == key::kEsc) {
      return 0;
    }
  }
  // Running out of turns counts as Esc: nothing is stored.
  return 0;
}

}  // namespace kv
