// Console fonts are files on the host: any bytes must parse or be
// refused, and every glyph a parsed font hands out must lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/console_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto font = host::ConsoleFont::Parse(std::vector<uint8_t>(data, data + size), nullptr);
  if (!font) return 0;
  unsigned sum = 0;
  for (char32_t cp : {U'A', U'\x2588', U'\xFFFD', U'\x10FFFF', U'\0'}) {
    const uint8_t* g = font->Glyph(cp);
    for (int y = 0; y < font->height(); ++y) sum += g[y];
  }
  if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads
  return 0;
}
