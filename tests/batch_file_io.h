#pragma once
// Batch test files (*.KVB): the record's file image, the checks a file must
// pass before anything of it is used, and the tree of entries the editor
// switches on and off.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "overlay/records/batch_file.h"
#include "overlay/records/test_settings.h"
#include "tests/test_catalogue.h"

namespace kv {

// Header bytes, then the count as a 16-bit value and a 16-bit zero.
inline constexpr size_t kBatchCountBytes = 4;
inline constexpr size_t kBatchMaxFileBytes = kBatchHeaderSize + kBatchCountBytes + 4 * kTestListCapacity;

// A new file: the ten groups, none selected, the current settings and
// device masks. The path is kept; everything else is zeroed.
void NewBatchFile(BatchFile& batch, const TestSettings& settings);

// The file image of the record.
std::vector<uint8_t> SerializeBatchFile(const BatchFile& batch);

// Fills `out` (path kept) when `bytes` is a whole, sound batch file: the
// signature and version, a count of at most 1023 with exactly that many
// entries, settings the dialog could have made (pause mode, passes, baud
// rate, "All memory" flags) and identifiers of the catalogue. Otherwise
// `out` is left as it was and the answer is false.
bool ParseBatchFile(std::span<const uint8_t> bytes, BatchFile& out);

// What a loaded file's "All memory" flags mean on this machine: the kind's
// whole range; then the ranges are normalised.
void ApplyMachineRanges(BatchFile& batch, const MachineFacts& facts);

// The editor's tree operations on the entries.
void BatchSelect(BatchFile& batch, uint32_t id, bool on);
void BatchCollapse(BatchFile& batch, uint32_t id);

// The test list selected from a file: every selected entry that is in the
// list and applies. `present` counts the selected entries found in it.
struct BatchSelection {
  int present = 0;
  int applicable = 0;
};
BatchSelection SelectFromBatch(const BatchFile& batch, TestSettings& settings, MachineFacts& facts);

}  // namespace kv
