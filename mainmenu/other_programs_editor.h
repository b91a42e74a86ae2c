#pragma once
// The Settings menu's editor of the four user programs the Other menu
// offers: title, program and parameters of each, as a 4 x 3 grid.
#include "overlay/client/service_client.h"
#include "pc/core/regs.h"

namespace kv {

inline constexpr char kOtherProgramsPrompt[] =
    "\263\030\031\033\032 Move around window\263End Save\263 Type changes";
inline constexpr char kOtherProgramsPrintTitle[] = "Other Programs Menu Edit";

// Edits the OptionsRecord at `options` in a window at (x, y), whole-screen.
// 1 when left with End (the caller saves), 0 with Esc: the fields are then
// as they were at entry, so nothing cancelled can reach the Other list or
// a later save.
int EditOtherPrograms(ServiceClient& c, int x, int y, pc::FarPtr options);

}  // namespace kv
