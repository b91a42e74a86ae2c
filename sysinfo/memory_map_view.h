#pragma once
// The Config menu's memory map: a summary of the three areas and, per
// area, a detail window with the entries of the map.
#include <cstdint>
#include <string>

#include "overlay/client/service_client.h"
#include "overlay/records/memory_map.h"

namespace kv {

inline constexpr char kMemoryHelpTopic[] = "CMEM";
inline constexpr int kDetailRowsMax = 8;

// Name of area 1..3.
const char* AreaName(int area);
// The detail window's heading row.
std::string MemoryDetailHeading();
// Rows of the area's detail window: the entries from the area's first to
// its last; an area without entries has none.
int AreaRowCount(const MemoryMap& map, int area);
// One detail row as printed: start, end, name, size and KB, with the name
// suffix of environment blocks.
std::string MemoryDetailLine(const MemoryMapEntry& e);

// Summary window at (menuColumn + 2, 6); detail windows at
// (menuColumn + 4, area + 8). `rememberedRow` is the summary row to start
// on and is kept on return.
void ShowMemoryMap(ServiceClient& c, const MemoryMap& map, int menuColumn, uint16_t& rememberedRow);

// Draw one window's contents (the window is open); for the tests too.
void DrawMemorySummary(ServiceClient& c, const MemoryMap& map);
void DrawMemoryDetailRows(ServiceClient& c, const MemoryMap& map, int area, int top, int rows);

}  // namespace kv
