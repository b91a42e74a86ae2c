// The directory-order index is a file in the machine directory: any bytes
// must parse, and what parses must write back and read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pc/dos/directory_order.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using pc::dos::DirectoryOrder;
  auto index = DirectoryOrder::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (DirectoryOrder::Parse(DirectoryOrder::Serialize(index)) != index) std::abort();
  return 0;
}
