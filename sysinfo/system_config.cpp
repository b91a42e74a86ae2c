/*
 * Lays out the start-up inventory and memory totals at fixed columns and rows of one window, and
 * runs that window's key loop. The show function reads the processor mode once, saves the screen,
 * opens the window and draws; F2 repeats the drawing with the same records and mode text. The
 * drawing code blanks the interior, then writes label and value pairs, with helpers for drives,
 * ports and the mouse, and puts the section rules in last. Name lookups turn type codes into text,
 * and unknown codes get a fallback.
 */
#include "sysinfo/system_config.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "overlay/client/client_routines.h"
#include "overlay/records/record_io.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

void Put(ServiceClient& c, int column, int row, std::string_view text) {
  PutText(c, column, row, c.Text(text));
}

// Right-aligned so the last digit sits on `lastColumn`.
void PutNumberEndingAt(ServiceClient& c, int lastColumn, int row, uint32_t value, int width) {
  // The routine takes the first column, so ending at 17 with width 2 starts at 16.
  PutUint32(c, lastColumn - width + 1, row, value, width);
}

// A KB figure through the size-in-K routine, which takes bytes.
uint32_t KbToBytes(uint32_t kb) { return kb >= 0x400000u ? 0xFFFFFC00u : kb * 1024u; }

constexpr uint8_t kRuleChar = 0xC4;
// One less than the interior width, so a rule leaves the last column blank.
constexpr int kRuleWidth = 77;
constexpr int kInteriorWidth = 78;
constexpr int kInteriorRows = 21;

// The names are padded to seven characters so that the units line up below each other. An unknown
// type gives an empty text, and the caller then writes no size.
std::string_view DisketteSize(uint8_t type) {
  switch (type) {
    case 2: return " 320 KB";
    case 3: return " 360 KB";
    case 4: return " 1.2 MB";
    case 5: return " 720 KB";
    case 6: return "1.44 MB";
    default: return "";
  }
}

std::string_view MouseTypeName(uint8_t type) {
  switch (type) {
    case 1: return "Bus";
    case 2: return "Serial";
    case 3: return "InPort";
    case 4: return "PS/2";
    case 5: return "HP";
    default: return "";
  }
}

// Fills from the right, four bits at a time; bits beyond the requested digits are dropped.
std::string Hex(unsigned v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[size_t(i)] = kDigits[v & 15];
  return s;
}

// A drive's place on the screen follows from its BIOS number, not from its slot in the arrays.
// Type 0 marks an empty slot and type 1 a fixed disk; other types are drawn as diskettes if their
// number is 0 to 3.
void DrawDrives(ServiceClient& c, const OverlayBlock& b) {
  for (int i = 0; i < 6; ++i) {
    const uint8_t type = b.driveType[i];
    const uint8_t bios = b.driveBiosNumber[i];
    if (type == 0) continue;
    if (type == 1) {
      // 0x80 - 0x72 = 14, the first row below the two diskette rows.
      const int row = int(bios) - 0x72;
      if (row < 14 || row > 15) continue;  // only disks 80h and 81h have a row
      PutLabel(c, 14, row, "Fixed disk  ");
      // Overwrites the second of the label's two trailing blanks, so it must follow the label, and
      // precede the colour change to look like part of it.
      Put(c, 12, row, std::string(1, char('0' + (bios - 0x80))));
      UseInfoColor1(c);
      const uint64_t tenths = DiskCapacityTenths(b.driveCylinders[i], b.driveHeads[i], b.driveSectors[i],
                                                 b.driveSectorBytes[i]);
      // Megabytes of four digits or more widen the field leftwards, so
      // the decimal point stays at column 20.
      const std::string mb = std::to_string(tenths / 10);
      // Up to three digits are right-aligned in columns 17 to 19 by the padding added below: "21"
      // starts at 18. "8422" starts at 20 - 4 = 16.
      const int start = mb.size() > 3 ? 20 - int(mb.size()) : 17;
      BlankField(c, 17, row, 3);
      Put(c, start + std::max(0, 3 - int(mb.size())), row, mb);
      Put(c, 20, row, ".");
      Put(c, 21, row, std::to_string(tenths % 10));
      Put(c, 23, row, "MB");
      PutUint32(c, 27, row, b.driveHeads[i], 2);
      Put(c, 30, row, "heads,");
      PutUint32(c, 37, row, b.driveCylinders[i], 5);
      Put(c, 43, row, "cylinders,");
      PutUint32(c, 54, row, b.driveSectors[i], 3);
      Put(c, 58, row, "sectors");
    } else if (bios <= 3) {
      // Drives 0 and 1 take rows 12 and 13 on the left; 2 and 3 take the same rows 35 columns to
      // the right.
      const int row = 12 + (bios & 1);
      const int offset = (bios / 2) * 35;
      PutLabel(c, offset + 14, row, "Diskette  ");
      Put(c, offset + 12, row, std::string(1, char('0' + bios)));
      UseInfoColor1(c);
      const std::string_view size = DisketteSize(type);
      if (!size.empty()) Put(c, offset + 18, row, size);
    }
  }
}

// Empty slots take no space, but a port keeps the number of its slot: with slot 0 empty, COM2 is
// written at column 17.
void DrawPorts(ServiceClient& c, int row, const uint16_t* ports, int count, std::string_view kind) {
  int column = 17;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (ports[i] == 0) continue;
    any = true;
    UseHeadingColor(c);
    std::string label = std::string(kind) + " : at";
    // Replaces the blank after the name with the port number, giving "COM1: at". This relies on a
    // `kind` of exactly three characters.
    label[3] = char('1' + i);
    Put(c, column, row, label);
    UseInfoColor1(c);
    PutHex16(c, column + 9, row, ports[i]);
    // Eight characters of label, a blank, four hex digits and two blanks make 15 columns, so four
    // ports end at column 74, inside the window.
    column += 15;
  }
  if (!any) {
    UseInfoColor1(c);
    Put(c, 17, row, "None");
  }
}

void DrawMouse(ServiceClient& c, const OverlayBlock& b) {
  UseInfoColor1(c);
  if (b.mouseType == 0xFF) {
    Put(c, 17, 20, "None");
    return;
  }
  PutNumberEndingAt(c, 17, 20, b.mouseButtons, 2);
  Put(c, 19, 20, "button");
  const std::string_view name = MouseTypeName(b.mouseType);
  Put(c, 26, 20, name);
  // The text moves with the length of the type name: "PS/2" fills 26 to 29 and the text starts at
  // 31.
  const int textAt = 26 + int(name.size()) + 1;
  constexpr std::string_view kDriver = "Mouse, driver version";
  Put(c, textAt, 20, kDriver);
  const uint16_t version = b.mouseDriverVersion;
  // The version holds decimal digits in its nibbles, so it is printed as hex: 0x0820 becomes "
  // 8.20". A leading zero turns into a blank to keep the width.
  std::string major = Hex(version >> 8, 2);
  if (major[0] == '0') major[0] = ' ';
  Put(c, textAt + int(kDriver.size()) + 1, 20, major + "." + Hex(version & 0xFF, 2));
}

}  // namespace

std::string_view ProcessorName(uint8_t cpuType) {
  switch (cpuType) {
    case 2: return "8086";
    case 3: return "NEC V20";
    case 4: return "NEC V30";
    case 5: return "80188";
    case 6: return "80186";
    case 7: return "80286";
    case 8: return "80386";
    case 9: return "80486";
    default: return "8088";
  }
}

std::string_view CoprocessorName(uint8_t fpuType) {
  switch (fpuType) {
    case 1: return "Weitek";
    case 2: return "8087";
    case 3: return "80287";
    case 4: return "80387";
    case 5: return "80387 (486 internal)";
    default: return "None";
  }
}

// The range check stands before each machine call, so short-circuiting keeps older processors from
// being asked. Bit 0 of the status word is the protection enable bit.
std::string_view ProcessorModeText(uint8_t cpuType, MachineAccess& machine) {
  // SMSW exists from the 80286 on, EFLAGS from the 80386 on.
  if (cpuType >= 7 && cpuType <= 9 && (machine.Smsw() & 1)) return "(Protected mode)";
  // Bit 17 is the VM flag. It is looked at after the protection bit, so with both set the text is
  // "(Protected mode)".
  if (cpuType >= 8 && cpuType <= 9 && (machine.Eflags() & (1u << 17))) return "(V86 mode)";
  return "";
}

uint64_t DiskCapacityTenths(uint32_t cylinders, uint32_t heads, uint32_t sectors, uint32_t sectorBytes) {
  // Widening the first factor makes the whole product 64-bit. For 614 cylinders, 4 heads, 17
  // sectors and 512 bytes it is 21377024, giving 213 tenths.
  return uint64_t(cylinders) * heads * sectors * sectorBytes / 100000u;
}

std::vector<std::string> WrapText(std::string_view text, int width, int rows) {
  std::vector<std::string> lines;
  // Empty input therefore still yields a line, unless width or rows is zero.
  if (text.empty()) text = kNoCopyright;
  std::string rest(text);
  for (int row = 0; row < rows && !rest.empty() && width > 0; ++row) {
    // The appended blank lets a remainder of exactly `width` characters be cut at its own end.
    // With width 7, "aaa bbb ccc" is cut at position 7, leaving "ccc".
    const std::string withBlank = rest + " ";
    const size_t cut = withBlank.rfind(' ', size_t(width));
    // A cut at 0 would add an empty line, so a leading blank with no later one in reach also takes
    // the hard cut.
    if (cut == std::string::npos || cut == 0) {
      // No blank to cut at: cut hard at the width.
      const size_t n = std::min(size_t(width), rest.size());
      lines.push_back(rest.substr(0, n));
      rest.erase(0, n);
      continue;
    }
    lines.push_back(withBlank.substr(0, cut));
    rest = withBlank.substr(cut + 1);
    // The remainder is empty when the cut fell on the appended blank itself, and pop_back on an
    // empty string is undefined.
    if (!rest.empty()) rest.pop_back();  // the blank appended above
  }
  return lines;
}

void PutWrapped(ServiceClient& c, int column, int row, std::string_view text, int width, int rows,
                bool centred) {
  // Text that does not fit into `rows` lines is dropped.
  const auto lines = WrapText(text, width, rows);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (centred)
      PutTextCentred(c, column, row + int(i), lines[i]);
    else
      Put(c, column, row + int(i), lines[i]);
  }
}

void DrawSystemConfiguration(ServiceClient& c, const SystemConfigRecords& r, std::string_view modeText) {
  const OverlayBlock& b = r.block;
  // Clears what an earlier drawing left, since a shorter number or a skipped field would not cover
  // it.
  for (int row = 0; row < kInteriorRows; ++row) BlankField(c, 0, row, kInteriorWidth);

  // A label's colon lands one column before the given column, which stays blank, so the value
  // starts one column after it.
  PutLabel(c, 11, 0, "Type");
  UseInfoColor1(c);
  Put(c, 12, 0, FieldText(b.computerType));
  if (!FieldText(b.biosDate).empty()) {
    PutLabel(c, 67, 0, "BIOS Date");
    UseInfoColor1(c);
    Put(c, 68, 0, FieldText(b.biosDate));
  }
  PutLabel(c, 11, 1, "Copyright");
  UseInfoColor1(c);
  PutWrapped(c, 12, 1, FieldText(b.biosCopyright), 64, 2);

  PutLabel(c, 13, 3, "Processor");
  UseInfoColor1(c);
  Put(c, 14, 3, ProcessorName(b.cpuType));
  if (!modeText.empty()) Put(c, 20, 3, modeText);
  PutLabel(c, 13, 4, "Coprocessor");
  UseInfoColor1(c);
  Put(c, 14, 4, CoprocessorName(b.fpuType));
  PutLabel(c, 48, 3, "Keyboard");
  UseInfoColor1(c);
  Put(c, 49, 3, b.keyboardEnhanced ? "Enhanced" : "Regular");
  PutLabel(c, 48, 4, "Bus type");
  UseInfoColor1(c);
  if (b.mcaBus == 1) {
    Put(c, 49, 4, "Micro Channel,");
    PutNumberEndingAt(c, 65, 4, b.mcaSlotCount, 2);
    Put(c, 67, 4, "Slots");
  } else {
    Put(c, 49, 4, "ISA");
  }

  PutLabel(c, 11, 6, "Primary");
  UseInfoColor1(c);
  Put(c, 12, 6, FieldText(b.videoName[0]));
  PutLabel(c, 32, 6, "VRAM Size");
  UseInfoColor1(c);
  // The conversion stops at 0xFFFFFC00, the largest whole KB in 32 bits, because 0x400000 KB or
  // more would wrap.
  PutSizeK(c, 32, 6, KbToBytes(b.videoRamKb[0]), 5);
  if (b.videoType[1] != 0) {
    PutLabel(c, 48, 6, "Secondary");
    UseInfoColor1(c);
    Put(c, 49, 6, FieldText(b.videoName[1]));
    PutLabel(c, 69, 6, "VRAM Size");
    UseInfoColor1(c);
    PutSizeK(c, 69, 6, KbToBytes(b.videoRamKb[1]), 5);
  }
  PutLabel(c, 11, 7, "Copyright");
  UseInfoColor1(c);
  // Tested here because the wrapping code would replace an empty text with its own message.
  if (FieldText(b.videoCopyright).empty())
    Put(c, 16, 7, "None (Video BIOS on system board)");
  else
    PutWrapped(c, 12, 7, FieldText(b.videoCopyright), 60, 1);

  const MemoryMap& m = r.memoryMap;
  // Totals and free amounts are in bytes. The area end is inclusive, hence the + 1: 0x9FFFF gives
  // 0xA0000, or 640K.
  const struct {
    int column;
    const char* label;
    uint32_t total, available;
  } memory[] = {
      {15, "Main memory", m.areaEnd[kAreaProgram] + 1, m.tpaFree},
      {40, "Expanded memory", KbToBytes(r.ems.totalKb), KbToBytes(r.ems.freeKb)},
      {65, "Extended memory", KbToBytes(b.cmosExtMemKb), KbToBytes(r.xms.freeKb)},
  };
  for (const auto& e : memory) {
    PutLabel(c, e.column, 9, e.label);
    UseInfoColor1(c);
    PutSizeK(c, e.column, 9, e.total, 7);
    PutLabel(c, e.column, 10, "Available");
    UseInfoColor1(c);
    PutSizeK(c, e.column, 10, e.available, 7);
  }

  DrawDrives(c, b);

  PutLabel(c, 16, 17, "Serial Ports");
  uint16_t ports[4];
  std::memcpy(ports, b.serialPort, sizeof ports);  // packed fields: copy before pointing at them
  DrawPorts(c, 17, ports, 4, "COM");
  PutLabel(c, 16, 18, "Parallel Ports");
  std::memcpy(ports, b.parallelPort, sizeof ports);
  DrawPorts(c, 18, ports, 3, "LPT");
  PutLabel(c, 16, 19, "Game Ports");
  UseInfoColor1(c);
  if (b.gameAxes == 0) {
    Put(c, 17, 19, "None");
  } else {
    PutNumberEndingAt(c, 17, 19, b.gameAxes, 2);
    Put(c, 19, 19, "at");
    PutHex16(c, 22, 19, 0x0201);
  }
  PutLabel(c, 16, 20, "Mouse");
  DrawMouse(c, b);

  const struct {
    int row;
    const char* title;
  } rules[] = {{5, " VIDEO "}, {8, " MEMORY "}, {11, " DRIVES "}, {16, " DEVICES "}};
  // Each rule is drawn before its title, because the title overwrites the start of the line.
  UseOptionKeyColor(c);
  for (const auto& rule : rules) {
    RepeatCharAcross(c, 0, rule.row, kRuleChar, kRuleWidth);
    Put(c, 0, rule.row, rule.title);
  }
}

void ShowSystemConfiguration(ServiceClient& c, const SystemConfigRecords& r, MachineAccess& machine) {
  // Read before the window opens and kept in a string, so redraws do not probe the machine again.
  const std::string mode(ProcessorModeText(r.block.cpuType, machine));
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, 0, 1, kInteriorWidth, kInteriorRows, c.Text(kSystemConfigurationTitle), true);
  DrawSystemConfiguration(c, r, mode);
  SetPromptLine(c, c.Text("\263F2 Format\263"));
  // The bound ends the loop even if Esc never arrives; the screen is then restored as after Esc.
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    const int key = GetKeyUpper(c);
    if (key == viewkey::kEsc) break;
    if (key == viewkey::kF2) {
      ChooseDisplayFormat(c, 1);
      // The number format affects figures all over the window, so the contents are drawn anew and
      // the prompt line is set again.
      DrawSystemConfiguration(c, r, mode);
      SetPromptLine(c, c.Text("\263F2 Format\263"));
    } else if (key == viewkey::kF10) {
      PrintWindow(c, c.Text(kSystemConfigurationTitle), true);
    }
  }
  // Zero means there is no saved screen to put back.
  if (saved) RestoreScreen(c, saved);
}

}  // namespace kv
