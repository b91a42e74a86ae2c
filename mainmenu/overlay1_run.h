#pragma once
// What KVOVL1 does once it has its block: the main menu, with the Log and
// Settings dialogs it runs itself and the library editors.
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "pc/dos/program.h"

namespace kv {

void RunMainMenuOverlay(pc::ProgramEnv& env, ServiceClient& client, OverlayEntry& entry);

}  // namespace kv
