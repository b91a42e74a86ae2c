#pragma once
// The Config menu's network information. With NetBIOS alone, one window
// says it is there; with IPX the workstation's diagnostic responder is
// asked for its components, and each gets a view under a header from the
// NetWare shell.
#include <cstdint>

#include "overlay/client/service_client.h"
#include "overlay/records/overlay_block.h"
#include "probe/machine_access.h"

namespace kv {

inline constexpr char kNetBiosTitle[] = "Net BIOS Information";
inline constexpr char kNetBiosActive[] = "NetBIOS Driver is installed and active.";
inline constexpr char kIpxNotFound[] = "IPX not found";
inline constexpr char kNotConnected[] = "Workstation is not currently connected to a network";
inline constexpr char kChecking[] = "Checking network connection, please wait...";
inline constexpr char kIpxSpxTitle[] = "IPX SPX Information";
inline constexpr char kShellDriverTitle[] = "Shell Driver Information";
inline constexpr char kWorkstationShellTitle[] = "Workstation Shell Information";
inline constexpr char kNotLoggedIn[] = "Not Logged In";

// The IPX driver's far entry from INT 2Fh AX=7A00h; null when absent.
pc::FarPtr FindIpx(MachineAccess& machine);

void ShowNetBiosView(ServiceClient& c, int x, int y);
// `item` is the Network sub-list's remembered item. Always true (the
// views are all there); kept for the caller's "not available" path.
bool ShowNetworkInformation(ServiceClient& c, const OverlayBlock& b, MachineAccess& machine, int x, int y,
                            uint16_t& item);

}  // namespace kv
