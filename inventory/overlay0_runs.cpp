#include "inventory/overlay0_runs.h"

#include "inventory/command_line_help.h"
#include "inventory/inventory.h"
#include "inventory/memory_analysis.h"
#include "inventory/service_probe_services.h"
#include "overlay/client/client_routines.h"
#include "overlay/records/memory_map.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "probe/live_machine.h"

namespace kv {
namespace {

// Room of the overlay's own for the texts it hands to the services.
constexpr uint32_t kTextAreaBytes = 2 * ServiceClient::kTextSlotSize;
// The inventory's work block: texts, the NetBIOS control block and the
// computer-type library file.
constexpr uint16_t kNcbOffset = kTextAreaBytes;
constexpr uint16_t kLibraryOffset = kNcbOffset + 64;
constexpr uint32_t kInventoryWorkBytes = kLibraryOffset + kComputerLibraryMax;

}  // namespace

void RunCommandLineHelp(pc::ProgramEnv& env, ServiceClient& client) {
  const uint16_t seg = AllocateMemory(client, kTextAreaBytes);
  if (seg == 0) return;
  ServiceClient texts(env.cpu, env.memory, pc::FarPtr{0, seg});
  ShowCommandLineHelp(texts);
  FreeMemory(client, seg);
}

void RunStartupInventory(pc::ProgramEnv& env, ServiceClient& client, OverlayEntry& entry) {
  const uint16_t seg = AllocateMemory(client, kInventoryWorkBytes);
  // Without a work block the texts have nowhere to go: the library and
  // NetBIOS checks are left out, the hardware probes still run.
  ServiceClient texts(env.cpu, env.memory, pc::FarPtr{0, seg});
  ServiceProbeServices services(texts);
  LiveMachine machine(env);

  MemoryMap map = ReadRecord<MemoryMap>(env.memory, entry.RecordAt(kMemoryMapEntry));
  const uint16_t mainPsp = map.mainProgramPsp;

  OverlayBlock work = entry.ReadBlock();
  {
    ServiceLibrarySource library(texts, std::string(FieldText(work.programDirectory)),
                                     seg ? pc::FarPtr{kLibraryOffset, seg} : pc::FarPtr{});
    InventoryPlaces places;
    if (seg) places.ncb = pc::FarPtr{kNcbOffset, seg};
    GatherInventory(machine, services, library, work, places);
  }
  entry.WriteBlock(work);
  WriteRecord(env.memory, entry.commandLineBlock(), work);
  if (work.showProgress) services.Progress("");

  EmsInfo ems = ReadRecord<EmsInfo>(env.memory, entry.RecordAt(kEmsInfoEntry));
  XmsInfo xms = ReadRecord<XmsInfo>(env.memory, entry.RecordAt(kXmsInfoEntry));
  MemoryAnalysisInput in;
  in.umaDetail = work.umaDetail != 0;
  in.memoryDetail = work.memoryDetail != 0;
  in.showProgress = work.showProgress != 0;
  in.videoType[0] = work.videoType[0];
  in.videoType[1] = work.videoType[1];
  in.mainProgramPsp = mainPsp;
  in.ownPsp = env.psp;
  // The library's room is free again: the analysis's 2048-byte scratch.
  static_assert(kLibraryOffset % 16 == 0 && kComputerLibraryMax >= 2048);
  if (seg) in.scratchSegment = uint16_t(seg + kLibraryOffset / 16);
  AnalyseMemory(machine, services, in, map, ems, xms);
  WriteRecord(env.memory, entry.RecordAt(kMemoryMapEntry), map);
  WriteRecord(env.memory, entry.RecordAt(kEmsInfoEntry), ems);
  WriteRecord(env.memory, entry.RecordAt(kXmsInfoEntry), xms);
  if (seg) FreeMemory(client, seg);
}

}  // namespace kv
