// Scripts come from users' files: the parser must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  (void)host::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.rkv",
                        &error);
  return 0;
}
