/*
 * Builds the text of a directory listing in fixed columns, in either of two styles. FormatDirLine
 * joins the padded name, a ten-character size field, and the date and time unpacked from their
 * 16-bit forms. The wide cell shares the name padding in the older style only. Results carry no
 * final line end, though the newer summary has a CR LF between its two lines.
 */
#include "modules/command/dir_format.h"

#include <cstdio>

namespace cmd {
namespace {

// Name padded to 8, a blank, extension padded to 3: DIR never shows the dot.
std::string NameColumns(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos || name == "." || name == ".."
                             ? std::string_view()
                             : name.substr(dot + 1);
  // For these two names the first dot is at 0, which left the base empty, so the whole name is put
  // back.
  if (name == "." || name == "..") base = name;
  char buf[16];
  // The precision cuts longer parts and the width pads shorter ones, so the result is 12
  // characters wide and fits the buffer.
  std::snprintf(buf, sizeof buf, "%-8.8s %-3.3s", std::string(base).c_str(), std::string(ext).c_str());
  return buf;
}

}  // namespace

std::string FormatDosDate(uint16_t date, DirStyle style) {
  // Seven bits of years since 1980, four of month and five of day.
  unsigned year = 1980 + (date >> 9), month = (date >> 5) & 0x0F, day = date & 0x1F;
  char buf[16];
  std::snprintf(buf, sizeof buf, style == DirStyle::kDos5 ? "%02u-%02u-%02u" : "%2u-%02u-%02u", month, day,
                year % 100);
  return buf;
}

std::string FormatDosTime(uint16_t time) {
  unsigned hour = time >> 11, minute = (time >> 5) & 0x3F;
  // Hours 0 and 12 both show as 12, told apart by the letter: 0:30 is "12:30a", 12:00 is "12:00p"
  // and 13:23 is "1:23p".
  unsigned h12 = hour % 12 == 0 ? 12 : hour % 12;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%2u:%02u%c", h12, minute % 100, hour < 12 ? 'a' : 'p');
  return buf;
}

std::string FormatDirLine(const FindEntry& e, DirStyle style) {
  char size[16];
  if (e.attr & kAttrDirectory) {
    // Ten characters, like the number below, so that the dates line up.
    std::snprintf(size, sizeof size, " <DIR>    ");
  } else {
    std::snprintf(size, sizeof size, "%10lu", static_cast<unsigned long>(e.size));
  }
  return NameColumns(e.name) + size + " " + FormatDosDate(e.date, style) + "  " + FormatDosTime(e.time);
}

std::string FormatWideCell(const FindEntry& e, DirStyle style) {
  std::string cell;
  if (style == DirStyle::kDos5) {
    cell = (e.attr & kAttrDirectory) ? "[" + e.name + "]" : e.name;
  } else {
    cell = NameColumns(e.name);
  }
  // Pads to 16 columns; five cells then fill an 80-column line.
  cell.resize(16, ' ');
  return cell;
}

std::string FormatDirSummary(unsigned files, uint32_t bytesFree, DirStyle style, uint32_t bytesListed) {
  char buf[128];
  if (style == DirStyle::kDos5) {
    // The first line is 9 + 9 + 10 = 28 characters up to the end of its number, hence the width of
    // 28 for the free bytes.
    std::snprintf(buf, sizeof buf, "%9u file(s) %10lu bytes\r\n%28lu bytes free", files,
                  static_cast<unsigned long>(bytesListed), static_cast<unsigned long>(bytesFree));
  } else {
    std::snprintf(buf, sizeof buf, "%9u file(s) %9lu bytes free", files, static_cast<unsigned long>(bytesFree));
  }
  return buf;
}

std::string FormatSerialLine(uint32_t serial) {
  char buf[48];
  std::snprintf(buf, sizeof buf, " Volume Serial Number is %04X-%04X", unsigned(serial >> 16),
                unsigned(serial & 0xFFFF));
  return buf;
}

std::string FormatVolumeLine(char drive, std::string_view label) {
  std::string out = " Volume in drive ";
  out.push_back(drive);
  if (label.empty()) return out + " has no label";
  return out + " is " + std::string(label);
}

}  // namespace cmd
