#pragma once
// What KVOVL0 does for each action code the main program starts it with.
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "pc/dos/program.h"

namespace kv {

// "RKV /?" and "RKV /H": the command-line help, with texts in a block of
// the overlay's own.
void RunCommandLineHelp(pc::ProgramEnv& env, ServiceClient& client);

// The start-up run: the inventory into a working copy of the block, the
// block back to the main program, then the memory map and its records.
void RunStartupInventory(pc::ProgramEnv& env, ServiceClient& client, OverlayEntry& entry);

}  // namespace kv
