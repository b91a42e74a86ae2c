/*
 * Compares listing lines character by character, since the column positions are what matters. Two
 * helpers pack readable dates and times into the DOS form that the entries carry. The first tests
 * use the default, older style and the last one passes the newer style explicitly.
 */
#include "modules/command/dir_format.h"

#include <gtest/gtest.h>

namespace cmd {
namespace {

// The reverse of the unpacking in FormatDosDate; the year must be 1980 to 2107 to fit its seven
// bits.
uint16_t Date(int y, int m, int d) { return uint16_t((y - 1980) << 9 | m << 5 | d); }
// The low five bits, the seconds, stay zero because the listing does not show them.
uint16_t Time(int h, int m) { return uint16_t(h << 11 | m << 5); }

// The rows include noon and the hour after midnight, a directory, a name without an extension, and
// "..", whose dots must not be taken for a separator.
TEST(FormatDirLine, ClassicColumns) {
  struct Case {
    FindEntry e;
    const char* line;
  } cases[] = {
      {{"NAME.EXT", 0x20, 1234, Date(1993, 12, 31), Time(23, 59)}, "NAME     EXT      1234 12-31-93  11:59p"},
      {{"COMMAND.COM", 0, 25307, Date(1987, 3, 17), Time(12, 0)}, "COMMAND  COM     25307  3-17-87  12:00p"},
      {{"DOS", 0x10, 0, Date(1990, 6, 1), Time(9, 5)}, "DOS          <DIR>      6-01-90   9:05a"},
      {{"README", 0, 0, Date(2000, 1, 2), Time(0, 30)}, "README               0  1-02-00  12:30a"},
      {{"..", 0x10, 0, Date(1990, 6, 1), Time(9, 5)}, "..           <DIR>      6-01-90   9:05a"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDirLine(c.e), c.line) << c.e.name;
}

TEST(FormatDirLine, SummaryVolumeAndWide) {
  EXPECT_EQ(FormatDirSummary(3, 1234567), "        3 file(s)   1234567 bytes free");
  EXPECT_EQ(FormatVolumeLine('C', ""), " Volume in drive C has no label");
  EXPECT_EQ(FormatVolumeLine('A', "DISK1"), " Volume in drive A is DISK1");
  // The dot is replaced by padding here, while the newer style below keeps it.
  EXPECT_EQ(FormatWideCell({"AUTOEXEC.BAT", 0, 0, 0, 0}), "AUTOEXEC BAT    ");
}

TEST(FormatDirLine, Dos5Style) {
  const DirStyle v5 = DirStyle::kDos5;
  EXPECT_EQ(FormatDirLine({"COMMAND.COM", 0, 47845, Date(1991, 4, 9), Time(5, 0)}, v5),
            "COMMAND  COM     47845 04-09-91   5:00a");
  EXPECT_EQ(FormatDirLine({"DOS", 0x10, 0, Date(1993, 9, 13), Time(13, 23)}, v5),
            "DOS          <DIR>     09-13-93   1:23p");
  struct Wide {
    FindEntry e;
    const char* cell;
  } wide[] = {
      {{"AUTOEXEC.BAT", 0x20, 0, 0, 0}, "AUTOEXEC.BAT    "},
      {{"DOS", 0x10, 0, 0, 0}, "[DOS]           "},
      {{"..", 0x10, 0, 0, 0}, "[..]            "},
      {{"README", 0x20, 0, 0, 0}, "README          "},
  };
  for (const Wide& w : wide) EXPECT_EQ(FormatWideCell(w.e, v5), w.cell) << w.e.name;
  // The listed files' bytes, then the free bytes ending in the same column.
  EXPECT_EQ(FormatDirSummary(3, 8114176, v5, 47968),
            "        3 file(s)      47968 bytes\r\n                     8114176 bytes free");
  // The low half needs its leading zeros to show as "0002".
  EXPECT_EQ(FormatSerialLine(0x1E020002), " Volume Serial Number is 1E02-0002");
}

}  // namespace
}  // namespace cmd
