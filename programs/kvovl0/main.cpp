// KVOVL0: started by the main program with the OverlayBlock address on its
// command line; acts on the action code in currentMenu.
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "pc/dos/program.h"

RKV_PROGRAM_MAIN(env) {
  kv::ServiceClient client(env->cpu, env->memory);
  kv::OverlayEntry entry(*env, client, 0);
  switch (entry.Enter()) {
    case kv::OverlayEntry::Start::kReady: break;
    case kv::OverlayEntry::Start::kNotStarted: return 0;
    case kv::OverlayEntry::Start::kNoMemory: return 8;
  }
  // The inventory, command-line help and help viewer tasks run here; until
  // they do, an inventory run hands back what it was given.
  entry.Leave();
  return 0;
}
