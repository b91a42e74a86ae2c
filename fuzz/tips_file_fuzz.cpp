// The tips file's index loader and key matching on arbitrary bytes: the
// index stays within 128 entries, 60-character strings and a width that
// fits the screen, and a loaded entry's text starts inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mainmenu/tips_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t pos = 0;
  kv::HelpTable index;
  const bool loaded = kv::LoadTipsIndex(
      [&](uint8_t* out, uint16_t n) {
        if (size - pos < n) return false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
      },
      uint32_t(size), index);
  if (!loaded) return 0;
  if (index.count > kv::kTipsEntryLimit || index.reserved > kv::kTipsWidthLimit) std::abort();
  for (int i = 0; i < index.count; ++i) {
    if (kv::HelpName(index, i).size() > size_t(kv::kTipsStringLimit)) std::abort();
    if (index.lineCounts[i] > 0 && index.textOffsets[i] >= size) std::abort();
    const int found = kv::FindTip(index, std::string(kv::HelpName(index, i).substr(0, 5)));
    if (found > i) std::abort();
  }
  return 0;
}
