#pragma once
// The Config menu's DOS information: the overview from the memory map's
// header, the live device-driver chain with a detail window per driver, and
// the master environment.
#include <cstdint>
#include <string>
#include <vector>

#include "overlay/client/service_client.h"
#include "overlay/records/memory_map.h"
#include "probe/machine_access.h"
#include "probe/probe.h"

namespace kv {

inline constexpr char kDosOverviewTitle[] = "DOS Overview";
inline constexpr char kDeviceDriversTitle[] = "DOS Device Drivers";
inline constexpr char kDeviceDetailTitle[] = "DOS Device Driver Details";
inline constexpr char kDeviceListHeading[] = "Address  Name        Memory Area       Attr  Strat Intr";
inline constexpr int kDeviceRowsMax = 14;
inline constexpr int kEnvRowsMax = 12;

// The text of attribute bit `bit` as the legend shows it.
std::string DeviceBitText(int bit, uint16_t attribute);
// The name of the map entry whose range holds `linear`, or empty.
std::string MapEntryNameAt(const MemoryMap& map, uint32_t linear);
// Size of that entry in bytes, 0 when none holds it.
uint32_t MapEntrySizeAt(const MemoryMap& map, uint32_t linear);

// Draw one window's contents (the window is open); for the tests too.
void DrawDosOverview(ServiceClient& c, const MemoryMap& map);
void DrawDeviceRows(ServiceClient& c, const MemoryMap& map, const std::vector<DeviceInfo>& devices, int top,
                    int rows);
void DrawDeviceDetail(ServiceClient& c, const MemoryMap& map, const DeviceInfo& d);

// The environment's strings (limit 240, the view cuts them) and sizes.
struct EnvironmentFacts {
  std::vector<std::string> strings;
  uint32_t size = 0, used = 0;
  int width = 45;  // window width
  std::string title;
};
EnvironmentFacts ReadEnvironment(Probe& probe, uint16_t envSeg);

// The views: each opens its window, serves its keys until Esc and restores
// the screen. `menuColumn` is the column of the first menu-bar item.
void ShowDosOverview(ServiceClient& c, const MemoryMap& map);
void ShowDeviceDrivers(ServiceClient& c, const MemoryMap& map, MachineAccess& machine, int menuColumn);
void ShowEnvironment(ServiceClient& c, const MemoryMap& map, MachineAccess& machine);

}  // namespace kv
