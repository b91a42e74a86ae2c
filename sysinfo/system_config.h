#pragma once
// The System Configuration window of the Config menu: the start-up
// inventory and the memory totals in one full-screen window. Only the
// processor's operating mode is probed again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/client/service_client.h"
#include "overlay/records/memory_map.h"
#include "overlay/records/overlay_block.h"
#include "probe/machine_access.h"

namespace kv {

inline constexpr char kSystemConfigurationTitle[] = "System Configuration";
inline constexpr char kNoCopyright[] = "No copyright information found.";

std::string_view ProcessorName(uint8_t cpuType);
std::string_view CoprocessorName(uint8_t fpuType);
// "(Protected mode)", "(V86 mode)" or empty; the machine is asked only what
// the processor can answer.
std::string_view ProcessorModeText(uint8_t cpuType, MachineAccess& machine);
// Decimal megabytes with one truncated decimal, in tenths; 64-bit so large
// geometries do not wrap.
uint64_t DiskCapacityTenths(uint32_t cylinders, uint32_t heads, uint32_t sectors, uint32_t sectorBytes);
// The lines of the wrapped-text rule: for each row the remainder with a
// blank appended is cut at the last blank at or before `width` (hard at
// `width` when it has none) and continues after that blank.
std::vector<std::string> WrapText(std::string_view text, int width, int rows);
// Writes WrapText's lines from (column, row) down, left-aligned or centred
// on `column`.
void PutWrapped(ServiceClient& c, int column, int row, std::string_view text, int width, int rows,
                bool centred = false);

struct SystemConfigRecords {
  OverlayBlock block;
  MemoryMap memoryMap;
  EmsInfo ems;
  XmsInfo xms;
};

// Draws the window's contents (the window is open).
void DrawSystemConfiguration(ServiceClient& c, const SystemConfigRecords& r, std::string_view modeText);
// Opens the window and serves its keys until Esc: F2 chooses the number
// format and redraws, F10 prints the window.
void ShowSystemConfiguration(ServiceClient& c, const SystemConfigRecords& r, MachineAccess& machine);

}  // namespace kv
