#pragma once
// The Config menu's network information. With NetBIOS alone, one window
// says it is there; with IPX the workstation's diagnostic views follow
// (not built yet: they say so).
#include <cstdint>

#include "overlay/client/service_client.h"
#include "overlay/records/overlay_block.h"
#include "probe/machine_access.h"

namespace kv {

inline constexpr char kNetBiosTitle[] = "Net BIOS Information";
inline constexpr char kNetBiosActive[] = "NetBIOS Driver is installed and active.";
inline constexpr char kIpxNotFound[] = "IPX not found";

// The IPX driver's far entry from INT 2Fh AX=7A00h; null when absent.
pc::FarPtr FindIpx(MachineAccess& machine);

void ShowNetBiosView(ServiceClient& c, int x, int y);
// Returns false when the IPX views are wanted and not there yet.
bool ShowNetworkInformation(ServiceClient& c, const OverlayBlock& b, MachineAccess& machine, int x, int y);

}  // namespace kv
