/*
 * Turns numeric test ids into names, window layouts and answers about whether a test fits the
 * machine. An id holds the group from bit 16 up, the subgroup in the byte below and the test in
 * the low byte, where test 0 stands for a heading. DescribeTest decides which ids exist, and
 * BuildTestList finds them by walking the numbers through it. The selection functions search the
 * list in TestSettings, so it has to be built first. Video queries also use that record as working
 * space and rewrite its mode list for the subgroup asked about.
 */
#include "tests/test_catalogue.h"

#include <array>
#include <cstring>

#include "overlay/records/record_io.h"

namespace kv {
namespace {

constexpr std::array<std::string_view, kGroupCount> kGroupNames = {
    "CPU (Main System)", "Memory", "Diskette Drive", "Fixed Disk Drive", "Serial Port",
    "Parallel Port",     "Video/Monitor", "Keyboard", "Mouse", "Game port",
};

constexpr std::array<std::string_view, 5> kMemorySubgroups = {
    "Base Memory", "Extended Memory", "EMS Memory", "XMS Memory", "Video RAM",
};

constexpr std::array<std::string_view, 9> kVideoSubgroups = {
    "Attribute",  "Grid alignment", "Monitor centering",   "Text display", "Scrolling",
    "Red/Green/Blue color purity", "Character/Attribute", "Box color", "EGA/VGA panning",
};

constexpr std::array<std::string_view, 13> kCpuTests = {
    "CPU Register",       "CPU Functionality",  "NPU Register",      "NPU Functionality",
    "DMA Channel 0 to 3", "DMA Channel 4 to 7", "Interrupts 0 to 7", "Interrupts 8 to 15",
    "Timer Channel",      "Real Time Clock",    "CMOS Information",  "CMOS RAM",
    "Extended CMOS RAM",
};
constexpr std::array<std::string_view, 8> kChunkTests = {
    "Walking 1s", "Walking 0s", "Parity", "Address", "Bit stuck", "Checkerboard", "Inverted checkerboard",
    "Pattern",
};
constexpr std::array<std::string_view, 2> kEmsTests = {"EMS pageframe", "EMS read/write"};
constexpr std::array<std::string_view, 2> kXmsTests = {"XMS HMA", "XMS read/write"};
constexpr std::array<std::string_view, 6> kVideoRamTests = {
    "MDA text RAM", "CGA text RAM", "CGA graphics RAM", "EGA graphics RAM", "MCGA graphics RAM", "VGA graphics RAM",
};
constexpr std::array<std::string_view, 5> kDisketteTests = {
    "Drive ready", "Write protect", "Sequential read", "Random read", "Sequential write",
};
constexpr std::array<std::string_view, 6> kFixedDiskTests = {
    "Drive ready", "Controller diagnostics", "Recalibrate", "Sequential read", "Random read", "Accordian read",
};
constexpr std::array<std::string_view, 4> kSerialTests = {"Register", "Loopback", "Wrap plug", "IRQ level"};
constexpr std::array<std::string_view, 3> kParallelTests = {"Register", "Data read/write", "Wrap plug"};
constexpr std::array<std::string_view, 1> kKeyboardTests = {"Key response"};
constexpr std::array<std::string_view, 1> kMouseTests = {"Mouse response"};
constexpr std::array<std::string_view, 2> kGameTests = {"Joystick response", "Paddle response"};
constexpr std::array<std::string_view, 3> kPurityTests = {"Red color purity", "Green color purity",
                                                          "Blue color purity"};

// Indexed by the mode number itself; the empty strings at 08h to 0Ch and 0Fh keep the later names
// in place, so 0Dh finds the 320x200x16 entry.
constexpr std::array<std::string_view, 0x14> kModeNames = {
    "Text 40x25 (mode 00H)",         "Text 40x25 (mode 01H)",          "Text 80x25 (mode 02H)",
    "Text 80x25 (mode 03H)",         "Graphics 320x200x4 (mode 04H)",  "Graphics 320x200x4 (mode 05H)",
    "Graphics 640x200x2 (mode 06H)", "Text 80x25 (mode 07H)",          "",
    "",                              "",                               "",
    "",                              "Graphics 320x200x16 (mode 0DH)", "Graphics 640x200x16 (mode 0EH)",
    "",                              "Graphics 640x350x16 (mode 10H)", "Graphics 640x480x2 (mode 11H)",
    "Graphics 640x480x16 (mode 12H)", "Graphics 320x200x256 (mode 13H)",
};

constexpr uint8_t kTextModes[] = {0, 1, 2, 3, 7};
constexpr uint8_t kGraphicsModes[] = {4, 5, 6, 0x0D, 0x0E, 0x10, 0x11, 0x12, 0x13};

template <size_t N>
std::string_view Pick(const std::array<std::string_view, N>& names, uint32_t number) {
  // Numbers start at 1 because test 0 means a heading. Zero or a number past the table gives an
  // empty name, which stands for no such entry: kSerialTests has four names, so 4 gives IRQ level
  // and 5 gives nothing.
  return number >= 1 && number <= N ? names[number - 1] : std::string_view();
}

// Names of the tests directly under a group or under a memory subgroup.
std::string_view PlainTestName(uint32_t group, uint32_t subgroup, uint32_t test) {
  switch (group) {
    case kCpuGroup: return Pick(kCpuTests, test);
    case kMemoryGroup:
      switch (subgroup) {
        case kBaseSubgroup:
        case kExtendedSubgroup: return Pick(kChunkTests, test);
        case kEmsSubgroup: return Pick(kEmsTests, test);
        case kXmsSubgroup: return Pick(kXmsTests, test);
        case kVideoRamSubgroup: return Pick(kVideoRamTests, test);
        default: return {};
      }
    case kDisketteGroup: return Pick(kDisketteTests, test);
    case kFixedDiskGroup: return Pick(kFixedDiskTests, test);
    case kSerialGroup: return Pick(kSerialTests, test);
    case kParallelGroup: return Pick(kParallelTests, test);
    case kKeyboardGroup: return Pick(kKeyboardTests, test);
    case kMouseGroup: return Pick(kMouseTests, test);
    case kGamePortGroup: return Pick(kGameTests, test);
    default: return {};
  }
}

void SetTitle(char (&field)[41], std::string_view name, std::string_view suffix) {
  std::string text(name);
  text += suffix;
  SetFieldText(field, text);
}

bool IsMemoryRangeSubgroup(uint32_t group, uint32_t subgroup) {
  return group == kMemoryGroup && subgroup >= kBaseSubgroup && subgroup <= kXmsSubgroup;
}

// Writes a full set of defaults first, then the groups change just what differs, so these fields
// keep nothing of an earlier layout. The serial group, for example, ends at 76 by 8 with the
// status in column 16 and keeps row 3.
void SetLayout(TestSettings& s, uint32_t group, uint32_t subgroup, int testsColumn) {
  s.showTestLines = 1;
  s.groupWindow = 1;
  s.subgroupWindow = 1;
  s.windowX = uint8_t(testsColumn + 2);
  s.windowY = 3;
  s.windowWidth = 50;
  s.windowHeight = 3;
  s.fixedHeight = 0;
  s.statusColumn = 30;
  s.currentRow = 3;
  const bool memoryRange = IsMemoryRangeSubgroup(group, subgroup);
  switch (group) {
    case kMemoryGroup:
      s.groupWindow = 0;
      if (memoryRange) {
        s.windowWidth = 76;
        s.windowHeight = 16;
        s.fixedHeight = 1;
        s.currentRow = 6;
      }
      break;
    case kDisketteGroup:
      s.windowWidth = 65, s.windowHeight = 10, s.fixedHeight = 1, s.statusColumn = 22;
      break;
    case kFixedDiskGroup: s.windowWidth = 65, s.windowHeight = 11, s.fixedHeight = 1; break;
    case kSerialGroup: s.windowWidth = 76, s.windowHeight = 8, s.statusColumn = 16; break;
    case kParallelGroup: s.windowWidth = 65, s.statusColumn = 22; break;
    case kVideoGroup: s.groupWindow = 0, s.windowWidth = 60, s.statusColumn = 40; break;
    case kKeyboardGroup: s.showTestLines = 0, s.windowWidth = 80, s.windowHeight = 14, s.fixedHeight = 1; break;
    case kMouseGroup:
      s.showTestLines = 0, s.windowX = 0, s.windowY = 0, s.windowWidth = 80, s.windowHeight = 22;
      s.fixedHeight = 1;
      break;
    case kGamePortGroup: s.showTestLines = 0, s.windowWidth = 45, s.windowHeight = 18, s.fixedHeight = 1; break;
    default: break;
  }
}

}  // namespace

std::string_view GroupName(uint32_t group) { return group < kGroupCount ? kGroupNames[group] : std::string_view(); }

int SubgroupCount(uint32_t group) {
  if (group == kMemoryGroup) return int(kMemorySubgroups.size());
  if (group == kVideoGroup) return int(kVideoSubgroups.size());
  return 0;
}

std::string_view SubgroupName(uint32_t group, uint32_t subgroup) {
  if (group == kMemoryGroup) return Pick(kMemorySubgroups, subgroup);
  if (group == kVideoGroup) return Pick(kVideoSubgroups, subgroup);
  return {};
}

int TestCount(uint32_t group, uint32_t subgroup) {
  if (group == kVideoGroup) {
    TestSettings scratch{};
    FillVideoModeList(scratch, subgroup);
    return scratch.videoModeCount;
  }
  // Counts up to the first empty name, so the name tables used here must not have gaps.
  int n = 0;
  while (!PlainTestName(group, subgroup, uint32_t(n + 1)).empty()) ++n;
  return n;
}

std::string_view VideoModeName(uint8_t mode) { return mode < kModeNames.size() ? kModeNames[mode] : std::string_view(); }

// Slot 0 stays unused so that a test number indexes its mode directly: subgroup 7 gives {0, 3, 7}
// with a count of 2, and test 2 runs mode 7. The old list is cleared first, and an unknown
// subgroup leaves a count of 0.
void FillVideoModeList(TestSettings& s, uint32_t subgroup) {
  std::memset(s.videoModes, 0, sizeof s.videoModes);
  int n = 0;
  auto add = [&](uint8_t mode) {
    if (n + 1 < int(sizeof s.videoModes)) s.videoModes[++n] = mode;
  };
  switch (subgroup) {
    case 1:
      for (uint8_t m : kTextModes) add(m);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      for (uint8_t m : kTextModes) add(m);
      for (uint8_t m : kGraphicsModes) add(m);
      break;
    case 6: add(3), add(3), add(3); break;
    case 7: add(3), add(7); break;
    case 8:
      for (uint8_t m : kGraphicsModes) add(m);
      break;
    case 9: add(0), add(1), add(2), add(3); break;
    default: break;
  }
  s.videoModeCount = uint8_t(n);
}

// Returns 1 and fills the titles and current numbers if the id names a heading or a test, else 0
// with blank titles. The current numbers change only on success, but the video branch may have
// replaced the mode list before a refusal. Id 000002h, for instance, gives the titles CPU (Main
// System) Tests and CPU Functionality test.
int DescribeTest(TestSettings& s, uint32_t rawId, int testsColumn) {
  // Flag bits such as kTestSelected are cut off, so entries taken straight from the list work too.
  const uint32_t id = rawId & kTestIdMask;
  const uint32_t group = GroupOf(id), subgroup = SubgroupOf(id), test = TestOf(id);
  SetFieldText(s.groupTitle, "");
  SetFieldText(s.subgroupTitle, "");
  SetFieldText(s.testTitle, "");
  if (group >= kGroupCount) return 0;
  const int subgroups = SubgroupCount(group);
  if (subgroup != 0 && int(subgroup) > subgroups) return 0;
  // In a group with subgroups a test needs one, so 010001h, a memory test without a subgroup, is
  // refused.
  if (subgroup == 0 && test != 0 && subgroups != 0) return 0;
  std::string_view testName;
  if (group == kVideoGroup && subgroup != 0) {
    FillVideoModeList(s, subgroup);
    if (test > s.videoModeCount) return 0;
    if (test != 0)
      testName = subgroup == 6 ? Pick(kPurityTests, test) : VideoModeName(s.videoModes[test]);
  } else if (test != 0) {
    testName = PlainTestName(group, subgroup, test);
    if (testName.empty()) return 0;
  }
  SetTitle(s.groupTitle, GroupName(group), " Tests");
  if (subgroup != 0) SetTitle(s.subgroupTitle, SubgroupName(group, subgroup), " tests");
  // Video tests are named after their mode or colour alone.
  if (test != 0) SetTitle(s.testTitle, testName, group == kVideoGroup ? "" : " test");
  s.currentGroup = group << 16;
  s.currentSubgroup = subgroup;
  s.currentTest = test;
  // The layout belongs to the heading: describing each test must not move
  // the row the runner writes its next line on.
  if (test == 0) SetLayout(s, group, subgroup, testsColumn);
  return 1;
}

// Walks the ids upward, so the list comes out in ascending order with headings ahead of their
// tests. In the CPU group 000000h to 00000Dh are stored; 00000Eh is refused and leads to 000100h,
// which is refused too and leads to 010000h. DescribeTest works on s itself, so its titles, layout
// and current numbers are overwritten on the way.
int BuildTestList(TestSettings& s, int testsColumn) {
  std::memset(s.testList, 0, sizeof s.testList);
  s.testCount = 0;
  s.reserved250[0] = s.reserved250[1] = 0;
  int entries = 0;
  uint32_t id = 0;
  // Every step either stores an entry or moves on to the next subgroup or
  // group, so the walk ends after at most a few hundred steps.
  while (id < kTestIdEnd) {
    if (DescribeTest(s, id, testsColumn)) {
      // A full list ends the walk, and the ids that remain are left out.
      if (entries == kTestListCapacity) break;
      s.testList[entries++] = id;
      id += 1;
    } else if (TestOf(id) != 0) {
      // The first missing test number ends its subgroup; the low byte is cleared before the step
      // so that the next id is a heading.
      id = (id & ~0xFFu) + 0x100;
    } else if (SubgroupOf(id) != 0) {
      id = (id & ~0xFFFFu) + 0x10000;
    } else {
      id += 0x10000;
    }
  }
  s.testCount = uint16_t(entries);
  return entries;
}

void ClearTestSelection(TestSettings& s) {
  // The stored count is capped at kTestListCapacity, so a record with too large a count cannot
  // lead the loop past the list.
  const int n = s.testCount <= kTestListCapacity ? s.testCount : kTestListCapacity;
  for (int i = 0; i < n; ++i) s.testList[i] &= ~kTestSelected;
}

// Changes just the one entry with this id; a heading does not carry its tests along. Returns the
// entry's position counted from 1, or 0 if the id is not listed.
int SetTestSelected(TestSettings& s, uint32_t id, bool on) {
  id &= kTestIdMask;
  const int n = s.testCount <= kTestListCapacity ? s.testCount : kTestListCapacity;
  for (int i = 0; i < n; ++i) {
    if ((s.testList[i] & kTestIdMask) != id) continue;
    if (on)
      s.testList[i] |= kTestSelected;
    else
      s.testList[i] &= ~kTestSelected;
    return i + 1;
  }
  return 0;
}

// Returns 1 for selected, 0 for listed but not selected and -1 for an id that is not in the list.
int TestSelectionState(const TestSettings& s, uint32_t id) {
  id &= kTestIdMask;
  const int n = s.testCount <= kTestListCapacity ? s.testCount : kTestListCapacity;
  for (int i = 0; i < n; ++i) {
    const uint32_t entry = s.testList[i];
    // Relies on the ascending order: once a larger id turns up, the wanted one cannot follow.
    if ((entry & kTestIdMask) > id) return -1;
    if ((entry & kTestIdMask) == id) return (entry & kTestSelected) ? 1 : 0;
  }
  return -1;
}

bool IsVideoMemoryAt(const MemoryMap& map, uint32_t linear) {
  const int n = map.entryCount < kMemoryMapMaxEntries ? map.entryCount : kMemoryMapMaxEntries;
  for (int i = 0; i < n; ++i) {
    const MemoryMapEntry& e = map.entries[i];
    // The end is computed in 64 bits: a range of 10000h bytes at FFFF0000h ends at 100000000h,
    // which would wrap to 0 in 32 bits and match nothing.
    const uint64_t start = e.start, end = uint64_t(e.start) + e.size;
    if (linear >= start && linear < end) return e.type == kEntryVideoRam;
  }
  return false;
}

uint32_t BaseMemoryKb(const MemoryMap& map) {
  const uint32_t highest = map.areaEnd[kAreaProgram];
  // The area end is the last address inside it, hence the + 1: 9FFFFh gives A0000h / 1024 = 640.
  return highest == 0 ? 0 : (highest + 1) / 1024;
}

namespace {

// Expects the mode list of this very subgroup in s, which TestApplies fills just before the call.
bool VideoTestApplies(const TestSettings& s, const MachineFacts& f, uint32_t subgroup, uint32_t test) {
  if (test > s.videoModeCount) return false;
  const uint8_t c = s.videoModes[test];
  const uint8_t d = f.block.videoType[0];
  const bool b800 = IsVideoMemoryAt(f.map, 0xB8000), b000 = IsVideoMemoryAt(f.map, 0xB0000),
             a000 = IsVideoMemoryAt(f.map, 0xA0000);
  // A mode needs video RAM at its own address: 0 to 6 at B8000h, 7 at B0000h, 8 and up at A0000h.
  if (!((c > 6 || b800) && (c != 7 || b000) && (c < 8 || a000))) return false;
  // The display type then narrows the choice: mode 11h with video RAM at A0000h passes for type 7
  // but not for type 4, which stops at 10h. Types not listed here run no video test.
  switch (d) {
    case 1: return c == 7;
    case 2: return c <= 6 && subgroup != 9;
    case 4:
    case 5: return c <= 0x10 && c != 7;
    case 7:
    case 8:
    case 100: return c != 7;
    default: return false;
  }
}

bool MemoryApplies(TestSettings& s, const MachineFacts& f, uint32_t subgroup, uint32_t test) {
  const uint8_t d = f.block.videoType[0];
  switch (subgroup) {
    case 0:
    case kBaseSubgroup: return true;
    // Extended memory is offered only while neither an EMS nor an XMS version is recorded.
    case kExtendedSubgroup: return f.block.cmosExtMemKb != 0 && f.ems.version == 0 && f.xms.version == 0;
    case kEmsSubgroup: return f.ems.state == 2;
    case kXmsSubgroup: return f.xms.version != 0;
    case kVideoRamSubgroup:
      switch (test) {
        case 0: return true;
        case 1: return IsVideoMemoryAt(f.map, 0xB0000);
        case 2:
        case 3: return IsVideoMemoryAt(f.map, 0xB8000);
        case 4: return (d >= 4 && d <= 10) || d >= 13;
        case 5: return d > 6;
        case 6: return IsVideoMemoryAt(f.map, 0xA0000) && (d == 7 || d == 8 || d == 100);
        default: return false;
      }
    default: (void)s; return false;
  }
}

}  // namespace

bool TestApplies(TestSettings& s, const MachineFacts& f, uint32_t rawId) {
  const uint32_t id = rawId & kTestIdMask;
  const uint32_t group = GroupOf(id), subgroup = SubgroupOf(id), test = TestOf(id);
  const bool link = f.block.linkActive != 0;
  switch (group) {
    case kCpuGroup: return true;
    case kMemoryGroup: return MemoryApplies(s, f, subgroup, test);
    case kDisketteGroup:
      // Type 1 counts as a fixed disk in the next case and 0 as neither, so the other values are
      // taken as diskette drives.
      for (uint8_t t : f.block.driveType)
        if (t != 0 && t != 1) return true;
      return false;
    case kFixedDiskGroup:
      for (uint8_t t : f.block.driveType)
        if (t == 1) return true;
      return false;
    case kSerialGroup:
      for (int i = 0; i < 4; ++i)
        if (f.block.serialPort[i] != 0) return true;
      return false;
    case kParallelGroup:
      for (int i = 0; i < 3; ++i)
        if (f.block.parallelPort[i] != 0) return true;
      return false;
    case kVideoGroup:
      // An active link rules out the video tests, and further down the keyboard, mouse and game
      // port, whatever the hardware.
      if (link) return false;
      if (subgroup == 0 || test == 0) return true;
      FillVideoModeList(s, subgroup);
      return VideoTestApplies(s, f, subgroup, test);
    case kKeyboardGroup: return !link;
    // The order counts: mouseResets is not called while the link is active, nor when it is unset.
    case kMouseGroup: return !link && f.mouseResets && f.mouseResets();
    case kGamePortGroup: return !link && f.block.gameAxes != 0;
    default: return false;
  }
}

int DeviceItemCount(uint32_t group) {
  switch (group) {
    case kDisketteGroup: return 4;
    case kFixedDiskGroup: return 2;
    case kSerialGroup: return 4;
    case kParallelGroup: return 3;
    default: return 0;
  }
}

// Drives are numbered from 0 and ports from 1, so index 0 is Diskette drive 0 but Serial port
// COM1:.
std::string DeviceItemName(uint32_t group, int index) {
  switch (group) {
    case kDisketteGroup: return "Diskette drive " + std::to_string(index);
    case kFixedDiskGroup: return "Fixed disk " + std::to_string(index);
    case kSerialGroup: return "Serial port COM" + std::to_string(index + 1) + ":";
    case kParallelGroup: return "Parallel port LPT" + std::to_string(index + 1) + ":";
    default: return {};
  }
}

// A diskette index is matched against the BIOS numbers of the first four entries, while a fixed
// disk index is the rank among the type 1 entries: with types {3, 1, 1} index 1 is the third
// entry.
bool DeviceExists(const OverlayBlock& b, uint32_t group, int index) {
  switch (group) {
    case kDisketteGroup:
      for (int e = 0; e < 4; ++e)
        if (b.driveType[e] != 0 && b.driveType[e] != 1 && b.driveBiosNumber[e] == index) return true;
      return false;
    case kFixedDiskGroup: {
      int n = 0;
      for (int e = 0; e < 6; ++e)
        if (b.driveType[e] == 1 && n++ == index) return true;
      return false;
    }
    case kSerialGroup: return index < 4 && b.serialPort[index] != 0;
    case kParallelGroup: return index < 3 && b.parallelPort[index] != 0;
    default: return false;
  }
}

// Returns a reference, so the caller can change the mask in place. A group without a mask of its
// own also gets the parallel mask, so pass only groups whose DeviceItemCount is not 0.
uint8_t& DeviceMask(TestSettings& s, uint32_t group) {
  switch (group) {
    case kDisketteGroup: return s.disketteMask;
    case kFixedDiskGroup: return s.fixedDiskMask;
    case kSerialGroup: return s.serialMask;
    default: return s.parallelMask;
  }
}

}  // namespace kv
