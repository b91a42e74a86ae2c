// The help file's table loader, lookup and line reader on arbitrary bytes:
// whatever the file says, the table stays within its slots and names, every
// lookup ends, and lines stay within the text buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "inventory/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t pos = 0;
  kv::HelpTable table;
  const auto load = kv::LoadHelpTable(
      [&](uint8_t* out, uint16_t n) {
        if (size - pos < n) return false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
      },
      table);
  if (table.count > kv::kHelpTopicLimit) std::abort();
  for (int i = 0; i < kv::kHelpTopicLimit; ++i) {
    if (kv::HelpName(table, i).size() > size_t(kv::kHelpNameLimit)) std::abort();
    const std::string key(kv::HelpName(table, i).substr(0, 5));
    const int slot = kv::FindHelpTopic(table, key);
    if (slot >= kv::kHelpTopicLimit) std::abort();
  }
  if (load != kv::HelpLoad::kOk) return 0;
  // The text of each topic as the viewer reads it: its first 16384 bytes.
  for (int i = 0; i < table.count; ++i) {
    const uint32_t offset = table.textOffsets[i];
    if (offset >= size) continue;
    const std::span<const uint8_t> text(data + offset, std::min<size_t>(size - offset, kv::kHelpTextBuffer));
    uint16_t p = 0;
    for (uint32_t l = 0; l < table.lineCounts[i]; ++l) {
      const auto line = kv::NextHelpLine(text, p);
      if (line.size() > kv::kHelpLineLimit || p > text.size()) std::abort();
      int end = 0;
      for (const auto& run : kv::HelpLineRuns(line, end))
        if (!run.text.empty() && run.column + int(run.text.size()) > 80) std::abort();
      if (p == text.size()) break;
    }
  }
  return 0;
}
