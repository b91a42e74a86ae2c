// KVOVL2: the Config menu of the diagnostics main menu.
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "pc/dos/program.h"

RKV_PROGRAM_MAIN(env) {
  kv::ServiceClient client(env->cpu, env->memory);
  kv::OverlayEntry entry(*env, client, 2);
  switch (entry.Enter()) {
    case kv::OverlayEntry::Start::kReady: break;
    case kv::OverlayEntry::Start::kNotStarted: return 0;
    case kv::OverlayEntry::Start::kNoMemory: return 8;
  }
  entry.Leave();
  return 0;
}
