#pragma once
// TIPS.SPL: an entry count and the index width (the longest title), the
// entries (text offset, line count, a NUL-terminated string of four key
// characters, a sub-key and the title), then each entry's lines, NUL after
// each. The viewer keeps the index in one table laid out as the help
// viewer's; a damaged file is refused whole.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/help_file.h"

namespace kv {

inline constexpr char kTipsFileName[] = "TIPS.SPL";
inline constexpr int kTipsEntryLimit = 128;
inline constexpr int kTipsStringLimit = 60;
// The index window is W + 2 wide and must fit the screen.
inline constexpr int kTipsWidthLimit = 76;
inline constexpr uint16_t kTipsTextBuffer = 2048;
inline constexpr int kTipsVisibleLines = 10;
inline constexpr int kTipsIndexRows = 20;

// The index of a file of `fileSize` bytes: entries past 128 are left out
// and the width is kept within the screen. Damaged: the file ends inside
// the header or an entry, an entry string is over 60 characters, or an
// entry's text would start past the file's end.
bool LoadTipsIndex(const HelpByteReader& read, uint32_t fileSize, HelpTable& index);

// The first entry whose key matches: 4 characters equal and the sub-key
// "?" or equal to the key's fifth; -1 when none does.
int FindTip(const HelpTable& index, std::string_view key);

std::vector<uint8_t> FormatTipsFile(const std::vector<HelpSourceTopic>& entries);

}  // namespace kv
