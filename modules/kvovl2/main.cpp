// KVOVL2: the Config menu of the diagnostics main menu.
#include "overlay/client/client_routines.h"
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "pc/dos/program.h"
#include "probe/live_machine.h"
#include "sysinfo/config_menu.h"

// DOS refuses the overlay (error 8) when it cannot have its data area.
RKV_PROGRAM_PARAGRAPHS(kv::OverlayEntry::ImageParagraphs());

RKV_PROGRAM_MAIN(env) {
  kv::ServiceClient client(env->cpu, env->memory);
  kv::OverlayEntry entry(*env, client, 2);
  switch (entry.Enter()) {
    case kv::OverlayEntry::Start::kReady: break;
    case kv::OverlayEntry::Start::kNotStarted: return 0;
    case kv::OverlayEntry::Start::kNoMemory: return 8;
  }
  // The views' texts live in a block of the overlay's own.
  const uint16_t textSeg = kv::AllocateMemory(client, 2 * kv::ServiceClient::kTextSlotSize);
  if (textSeg != 0) {
    kv::ServiceClient views(env->cpu, env->memory, pc::FarPtr{0, textSeg});
    kv::LiveMachine machine(*env);
    kv::ConfigMenu menu(views, {entry.ownBlock(), entry.RecordAt(kv::kMemoryMapEntry),
                                entry.RecordAt(kv::kEmsInfoEntry), entry.RecordAt(kv::kXmsInfoEntry)},
                        machine);
    menu.Run();
    kv::FreeMemory(client, textSeg);
  }
  entry.Leave();
  return 0;
}
