/*
 * Emulates an XMS driver in host code: guest programs find it through INT 2Fh and reach it by a
 * far call, with the function number in AH. Install sets up both stubs; Call decodes the
 * registers, runs the function and puts the result back in them. Blocks live in a fixed handle
 * table, slots_, with no separate free list: gaps are worked out from the used entries when
 * needed. A20 follows from one global flag and one local count, so code that changes either must
 * call SetA20FromCounts afterwards. Upper memory ranges move between umbs_ and umbsGiven_.
 */
#include "pc/drivers/xms.h"

#include <algorithm>

namespace pc::drivers {
namespace {
// Codes handed back in BL. Allocate, Reallocate and Move return them directly and use 0 for
// success, so no code here may be 0.
constexpr uint8_t kNotImplemented = 0x80;
constexpr uint8_t kNoHma = 0x90;
constexpr uint8_t kHmaInUse = 0x91;
constexpr uint8_t kHmaNotAllocated = 0x93;
constexpr uint8_t kA20StillEnabled = 0x94;
constexpr uint8_t kNoMemory = 0xA0;
constexpr uint8_t kNoHandles = 0xA1;
constexpr uint8_t kBadHandle = 0xA2;
constexpr uint8_t kBadSourceHandle = 0xA3;
constexpr uint8_t kBadSourceOffset = 0xA4;
constexpr uint8_t kBadDestHandle = 0xA5;
constexpr uint8_t kBadDestOffset = 0xA6;
constexpr uint8_t kBadLength = 0xA7;
constexpr uint8_t kNotLocked = 0xAA;
constexpr uint8_t kLocked = 0xAB;
constexpr uint8_t kLockOverflow = 0xAC;
constexpr uint8_t kLockFailed = 0xAD;
constexpr uint8_t kSmallerUmb = 0xB0;
constexpr uint8_t kNoUmbs = 0xB1;
constexpr uint8_t kBadUmb = 0xB2;
}  // namespace

ExtendedMemoryManager::ExtendedMemoryManager(Memory& mem, Cpu& cpu, const XmsProfile& profile, uint32_t freeKb,
                                             bool dosHigh)
    : mem_(mem), cpu_(cpu), profile_(profile), owner_(cpu.NewOwner()), poolKb_(freeKb) {
  // Sized once: a handle is an index plus one, and the block pointers gathered by Allocate and
  // LargestKb rely on the entries staying put.
  slots_.resize(profile_.handles);
  // Blocks stay inside the memory the machine has.
  uint32_t top = mem_.limit() > kEmbBase ? (mem_.limit() - kEmbBase) / 1024 : 0;
  poolKb_ = std::min(poolKb_, top);
  if (dosHigh) {
    hmaInUse_ = true;
    globalA20_ = true;
  }
  // Without dosHigh this turns A20 off, so the line starts in step with the flag and the count.
  SetA20FromCounts();
}

// Both stubs capture `this` and are registered under owner_, so they must not run once the object
// is gone.
ExtendedMemoryManager::~ExtendedMemoryManager() { cpu_.RemoveOwner(owner_); }

void ExtendedMemoryManager::Install(uint16_t driverSeg, uint16_t entryOff) {
  entry_ = FarPtr{entryOff, driverSeg};
  cpu_.InstallStub(entry_, [this](Regs& r) { Call(r); }, owner_);
  // Read before SetVector below; taken afterwards it would be our own hook, and Multiplex would
  // call itself without end.
  previous2F_ = cpu_.GetVector(0x2F);
  FarPtr hook{uint16_t(entryOff + 8), driverSeg};
  cpu_.InstallStub(hook, [this](Regs& r) { Multiplex(r); }, owner_);
  cpu_.SetVector(0x2F, hook);
}

// 4300h is the presence check, answered with AL=80h; 4310h hands back the entry in ES:BX. Other
// calls go to the earlier holder of the vector, or return with the registers unchanged if there
// was none.
void ExtendedMemoryManager::Multiplex(Regs& r) {
  if (r.Ax() == 0x4300) {
    r.SetAl(0x80);
    return;
  }
  if (r.Ax() == 0x4310) {
    r.es = entry_.seg;
    r.SetBx(entry_.off);
    return;
  }
  if (!previous2F_.IsNull()) cpu_.CallFar(previous2F_, r);
}

// Touches just AX and BL, so a caller can put a size in DX to go with the failure. Call discards
// the false result.
bool ExtendedMemoryManager::Fail(Regs& r, uint8_t code) {
  r.SetAx(0);
  r.SetBl(code);
  return false;
}

void ExtendedMemoryManager::SetA20FromCounts() { mem_.SetA20(globalA20_ || localA20_ > 0); }

uint32_t ExtendedMemoryManager::FreeKb() const {
  uint32_t used = 0;
  for (const Block& b : slots_)
    if (b.used) used += b.kb;
  return poolKb_ - std::min(used, poolKb_);
}

// Walks the used blocks in address order, measuring the gap before each and then the tail. With a
// 1024 KB pool, two 64 KB blocks at the bottom and the first one freed, the gaps are 64 and 896
// KB: this gives 896 while FreeKb gives 960.
uint32_t ExtendedMemoryManager::LargestKb() const {
  std::vector<const Block*> used;
  for (const Block& b : slots_)
    if (b.used) used.push_back(&b);
  std::sort(used.begin(), used.end(), [](auto* a, auto* b) { return a->start < b->start; });
  uint32_t at = kEmbBase, largest = 0;
  for (const Block* b : used) {
    largest = std::max(largest, (b->start - at) / 1024);
    at = b->start + b->kb * 1024;
  }
  return std::max(largest, (kEmbBase + poolKb_ * 1024 - at) / 1024);
}

int ExtendedMemoryManager::FindHandle(uint16_t h) const {
  // The range tests come first so that the index is valid. Handle 0 never matches, which leaves it
  // free to mean conventional memory in Move.
  if (h == 0 || h > slots_.size() || !slots_[h - 1].used) return -1;
  return h - 1;
}

int ExtendedMemoryManager::FreeHandles() const {
  return int(std::count_if(slots_.begin(), slots_.end(), [](const Block& b) { return !b.used; }));
}

uint16_t ExtendedMemoryManager::AllocateResident(uint32_t kb, uint8_t fill) {
  uint16_t h = 0;
  // Goes straight to Allocate, so the refusal switch tested in Call does not apply.
  if (Allocate(kb, &h) != 0) return 0;
  const Block& b = slots_[size_t(FindHandle(h))];
  for (uint32_t i = 0; i < b.kb * 1024; ++i) mem_.WritePhys(b.start + i, fill);
  return h;
}

uint32_t ExtendedMemoryManager::BlockStart(uint16_t handle) const {
  const int i = FindHandle(handle);
  // Blocks start at kEmbBase or above, so 0 cannot be mistaken for a real start.
  return i < 0 ? 0 : slots_[size_t(i)].start;
}

// Looks for a free slot before looking for memory, so a full table gives kNoHandles even when
// space is short too. *handle is written on success only.
uint8_t ExtendedMemoryManager::Allocate(uint32_t kb, uint16_t* handle) {
  auto slot = std::find_if(slots_.begin(), slots_.end(), [](const Block& b) { return !b.used; });
  if (slot == slots_.end()) return kNoHandles;
  // First fit among the gaps between the blocks in use.
  std::vector<const Block*> used;
  for (const Block& b : slots_)
    if (b.used) used.push_back(&b);
  std::sort(used.begin(), used.end(), [](auto* a, auto* b) { return a->start < b->start; });
  uint32_t at = kEmbBase;
  bool found = false;
  for (const Block* b : used) {
    if (b->start - at >= kb * 1024) {
      found = true;
      break;
    }
    at = b->start + b->kb * 1024;
  }
  // Without a gap, `at` is the end of the last block, or kEmbBase if there is none, so this
  // measures the tail of the pool.
  if (!found && kEmbBase + poolKb_ * 1024 - at < kb * 1024) return kNoMemory;
  *slot = Block{true, at, kb, 0};
  *handle = uint16_t(slot - slots_.begin() + 1);
  return 0;
}

uint8_t ExtendedMemoryManager::Reallocate(uint16_t handle, uint32_t kb) {
  int i = FindHandle(handle);
  if (i < 0) return kBadHandle;
  Block& b = slots_[size_t(i)];
  // Even shrinking is refused: whoever locked the block was given its physical address.
  if (b.locks) return kLocked;
  if (kb <= b.kb) {
    b.kb = kb;
    return 0;
  }
  // Grow where it is if the next block leaves room, else move the contents.
  uint32_t next = kEmbBase + poolKb_ * 1024;
  for (const Block& o : slots_)
    if (o.used && &o != &b && o.start > b.start) next = std::min(next, o.start);
  if (next - b.start >= kb * 1024) {
    b.kb = kb;
    return 0;
  }
  Block old = b;
  // Marked unused first so that Allocate can count the block's own space as part of a gap. A
  // failed search puts the old entry back.
  b.used = false;
  uint16_t moved = 0;
  if (uint8_t e = Allocate(kb, &moved)) {
    b = old;
    return e;
  }
  Block& nb = slots_[moved - 1];
  // The contents go through a buffer because the new range can overlap the old one, for instance
  // when the block slides down into a gap just below it.
  std::vector<uint8_t> bytes(old.kb * 1024);
  mem_.ReadBlock(old.start, bytes.data(), bytes.size());
  mem_.WriteBlock(nb.start, bytes.data(), bytes.size());
  // The handle keeps its number.
  slots_[size_t(i)] = nb;
  nb = Block{};
  return 0;
}

uint8_t ExtendedMemoryManager::Move(uint16_t seg, uint16_t off) {
  const uint32_t length = mem_.Read32(seg, off);
  const uint16_t srcHandle = mem_.Read16(seg, uint16_t(off + 4));
  const uint32_t srcOffset = mem_.Read32(seg, uint16_t(off + 6));
  const uint16_t dstHandle = mem_.Read16(seg, uint16_t(off + 10));
  const uint32_t dstOffset = mem_.Read32(seg, uint16_t(off + 12));
  if (length & 1) return kBadLength;
  // Handle 0 is conventional memory, addressed seg:off.
  auto resolve = [&](uint16_t h, uint32_t offset, uint8_t badHandle, uint8_t badOffset,
                     uint64_t* addr) -> uint8_t {
    if (h == 0) {
      // The segment is in the high word: 20000000h is 2000:0000, physical 20000h.
      uint64_t a = (uint64_t(offset >> 16) << 4) + (offset & 0xFFFF);
      // FFFF:FFFF is 10FFEFh, so 10FFF0h is the first address that seg:off cannot reach. The
      // 64-bit sum keeps a huge length from wrapping past the test.
      if (a + length > 0x10FFF0) return badOffset;
      *addr = a;
      return 0;
    }
    int i = FindHandle(h);
    if (i < 0) return badHandle;
    const Block& b = slots_[size_t(i)];
    const uint64_t size = uint64_t(b.kb) * 1024;
    // Checked before the offset: 2048 bytes against a 1 KB block is a bad length, while 16 bytes
    // at offset 1020 is a bad offset, since 1036 exceeds 1024.
    if (length > size) return kBadLength;
    if (uint64_t(offset) + length > size) return badOffset;
    *addr = b.start + uint64_t(offset);
    return 0;
  };
  uint64_t src = 0, dst = 0;
  // The source is resolved first, so its error wins when both ends are bad. Nothing has been
  // copied yet.
  if (uint8_t e = resolve(srcHandle, srcOffset, kBadSourceHandle, kBadSourceOffset, &src)) return e;
  if (uint8_t e = resolve(dstHandle, dstOffset, kBadDestHandle, kBadDestOffset, &dst)) return e;
  // Reading everything before writing gives the right result when the two ranges overlap.
  std::vector<uint8_t> bytes(length);
  mem_.ReadBlock(uint32_t(src), bytes.data(), bytes.size());
  mem_.WriteBlock(uint32_t(dst), bytes.data(), bytes.size());
  return 0;
}

// Served functions return from inside the switch. A `break` leads to kNotImplemented at the end,
// which is how the 32-bit functions are turned down below version 3.
void ExtendedMemoryManager::Call(Regs& r) {
  const bool v3 = profile_.version >= 0x0300;
  const uint8_t fn = r.Ah();
  auto ok = [&] {
    r.SetAx(1);
    r.SetBl(0);
  };
  switch (fn) {
    case 0x00:
      r.SetAx(profile_.version);
      r.SetBx(profile_.revision);
      // Says that an HMA exists, not that it is free.
      r.SetDx(profile_.hma ? 1 : 0);
      return;
    case 0x01:
      if (!profile_.hma) return void(Fail(r, kNoHma));
      if (hmaInUse_) return void(Fail(r, kHmaInUse));
      hmaInUse_ = true;
      return ok();
    case 0x02:
      if (!profile_.hma) return void(Fail(r, kNoHma));
      if (!hmaInUse_) return void(Fail(r, kHmaNotAllocated));
      hmaInUse_ = false;
      return ok();
    case 0x03:
      globalA20_ = true;
      SetA20FromCounts();
      return ok();
    case 0x04:
      globalA20_ = false;
      SetA20FromCounts();
      // The global flag is cleared even when this fails; outstanding local enables are what keep
      // the line on.
      if (mem_.A20()) return void(Fail(r, kA20StillEnabled));
      return ok();
    case 0x05:
      ++localA20_;
      SetA20FromCounts();
      return ok();
    case 0x06:
      // The count is unsigned, so a disable without an enable must not take it below 0.
      if (localA20_) --localA20_;
      SetA20FromCounts();
      if (mem_.A20()) return void(Fail(r, kA20StillEnabled));
      return ok();
    case 0x07:
      r.SetAx(mem_.A20() ? 1 : 0);
      r.SetBl(0);
      return;
    case 0x08:
      // Sizes above 65535 KB do not fit these registers and are reported as FFFFh; function 88h
      // gives them in full.
      r.SetAx(uint16_t(std::min<uint32_t>(LargestKb(), 0xFFFF)));
      r.SetDx(uint16_t(std::min<uint32_t>(FreeKb(), 0xFFFF)));
      r.SetBl(0);
      return;
    case 0x09:
    case 0x89: {
      if (fn == 0x89 && !v3) break;
      uint32_t kb = fn == 0x89 ? r.edx : r.Dx();
      // Tested before Allocate, so a refused request leaves the table unchanged. Reallocate does
      // not look at this switch.
      if (allocRefused_) return void(Fail(r, kNoMemory));
      uint16_t h = 0;
      if (uint8_t e = Allocate(kb, &h)) return void(Fail(r, e));
      r.SetDx(h);
      return ok();
    }
    case 0x0A: {
      int i = FindHandle(r.Dx());
      if (i < 0) return void(Fail(r, kBadHandle));
      if (slots_[size_t(i)].locks) return void(Fail(r, kLocked));
      slots_[size_t(i)] = Block{};
      return ok();
    }
    case 0x0B:
      if (uint8_t e = Move(r.ds, r.Si())) return void(Fail(r, e));
      return ok();
    case 0x0C: {
      int i = FindHandle(r.Dx());
      if (i < 0) return void(Fail(r, kBadHandle));
      Block& b = slots_[size_t(i)];
      if (lockRefused_) return void(Fail(r, kLockFailed));
      // One more lock would wrap the 8-bit count to 0 and make a locked block look free to move.
      if (b.locks == 0xFF) return void(Fail(r, kLockOverflow));
      ++b.locks;
      r.SetDx(uint16_t(b.start >> 16));
      r.SetBx(uint16_t(b.start));
      r.SetAx(1);
      return;
    }
    case 0x0D: {
      int i = FindHandle(r.Dx());
      if (i < 0) return void(Fail(r, kBadHandle));
      Block& b = slots_[size_t(i)];
      if (!b.locks) return void(Fail(r, kNotLocked));
      --b.locks;
      return ok();
    }
    case 0x0E:
    case 0x8E: {
      if (fn == 0x8E && !v3) break;
      int i = FindHandle(r.Dx());
      if (i < 0) return void(Fail(r, kBadHandle));
      const Block& b = slots_[size_t(i)];
      r.SetAx(1);
      r.SetBh(b.locks);
      // BL carries a result in the 0Eh form, so ok(), which clears BL, cannot be used here.
      if (fn == 0x0E) {
        r.SetBl(uint8_t(std::min(FreeHandles(), 0xFF)));
        r.SetDx(uint16_t(std::min<uint32_t>(b.kb, 0xFFFF)));
      } else {
        r.SetCx(uint16_t(FreeHandles()));
        r.edx = b.kb;
      }
      return;
    }
    case 0x0F:
    case 0x8F: {
      if (fn == 0x8F && !v3) break;
      uint32_t kb = fn == 0x8F ? r.ebx : r.Bx();
      if (uint8_t e = Reallocate(r.Dx(), kb)) return void(Fail(r, e));
      return ok();
    }
    case 0x10: {
      const uint16_t want = r.Dx();
      // Picks the range with the most paragraphs, the first one on a tie; umbs_.size() stands for
      // "none yet".
      size_t best = umbs_.size();
      for (size_t i = 0; i < umbs_.size(); ++i)
        if (best == umbs_.size() || umbs_[i].paras > umbs_[best].paras) best = i;
      if (best == umbs_.size()) {
        r.SetDx(0);
        return void(Fail(r, kNoUmbs));
      }
      UmbRange& u = umbs_[best];
      // DX tells the program what it could have had: asking for FFFFh with 800h free fails with
      // DX=800h.
      if (want > u.paras && !umbAlwaysSucceeds_) {
        r.SetDx(u.paras);
        return void(Fail(r, kSmallerUmb));
      }
      uint16_t take = std::min(want, u.paras);
      umbsGiven_.push_back({u.segment, take});
      r.SetBx(u.segment);
      r.SetDx(take);
      // Cut from the front: taking 100h from C800h with 800h paragraphs leaves C900h with 700h.
      u.segment = uint16_t(u.segment + take);
      u.paras = uint16_t(u.paras - take);
      if (u.paras == 0) umbs_.erase(umbs_.begin() + long(best));
      r.SetAx(1);
      return;
    }
    case 0x11: {
      // Matches only the exact start segment of a range handed out earlier; the length comes from
      // that record.
      auto it = std::find_if(umbsGiven_.begin(), umbsGiven_.end(),
                             [&](const UmbRange& u) { return u.segment == r.Dx(); });
      if (it == umbsGiven_.end()) return void(Fail(r, kBadUmb));
      umbs_.push_back(*it);
      umbsGiven_.erase(it);
      return ok();
    }
    case 0x88:
      if (!v3) break;
      r.eax = LargestKb();
      r.edx = FreeKb();
      // Last byte of the pool: 1024 KB from 110000h ends at 20FFFFh.
      r.ecx = kEmbBase + poolKb_ * 1024 - 1;
      r.SetBl(0);
      return;
    default:
      break;
  }
  Fail(r, kNotImplemented);
}

}  // namespace pc::drivers
