/*
 * Keeps the entries in one array sorted by start address. addEntry finds the slot, stores the new
 * entry and then trims, splits or removes the one before it; entries that start later are left
 * alone. The merge passes fold entries of one type into a neighbour and drop them through
 * deleteEntry, which closes the gap and zeroes the freed slot.
 */
#include "probe/memory_table.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

// Clamped, so a count above the maximum cannot send a loop past the table.
int Count(const MemoryMap& map) {
  return std::min<int>(map.entryCount, kMemoryMapMaxEntries);
}

// The caller has made sure of a free slot; nothing is checked here.
void InsertSlot(MemoryMap& map, int at, const MemoryMapEntry& e) {
  const int n = Count(map);
  std::memmove(&map.entries[at + 1], &map.entries[at], sizeof(MemoryMapEntry) * size_t(n - at));
  map.entries[at] = e;
  map.entryCount = uint8_t(n + 1);
}

}  // namespace

void SetEntryName(MemoryMapEntry& e, std::string_view name) {
  std::memset(e.name, 0, sizeof e.name);
  std::memcpy(e.name, name.data(), std::min(name.size(), kEntryNameMax));
}

int addEntry(MemoryMap& map, uint8_t area, uint8_t type, uint16_t owner, uint32_t start,
             uint32_t size, std::string_view name) {
  const int n = Count(map);
  if (n >= kMemoryMapMaxEntries) return 0;
  // Entries with an equal start are passed over, so the new one lands after them and they get
  // trimmed as its predecessor.
  int at = 0;
  while (at < n && map.entries[at].start <= start) ++at;
  const uint32_t end = start + size;
  bool split = false;
  if (at > 0) {
    const MemoryMapEntry& prev = map.entries[at - 1];
    split = end < prev.start + prev.size;
    // The split copy needs a slot of its own: refuse rather than overflow.
    if (split && n + 2 > kMemoryMapMaxEntries) return 0;
  }
  MemoryMapEntry e{};
  e.area = area;
  e.type = type;
  e.owner = owner;
  e.start = start;
  e.size = size;
  SetEntryName(e, name);
  InsertSlot(map, at, e);
  if (at == 0) return 1;
  MemoryMapEntry& prev = map.entries[at - 1];
  const uint32_t prevEnd = prev.start + prev.size;
  if (split) {
    // Copied before prev shrinks, so the tail keeps the area, type, owner and name. With
    // A000h+7800h and a new A000h+800h, the tail becomes A800h+7000h and prev drops to size 0.
    MemoryMapEntry tail = prev;
    tail.start = end;
    tail.size = prevEnd - end;
    prev.size = start - prev.start;
    InsertSlot(map, at + 1, tail);
  } else if (start < prevEnd) {
    prev.size = start - prev.start;
  }
  // prevEnd is still the old end, so only an entry emptied by this insertion goes; a zero-size
  // entry that was there before stays.
  if (prev.size == 0 && (split || start < prevEnd)) deleteEntry(map, at - 1);
  return 1;
}

void deleteEntry(MemoryMap& map, int index) {
  const int n = Count(map);
  if (index < 0 || index >= n) return;
  std::memmove(&map.entries[index], &map.entries[index + 1],
               sizeof(MemoryMapEntry) * size_t(n - index - 1));
  std::memset(&map.entries[n - 1], 0, sizeof(MemoryMapEntry));
  map.entryCount = uint8_t(n - 1);
}

// i stays put after a merge, so a whole run collapses into its first entry, which keeps its name.
void mergeRuns(MemoryMap& map, uint8_t type) {
  for (int i = 1; i < Count(map);) {
    if (map.entries[i].type == type && map.entries[i - 1].type == type) {
      map.entries[i - 1].size += map.entries[i].size;
      deleteEntry(map, i);
    } else {
      ++i;
    }
  }
}

// An entry of this type at index 0 stays, having nothing before it.
void mergeIntoPrevious(MemoryMap& map, uint8_t type) {
  for (int i = 1; i < Count(map);) {
    if (map.entries[i].type == type) {
      map.entries[i - 1].size += map.entries[i].size;
      deleteEntry(map, i);
    } else {
      ++i;
    }
  }
}

// The next entry takes over the start as well; a last entry of this type stays.
void mergeIntoNext(MemoryMap& map, uint8_t type) {
  for (int i = 0; i + 1 < Count(map);) {
    if (map.entries[i].type == type) {
      MemoryMapEntry& next = map.entries[i + 1];
      next.start = map.entries[i].start;
      next.size += map.entries[i].size;
      deleteEntry(map, i);
    } else {
      ++i;
    }
  }
}

int firstOfArea(const MemoryMap& map, uint8_t area) {
  const int n = Count(map);
  for (int i = 0; i < n; ++i)
    if (map.entries[i].area == area) return i;
  return n > 0 ? n - 1 : 0;
}

int lastOfArea(const MemoryMap& map, uint8_t area) {
  for (int i = Count(map) - 1; i >= 0; --i)
    if (map.entries[i].area == area) return i;
  return 0;
}

int AreaEntryCount(const MemoryMap& map, uint8_t area) {
  int count = 0;
  for (int i = 0; i < Count(map); ++i) count += map.entries[i].area == area;
  return count;
}

int findEntryContaining(const MemoryMap& map, uint16_t seg, uint16_t off) {
  const uint32_t a = (uint32_t(seg) << 4) + off;
  const int n = Count(map);
  for (int i = 0; i < n; ++i) {
    const MemoryMapEntry& e = map.entries[i];
    // Subtracting avoids overflow in start + size, and a zero-size entry never matches.
    if (a >= e.start && a - e.start < e.size) return i;
  }
  return n;
}

int findEntryByOwner(const MemoryMap& map, uint16_t psp) {
  for (int i = 0; i < Count(map); ++i)
    if (map.entries[i].owner == psp) return i;
  return 0;
}

}  // namespace kv
