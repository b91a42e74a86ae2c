// KVOVL0: started by the main program with the OverlayBlock address on its
// command line; acts on the action code in currentMenu.
#include "help/command_line_help.h"
#include "inventory/help_viewer.h"
#include "inventory/inventory.h"
#include "inventory/memory_analysis.h"
#include "inventory/service_probe_services.h"
#include "overlay/client/client_routines.h"
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "overlay/records/memory_map.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "pc/dos/program.h"
#include "probe/live_machine.h"

namespace {

// Room of the overlay's own for the texts it hands to the services.
constexpr uint32_t kTextAreaBytes = 2 * kv::ServiceClient::kTextSlotSize;
// The inventory's work block: texts, the NetBIOS control block and the
// computer-type library file.
constexpr uint16_t kNcbOffset = kTextAreaBytes;
constexpr uint16_t kLibraryOffset = kNcbOffset + 64;
constexpr uint32_t kInventoryWorkBytes = kLibraryOffset + kv::kComputerLibraryMax;

void CommandLineHelp(pc::ProgramEnv& env, kv::ServiceClient& client) {
  const uint16_t seg = kv::AllocateMemory(client, kTextAreaBytes);
  if (seg == 0) return;
  kv::ServiceClient texts(env.cpu, env.memory, pc::FarPtr{0, seg});
  kv::ShowCommandLineHelp(texts);
  kv::FreeMemory(client, seg);
}

// The start-up run: the inventory into a working copy of the block, the
// block back to the main program, then the memory map and its records.
void Inventory(pc::ProgramEnv& env, kv::ServiceClient& client, kv::OverlayEntry& entry) {
  const uint16_t seg = kv::AllocateMemory(client, kInventoryWorkBytes);
  // Without a work block the texts have nowhere to go: the library and
  // NetBIOS checks are left out, the hardware probes still run.
  kv::ServiceClient texts(env.cpu, env.memory, pc::FarPtr{0, seg});
  kv::ServiceProbeServices services(texts);
  kv::LiveMachine machine(env);

  kv::MemoryMap map = kv::ReadRecord<kv::MemoryMap>(env.memory, entry.RecordAt(kv::kMemoryMapEntry));
  const uint16_t mainPsp = map.mainProgramPsp;

  kv::OverlayBlock work = entry.ReadBlock();
  {
    kv::ServiceLibrarySource library(texts, std::string(kv::FieldText(work.programDirectory)),
                                     seg ? pc::FarPtr{kLibraryOffset, seg} : pc::FarPtr{});
    kv::InventoryPlaces places;
    if (seg) places.ncb = pc::FarPtr{kNcbOffset, seg};
    kv::GatherInventory(machine, services, library, work, places);
  }
  entry.WriteBlock(work);
  kv::WriteRecord(env.memory, entry.commandLineBlock(), work);
  if (work.showProgress) services.Progress("");

  kv::EmsInfo ems = kv::ReadRecord<kv::EmsInfo>(env.memory, entry.RecordAt(kv::kEmsInfoEntry));
  kv::XmsInfo xms = kv::ReadRecord<kv::XmsInfo>(env.memory, entry.RecordAt(kv::kXmsInfoEntry));
  kv::MemoryAnalysisInput in;
  in.umaDetail = work.umaDetail != 0;
  in.memoryDetail = work.memoryDetail != 0;
  in.showProgress = work.showProgress != 0;
  in.videoType[0] = work.videoType[0];
  in.videoType[1] = work.videoType[1];
  in.mainProgramPsp = mainPsp;
  in.ownPsp = env.psp;
  // The library's room is free again: the analysis's 2048-byte scratch.
  static_assert(kLibraryOffset % 16 == 0 && kv::kComputerLibraryMax >= 2048);
  if (seg) in.scratchSegment = uint16_t(seg + kLibraryOffset / 16);
  kv::AnalyseMemory(machine, services, in, map, ems, xms);
  kv::WriteRecord(env.memory, entry.RecordAt(kv::kMemoryMapEntry), map);
  kv::WriteRecord(env.memory, entry.RecordAt(kv::kEmsInfoEntry), ems);
  kv::WriteRecord(env.memory, entry.RecordAt(kv::kXmsInfoEntry), xms);
  if (seg) kv::FreeMemory(client, seg);
}

}  // namespace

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
      CommandLineHelp(*env, client);
      break;
    case kv::kActionInventory:
      Inventory(*env, client, entry);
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
