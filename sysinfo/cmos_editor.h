#pragma once
// The Config menu's CMOS editor: time and date set at once, the AT setup
// bytes written with a new checksum after a confirmation and a reboot,
// and the BIOS fixed-disk type table on F9.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "overlay/client/service_client.h"
#include "overlay/records/overlay_block.h"
#include "probe/probe.h"

namespace kv {

inline constexpr char kCmosTitle[] = "CMOS Configuration";
inline constexpr char kStoreQuestion[] = "Store new configuration and reboot";
inline constexpr char kDriveTableTitle[] = "BIOS Drive Type Table";
inline constexpr char kDriveTableUnused[] = "The BIOS Fixed Disk Type Table is not used";

enum CmosRow : int {
  kCmosTime = 0, kCmosDate, kCmosDiskette0, kCmosDiskette1, kCmosFixed0, kCmosFixed1, kCmosBase,
  kCmosExtended, kCmosMonitor, kCmosRows
};

struct CmosSettings {
  // Rows 2..8; rows 0 and 1 hold no value.
  std::array<uint32_t, kCmosRows> value{};
};

CmosSettings SettingsFromInventory(const OverlayBlock& b);
std::string DisketteTypeName(uint32_t type);
std::string FixedDiskTypeName(uint32_t type, bool diskPresent);
std::string MonitorTypeName(uint32_t type);

// The setup registers as the store writes them, the checksum last; a
// Micro Channel machine keeps its POS ids in 19h and 1Ah, so those are
// left alone there. Copies the values into the block's CMOS fields.
void StoreCmosSettings(Probe& probe, const CmosSettings& s, OverlayBlock& b);

// The editor; `reboot` ends a session first and then resets the machine.
void RunCmosEditor(ServiceClient& c, pc::FarPtr liveBlock, MachineAccess& machine,
                   const std::function<void()>& reboot);

// The far jump to the processor's reset address, as the processor takes it.
void JumpToResetAddress(MachineAccess& machine);

}  // namespace kv
