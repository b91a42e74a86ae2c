/*
 * Builds, reads, writes and edits the batch record, whose core is a list of test entries. An entry
 * holds an id, with the group from bit 16, the subgroup in bits 8 to 15 and the test in the low
 * byte, plus a selected flag kept apart from the id. BatchSelect and BatchCollapse open and close
 * headings by inserting and removing the entries below them, and SelectFromBatch carries the
 * ticked entries into the settings.
 */
#include "tests/batch_file_io.h"

#include <cstring>
#include <memory>

#include "tests/test_settings_dialog.h"

namespace kv {
namespace {

constexpr uint32_t kPassesLimit = 10000;
// Range values beyond the largest memory a machine can have.
constexpr uint32_t kRangeLimitKb = 1024 + 64 * 1024;

// Doubling from 300 gives 300, 600, 1200 and so on to 153600, so 9600 passes while 0, 57600 and
// 115200 are refused.
bool IsDialogBaud(uint32_t baud) {
  for (uint32_t b = 300; b <= 153600; b *= 2)
    if (b == baud) return true;
  return false;
}

int EntryIndex(const BatchFile& b, uint32_t id) {
  for (int i = 0; i < b.entryCount && i < kTestListCapacity; ++i)
    if ((b.entries[i] & kTestIdMask) == (id & kTestIdMask)) return i;
  return -1;
}

// The index must be below entryCount. The later entries move down one place and the freed slot is
// zeroed, so no stale id stays behind the count.
void RemoveAt(BatchFile& b, int i) {
  const int n = b.entryCount;
  std::memmove(&b.entries[i], &b.entries[i + 1], sizeof(uint32_t) * size_t(n - i - 1));
  b.entries[n - 1] = 0;
  b.entryCount = uint16_t(n - 1);
}

// Refused beyond the list's capacity.
bool InsertAt(BatchFile& b, int i, uint32_t entry) {
  const int n = b.entryCount;
  if (n >= kTestListCapacity) return false;
  // An i equal to the count moves nothing and appends.
  std::memmove(&b.entries[i + 1], &b.entries[i], sizeof(uint32_t) * size_t(n - i));
  b.entries[i] = entry;
  b.entryCount = uint16_t(n + 1);
  return true;
}

template <typename Pred>
void RemoveIf(BatchFile& b, Pred pred) {
  // Walking backwards keeps the indexes still to be visited valid when a removal shifts the later
  // entries down.
  for (int i = b.entryCount - 1; i >= 0; --i)
    if (pred(b.entries[i] & kTestIdMask)) RemoveAt(b, i);
}

bool Exists(uint32_t id) {
  auto scratch = std::make_unique<TestSettings>();
  return DescribeTest(*scratch, id, 0) == 1;
}

}  // namespace

void NewBatchFile(BatchFile& b, const TestSettings& s) {
  char path[sizeof b.filePath];
  // The path is carried over the clearing, so a new batch keeps it.
  std::memcpy(path, b.filePath, sizeof path);
  std::memset(&b, 0, sizeof b);
  std::memcpy(b.filePath, path, sizeof path);
  b.signature = kBatchSignature;
  b.formatVersion = kBatchFormatVersion;
  for (uint32_t g = 0; g < kGroupCount; ++g) b.entries[g] = g << 16;
  b.entryCount = kGroupCount;
  CopySettingsToBatch(s, b);
  b.disketteMask = s.disketteMask;
  b.fixedDiskMask = s.fixedDiskMask;
  b.serialMask = s.serialMask;
  b.parallelMask = s.parallelMask;
}

// The image is the header, the count with its low byte first, then four bytes an entry: five
// entries give the bytes 05 00 and 20 bytes of list. A count over the capacity is cut to it.
std::vector<uint8_t> SerializeBatchFile(const BatchFile& b) {
  BatchFile copy = b;
  copy.signature = kBatchSignature;
  copy.formatVersion = kBatchFormatVersion;
  const int n = copy.entryCount <= kTestListCapacity ? copy.entryCount : kTestListCapacity;
  std::vector<uint8_t> out(kBatchHeaderSize + kBatchCountBytes + 4 * size_t(n));
  std::memcpy(out.data(), &copy, kBatchHeaderSize);
  out[kBatchHeaderSize] = uint8_t(n);
  out[kBatchHeaderSize + 1] = uint8_t(n >> 8);
  std::memcpy(out.data() + kBatchHeaderSize + kBatchCountBytes, copy.entries, 4 * size_t(n));
  return out;
}

// Works on a separate record and copies it to out only after every check, so a refused file leaves
// out unchanged.
bool ParseBatchFile(std::span<const uint8_t> bytes, BatchFile& out) {
  if (bytes.size() < kBatchHeaderSize + kBatchCountBytes) return false;
  if (bytes[0] != kBatchSignature || bytes[1] != kBatchFormatVersion) return false;
  const size_t n = size_t(bytes[kBatchHeaderSize] | (bytes[kBatchHeaderSize + 1] << 8));
  if (n > kTestListCapacity) return false;
  // The length must match the count exactly; both a short file and trailing bytes are refused.
  if (bytes.size() != kBatchHeaderSize + kBatchCountBytes + 4 * n) return false;
  auto b = std::make_unique<BatchFile>();
  std::memcpy(b->filePath, out.filePath, sizeof b->filePath);
  std::memcpy(b.get(), bytes.data(), kBatchHeaderSize);
  b->entryCount = uint16_t(n);
  std::memcpy(b->entries, bytes.data() + kBatchHeaderSize + kBatchCountBytes, 4 * n);
  // Settings only the dialog's own values.
  if (b->pauseMode > 3 || b->passes > kPassesLimit || !IsDialogBaud(b->serialMaxBaud)) return false;
  for (uint8_t f : b->allMemory)
    if (f > 1) return false;
  const uint32_t ranges[] = {b->baseStartKb, b->baseEndKb, b->extStartKb, b->extEndKb,
                             b->emsStartKb,  b->emsEndKb,  b->xmsStartKb, b->xmsEndKb};
  for (uint32_t kb : ranges)
    if (kb > kRangeLimitKb) return false;
  // The test must exist, and no bit beyond the id and the selected flag may be set.
  for (size_t i = 0; i < n; ++i)
    if (!Exists(b->entries[i] & kTestIdMask) || (b->entries[i] & kTestIdMask) != (b->entries[i] & ~kTestSelected))
      return false;
  std::memcpy(&out, b.get(), sizeof out);
  return true;
}

void ApplyMachineRanges(BatchFile& b, const MachineFacts& f) {
  auto s = std::make_unique<TestSettings>();
  CopySettingsFromBatch(b, *s);
  if (s->allMemory[kBaseMemory]) {
    s->baseStartKb = 0;
    // The memory map comes first; the CMOS size is used when the map gives 0.
    s->baseEndKb = BaseMemoryKb(f.map) != 0 ? BaseMemoryKb(f.map) : f.block.cmosBaseMemKb;
  }
  if (s->allMemory[kExtendedMemory] && MemoryKindExists(f, kExtendedKind)) {
    s->extStartKb = 1024;
    s->extEndKb = 1024u + f.block.cmosExtMemCfgKb;
  }
  if (s->allMemory[kEmsMemory] && MemoryKindExists(f, kEmsKind)) {
    s->emsStartKb = 0;
    s->emsEndKb = f.ems.totalKb;
  }
  if (s->allMemory[kXmsMemory] && MemoryKindExists(f, kXmsKind)) {
    s->xmsStartKb = 0;
    s->xmsEndKb = f.block.cmosExtMemKb;
  }
  // A file from another machine gets the limits the dialog would give it.
  uint32_t baseLimit = BaseMemoryKb(f.map) != 0 ? BaseMemoryKb(f.map) : f.block.cmosBaseMemKb;
  if (baseLimit == 0) baseLimit = 704;
  if (s->baseEndKb > baseLimit) s->baseEndKb = baseLimit;
  // An end of 0 is left alone; otherwise an end of 1030, say, becomes 1040.
  if (s->extEndKb != 0) {
    if (s->extStartKb < 1024) s->extStartKb = 1024;
    if (s->extEndKb < 1040) s->extEndKb = 1040;
  }
  NormaliseRanges(*s);
  CopySettingsToBatch(*s, b);
}

void BatchSelect(BatchFile& b, uint32_t rawId, bool on) {
  const uint32_t id = rawId & kTestIdMask;
  const int i = EntryIndex(b, id);
  if (i < 0) return;
  if (!on) {
    // The flag goes before BatchCollapse runs, because that looks for entries still selected in
    // the group.
    b.entries[i] &= ~kTestSelected;
    BatchCollapse(b, id);
    return;
  }
  b.entries[i] |= kTestSelected;
  if (TestOf(id) != 0) return;
  // A heading opens onto its direct tests, or its subgroups when it has
  // none; what is already listed stays.
  int at = i + 1;
  const bool group = SubgroupOf(id) == 0;
  bool any = false;
  // The scan ends at the first id that does not exist. The any flag is set in the loop's step, so
  // it also counts tests that were already listed.
  for (uint32_t t = 1; t <= 0xFF && Exists(id + t); ++t, any = true) {
    if (EntryIndex(b, id + t) >= 0) continue;
    if (!InsertAt(b, at, id + t)) return;
    ++at;
  }
  if (!any && group) {
    for (uint32_t sub = 1; sub <= 0xFF && Exists(id + (sub << 8)); ++sub) {
      const uint32_t sid = id + (sub << 8);
      const int existing = EntryIndex(b, sid);
      if (existing >= 0) {
        // Keep an open subgroup's tests with it.
        at = existing + 1;
        while (at < b.entryCount && SubgroupOf(b.entries[at]) == sub && GroupOf(b.entries[at]) == GroupOf(id) &&
               TestOf(b.entries[at]) != 0)
          ++at;
        continue;
      }
      if (!InsertAt(b, at, sid)) return;
      ++at;
    }
  }
}

void BatchCollapse(BatchFile& b, uint32_t rawId) {
  const uint32_t id = rawId & kTestIdMask;
  const uint32_t group = GroupOf(id), sub = SubgroupOf(id);
  auto sameGroup = [&](uint32_t e) { return GroupOf(e) == group; };
  if (TestOf(id) != 0) {
    // Another ticked test keeps its subgroup (or group) open.
    bool other = false;
    for (int i = 0; i < b.entryCount; ++i) {
      const uint32_t e = b.entries[i] & kTestIdMask;
      if (e != id && sameGroup(e) && SubgroupOf(e) == sub && TestOf(e) != 0 && (b.entries[i] & kTestSelected))
        other = true;
    }
    if (!other) {
      if (sub != 0) {
        // The subgroup's heading: test 20103h belongs to 20100h. With its last ticked test gone it
        // is unticked, so it does not keep the group open in the check at the end.
        const int si = EntryIndex(b, id & ~0xFFu);
        if (si >= 0) b.entries[si] &= ~kTestSelected;
      }
      RemoveIf(b, [&](uint32_t e) { return sameGroup(e) && SubgroupOf(e) == sub && TestOf(e) != 0; });
    }
  } else if (sub != 0) {
    RemoveIf(b, [&](uint32_t e) { return sameGroup(e) && SubgroupOf(e) == sub && TestOf(e) != 0; });
  } else {
    RemoveIf(b, [&](uint32_t e) { return sameGroup(e) && (SubgroupOf(e) != 0 || TestOf(e) != 0); });
  }
  bool anySelected = false;
  for (int i = 0; i < b.entryCount; ++i)
    if (sameGroup(b.entries[i] & kTestIdMask) && (b.entries[i] & kTestSelected)) anySelected = true;
  // With nothing ticked the group shrinks to its bare heading, which is kept so that it can be
  // opened again.
  if (!anySelected) RemoveIf(b, [&](uint32_t e) { return sameGroup(e) && e != (group << 16); });
}

// In the result, present counts ticked entries that the settings know and applicable those that
// also apply to this machine, so applicable is never above present. Selections already in s are
// not cleared first.
BatchSelection SelectFromBatch(const BatchFile& b, TestSettings& s, MachineFacts& f) {
  BatchSelection sel;
  const int n = b.entryCount <= kTestListCapacity ? b.entryCount : kTestListCapacity;
  for (int i = 0; i < n; ++i) {
    if (!(b.entries[i] & kTestSelected)) continue;
    const uint32_t id = b.entries[i] & kTestIdMask;
    if (TestSelectionState(s, id) < 0) continue;
    ++sel.present;
    if (!TestApplies(s, f, id)) continue;
    SetTestSelected(s, id, true);
    ++sel.applicable;
  }
  return sel;
}

}  // namespace kv
