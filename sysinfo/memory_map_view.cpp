/*
 * Shows the memory map in two levels. ShowMemoryMap lists the three areas with their bounds and
 * size; Enter or an area's first letter opens ShowDetail, which scrolls through the entries of
 * that area and prints them on F10. Both save the screen before opening their window and put it
 * back after Esc. An area's entries are a run of map.entries from firstOfArea to lastOfArea, and
 * AreaRowCount gives its length to the drawing, scrolling and printing code.
 */
#include "sysinfo/memory_map_view.h"

#include <algorithm>
#include <cctype>

#include "overlay/client/client_routines.h"
#include "overlay/records/record_io.h"
#include "probe/memory_table.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

void Put(ServiceClient& c, int column, int row, std::string_view text) {
  PutText(c, column, row, c.Text(text));
}

// "KB in 6 columns": whole kilobytes, truncated, right-aligned.
void PutKb6(ServiceClient& c, int column, int row, uint32_t bytes) { PutUint32(c, column, row, bytes / 1024, 6); }

// Six digits hold the low 24 bits; 0xA0000 gives "0A0000".
std::string Hex6(uint32_t v) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(6, '0');
  for (int i = 5; i >= 0; --i, v >>= 4) s[size_t(i)] = kDigits[v & 15];
  return s;
}

std::string NameOf(const MemoryMapEntry& e) {
  std::string name(FieldText(e.name));
  if (e.type == kEntryEnvironment) name += " (ENV)";
  if (e.type == kEntryMasterEnvironment) name += " (MASTER ENV)";
  return name;
}

constexpr int kSummaryWidth = 51;
// Also the width DrawMemoryDetailRows blanks, so window and rows must change together.
constexpr int kDetailWidth = 57;

void ShowDetail(ServiceClient& c, const MemoryMap& map, int area, int menuColumn) {
  const int total = AreaRowCount(map, area);
  // The window grows with the list up to kDetailRowsMax, plus one row for the heading; longer
  // lists scroll.
  const int visible = std::min(total, kDetailRowsMax);
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, menuColumn + 4, area + 8, kDetailWidth, visible + 1, {}, true);
  UseHeadingColor(c);
  Put(c, 1, 0, MemoryDetailHeading());
  uint16_t cursor = 0, top = 0;
  DrawMemoryDetailRows(c, map, area, top, visible);
  SetDumpPrompt(c);
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    // Kept so that the rows are redrawn when scrolling has moved the view, not on a mere cursor
    // move.
    const uint16_t shownTop = top;
    // An empty area has only its heading: no list row to put a cursor on.
    const int key = total == 0 ? GetKeyUpper(c) : ScrollList(c, 1, uint16_t(visible), uint16_t(total), &cursor, &top);
    if (key == viewkey::kEsc) break;
    if (key == viewkey::kF10) {
      if (BeginPrint(c, c.Text(AreaName(area)), c.Text(MemoryDetailHeading(), 1), true)) {
        PrintEchoOn(c);
        // Used only inside the loop, which doesn't run for an empty area, where this index marks
        // no entry.
        const int first = firstOfArea(map, uint8_t(area));
        for (int row = 0; row < total; ++row) Put(c, 1, row, MemoryDetailLine(map.entries[first + row]));
        PrintEchoOff(c);
        EndPrint(c);
      }
      SetDumpPrompt(c);
    }
    if (top != shownTop || key == viewkey::kF2) DrawMemoryDetailRows(c, map, area, top, visible);
  }
  if (saved) RestoreScreen(c, saved);
}

}  // namespace

const char* AreaName(int area) {
  switch (area) {
    case kAreaDosSystem: return "DOS system area";
    case kAreaProgram: return "Program area";
    case kAreaUpperMemory: return "Upper memory area";
    default: return "";
  }
}

std::string MemoryDetailHeading() { return PadTo("Start   End", 40, ' ') + "Size      Kbytes"; }

int AreaRowCount(const MemoryMap& map, int area) {
  // An empty area gives first = last index, last = 0: no rows, not a
  // negative count.
  if (AreaEntryCount(map, uint8_t(area)) == 0) return 0;
  const int first = firstOfArea(map, uint8_t(area));
  const int last = lastOfArea(map, uint8_t(area));
  return last >= first ? std::min(last - first + 1, kMemoryMapMaxEntries) : 0;
}

// The printed form of a row, put at column 1, so its offsets 39 and 49 match columns 40 and 50 in
// DrawMemoryDetailRows. The end is the last byte: start 0A0000 with size 010000 gives 0AFFFF and
// 64 KB. A size of zero shows the start as the end rather than the byte before it.
std::string MemoryDetailLine(const MemoryMapEntry& e) {
  const uint32_t start = e.start, size = e.size;
  std::string line = Hex6(start) + "  " + Hex6(size ? start + size - 1 : start) + "  " + NameOf(e);
  line = PadTo(line, 39, ' ') + Hex6(size);
  std::string kb = std::to_string(size / 1024);
  if (kb.size() < 6) kb.insert(0, 6 - kb.size(), ' ');
  return PadTo(line, 49, ' ') + kb;
}

void DrawMemorySummary(ServiceClient& c, const MemoryMap& map) {
  UseHeadingColor(c);
  Put(c, 21, 0, "Start");
  Put(c, 29, 0, "End");
  Put(c, 37, 0, "Size");
  Put(c, 45, 0, "Kbytes");
  // Areas count from 1, and the rows with them, below the heading on row 0. The first letter gets
  // the key colour because D, P and U pick an area in ShowMemoryMap.
  for (int area = 1; area <= 3; ++area) {
    const std::string name = AreaName(area);
    UseOptionKeyColor(c);
    Put(c, 1, area, name.substr(0, 1));
    UseHeadingColor(c);
    Put(c, 2, area, name.substr(1));
    UseInfoColor1(c);
    const uint32_t start = map.areaStart[area], end = map.areaEnd[area];
    // The end is inclusive: 000000 to 09FFFF gives 0A0000, or 640 KB. An end below the start
    // counts as size 0 instead of wrapping round.
    const uint32_t size = end >= start ? end - start + 1 : 0;
    PutHex24(c, 20, area, start);
    PutHex24(c, 28, area, end);
    PutHex24(c, 37, area, size);
    PutKb6(c, 45, area, size);
  }
}

void DrawMemoryDetailRows(ServiceClient& c, const MemoryMap& map, int area, int top, int rows) {
  const int total = AreaRowCount(map, area);
  const int first = firstOfArea(map, uint8_t(area));
  for (int row = 0; row < rows; ++row) {
    // Blanked before the range check, so rows past the end of the list don't keep old text.
    BlankField(c, 0, row + 1, kDetailWidth);
    const int index = first + top + row;
    if (top + row >= total || index >= kMemoryMapMaxEntries) continue;
    const MemoryMapEntry& e = map.entries[index];
    // The run can include entries marked with another area; those are drawn in the second colour.
    const bool own = e.area == area;
    if (own) UseInfoColor1(c); else UseInfoColor2(c);
    const uint32_t start = e.start, size = e.size;
    PutHex24(c, 1, row + 1, start);
    PutHex24(c, 9, row + 1, size ? start + size - 1 : start);
    if (e.type == kEntryFreeMemory || e.type == kEntryFreeUmb) UseOptionKeyColor(c); else UseInfoColor2(c);
    Put(c, 17, row + 1, NameOf(e));
    // The name may have changed the colour, so it is set again for the size columns.
    if (own) UseInfoColor1(c); else UseInfoColor2(c);
    PutHex24(c, 40, row + 1, size);
    PutKb6(c, 50, row + 1, size);
  }
}

void ShowMemoryMap(ServiceClient& c, const MemoryMap& map, int menuColumn, uint16_t& rememberedRow) {
  // Done before SaveScreen, so the picture restored at the end has the redrawn menus.
  RedrawMenus(c);
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, menuColumn + 2, 6, kSummaryWidth, 4, {}, false);
  DrawMemorySummary(c, map);
  // Limits a remembered row to the three areas, rows 0 to 2.
  uint16_t cursor = std::min<uint16_t>(rememberedRow, 2), top = 0;
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    SetHelpTopic(c, c.Text(kMemoryHelpTopic), cursor);
    const int key = ScrollList(c, 1, 3, 3, &cursor, &top);
    if (key == viewkey::kEsc) break;
    int area = 0;
    // Keys of 256 and up skip toupper, which is defined just for unsigned char values and EOF.
    switch (key < 256 ? std::toupper(key) : key) {
      case viewkey::kEnter: area = cursor + 1; break;
      case 'D': area = 1; break;
      case 'P': area = 2; break;
      case 'U': area = 3; break;
      case viewkey::kF2: DrawMemorySummary(c, map); break;
      default: break;
    }
    if (area) {
      // Moves the cursor to an area picked by letter, so the list, the help topic and the
      // remembered row agree with it.
      cursor = uint16_t(area - 1);
      ShowDetail(c, map, area, menuColumn);
      DrawMemorySummary(c, map);
    }
  }
  rememberedRow = cursor;
  if (saved) RestoreScreen(c, saved);
}

}  // namespace kv
