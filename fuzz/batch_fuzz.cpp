// Batch test files (*.KVB) come from other machines: a file either parses
// whole and saves back to the same bytes, or is refused without a trace.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "tests/batch_file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto batch = std::make_unique<kv::BatchFile>();
  std::memset(batch.get(), 0x5A, sizeof *batch);
  auto before = std::make_unique<kv::BatchFile>(*batch);
  if (!kv::ParseBatchFile(std::span<const uint8_t>(data, size), *batch)) {
    if (std::memcmp(batch.get(), before.get(), sizeof *batch) != 0) std::abort();
    return 0;
  }
  // Saved again it is the same file, but for the word after the count,
  // which is always written as zero.
  auto bytes = kv::SerializeBatchFile(*batch);
  if (bytes.size() != size) std::abort();
  bytes[kv::kBatchHeaderSize + 2] = data[kv::kBatchHeaderSize + 2];
  bytes[kv::kBatchHeaderSize + 3] = data[kv::kBatchHeaderSize + 3];
  if (std::memcmp(bytes.data(), data, size) != 0) std::abort();
  // The editor's operations keep the list within its capacity.
  for (int i = 0; i < batch->entryCount && i < 8; ++i) {
    kv::BatchSelect(*batch, batch->entries[i], true);
    if (batch->entryCount > kv::kTestListCapacity) std::abort();
  }
  return 0;
}
