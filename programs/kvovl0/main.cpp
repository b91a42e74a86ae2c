// KVOVL0: started by the main program with the OverlayBlock address on its
// command line; acts on the action code in currentMenu.
#include "help/command_line_help.h"
#include "overlay/client/client_routines.h"
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "overlay/records/overlay_block.h"
#include "pc/dos/program.h"

namespace {

// Room of the overlay's own for the texts it hands to the services.
constexpr uint32_t kTextAreaBytes = 2 * kv::ServiceClient::kTextSlotSize;

void CommandLineHelp(pc::ProgramEnv& env, kv::ServiceClient& client) {
  const uint16_t seg = kv::AllocateMemory(client, kTextAreaBytes);
  if (seg == 0) return;
  kv::ServiceClient texts(env.cpu, env.memory, pc::FarPtr{0, seg});
  kv::ShowCommandLineHelp(texts);
  kv::FreeMemory(client, seg);
}

}  // namespace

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
      CommandLineHelp(*env, client);
      break;
    default:
      // The inventory and the help viewer run here; until they do, an
      // inventory run hands back what it was given.
      break;
  }
  entry.Leave();
  return 0;
}
