/*
 * Reads the index of a tips file through a byte reader the caller supplies, looks entries up by
 * key, and builds such a file from source entries. Loading stops after the entries, so the texts
 * stay in the file and are reached later through the offsets kept in the table.
 */
#include "mainmenu/tips_file.h"

#include <algorithm>
#include <cstring>

namespace kv {

bool LoadTipsIndex(const HelpByteReader& read, uint32_t fileSize, HelpTable& index) {
  // The strings are copied below without their NUL, so the zeroed table is what ends them.
  std::memset(&index, 0, sizeof index);
  uint8_t header[4];
  if (!read(header, 4)) return false;
  const uint16_t declared = uint16_t(header[0] | header[1] << 8);
  const uint16_t width = uint16_t(header[2] | header[3] << 8);
  const int count = std::min<int>(declared, kTipsEntryLimit);
  int longest = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t fixed[6];
    if (!read(fixed, 6)) return false;
    const uint32_t offset = uint32_t(fixed[0]) | uint32_t(fixed[1]) << 8 | uint32_t(fixed[2]) << 16 |
                            uint32_t(fixed[3]) << 24;
    const uint16_t lines = uint16_t(fixed[4] | fixed[5] << 8);
    // An entry without lines may carry any offset, since no text is read for it.
    if (lines > 0 && offset >= fileSize) return false;
    index.textOffsets[i] = offset;
    index.lineCounts[i] = lines;
    int n = 0;
    for (;; ++n) {
      uint8_t ch = 0;
      if (!read(&ch, 1)) return false;
      if (ch == 0) break;
      // The NUL is tested first, so a string of exactly 60 characters passes and a 61st character
      // refuses the file.
      if (n >= kTipsStringLimit) return false;
      index.names[i][n] = char(ch);
    }
    longest = std::max(longest, n > 5 ? n - 5 : 0);
  }
  index.count = uint16_t(count);
  // A width the entries do not need, or one too wide for the screen, is
  // not taken as it stands.
  index.reserved = uint16_t(std::min<int>(std::max<int>(width, longest), kTipsWidthLimit));
  return true;
}

int FindTip(const HelpTable& index, std::string_view key) {
  if (key.size() < 5) return -1;
  for (int i = 0; i < index.count; ++i) {
    const std::string_view name = HelpName(index, i);
    if (name.size() < 5 || name.substr(0, 4) != key.substr(0, 4)) continue;
    if (name[4] == '?' || name[4] == key[4]) return i;
  }
  return -1;
}

std::vector<uint8_t> FormatTipsFile(const std::vector<HelpSourceTopic>& entries) {
  std::vector<uint8_t> out = FormatHelpFile(entries);
  size_t width = 0;
  for (const auto& e : entries) width = std::max(width, e.name.size() > 5 ? e.name.size() - 5 : 0);
  // Header bytes 2 and 3 take the longest title, low byte first, as LoadTipsIndex reads them.
  out[2] = uint8_t(width);
  out[3] = uint8_t(width >> 8);
  return out;
}

}  // namespace kv
