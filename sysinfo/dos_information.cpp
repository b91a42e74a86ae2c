/*
 * Shows the three DOS views: an overview of DOS table sizes, the device driver chain with a detail
 * window, and the master environment. The overview draws straight from the memory map record,
 * while the other two build a Probe over the machine, collect their data once and then scroll
 * through that copy. Each view saves the screen, opens its window, handles keys until Esc or the
 * key limit, and restores the screen. Drawing is kept apart from key handling so that a format
 * change or a scroll can repeat it.
 */
#include "sysinfo/dos_information.h"

#include <algorithm>
#include <cstdio>

#include "overlay/client/client_routines.h"
#include "overlay/records/record_io.h"
#include "probe/probe_services.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

void Put(ServiceClient& c, int column, int row, std::string_view text) {
  PutText(c, column, row, c.Text(text));
}

// Right-aligned so its last character sits on `lastColumn`.
void PutEndingAt(ServiceClient& c, int lastColumn, int row, std::string_view text) {
  PutTextRight(c, lastColumn + 1, row, text);
}

// Fills the digits from the right and drops what does not fit: 12345h with 4 digits gives "2345".
std::string Hex(uint32_t v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[size_t(i)] = kDigits[v & 15];
  return s;
}

// The NUL device's segment: headers there belong to DOS itself.
constexpr uint16_t kDosDeviceSegment = 0x0070;
constexpr int kDeviceWindowWidth = 57;
constexpr int kDeviceWindowRow = 9;
// Rows 0 to 5 hold the fields and the bit pattern, 6 to 13 the bit texts and 14 the link to the
// next driver.
constexpr int kDetailRows = 15;
constexpr int kEnvStringLimit = 240;
constexpr int kEnvWidthLimit = 80;

int EntryIndexAt(const MemoryMap& map, uint32_t linear) {
  // The last entry holding it is the innermost: entries are sorted by start.
  int found = -1;
  // The count comes from a record, so it is capped at the size of the entry array.
  const int n = std::min<int>(map.entryCount, kMemoryMapMaxEntries);
  for (int i = 0; i < n; ++i) {
    const uint32_t start = map.entries[i].start, size = map.entries[i].size;
    // Comparing the distance from `start` avoids the overflow that start + size could give at the
    // top of the range; an entry of size 0 holds nothing. With entries at 1000h (size 500h) and
    // 1200h (size 40h), address 1210h finds the second.
    if (linear >= start && linear - start < size) found = i;
  }
  return found;
}

std::string CountText(uint32_t a, uint32_t b, bool second) {
  return second ? std::to_string(a) + ", " + std::to_string(b) : std::to_string(a);
}

// The printed form of a row in DrawDeviceRows. Its fields start at 0, 9, 21, 39, 45 and 51, and
// printing from column 1 puts them at the window's columns 1, 10, 22, 40, 46 and 52; a change to
// one layout needs the same change in the other.
std::string DeviceListLine(const MemoryMap& map, const DeviceInfo& d) {
  std::string line = Hex(d.Linear(), 6) + "   " + FieldText(d.name).data();
  line = PadTo(line, 21, ' ') + MapEntryNameAt(map, d.Linear());
  // Cutting at 38 leaves 17 characters of the owner's name and a blank before the attribute.
  line = PadTo(line.substr(0, std::min<size_t>(line.size(), 38)), 39, ' ') + Hex(d.attribute, 4);
  return line + "  " + Hex(d.strategy, 4) + "  " + Hex(d.interrupt, 4);
}

// Takes the messages and progress of a Probe and drops them, so reading data for a view does not
// draw over the screen.
class SilentServices final : public ProbeServices {
 public:
  void ShowErrorLine(std::string_view) override {}
  void Progress(std::string_view) override {}
  void ScanAddress(uint32_t) override {}
  std::string IdString() override { return {}; }
};

void ShowDeviceDetail(ServiceClient& c, const MemoryMap& map, Probe& probe, int index, int menuColumn) {
  DeviceInfo d;
  // Looked up before the screen is saved, so an index without a device leaves the display as it
  // was.
  if (!probe.deviceAt(index, d)) return;
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, menuColumn, kDeviceWindowRow, kDeviceWindowWidth, kDetailRows, c.Text(kDeviceDetailTitle), true);
  DrawDeviceDetail(c, map, d);
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    const int key = GetKey(c);
    if (key == viewkey::kEsc) break;
    if (key == viewkey::kF10) {
      PrintWindow(c, c.Text(kDeviceDetailTitle), true);
    } else if (key == viewkey::kF2) {
      ChooseDisplayFormat(c, 1);
      // The numbers are already on the screen in the old format, so the whole window is drawn
      // again.
      DrawDeviceDetail(c, map, d);
    }
  }
  // 0 means that no screen was saved, and then there is nothing to restore.
  if (saved) RestoreScreen(c, saved);
}

}  // namespace

// Bit 15 selects the meaning of bit 13: output until busy for a character device, the format for a
// block device. For the latter the sense is reversed, a set bit reading "Not IBM Format". So 2000h
// gives "Not IBM Format" and "Block Device", while 8000h gives "OTB Not Supported" and "Character
// Device".
std::string DeviceBitText(int bit, uint16_t attribute) {
  const bool set = attribute & (1u << bit);
  const bool character = attribute & 0x8000;
  const std::string no = set ? "" : "Not ";
  switch (bit) {
    case 0: return no + "Standard Input";
    case 1: return no + "Standard Output";
    case 2: return no + "NUL Device";
    case 3: return no + "Clock Device";
    case 4: return set ? "INT 29H Output Supported" : "INT 29H Not Supported";
    case 6: return "GIOCTL " + no + "Supported";
    case 11: return "OCRM " + no + "Supported";
    case 12: return no + "Network Device";
    case 13: return character ? "OTB " + no + "Supported" : std::string(set ? "Not " : "") + "IBM Format";
    case 14: return "IOCTL " + no + "Supported";
    case 15: return character ? "Character Device" : "Block Device";
    default: return "Reserved";
  }
}

std::string MapEntryNameAt(const MemoryMap& map, uint32_t linear) {
  const int i = EntryIndexAt(map, linear);
  return i < 0 ? std::string() : std::string(FieldText(map.entries[i].name));
}

// Returns 0 when no entry holds the address, which the detail window takes as a cue to leave out
// its size line.
uint32_t MapEntrySizeAt(const MemoryMap& map, uint32_t linear) {
  const int i = EntryIndexAt(map, linear);
  return i < 0 ? 0 : map.entries[i].size;
}

// The stacks row appears only when there are stacks; ShowDosOverview chooses 7 or 6 window rows by
// the same test, and the two must agree.
void DrawDosOverview(ServiceClient& c, const MemoryMap& m) {
  const bool stacks = m.stackCount != 0;
  UseHeadingColor(c);
  Put(c, 37, 0, "Size");
  static const char* kLabels[] = {"DOS Version", "Buffers", "Files", "FCBs", "Drivers", "Last drive", "Stacks"};
  for (int row = 0; row < (stacks ? 7 : 6); ++row) PutLabel(c, 15, row, kLabels[row]);

  UseInfoColor1(c);
  PutUint32(c, 15, 0, m.dosMajor, 2);
  Put(c, 17, 0, ".");
  // The minor version always takes two digits: 1 shows as "01", as in 4.01, and 30 as "30".
  if (m.dosMinor < 10) {
    Put(c, 18, 0, "0");
    PutUint32(c, 19, 0, m.dosMinor, 1);
  } else {
    PutUint32(c, 18, 0, m.dosMinor, 2);
  }
  if (m.dosKind == 4) Put(c, 21, 0, "(DRDOS 5.0)");

  Put(c, 16, 1, CountText(m.bufferCount, m.secondaryBuffers, m.secondaryBuffers != 0));
  Put(c, 16, 2, CountText(m.fileCount, 0, false));
  Put(c, 16, 3, CountText(m.fcbCount, m.protectedFcbs, true));
  Put(c, 16, 4, CountText(m.deviceCount, 0, false));
  // `lastDrive` counts from 1, so 5 shows "E:". A value outside 1 to 26 has no letter and leaves
  // the field empty.
  if (m.lastDrive >= 1 && m.lastDrive <= 26) Put(c, 16, 5, std::string(1, char('A' + m.lastDrive - 1)) + ":");
  // In the order of the labels from "Buffers" on; the version in row 0 has no size, hence row - 1
  // as the index.
  const uint32_t sizes[] = {m.buffersSize, m.filesSize, m.fcbsSize, m.driversSize, m.cdsSize, m.stacksSize};
  for (int row = 1; row <= (stacks ? 6 : 5); ++row) PutSizeK(c, 35, row, sizes[row - 1], 6);
  if (stacks) Put(c, 16, 6, CountText(m.stackCount, m.stackSize, true));
}

void DrawDeviceRows(ServiceClient& c, const MemoryMap& map, const std::vector<DeviceInfo>& devices, int top,
                    int rows) {
  UseInfoColor1(c);
  for (int row = 0; row < rows; ++row) {
    // Blanked first, so a shorter name or a row past the end leaves nothing of the previous text.
    // Row 0 belongs to the heading.
    BlankField(c, 0, row + 1, kDeviceWindowWidth);
    const size_t index = size_t(top + row);
    if (index >= devices.size()) continue;  // past the end of the chain: blank
    const DeviceInfo& d = devices[index];
    PutHex24(c, 1, row + 1, d.Linear());
    Put(c, 10, row + 1, FieldText(d.name));
    Put(c, 22, row + 1, MapEntryNameAt(map, d.Linear()).substr(0, 17));
    PutHex16(c, 40, row + 1, d.attribute);
    PutHex16(c, 46, row + 1, d.strategy);
    PutHex16(c, 52, row + 1, d.interrupt);
  }
}

void DrawDeviceDetail(ServiceClient& c, const MemoryMap& map, const DeviceInfo& d) {
  for (int row = 0; row < kDetailRows; ++row) BlankField(c, 0, row, kDeviceWindowWidth);
  // For a header in DOS's own segment the enclosing map entry would give the size of DOS's area,
  // not the driver's, so the size is left out.
  const uint32_t size = d.segment != kDosDeviceSegment ? MapEntrySizeAt(map, d.Linear()) : 0;
  PutLabel(c, 10, 0, "Name");
  UseInfoColor1(c);
  Put(c, 11, 0, FieldText(d.name));
  PutLabel(c, 30, 0, "Segment");
  UseInfoColor1(c);
  PutHex16(c, 31, 0, d.segment);
  PutLabel(c, 45, 0, "Offset");
  UseInfoColor1(c);
  PutHex16(c, 46, 0, d.offset);
  if (size) {
    PutLabel(c, 10, 1, "Size");
    UseInfoColor1(c);
    PutHex24(c, 11, 1, size);
  }
  PutLabel(c, 20, 2, "Strategy offset");
  UseInfoColor1(c);
  PutHex16(c, 21, 2, d.strategy);
  PutLabel(c, 45, 2, "Interrupt offset");
  UseInfoColor1(c);
  PutHex16(c, 46, 2, d.interrupt);
  UseHeadingColor(c);
  // The two lines read downward as bit numbers: the six 1s stand above 5 to 0 and make 15 to 10.
  Put(c, 21, 3, "111111");
  Put(c, 21, 4, "5432109876543210");
  PutLabel(c, 20, 5, "Attribute bits");
  UseInfoColor1(c);
  // High byte at 21 and low byte at 29 form one row of 16 digits, each below its bit number.
  PutBinary8(c, 21, 5, d.attribute >> 8);
  PutBinary8(c, 29, 5, d.attribute & 0xFF);
  for (int bit = 0; bit < 16; ++bit) {
    // Bits 0 to 7 go down the left half and 8 to 15 down the right. Bit 11 lands on row 11 % 8 + 6
    // = 9 with its text at 29 + 5 = 34.
    const int row = bit % 8 + 6, block = bit / 8 * 29;
    UseHeadingColor(c);
    PutUint32(c, block + 1, row, uint32_t(bit), 2);
    Put(c, block + 3, row, ":");
    UseInfoColor1(c);
    Put(c, block + 5, row, DeviceBitText(bit, d.attribute));
  }
  UseHeadingColor(c);
  // An offset of FFFFh marks the last header of the chain.
  if (d.nextOffset != 0xFFFF) {
    PutEndingAt(c, 19, 14, "Next driver at:");
    UseInfoColor1(c);
    PutSegOff(c, 21, 14, d.nextSegment, d.nextOffset);
  } else {
    PutEndingAt(c, 34, 14, "Last in driver chain");
  }
}

EnvironmentFacts ReadEnvironment(Probe& probe, uint16_t envSeg) {
  EnvironmentFacts f;
  f.title = "Master Environment Table at " + Hex(envSeg, 4) + "h";
  McbInfo mcb;
  // The memory control block lies one paragraph below the environment: for segment 1234h it is
  // read at 12330h. Its size counts the 16-byte header, which is taken off. Segment 0 has no
  // paragraph below it, and the subtraction would wrap.
  if (envSeg != 0 && probe.readMcb(uint32_t(envSeg - 1) << 4, mcb)) f.size = mcb.size - 16;
  int widest = 0;
  for (int i = 0; i < kChainLimit; ++i) {
    std::string s;
    // Each string is read twice: cut at 80 characters to measure the window, then at 240 for the
    // text that is kept. The return value is the space used, and 0 ends the list.
    const int used = probe.envString(i, envSeg, s, kEnvWidthLimit);
    if (used == 0) break;
    f.used += uint32_t(used);
    widest = std::max(widest, int(s.size()));
    probe.envString(i, envSeg, s, kEnvStringLimit);
    f.strings.push_back(s);
  }
  int width = widest + 2;
  if (int(f.title.size()) > width) width = int(f.title.size()) + 4;
  // A longest string of 60 gives a width of 62; one of 80 gives 82, cut to 76, and its rest is
  // reached by scrolling sideways. The lower bound of 45 always has room for the 33-character
  // title.
  f.width = std::clamp(width, 45, 76);
  return f;
}

void ShowDosOverview(ServiceClient& c, const MemoryMap& map) {
  const uint16_t saved = SaveScreen(c);
  OpenItemWindow(c, 45, map.stackCount ? 7 : 6, {});
  DrawDosOverview(c, map);
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    const int key = GetKeyUpper(c);
    if (key == viewkey::kEsc) break;
    if (key == viewkey::kF10) PrintWindow(c, c.Text(kDosOverviewTitle), true);
  }
  if (saved) RestoreScreen(c, saved);
}

void ShowDeviceDrivers(ServiceClient& c, const MemoryMap& map, MachineAccess& machine, int menuColumn) {
  SilentServices quiet;
  Probe probe(machine, quiet);
  probe.UseRecords(&map, nullptr, nullptr);
  const std::vector<DeviceInfo> devices = probe.DeviceChain();
  const int total = int(devices.size());
  // At least one row, so an empty chain still gets a window, with a blank line.
  const int visible = std::min(std::max(total, 1), kDeviceRowsMax);
  uint16_t cursor = 0, top = 0;
  uint16_t saved = SaveScreen(c);
  bool open = false;
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    if (!open) {
      OpenWindow(c, menuColumn, kDeviceWindowRow, kDeviceWindowWidth, visible + 1, c.Text(kDeviceDriversTitle), true);
      UseHeadingColor(c);
      Put(c, 1, 0, kDeviceListHeading);
      DrawDeviceRows(c, map, devices, top, visible);
      SetPromptLine(c, c.Text("\263F2 Format\263F3 Detail\263"));
      open = true;
    }
    // Kept because ScrollList changes `top` and `cursor` itself; the rows are drawn again only if
    // the list has scrolled or the format may have changed.
    const uint16_t shownTop = top;
    const int key = ScrollList(c, 1, uint16_t(visible), uint16_t(total), &cursor, &top);
    if (key == viewkey::kEsc) break;
    if (key == viewkey::kF3 && total > 0) {
      // `cursor` counts from the first visible row, so the device's index is top + cursor.
      ShowDeviceDetail(c, map, probe, top + cursor, menuColumn);
      // The list opens again on the screen it first opened on.
      if (saved) {
        RestoreScreen(c, saved);
        // Saved anew, so that the restore at the end still has a screen of its own after this one
        // was taken back.
        saved = SaveScreen(c);
      }
      open = false;
      continue;
    }
    if (key == viewkey::kF10) {
      if (BeginPrint(c, c.Text(kDeviceDriversTitle), c.Text(kDeviceListHeading, 1), true)) {
        PrintEchoOn(c);
        // Prints the whole chain, not just the rows in the window.
        for (int row = 0; row < total; ++row) Put(c, 1, row, DeviceListLine(map, devices[size_t(row)]));
        PrintEchoOff(c);
        EndPrint(c);
      }
      SetPromptLine(c, c.Text("\263F2 Format\263F3 Detail\263"));
    }
    if (top != shownTop || key == viewkey::kF2) DrawDeviceRows(c, map, devices, top, visible);
  }
  if (saved) RestoreScreen(c, saved);
}

void ShowEnvironment(ServiceClient& c, const MemoryMap& map, MachineAccess& machine) {
  SilentServices quiet;
  Probe probe(machine, quiet);
  probe.UseRecords(&map, nullptr, nullptr);
  const EnvironmentFacts f = ReadEnvironment(probe, map.masterEnvSegment);
  const int total = int(f.strings.size());
  const int rows = std::min(std::max(total, 1), kEnvRowsMax);
  const int shown = f.width - 1;  // characters from column 1 to the frame
  const uint16_t saved = SaveScreen(c);
  OpenItemWindow(c, uint16_t(f.width), uint16_t(rows + 3), c.Text(f.title));
  UseHeadingColor(c);
  RepeatCharAcross(c, 0, rows + 1, 0xC4, uint16_t(f.width));
  PutEndingAt(c, 7, rows + 2, "Size:");
  PutEndingAt(c, 21, rows + 2, "Used:");
  PutEndingAt(c, 39, rows + 2, "Available:");
  UseInfoColor1(c);
  PutUint32(c, 9, rows + 2, f.size, 5);
  PutUint32(c, 22, rows + 2, f.used, 5);
  // Shows 0 rather than a wrapped number when the size is smaller than the space used.
  PutUint32(c, 40, rows + 2, f.size >= f.used ? f.size - f.used : 0, 5);

  uint16_t cursor = 0, top = 0;
  // The sideways shift belongs to one string, the one numbered `sidewaysOf`; the others are drawn
  // from their start.
  int sideways = 0, sidewaysOf = 0;
  auto draw = [&] {
    UseInfoColor1(c);
    for (int row = 0; row < rows; ++row) {
      BlankField(c, 0, row + 1, f.width);
      const int index = top + row;
      if (index >= total) continue;
      const std::string& s = f.strings[size_t(index)];
      // Capped at the length, as substr throws when asked to start past the end.
      const size_t from = index == sidewaysOf ? std::min(size_t(sideways), s.size()) : 0;
      Put(c, 1, row + 1, s.substr(from, size_t(shown)));
    }
  };
  draw();
  SetFormatPrompt(c, false);
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    const int key = ScrollList(c, 0xFFFF, uint16_t(rows), uint16_t(total), &cursor, &top);
    if (key == viewkey::kEsc) break;
    const int at = top + cursor;
    // Moving to another string drops the shift, so the one just left returns to its start on the
    // next draw.
    if (at != sidewaysOf) sideways = 0, sidewaysOf = at;
    if (key == viewkey::kLeft && sideways > 0) --sideways;
    // Stops once the last character is visible: 100 characters in a window showing 75 allow 25
    // steps. The test of `at` covers an empty environment, where there is no string to index.
    if (key == viewkey::kRight && at < total && sideways + shown < int(f.strings[size_t(at)].size())) ++sideways;
    if (key == viewkey::kF10) {
      if (BeginPrint(c, c.Text(f.title), {}, true)) {
        PrintEchoOn(c);
        // Prints the strings from their start as they were kept, up to 240 characters, whatever
        // the shift on the screen.
        for (int row = 0; row < total; ++row) Put(c, 1, row, f.strings[size_t(row)]);
        PrintEchoOff(c);
        EndPrint(c);
      }
      SetFormatPrompt(c, false);
    }
    draw();
  }
  if (saved) RestoreScreen(c, saved);
}

}  // namespace kv
