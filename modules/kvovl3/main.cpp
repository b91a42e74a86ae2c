// KVOVL3: the Tests menu of the diagnostics main menu.
#include "overlay/client/client_routines.h"
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "pc/dos/program.h"
#include "tests/tests_overlay.h"

RKV_PROGRAM_MAIN(env) {
  kv::ServiceClient client(env->cpu, env->memory);
  kv::OverlayEntry entry(*env, client, 3);
  switch (entry.Enter()) {
    case kv::OverlayEntry::Start::kReady: break;
    case kv::OverlayEntry::Start::kNotStarted: return 0;
    case kv::OverlayEntry::Start::kNoMemory: return 8;
  }
  const uint16_t workSeg = kv::AllocateMemory(client, kv::kTestsWorkSize);
  if (workSeg != 0) {
    kv::ServiceClient tests(env->cpu, env->memory, pc::FarPtr{0, workSeg});
    kv::RunTestsOverlay(*env, entry, tests, pc::FarPtr{0, workSeg});
    kv::FreeMemory(client, workSeg);
  }
  entry.Leave();
  return 0;
}
