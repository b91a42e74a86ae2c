#pragma once
// The tests overlay's fixed catalogue: ten groups, their subgroups and
// tests, the titles and progress-window layout DescribeTest gives each
// identifier, the test list in TestSettings with its selection bits, and
// which entries make sense on the machine at hand.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "overlay/records/memory_map.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/test_settings.h"

namespace kv {

// A TestId: bits 16..19 group, 8..15 subgroup, 0..7 test; bit 31 marks a
// list entry as selected.
inline constexpr uint32_t kTestIdMask = 0x7FFFFFFFu;
inline constexpr uint32_t kTestIdEnd = 0xA0000u;
inline constexpr int kGroupCount = 10;
inline constexpr int kCatalogueEntries = 164;

constexpr uint32_t MakeTestId(uint32_t group, uint32_t subgroup, uint32_t test) {
  return (group << 16) | (subgroup << 8) | test;
}
constexpr uint32_t GroupOf(uint32_t id) { return (id >> 16) & 0xFFFF; }
constexpr uint32_t SubgroupOf(uint32_t id) { return (id >> 8) & 0xFF; }
constexpr uint32_t TestOf(uint32_t id) { return id & 0xFF; }

enum TestGroup : uint32_t {
  kCpuGroup = 0,
  kMemoryGroup = 1,
  kDisketteGroup = 2,
  kFixedDiskGroup = 3,
  kSerialGroup = 4,
  kParallelGroup = 5,
  kVideoGroup = 6,
  kKeyboardGroup = 7,
  kMouseGroup = 8,
  kGamePortGroup = 9,
};

enum MemorySubgroup : uint32_t {
  kBaseSubgroup = 1,
  kExtendedSubgroup = 2,
  kEmsSubgroup = 3,
  kXmsSubgroup = 4,
  kVideoRamSubgroup = 5,
};

// Names without their " Tests" / " tests" / " test" suffix.
std::string_view GroupName(uint32_t group);
// Subgroups of a group (0 for a group with tests directly under it).
int SubgroupCount(uint32_t group);
std::string_view SubgroupName(uint32_t group, uint32_t subgroup);
// Tests directly under a group without subgroups, or under a subgroup; for
// a video subgroup the count of its mode list.
int TestCount(uint32_t group, uint32_t subgroup);
// "Text 40x25 (mode 00H)" ..., empty for modes without a name.
std::string_view VideoModeName(uint8_t mode);
// The modes of a Video/Monitor subgroup into videoModes[1..], with the count.
void FillVideoModeList(TestSettings& settings, uint32_t subgroup);

// Fills titles, identifier parts and (for a group or subgroup identifier)
// the progress-window layout; `testsColumn` is the Tests pull-down's column.
// 0, with empty titles, when the identifier is not in the catalogue.
int DescribeTest(TestSettings& settings, uint32_t id, int testsColumn);

// The list of every identifier in order, selections cleared; answers
// testCount (164 on every machine).
int BuildTestList(TestSettings& settings, int testsColumn);
void ClearTestSelection(TestSettings& settings);
// Entry number (from 1) of the identifier, or 0 when it is not listed.
int SetTestSelected(TestSettings& settings, uint32_t id, bool on);
// 1 selected, 0 listed but not selected, -1 not in the list.
int TestSelectionState(const TestSettings& settings, uint32_t id);
inline bool IsSelected(const TestSettings& settings, uint32_t id) {
  return TestSelectionState(settings, id) == 1;
}

// What TestApplies looks at: the inventory, the memory map and the memory
// managers, and whether a mouse driver answers a reset.
struct MachineFacts {
  OverlayBlock block{};
  MemoryMap map{};
  EmsInfo ems{};
  XmsInfo xms{};
  std::function<bool()> mouseResets;
};

// Whether the memory-map region holding `linear` is video memory.
bool IsVideoMemoryAt(const MemoryMap& map, uint32_t linear);
// Highest base-memory address + 1, in KB, from the memory map.
uint32_t BaseMemoryKb(const MemoryMap& map);

// 1 when the group, subgroup or test makes sense on this machine. For a
// video test it fills the subgroup's mode list first.
bool TestApplies(TestSettings& settings, const MachineFacts& facts, uint32_t id);

// The devices of the device groups: list names, whether each exists, and
// the TestSettings mask that selects them.
int DeviceItemCount(uint32_t group);
std::string DeviceItemName(uint32_t group, int index);
bool DeviceExists(const OverlayBlock& block, uint32_t group, int index);
uint8_t& DeviceMask(TestSettings& settings, uint32_t group);

}  // namespace kv
