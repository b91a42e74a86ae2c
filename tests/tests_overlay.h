#pragma once
// KVOVL3's task between its entry and exit: the Tests menu on the records
// the entry copied in, with the runner, the log writer and the test groups
// wired together. TestSettings is worked on in a host copy and written
// back to the overlay's record copy before the exit copies it home.
#include "overlay/entry/overlay_entry.h"
#include "pc/dos/program.h"

namespace kv {

// Bytes of the overlay's own block the menu works in: the client's text
// slots, the long texts and the log's device line.
inline constexpr uint32_t kTestsWorkSize = 2048;

void RunTestsOverlay(const pc::ProgramEnv& env, OverlayEntry& entry, ServiceClient& client, pc::FarPtr work);

}  // namespace kv
