#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "modules/command/dos_api.h"

namespace cmd {

// DIR's listing lines, without the line end.

// MS-DOS 5.00 changed what DIR shows: dates with a leading zero, /W names
// with their dot and directories in brackets, and the total of the files'
// sizes on a line of its own above the free space.
enum class DirStyle { kDos3, kDos5 };

// "NAME     EXT      1234 12-31-93  11:59p", or "<DIR>" for a directory.
std::string FormatDirLine(const FindEntry& e, DirStyle style = DirStyle::kDos3);
// /W: a 16-column cell: "NAME     EXT    " (DOS 5: "NAME.EXT", "[DIR]").
std::string FormatWideCell(const FindEntry& e, DirStyle style = DirStyle::kDos3);
inline constexpr int kWideCellsPerLine = 5;
// "        N file(s)   NNNNNNN bytes free"; DOS 5: "        N file(s)
// NNNNNNNNNN bytes", CR LF, then the free bytes right-aligned under them.
std::string FormatDirSummary(unsigned files, uint32_t bytesFree, DirStyle style = DirStyle::kDos3,
                             uint32_t bytesListed = 0);
// " Volume in drive C is LABEL" / " Volume in drive C has no label"
std::string FormatVolumeLine(char drive, std::string_view label);
// " Volume Serial Number is 1E02-0002" (DOS 4.0 on)
std::string FormatSerialLine(uint32_t serial);
// "12-31-93" and "11:59p" from the packed DOS date and time.
std::string FormatDosDate(uint16_t date, DirStyle style = DirStyle::kDos3);
std::string FormatDosTime(uint16_t time);

}  // namespace cmd
