// RKV.OPT on arbitrary bytes: whatever the file holds, the loaded record
// is a sanitised one (every text terminated, settings in range) that saves
// to 554 bytes and loads back the same. Each input is tried as a whole file
// and as the body of a file with this program's version text, which the
// loader needs before it looks at the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/options.h"

namespace {

void Check(const std::vector<uint8_t>& file) {
  kv::OptionsRecord options{};
  kv::LoadOptions(file, &options);
  const std::vector<uint8_t> saved = kv::SaveOptions(options);
  if (saved.size() != sizeof(kv::OptionsRecord)) std::abort();
  kv::OptionsRecord again{};
  kv::LoadOptions(saved, &again);
  if (std::memcmp(&again, &options, sizeof options) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(std::vector<uint8_t>(data, data + size));
  std::vector<uint8_t> versioned(sizeof kv::OptionsRecord::versionText, 0);
  std::memcpy(versioned.data(), kv::kVersionText, sizeof kv::kVersionText);
  versioned.insert(versioned.end(), data, data + size);
  Check(versioned);
  return 0;
}
