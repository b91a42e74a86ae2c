#pragma once
// The Window Settings dialog: the display options of the options record
// (exploding windows, 3D shadow, sound, frame style and the thirteen colour
// roles) stepped with the arrow keys on a working copy, written back only
// on Enter.
#include <array>
#include <string_view>

#include "overlay/records/options_record.h"
#include "ui/pick_list.h"
#include "ui/prompt_line.h"

namespace kv {

inline constexpr char kWindowSettingsTitle[] = "Window Settings";
inline constexpr char kWindowSettingsPrompt[] =
    "\263\030\031 Select setting\263\033\032 Change value\263Enter Save\263";

inline constexpr int kWindowSettingRows = 17;
inline constexpr int kWindowSettingSwitchRows = 4;  // the rows a mono screen offers
inline constexpr std::array<std::string_view, kWindowSettingRows> kWindowSettingLabels = {
    "Exploding windows",      "3D windows",          "Sound",
    "Window Frame",           "Option key color",    "Options/Headings color",
    "Highlighter color",      "Information color 1", "Information color 2",
    "Window frame color",     "Window background color", "Screen backdrop color",
    "Prompt line color 1",    "Prompt line color 2", "Prompt line background",
    "Inactive forground",     "Inactive background",
};

// The value of dialog row `row` after Left (step -1) or Right (+1): on/off
// rows toggle, the frame style wraps 0..3, background colours 0..7 and the
// other colours 0..15.
uint8_t StepWindowSetting(int row, uint8_t value, int step);

// Opens the dialog at (x, y) on `options`: 1 when saved with Enter (the
// working values written back and backdropBackground set to 0), 0 on Esc
// with the record unchanged. The window stays on screen for the caller to
// redraw over.
int WindowSettingsDialog(PickLists& lists, PromptLine& prompt, int x, int y,
                         OptionsRecord& options);

}  // namespace kv
