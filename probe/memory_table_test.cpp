/*
 * Checks the memory table through whole-table comparisons and spot checks of single entries. Each
 * test builds its own small map with addEntry, so no state passes between tests. The insertion
 * tests cover overlaps, the 63-entry limit and name cutting; the later ones run the merge passes
 * and lookups on tables whose addresses are easy to follow by hand.
 */
#include "probe/memory_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kv {
namespace {

// start, size, name of every entry, for whole-table comparisons.
struct Row {
  uint32_t start, size;
  std::string name;
  bool operator==(const Row&) const = default;
};
// Lets a failed comparison print its rows in hex instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << std::hex << r.start << "+" << r.size << " " << r.name;
}
std::vector<Row> Rows(const MemoryMap& map) {
  std::vector<Row> rows;
  for (int i = 0; i < map.entryCount; ++i) rows.push_back({map.entries[i].start, map.entries[i].size, map.entries[i].name});
  return rows;
}

TEST(AddEntry, SortsSplitsCutsAndDeletesEmptiedEntries) {
  // Each case inserts "new" into a table holding IO at A000h to 117FFh and "far" at 20000h. In the
  // first case even a size of 0 splits IO, giving pieces of 10h and 77F0h bytes.
  struct Case {
    const char* what;
    uint32_t start, size;
    std::vector<Row> expected;
  } cases[] = {
      {"inside: split around it", 0xA010, 0, {{0xA000, 0x10, "IO"}, {0xA010, 0, "new"}, {0xA010, 0x77F0, "IO"}, {0x20000, 0x100, "far"}}},
      {"overlapping the end: cut", 0x11000, 0x1000, {{0xA000, 0x7000, "IO"}, {0x11000, 0x1000, "new"}, {0x20000, 0x100, "far"}}},
      {"same start, same end: previous emptied", 0xA000, 0x7800, {{0xA000, 0x7800, "new"}, {0x20000, 0x100, "far"}}},
      {"same start, shorter: first part emptied", 0xA000, 0x800, {{0xA000, 0x800, "new"}, {0xA800, 0x7000, "IO"}, {0x20000, 0x100, "far"}}},
      {"between: untouched", 0x12000, 0x10, {{0xA000, 0x7800, "IO"}, {0x12000, 0x10, "new"}, {0x20000, 0x100, "far"}}},
      {"first", 0x100, 0x10, {{0x100, 0x10, "new"}, {0xA000, 0x7800, "IO"}, {0x20000, 0x100, "far"}}},
  };
  for (const Case& c : cases) {
    MemoryMap map{};
    ASSERT_EQ(addEntry(map, 1, kEntryIo, 8, 0xA000, 0x7800, "IO"), 1);
    ASSERT_EQ(addEntry(map, 2, kEntryFreeMemory, 0, 0x20000, 0x100, "far"), 1);
    EXPECT_EQ(addEntry(map, 1, kEntryDevice, 0, c.start, c.size, "new"), 1) << c.what;
    EXPECT_EQ(Rows(map), c.expected) << c.what;
  }
}

TEST(AddEntry, NeverMoreThan63EvenWhenSplitting) {
  MemoryMap map{};
  // The RAM entries touch but do not overlap, so each takes exactly one slot and they end at
  // 3CFFFh.
  for (uint32_t i = 0; i < 61; ++i) ASSERT_EQ(addEntry(map, 1, kEntryRam, 0, i * 0x1000, 0x1000, "RAM"), 1);
  EXPECT_EQ(addEntry(map, 1, kEntryRom, 0, 0x100000, 0x10, "ROM"), 1);  // 62
  // Splitting entry 0 needs two slots: refused, nothing changes.
  EXPECT_EQ(addEntry(map, 1, kEntryDevice, 0, 0x800, 0x10, "split"), 0);
  EXPECT_EQ(+map.entryCount, 62);
  EXPECT_EQ(map.entries[0].size, 0x1000u);
  // It starts past every other entry, so no split is needed and the one free slot is enough.
  EXPECT_EQ(addEntry(map, 1, kEntryDevice, 0, 0x200000, 0x10, "last"), 1);  // 63
  EXPECT_EQ(addEntry(map, 1, kEntryDevice, 0, 0x300000, 0x10, "more"), 0);
  EXPECT_EQ(+map.entryCount, 63);
  const MemoryMapEntry zero{};
  // Index 63 is the slot after the last entry and must still be zero in a full table.
  EXPECT_EQ(std::memcmp(&map.entries[63], &zero, sizeof zero), 0);
  // F000:FFFF is FFFFFh, one byte below the ROM entry, so no entry holds it and the count comes
  // back.
  EXPECT_EQ(findEntryContaining(map, 0xF000, 0xFFFF), 63);
}

TEST(AddEntry, NamesAreCutTo19Characters) {
  MemoryMap map{};
  // The name has 21 characters, so the last two are lost.
  addEntry(map, 3, kEntryRomBios, 0xFFF0, 0xC0000, 0x8000, "Video BIOS (Shadowed)");
  EXPECT_STREQ(map.entries[0].name, "Video BIOS (Shadowe");
  EXPECT_EQ(map.entries[0].start, 0xC0000u);
}

TEST(MergePasses, RunsPreviousAndNext) {
  auto build = [] {
    MemoryMap map{};
    // Six adjacent blocks of 100h bytes, named "0" to "5" after their position.
    const uint8_t types[] = {kEntryFreeUmb, kEntryFreeUmb, kEntryUmbHeader, kEntryProgram, kEntryUmbJumpMarker, kEntryFreeUmb};
    for (int i = 0; i < 6; ++i) addEntry(map, 3, types[i], 0, 0xC0000 + i * 0x100, 0x100, std::to_string(i));
    return map;
  };
  MemoryMap runs = build();
  mergeRuns(runs, kEntryFreeUmb);
  // Only 0 and 1 are neighbours of the free type; 5 is free too, but 4 stands between.
  EXPECT_EQ(Rows(runs), (std::vector<Row>{{0xC0000, 0x200, "0"}, {0xC0200, 0x100, "2"}, {0xC0300, 0x100, "3"}, {0xC0400, 0x100, "4"}, {0xC0500, 0x100, "5"}}));
  MemoryMap next = build();
  mergeIntoNext(next, kEntryUmbHeader);
  // Header 2 goes into program 3, which now starts at C0200h but keeps its own name.
  EXPECT_EQ(Rows(next)[2], (Row{0xC0200, 0x200, "3"}));
  MemoryMap prev = build();
  mergeIntoPrevious(prev, kEntryUmbJumpMarker);
  // Marker 4 goes into program 3, whose start does not change.
  EXPECT_EQ(Rows(prev)[3], (Row{0xC0300, 0x200, "3"}));
  EXPECT_EQ(+prev.entryCount, 5);
  deleteEntry(prev, 0);
  EXPECT_EQ(Rows(prev)[0].name, "1");
  // Four entries are left after the deletion, so index 4 is the slot just freed.
  EXPECT_EQ(prev.entries[4].start, 0u);  // cleared
}

TEST(AreaLookups, FirstLastOwnerAndContaining) {
  MemoryMap map{};
  addEntry(map, 1, kEntryInterrupts, 0, 0, 0x400, "Interrupts");
  addEntry(map, 2, kEntryProgram, 0x1181, 0x11800, 0x1510, "COMMAND");
  addEntry(map, 2, kEntryFreeMemory, 0, 0x13000, 0x8D000, "Free Memory");
  addEntry(map, 3, kEntryVideoRam, 0xFFF0, 0xA0000, 0x10000, "Graphics VRAM");
  EXPECT_EQ(firstOfArea(map, 2), 1);
  EXPECT_EQ(lastOfArea(map, 2), 2);
  EXPECT_EQ(firstOfArea(map, 3), 3);
  // No entries of area 3 in a table of one area: first = last index, last = 0.
  MemoryMap one{};
  addEntry(one, 1, kEntryInterrupts, 0, 0, 0x400, "Interrupts");
  addEntry(one, 1, kEntryBiosData, 0, 0x400, 0x100, "BIOS Data Area");
  EXPECT_EQ(firstOfArea(one, 3), 1);
  EXPECT_EQ(lastOfArea(one, 3), 0);
  EXPECT_EQ(AreaEntryCount(one, 3), 0);
  EXPECT_EQ(AreaEntryCount(map, 2), 2);
  EXPECT_EQ(findEntryByOwner(map, 0x1181), 1);
  // A miss gives 0, which is also the index of the Interrupts entry.
  EXPECT_EQ(findEntryByOwner(map, 0x9999), 0);
  // 12D0:000F is 12D0Fh, the last byte of COMMAND, since 11800h + 1510h = 12D10h.
  EXPECT_EQ(findEntryContaining(map, 0x12D0, 0xF), 1);
  EXPECT_EQ(findEntryContaining(map, 0x1300, 0), 2);
  // B0000h is the first byte past the video RAM, so the result is the entry count, 4.
  EXPECT_EQ(findEntryContaining(map, 0xB000, 0), 4);
}

}  // namespace
}  // namespace kv
