#pragma once
// The Online menu's screen settings: screen colours, the remote keyboard
// and the refresh interval of the running session. They apply at once on
// the Remote; the Controller's next hello replaces them.
#include <cstdint>
#include <functional>

#include "link/link_session.h"
#include "ui/pick_list.h"
#include "ui/prompt_line.h"

namespace kv {

// Right (+1): (ticks + 1) mod 41; Left (-1): ticks - 1, or 41 from 0.
uint8_t StepRefreshTicks(uint8_t ticks, int step);

// Opens the dialog at (x, y) on the session's values: 1 when saved with
// Enter, 0 on Esc with the session unchanged. `clearShadow` runs when the
// colour setting changed, so the next update is a whole screen.
int ScreenSettingsDialog(PickLists& lists, PromptLine& prompt, int x, int y, LinkSession& session,
                         const std::function<void()>& clearShadow);

}  // namespace kv
