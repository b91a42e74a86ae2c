#pragma once
// The memory analysis that follows the inventory: DOS, EMS, XMS, TPA and
// UMA steps and the finishing passes, filling MemoryMap, EmsInfo and
// XmsInfo (host copies; the caller moves them to and from the machine).
#include <cstdint>

#include "overlay/records/memory_map.h"
#include "probe/machine_access.h"
#include "probe/probe_services.h"

namespace kv {

struct MemoryAnalysisInput {
  bool umaDetail = false;      // /UD
  bool memoryDetail = false;   // /MD
  bool showProgress = false;   // progress subjects on the prompt line
  uint8_t videoType[2] = {0, 0};
  uint16_t mainProgramPsp = 0;
  uint16_t ownPsp = 0;         // the overlay running the analysis
  // 2048 bytes of the caller's memory for the EMS driver's array answers;
  // 0: the analysis takes a block from DOS for its own time.
  uint16_t scratchSegment = 0;
};

void AnalyseMemory(MachineAccess& machine, ProbeServices& services, const MemoryAnalysisInput& in,
                   MemoryMap& map, EmsInfo& ems, XmsInfo& xms);

}  // namespace kv
