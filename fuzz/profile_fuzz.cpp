// Feeds arbitrary bytes to the profile and fault-specification parsers: both
// take text from users, so no input may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/profile/fault_spec.h"
#include "pc/profile/profile_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (auto p = pc::ParseProfile(text, "fuzz.toml", &error)) {
    // Whatever loads must be a machine the loader itself accepts again.
    for (const auto& f : p->faults)
      if (!pc::ParseFaultSpec(f, &error)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();  // every rejection says why
  }
  // Each line on its own as a fault specification, as --fault would see it.
  size_t start = 0;
  for (int lines = 0; start <= text.size() && lines < 256; ++lines) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    error.clear();
    if (!pc::ParseFaultSpec(text.substr(start, end - start), &error) && error.empty()) __builtin_trap();
    start = end + 1;
  }
  return 0;
}
