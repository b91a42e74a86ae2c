// The library file parsers on arbitrary bytes: whatever they take, they
// stay within the table's capacity and fields, and what they take writes
// back to a file that parses to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sysinfo/libraries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const auto computers = kv::ParseComputerTypes(file);
  if (int(computers.size()) > kv::kComputerTypeCapacity) std::abort();
  const auto again = kv::ParseComputerTypes(kv::FormatComputerTypes(computers));
  if (kv::FormatComputerTypes(again) != kv::FormatComputerTypes(computers)) std::abort();
  const auto adapters = kv::ParsePosLibrary(file);
  if (int(adapters.size()) > kv::kPosCapacity) std::abort();
  if (kv::FormatPosLibrary(kv::ParsePosLibrary(kv::FormatPosLibrary(adapters))) != kv::FormatPosLibrary(adapters))
    std::abort();
  return 0;
}
