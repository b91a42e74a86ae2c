// KVOVL0: started by the main program with the OverlayBlock address on its
// command line; acts on the action code in currentMenu.
#include "inventory/help_viewer.h"
#include "inventory/overlay0_runs.h"
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "overlay/records/overlay_block.h"
#include "pc/dos/program.h"

// DOS refuses the overlay (error 8) when it cannot have its data area.
RKV_PROGRAM_PARAGRAPHS(kv::OverlayEntry::ImageParagraphs());

RKV_PROGRAM_MAIN(env) {
  kv::ServiceClient client(env->cpu, env->memory);
  kv::OverlayEntry entry(*env, client, 0);
  switch (entry.Enter()) {
    case kv::OverlayEntry::Start::kReady: break;
    case kv::OverlayEntry::Start::kNotStarted: return 0;
    case kv::OverlayEntry::Start::kNoMemory: return 8;
  }
  switch (entry.action()) {
    case kv::kActionCommandLineHelp:
      kv::RunCommandLineHelp(*env, client);
      break;
    case kv::kActionInventory:
      kv::RunStartupInventory(*env, client, entry);
      break;
    case kv::kActionHelpViewer:
      kv::RunHelpViewerAction(*env, client, entry);
      break;
    default:
      break;
  }
  // After an inventory run this gives the maps back (the block again, as
  // it now is).
  entry.Leave();
  return 0;
}
