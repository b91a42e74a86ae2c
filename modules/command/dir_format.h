#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "modules/command/dos_api.h"

namespace cmd {

// DIR's listing lines, without the line end.

// "NAME     EXT      1234 12-31-93  11:59p", or "<DIR>" for a directory.
std::string FormatDirLine(const FindEntry& e);
// /W: the name and extension in a 16-column cell ("NAME     EXT    ").
std::string FormatWideCell(const FindEntry& e);
inline constexpr int kWideCellsPerLine = 5;
// "        N file(s)   NNNNNNN bytes free"
std::string FormatDirSummary(unsigned files, uint32_t bytesFree);
// " Volume in drive C is LABEL" / " Volume in drive C has no label"
std::string FormatVolumeLine(char drive, std::string_view label);
// "12-31-93" and "11:59p" from the packed DOS date and time.
std::string FormatDosDate(uint16_t date);
std::string FormatDosTime(uint16_t time);

}  // namespace cmd
