/*
 * Models the physical address space as an array of pages, each RAM, ROM, device or open bus. The
 * Map functions set a page's kind and backing, and Refresh derives from them the direct read and
 * write pointers that block copies use. Where such a pointer is null, the access goes byte by byte
 * through ReadCell or WriteCell, which call devices, drop writes to ROM and apply injected byte
 * faults. Far accesses are first split into physically contiguous runs and then take the same
 * path.
 */
#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>

#include "pc/core/machine_events.h"

namespace pc {

Memory::Memory(uint32_t baseKb, uint32_t extendedKb)
    : baseKb_(std::min<uint32_t>(baseKb, 1024)),
      extendedKb_(std::min(extendedKb, kMaxExtendedKb)) {
  // Decode the whole first megabyte plus the HMA even with no extended
  // memory, so a wrap past FFFF:000F reads open bus instead of escaping.
  uint32_t ext = (extendedKb_ * 1024 + kPageSize - 1) & ~(kPageSize - 1);
  // The highest real-mode address, FFFF:FFFF, is 0x10FFEF, which lies below 1 MB + 64 KB, so that
  // much is decoded at least.
  uint32_t top = kOneMb + std::max<uint32_t>(ext, 0x10000);
  limit_ = top;
  // Pages keep raw pointers into this store, so it must not be resized once anything is mapped.
  store_.assign(top, 0);
  pages_.resize(top >> kPageBits);
  for (auto& p : pages_) p.data = nullptr;
  // Everything starts as open bus and RAM is laid over it, so the gap between base memory and 1 MB
  // reads as FFh.
  MapOpenBus(0, top);
  // Mapping is page granular: a 639 KB machine decodes its last page whole.
  if (baseKb_) MapRam(0, (baseKb_ * 1024 + kPageSize - 1) & ~(kPageSize - 1));
  if (extendedKb_) MapRam(kOneMb, (extendedKb_ * 1024 + kPageSize - 1) & ~(kPageSize - 1));
}

void Memory::CheckRange(uint32_t base, uint32_t size) const {
  // The size is compared with the room left after base, because base + size could overflow 32
  // bits. Testing base first keeps that subtraction from going below zero.
  if ((base & (kPageSize - 1)) || (size & (kPageSize - 1)) || base > limit_ ||
      size > limit_ - base)
    throw MachineFault("memory mapping not page aligned or out of range");
}

// Must run after any change to a page's kind, data, writableBuffer or fault count, or block copies
// would use stale pointers. A single faulty byte takes away both pointers, which sends the whole
// page through the slow path.
void Memory::Refresh(Page& p) {
  bool clean = p.faults == 0;
  p.read = nullptr;
  p.write = nullptr;
  switch (p.kind) {
    case RegionKind::kRam:
      if (clean) p.read = p.write = p.data;
      break;
    case RegionKind::kRom:
      if (clean) p.read = p.data;
      break;
    case RegionKind::kDevice:
      if (p.data && clean) {
        p.read = p.data;
        // For a read-only buffer only the write pointer stays null; writes then reach WriteCell,
        // which ignores them.
        if (p.writableBuffer) p.write = p.data;
      }
      break;
    case RegionKind::kOpenBus:
      break;
  }
}

void Memory::MapRam(uint32_t base, uint32_t size) {
  CheckRange(base, size);
  for (uint32_t a = base; a < base + size; a += kPageSize) {
    Page& p = pages_[a >> kPageBits];
    p.kind = RegionKind::kRam;
    p.data = &store_[a];
    p.dev = nullptr;
    Refresh(p);
  }
}

void Memory::MapRom(uint32_t base, uint32_t size) {
  CheckRange(base, size);
  for (uint32_t a = base; a < base + size; a += kPageSize) {
    Page& p = pages_[a >> kPageBits];
    p.kind = RegionKind::kRom;
    // ROM uses the same backing bytes as RAM at that address, so remapping a range between the two
    // keeps its contents.
    p.data = &store_[a];
    p.dev = nullptr;
    Refresh(p);
  }
}

void Memory::MapOpenBus(uint32_t base, uint32_t size) {
  CheckRange(base, size);
  for (uint32_t a = base; a < base + size; a += kPageSize) {
    Page& p = pages_[a >> kPageBits];
    p.kind = RegionKind::kOpenBus;
    p.data = nullptr;
    p.dev = nullptr;
    Refresh(p);
  }
}

void Memory::MapDevice(uint32_t base, uint32_t size, MemoryDevice* dev) {
  CheckRange(base, size);
  for (uint32_t a = base; a < base + size; a += kPageSize) {
    Page& p = pages_[a >> kPageBits];
    p.kind = RegionKind::kDevice;
    p.data = nullptr;
    p.dev = dev;
    // The device sees offsets from the start of its mapping, not physical addresses.
    p.devOffset = a - base;
    Refresh(p);
  }
}

void Memory::MapBuffer(uint32_t base, uint32_t size, uint8_t* buf, uint32_t bufSize,
                       bool writable) {
  CheckRange(base, size);
  if (!buf || bufSize < kPageSize || (bufSize & (kPageSize - 1)))
    throw MachineFault("mapped buffer must be whole pages");
  for (uint32_t a = base; a < base + size; a += kPageSize) {
    Page& p = pages_[a >> kPageBits];
    p.kind = RegionKind::kDevice;
    // A buffer smaller than the window repeats: with two pages of buffer in a window of four, the
    // third page shows the first one again.
    p.data = buf + ((a - base) % bufSize);
    p.dev = nullptr;
    p.writableBuffer = writable;
    Refresh(p);
  }
}

RegionKind Memory::KindAt(uint32_t addr) const {
  return addr < limit_ ? pages_[addr >> kPageBits].kind : RegionKind::kOpenBus;
}

void Memory::Load(uint32_t addr, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint32_t a = addr + uint32_t(i);
    if (a >= limit_) break;
    Page& p = pages_[a >> kPageBits];
    // RAM and ROM are written directly, past write protection and injected faults. Other kinds
    // take the normal write path.
    if (p.kind == RegionKind::kRam || p.kind == RegionKind::kRom)
      p.data[a & (kPageSize - 1)] = bytes[i];
    else
      WriteSlow(a, bytes[i]);
  }
}

uint8_t Memory::ReadSlow(uint32_t addr) { return ReadCell(addr, true); }

void Memory::WriteSlow(uint32_t addr, uint8_t v) { WriteCell(addr, v, true); }

uint8_t Memory::ReadCell(uint32_t addr, bool followAlias) {
  if (addr >= limit_) return 0xFF;
  Page& p = pages_[addr >> kPageBits];
  const ByteFault* f = nullptr;
  // The per-page count spares pages without faults the map lookup.
  if (p.faults) {
    auto it = faults_.find(addr);
    if (it != faults_.end()) f = &it->second;
  }
  // A decoder fault sends the access to another cell, one step only.
  if (f && f->alias && followAlias) return ReadCell(f->aliasOf, false);
  uint8_t v = 0xFF;
  switch (p.kind) {
    case RegionKind::kRam:
    case RegionKind::kRom:
      v = p.data[addr & (kPageSize - 1)];
      break;
    case RegionKind::kDevice:
      if (p.data)
        v = p.data[addr & (kPageSize - 1)];
      else if (p.dev)
        v = p.dev->MemRead(p.devOffset + (addr & (kPageSize - 1)));
      break;
    case RegionKind::kOpenBus:
      return 0xFF;
  }
  if (f) {
    // A dead cell reads FFh whatever its stuck bits say, and raises no parity error.
    if (f->dead) return 0xFF;
    // With v = 5Ah, stuck0 = 0Fh and stuck1 = 01h this gives 51h; a bit named in both masks reads
    // as 1.
    v = uint8_t((v & ~f->stuck0) | f->stuck1);
    if (f->parity && parity_) parity_(addr);
  }
  return v;
}

void Memory::WriteCell(uint32_t addr, uint8_t v, bool followAlias) {
  if (addr >= limit_) return;
  Page& p = pages_[addr >> kPageBits];
  const ByteFault* f = nullptr;
  if (p.faults) {
    auto it = faults_.find(addr);
    if (it != faults_.end()) f = &it->second;
  }
  if (f && f->alias && followAlias) {
    // The second step does not follow aliases, so two cells aliased to each other cannot recurse
    // without end.
    WriteCell(f->aliasOf, v, false);
    return;
  }
  if (f && f->dead) return;
  switch (p.kind) {
    case RegionKind::kRam: {
      uint8_t& cell = p.data[addr & (kPageSize - 1)];
      // Stuck bits are not applied on writes. ReadCell forces them, so the stored byte shows again
      // once the fault is cleared.
      if (f) {
        const uint8_t old = cell;
        // A bit that cannot make a transition keeps its old value.
        v = uint8_t(v & ~(f->noRise & ~old & v));
        // With old = 01h, v = 02h, noRise = 02h and noFall = 01h, the line above clears bit 1 and
        // this one keeps bit 0, so the cell stays 01h.
        v = uint8_t(v | (f->noFall & old & ~v));
        // Coupling fires only when the stored value really changes, after the transition limits
        // have been applied.
        if (f->coupleMask && v != old && f->coupleVictim < limit_) {
          Page& vp = pages_[f->coupleVictim >> kPageBits];
          // The victim is flipped directly in its backing, so its own faults and couplings do not
          // take part.
          if (vp.kind == RegionKind::kRam) vp.data[f->coupleVictim & (kPageSize - 1)] ^= f->coupleMask;
        }
      }
      cell = v;
      break;
    }
    case RegionKind::kDevice:
      if (p.data) {
        if (p.writableBuffer) p.data[addr & (kPageSize - 1)] = v;
      } else if (p.dev) {
        p.dev->MemWrite(p.devOffset + (addr & (kPageSize - 1)), v);
      }
      break;
    case RegionKind::kRom:
    case RegionKind::kOpenBus:
      break;
  }
}

void Memory::ReadBlock(uint32_t addr, void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  while (n) {
    // Each chunk stops at a page boundary, since the next page may have another kind or backing.
    uint32_t inPage = kPageSize - (addr & (kPageSize - 1));
    size_t chunk = std::min<size_t>(n, inPage);
    const Page* p = addr < limit_ ? &pages_[addr >> kPageBits] : nullptr;
    if (p && p->read) {
      std::memcpy(out, p->read + (addr & (kPageSize - 1)), chunk);
    } else if (!p) {
      std::memset(out, 0xFF, chunk);
    } else {
      for (size_t i = 0; i < chunk; ++i) out[i] = ReadSlow(addr + uint32_t(i));
    }
    out += chunk;
    n -= chunk;
    addr += uint32_t(chunk);
    if (addr == 0) {  // wrapped past 4 GB: nothing is decoded there
      std::memset(out, 0xFF, n);
      return;
    }
  }
}

void Memory::WriteBlock(uint32_t addr, const void* src, size_t n) {
  auto* in = static_cast<const uint8_t*>(src);
  while (n) {
    uint32_t inPage = kPageSize - (addr & (kPageSize - 1));
    size_t chunk = std::min<size_t>(n, inPage);
    // Addresses only grow from here, so nothing further on can be decoded either.
    if (addr >= limit_) return;
    const Page& p = pages_[addr >> kPageBits];
    if (p.write) {
      std::memcpy(p.write + (addr & (kPageSize - 1)), in, chunk);
    } else {
      for (size_t i = 0; i < chunk; ++i) WriteSlow(addr + uint32_t(i), in[i]);
    }
    in += chunk;
    n -= chunk;
    addr += uint32_t(chunk);
    // Past 4 GB the address is 0 again; going on would overwrite low memory.
    if (addr == 0) return;
  }
}

// Splits a far range into runs that are contiguous in physical memory:
// the offset wraps at 64 KB and, with A20 off, the address at 1 MB.
template <typename Fn>
void Memory::ForFarChunks(uint16_t seg, uint16_t off, size_t n, Fn fn) {
  size_t done = 0;
  while (done < n) {
    uint16_t o = uint16_t(off + done);
    // With off = FFF0h and n = 20h the first run is 10h bytes, and the second starts again at
    // offset 0 of the same segment.
    size_t chunk = std::min<size_t>(n - done, 0x10000u - o);
    uint32_t lin = Linear(seg, o);
    // With A20 off, 20h bytes at FFFF:0000 split after 10h, where the address reaches 1 MB and
    // continues at 0.
    if (!A20()) chunk = std::min<size_t>(chunk, kOneMb - lin);
    fn(lin, done, chunk);
    done += chunk;
  }
}

void Memory::ReadFar(uint16_t seg, uint16_t off, void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  ForFarChunks(seg, off, n, [&](uint32_t lin, size_t at, size_t len) {
    ReadBlock(lin, out + at, len);
  });
}

void Memory::WriteFar(uint16_t seg, uint16_t off, const void* src, size_t n) {
  auto* in = static_cast<const uint8_t*>(src);
  ForFarChunks(seg, off, n, [&](uint32_t lin, size_t at, size_t len) {
    WriteBlock(lin, in + at, len);
  });
}

void Memory::FillFar(uint16_t seg, uint16_t off, uint8_t value, size_t n) {
  ForFarChunks(seg, off, n, [&](uint32_t lin, size_t, size_t len) {
    for (size_t i = 0; i < len; ++i) WritePhys(lin + uint32_t(i), value);
  });
}

void Memory::SetFault(uint32_t addr, ByteFault f) {
  if (addr >= limit_) return;
  auto [it, inserted] = faults_.insert_or_assign(addr, f);
  (void)it;
  // Replacing an existing fault must not raise the count: p.faults has to equal the number of
  // faulty bytes in the page, or the page would never get its direct pointers back.
  if (inserted) {
    Page& p = pages_[addr >> kPageBits];
    ++p.faults;
    Refresh(p);
  }
}

void Memory::ClearFault(uint32_t addr) {
  // An address without a fault erases nothing, so the count cannot drop below zero.
  if (faults_.erase(addr)) {
    Page& p = pages_[addr >> kPageBits];
    --p.faults;
    Refresh(p);
  }
}

void Memory::ClearFaults() {
  faults_.clear();
  for (auto& p : pages_) {
    p.faults = 0;
    Refresh(p);
  }
}

const ByteFault* Memory::FaultAt(uint32_t addr) const {
  auto it = faults_.find(addr);
  // The pointer refers to the stored entry, so it must not be used after that fault is cleared.
  return it == faults_.end() ? nullptr : &it->second;
}

}  // namespace pc
