#pragma once
#include <cstdint>
#include <vector>

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/profile/profile.h"

namespace pc::drivers {

// The extended memory manager: INT 2Fh 4300h/4310h and its far-call entry.
// It owns the HMA, the A20 gate and the extended memory blocks above it;
// with no DOS=UMB it also hands out upper memory blocks of its own.
class ExtendedMemoryManager {
 public:
  static constexpr uint32_t kHmaBase = 0x100000;
  static constexpr uint32_t kEmbBase = 0x110000;  // blocks start above the HMA

  struct UmbRange {
    uint16_t segment;
    uint16_t paras;
  };

  // `freeKb` of blocks from kEmbBase. `dosHigh`: DOS holds the HMA and
  // keeps A20 on.
  ExtendedMemoryManager(Memory& mem, Cpu& cpu, const XmsProfile& profile, uint32_t freeKb, bool dosHigh);
  ~ExtendedMemoryManager();
  ExtendedMemoryManager(const ExtendedMemoryManager&) = delete;
  ExtendedMemoryManager& operator=(const ExtendedMemoryManager&) = delete;

  // Upper memory the manager may give out with function 10h.
  void SetUmbs(std::vector<UmbRange> free) { umbs_ = std::move(free); }
  // Fault: a request for the largest UMB (FFFFh paragraphs) succeeds.
  void SetUmbRequestSucceeds(bool on) { umbAlwaysSucceeds_ = on; }

  // Injected faults: allocations refused, locks refused.
  void SetAllocationRefused(bool on) { allocRefused_ = on; }
  void SetLockRefused(bool on) { lockRefused_ = on; }
  // A block held by a resident program of the machine's own, every byte
  // set to `fill`; its handle, 0 when there is no room.
  uint16_t AllocateResident(uint32_t kb, uint8_t fill);
  // Physical start of an allocated block (0 for a handle not in use).
  uint32_t BlockStart(uint16_t handle) const;

  // Takes INT 2Fh (chaining on) and places the entry at driverSeg:entryOff.
  void Install(uint16_t driverSeg, uint16_t entryOff);
  FarPtr entry() const { return entry_; }
  void Call(Regs& r);  // the driver entry

 private:
  struct Block {
    bool used = false;
    uint32_t start = 0;  // physical address
    uint32_t kb = 0;
    uint8_t locks = 0;
  };
  void Multiplex(Regs& r);
  bool Fail(Regs& r, uint8_t code);
  uint32_t FreeKb() const;
  uint32_t LargestKb() const;
  int FindHandle(uint16_t h) const;  // index, -1 if not an allocated handle
  int FreeHandles() const;
  uint8_t Allocate(uint32_t kb, uint16_t* handle);
  uint8_t Reallocate(uint16_t handle, uint32_t kb);
  uint8_t Move(uint16_t seg, uint16_t off);
  void SetA20FromCounts();

  Memory& mem_;
  Cpu& cpu_;
  XmsProfile profile_;
  uint32_t owner_;
  uint32_t poolKb_;
  bool hmaInUse_ = false;
  bool globalA20_ = false;
  uint32_t localA20_ = 0;
  std::vector<Block> slots_;   // handle table: handle = index + 1
  std::vector<UmbRange> umbs_;
  std::vector<UmbRange> umbsGiven_;
  bool umbAlwaysSucceeds_ = false;
  bool allocRefused_ = false;
  bool lockRefused_ = false;
  FarPtr entry_, previous2F_;
};

}  // namespace pc::drivers
