#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/core/memory.h"
#include "pc/dos/dos_errors.h"

namespace pc::dos {

// One memory control block as it sits in machine memory, one paragraph
// below the block it describes.
struct Mcb {
  uint16_t mcb = 0;        // segment of the header
  uint8_t signature = 0;   // 'M', or 'Z' on the last block
  uint16_t owner = 0;      // PSP segment; 0 free, 8 DOS itself
  uint16_t paras = 0;      // size, not counting the header
  uint16_t segment() const { return uint16_t(mcb + 1); }
  bool free() const { return owner == 0; }
};

// DOS memory allocation over the MCB chain in machine memory: INT 21h
// 48h, 49h, 4Ah and 58h semantics. Every operation first walks the whole
// chain and refuses (error 7) to touch a chain with a bad signature or one
// that wraps, so nothing is ever written through a broken chain.
class MemoryArena {
 public:
  static constexpr uint8_t kSigMiddle = 'M';
  static constexpr uint8_t kSigLast = 'Z';
  static constexpr uint16_t kOwnerFree = 0;
  static constexpr uint16_t kOwnerDos = 8;
  // Allocation strategies of INT 21h 5801h (low bits).
  static constexpr uint16_t kFirstFit = 0, kBestFit = 1, kLastFit = 2;
  // Headers a chain may hold: one per paragraph of the address space.
  static constexpr uint32_t kMaxBlocks = 0x10000;

  MemoryArena(Memory& mem, uint16_t firstMcb);

  uint16_t firstMcb() const { return firstMcb_; }

  // 48h: `paras` for `owner`. On error 8, `largest` is the biggest block
  // that could be had.
  DosError Allocate(uint16_t paras, uint16_t owner, uint16_t* segment, uint16_t* largest);
  // 49h: error 9 unless `segment` starts a block of the chain. Neighbouring
  // free blocks are joined later, by the next walk that allocates, as DOS
  // does.
  DosError Free(uint16_t segment);
  // 4Ah: shrinking splits off a free block; growing takes the free blocks
  // that follow. Error 8 leaves the block as it was and gives the most it
  // could grow to in `largest`.
  DosError Resize(uint16_t segment, uint16_t paras, uint16_t* largest);
  // Every block of a process that ended.
  void FreeOwnedBy(uint16_t psp);
  DosError SetOwner(uint16_t segment, uint16_t owner);
  // The block program name (DOS 4.0 and later): 8 bytes, NUL padded.
  void SetName(uint16_t segment, std::string_view name);
  // Largest block an allocation could get now (adjacent free blocks count
  // as one, and the cap applies). 0 on a broken chain.
  uint16_t LargestFree();

  // The chain from the first MCB to the 'Z' block. Error 7 on a bad
  // signature, a block that runs past 1 MB, or a chain longer than the
  // address space allows; `blocks` then holds the good part.
  DosError Walk(std::vector<Mcb>* blocks);
  // The block whose data starts at `segment`; error 9 when none does.
  DosError Find(uint16_t segment, Mcb* block);

  // Test set-up: hides memory in DOS-owned blocks so that only `bytes`
  // (rounded down to paragraphs) stay free, in one block.
  DosError Reserve(uint32_t bytes);
  // Fault hook: from now on no allocation or growth beyond `maxParas`.
  void SetCap(std::optional<uint16_t> maxParas) { cap_ = maxParas; }
  std::optional<uint16_t> cap() const { return cap_; }

  uint16_t strategy() const { return strategy_; }
  // 5801h: error 1 for a strategy DOS does not know.
  DosError SetStrategy(uint16_t strategy);

 private:
  Mcb Read(uint16_t mcb);
  void Write(const Mcb& b, bool clearRest);
  // Joins the free run starting at blocks[i] into it, in memory too.
  void JoinFreeRun(std::vector<Mcb>& blocks, size_t i);
  // Splits blocks[i] so it keeps `paras`; the rest becomes a free block.
  void SplitKeep(Mcb& b, uint16_t paras, uint16_t restOwner);
  uint16_t Capped(uint16_t paras) const;

  Memory& mem_;
  uint16_t firstMcb_;
  uint16_t strategy_ = kFirstFit;
  std::optional<uint16_t> cap_;
};

}  // namespace pc::dos
