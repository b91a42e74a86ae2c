/*
 * Allocates, frees and resizes DOS memory blocks by editing the MCB headers in machine memory. An
 * operation first copies the whole chain into a vector, gives up if the walk fails, makes its
 * decisions on the copy and writes the changed headers back. No copy is kept between calls, so
 * changes a program makes to the chain itself are seen by the next operation. The fit strategy and
 * the optional cap are the only settings that carry over from one call to the next.
 */
#include "pc/dos/memory_arena.h"

#include <algorithm>

namespace pc::dos {

MemoryArena::MemoryArena(Memory& mem, uint16_t firstMcb) : mem_(mem), firstMcb_(firstMcb) {}

Mcb MemoryArena::Read(uint16_t mcb) {
  Mcb b;
  b.mcb = mcb;
  b.signature = mem_.Read8(mcb, 0);
  b.owner = mem_.Read16(mcb, 1);
  b.paras = mem_.Read16(mcb, 3);
  return b;
}

// Bytes 5 to 15 fill the 16-byte header. They are cleared for a new block; updates of an existing
// one pass false, which keeps its name.
void MemoryArena::Write(const Mcb& b, bool clearRest) {
  mem_.Write8(b.mcb, 0, b.signature);
  mem_.Write16(b.mcb, 1, b.owner);
  mem_.Write16(b.mcb, 3, b.paras);
  if (clearRest) mem_.FillFar(b.mcb, 5, 0, 11);  // reserved bytes and name
}

DosError MemoryArena::Walk(std::vector<Mcb>* blocks) {
  blocks->clear();
  // Held in 32 bits so that a step past FFFFh shows up and does not wrap.
  uint32_t at = firstMcb_;
  for (uint32_t n = 0; n < kMaxBlocks; ++n) {
    Mcb b = Read(uint16_t(at));
    if (b.signature != kSigMiddle && b.signature != kSigLast) return kErrMcbDestroyed;
    // A block that runs past the top of the address space would wrap the
    // next header back onto the chain: a cycle.
    uint32_t next = at + b.paras + 1;
    if (next > 0x10000) return kErrMcbDestroyed;
    blocks->push_back(b);
    if (b.signature == kSigLast) return kErrNone;
    // A last block may end exactly at the top of the address space, but a middle block may not, as
    // its successor would have no place. Here it is already in the list.
    if (next == 0x10000) return kErrMcbDestroyed;
    at = next;
  }
  return kErrMcbDestroyed;
}

DosError MemoryArena::Find(uint16_t segment, Mcb* block) {
  std::vector<Mcb> blocks;
  if (DosError e = Walk(&blocks)) return e;
  for (const Mcb& b : blocks) {
    if (b.segment() == segment) {
      *block = b;
      return kErrNone;
    }
  }
  return kErrInvalidBlock;
}

uint16_t MemoryArena::Capped(uint16_t paras) const {
  return cap_ ? std::min(paras, *cap_) : paras;
}

void MemoryArena::JoinFreeRun(std::vector<Mcb>& blocks, size_t i) {
  if (!blocks[i].free()) return;
  bool joined = false;
  while (i + 1 < blocks.size() && blocks[i + 1].free()) {
    // The joined size cannot pass 0FFFFh: the walk ensured the run ends
    // below the top of the address space.
    blocks[i].paras = uint16_t(blocks[i].paras + blocks[i + 1].paras + 1);
    // If the swallowed block was the last one, the joined block becomes the last. The old header
    // bytes stay in memory, but the chain now steps over them.
    blocks[i].signature = blocks[i + 1].signature;
    blocks.erase(blocks.begin() + ptrdiff_t(i) + 1);
    joined = true;
  }
  if (joined) Write(blocks[i], false);
}

// Writes the header of the remainder only; the caller must write b afterwards. Keeping 40h of 100h
// paragraphs puts the new header 41h above b with BFh paragraphs, as one paragraph goes to the
// header. Keeping all but one leaves a block of size 0.
void MemoryArena::SplitKeep(Mcb& b, uint16_t paras, uint16_t restOwner) {
  if (paras >= b.paras) return;
  Mcb rest;
  rest.mcb = uint16_t(b.mcb + paras + 1);
  rest.signature = b.signature;
  rest.owner = restOwner;
  rest.paras = uint16_t(b.paras - paras - 1);
  b.signature = kSigMiddle;
  b.paras = paras;
  Write(rest, true);
}

DosError MemoryArena::Allocate(uint16_t paras, uint16_t owner, uint16_t* segment,
                               uint16_t* largest) {
  uint16_t dummy = 0;
  if (!largest) largest = &dummy;
  *largest = 0;
  std::vector<Mcb> blocks;
  if (DosError e = Walk(&blocks)) return e;

  // DOS joins free neighbours as it searches; first fit stops searching
  // (and joining) at the first block that is big enough.
  const uint16_t fit = strategy_ & 3;
  // A request above the cap matches no block, yet the search still runs to the end to find the
  // largest size to report.
  const bool capped = cap_ && paras > *cap_;
  int chosen = -1;
  uint16_t most = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i].free()) continue;
    JoinFreeRun(blocks, i);
    const Mcb& b = blocks[i];
    most = std::max(most, b.paras);
    if (capped || b.paras < paras) continue;
    if (fit == kFirstFit) {
      chosen = int(i);
      break;
    }
    // Last fit replaces the choice each time and ends with the highest block. Best fit replaces it
    // only for a smaller one, so the lowest of equals wins. Later joins erase only entries behind
    // the chosen one, so its index stays good.
    if (fit == kLastFit || chosen < 0 || b.paras < blocks[size_t(chosen)].paras) chosen = int(i);
  }
  if (chosen < 0) {
    *largest = Capped(most);
    return kErrInsufficientMemory;
  }

  Mcb& b = blocks[size_t(chosen)];
  Mcb taken = b;
  if (fit == kLastFit && b.paras > paras) {
    // Last fit takes the top of the block and leaves the bottom free.
    taken.mcb = uint16_t(b.mcb + (b.paras - paras));
    taken.paras = paras;
    b.paras = uint16_t(b.paras - paras - 1);
    b.signature = kSigMiddle;
    Write(b, false);
  } else {
    SplitKeep(taken, paras, kOwnerFree);
  }
  taken.owner = owner;
  Write(taken, true);
  if (segment) *segment = taken.segment();
  return kErrNone;
}

// Changes only the owner, so size, signature and name stay. Freeing a block that is already free
// succeeds too.
DosError MemoryArena::Free(uint16_t segment) {
  std::vector<Mcb> blocks;
  if (DosError e = Walk(&blocks)) return e;
  for (Mcb& b : blocks) {
    if (b.segment() == segment) {
      b.owner = kOwnerFree;
      Write(b, false);
      return kErrNone;
    }
  }
  return kErrInvalidBlock;
}

DosError MemoryArena::Resize(uint16_t segment, uint16_t paras, uint16_t* largest) {
  uint16_t dummy = 0;
  if (!largest) largest = &dummy;
  *largest = 0;
  std::vector<Mcb> blocks;
  if (DosError e = Walk(&blocks)) return e;
  size_t i = 0;
  while (i < blocks.size() && blocks[i].segment() != segment) ++i;
  if (i == blocks.size()) return kErrInvalidBlock;

  Mcb& b = blocks[i];
  if (paras > b.paras) {
    // What the block could reach: itself plus the free run after it.
    uint32_t reach = b.paras;
    for (size_t j = i + 1; j < blocks.size() && blocks[j].free(); ++j)
      reach += blocks[j].paras + 1u;
    uint16_t most = uint16_t(std::min<uint32_t>(reach, 0xFFFF));
    // The cap limits growth only: a block of 50h under a cap of 30h reports 50h, not less than it
    // already has.
    if (cap_) most = std::max(b.paras, std::min(most, *cap_));
    if (paras > most) {
      *largest = most;
      return kErrInsufficientMemory;
    }
    // Take the run over and give back what is not wanted.
    if (i + 1 < blocks.size()) {
      // Erases only entries behind i + 1, so the reference b stays valid.
      JoinFreeRun(blocks, i + 1);
      if (i + 1 < blocks.size() && blocks[i + 1].free()) {
        b.paras = uint16_t(b.paras + blocks[i + 1].paras + 1);
        b.signature = blocks[i + 1].signature;
      }
    }
  }
  // Serves both directions: it cuts off the tail when shrinking and returns the surplus after
  // growing.
  SplitKeep(b, paras, kOwnerFree);
  Write(b, false);
  return kErrNone;
}

void MemoryArena::FreeOwnedBy(uint16_t psp) {
  std::vector<Mcb> blocks;
  if (Walk(&blocks)) return;
  for (Mcb& b : blocks) {
    // An owner of 0 would match the blocks that are already free, so it is excluded.
    if (b.owner == psp && psp != kOwnerFree) {
      b.owner = kOwnerFree;
      Write(b, false);
    }
  }
}

DosError MemoryArena::SetOwner(uint16_t segment, uint16_t owner) {
  Mcb b;
  if (DosError e = Find(segment, &b)) return e;
  mem_.Write16(b.mcb, 1, owner);
  return kErrNone;
}

void MemoryArena::SetName(uint16_t segment, std::string_view name) {
  Mcb b;
  if (Find(segment, &b)) return;
  char field[8] = {};
  // A name of eight or more characters fills the field and leaves no NUL.
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 8), field);
  mem_.WriteFar(b.mcb, 8, field, 8);
}

uint16_t MemoryArena::LargestFree() {
  std::vector<Mcb> blocks;
  if (Walk(&blocks)) return 0;
  uint32_t most = 0, run = 0;
  bool inRun = false;
  for (const Mcb& b : blocks) {
    if (!b.free()) {
      inRun = false;
      continue;
    }
    // Joins free neighbours in the sum only and writes nothing: 10h and 20h count as 31h, with the
    // header between them.
    run = inRun ? run + b.paras + 1 : b.paras;
    inRun = true;
    most = std::max(most, run);
  }
  return Capped(uint16_t(std::min<uint32_t>(most, 0xFFFF)));
}

DosError MemoryArena::Reserve(uint32_t bytes) {
  std::vector<Mcb> blocks;
  if (DosError e = Walk(&blocks)) return e;
  // Joining first makes each free run one block, so the largest can be chosen. The size is read
  // anew each round because joining shortens the vector.
  for (size_t i = 0; i < blocks.size(); ++i) JoinFreeRun(blocks, i);
  int keepAt = -1;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].free() && (keepAt < 0 || blocks[i].paras > blocks[size_t(keepAt)].paras))
      keepAt = int(i);
  }
  if (keepAt < 0) return kErrNone;
  const uint16_t keep = uint16_t(std::min<uint32_t>(bytes / 16, 0xFFFF));
  for (size_t i = 0; i < blocks.size(); ++i) {
    Mcb& b = blocks[i];
    if (!b.free()) continue;
    if (int(i) == keepAt) {
      // The free part stays at the bottom; the hidden part follows it.
      if (b.paras > keep) {
        SplitKeep(b, keep, kOwnerDos);
        Write(b, false);
      }
    } else {
      b.owner = kOwnerDos;
      Write(b, false);
    }
  }
  return kErrNone;
}

DosError MemoryArena::SetStrategy(uint16_t strategy) {
  // Bits 6-7 choose upper memory (DOS 5); the low bits are the fit.
  if ((strategy & 0x3F) > kLastFit || (strategy & 0xFF00)) return kErrInvalidFunction;
  strategy_ = strategy;
  return kErrNone;
}

}  // namespace pc::dos
