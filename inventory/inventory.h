#pragma once
// The start-up inventory: probes the machine and fills the inventory
// fields of the OverlayBlock (a host copy; the caller moves it).
#include <string>

#include "overlay/records/overlay_block.h"
#include "probe/machine_access.h"
#include "probe/probe_services.h"

namespace kv {

// The computer-type library as the inventory reads it: the file's bytes, or
// nothing when it is missing, unreadable or larger than 16384 bytes.
class LibrarySource {
 public:
  virtual ~LibrarySource() = default;
  virtual bool ReadComputerTypes(std::string* bytes) = 0;
};

void GatherInventory(MachineAccess& machine, ProbeServices& services, LibrarySource& library,
                     OverlayBlock& block);

}  // namespace kv
