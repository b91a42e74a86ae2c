/*
 * Finds the message for one status byte by scanning a fixed table, falling through to "Passed"
 * when no entry matches.
 */
#include "tests/disk_error_text.h"

namespace kv {
namespace {

struct DiskError {
  uint8_t status;
  const char* text;
};

// The texts are the messages users and logs already know, spelling and all.
constexpr DiskError kDiskErrors[] = {
    {1, "BIOS function not supported"},
    {2, "Address mark not found"},
    {3, "Write protect error"},
    {4, "Sector not found"},
    {5, "Reset failed"},
    {7, "Drive parameter activity failed"},
    {8, "DMA overrun on operation"},
    {9, "Data boundery error"},
    {10, "Bad sector flag detected"},
    {11, "Bad cylinder detected"},
    {13, "Invalid number of sectors on format"},
    {14, "Control data address mark not found"},
    {15, "DMA arbitration level out of range"},
    {16, "CRC Error"},
    {17, "ECC corrected data error"},
    {32, "General controller failure"},
    {64, "Seek operation failed"},
    {128, "Time-out"},
    {187, "Undefined error occured"},
    {204, "Write fault"},
    {224, "Status error//error register=0"},
    {255, "Sense operation failed"},
};

}  // namespace

std::string_view DiskErrorText(uint8_t status) {
  // The whole byte must match, and the table is in decimal: 0x80 is entry 128, "Time-out". An
  // unlisted status such as 6 ends at the same text as 0, so the text alone cannot tell success
  // from an unknown code.
  for (const DiskError& e : kDiskErrors)
    if (e.status == status) return e.text;
  return "Passed";
}

}  // namespace kv
