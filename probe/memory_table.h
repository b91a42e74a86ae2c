#pragma once
// Operations on the MemoryMap table: sorted insertion with overlap
// resolution, deletion, the merge passes and the lookups the analysis and
// the Config views share. The table never holds more than 63 entries and
// the slot after the last one always stays zero.
#include <cstdint>
#include <string_view>

#include "overlay/records/memory_map.h"

namespace kv {

// Names longer than 19 characters are cut so the NUL always fits.
inline constexpr size_t kEntryNameMax = sizeof(MemoryMapEntry::name) - 1;

// 1 when stored, 0 when the table has no room (then nothing changes). An
// insertion that would split the entry before it needs two slots.
int addEntry(MemoryMap& map, uint8_t area, uint8_t type, uint16_t owner, uint32_t start,
             uint32_t size, std::string_view name);
void deleteEntry(MemoryMap& map, int index);
void mergeRuns(MemoryMap& map, uint8_t type);
void mergeIntoPrevious(MemoryMap& map, uint8_t type);
void mergeIntoNext(MemoryMap& map, uint8_t type);
// First index of the area, or the last index when it has none; last index
// of the area, or 0 when it has none. An empty area therefore gives
// lastOfArea < firstOfArea unless the table has one entry; use
// AreaEntryCount for a row count.
int firstOfArea(const MemoryMap& map, uint8_t area);
int lastOfArea(const MemoryMap& map, uint8_t area);
int AreaEntryCount(const MemoryMap& map, uint8_t area);

// Index of the entry whose [start, start + size) holds seg:off, else the
// entry count; first entry owned by psp, else 0.
int findEntryContaining(const MemoryMap& map, uint16_t seg, uint16_t off);
int findEntryByOwner(const MemoryMap& map, uint16_t psp);

// Copies a name into an entry, cut to 19 characters and NUL-filled.
void SetEntryName(MemoryMapEntry& e, std::string_view name);

}  // namespace kv
