#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

namespace pc {

enum class RegionKind : uint8_t { kOpenBus, kRam, kRom, kDevice };

// Memory a device decodes itself, such as planar EGA/VGA video memory.
class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual uint8_t MemRead(uint32_t offset) = 0;  // offset inside the mapping
  virtual void MemWrite(uint32_t offset, uint8_t value) = 0;
};

// Per-byte faults laid over any physical address.
struct ByteFault {
  uint8_t stuck0 = 0;  // bits that always read 0
  uint8_t stuck1 = 0;  // bits that always read 1
  bool dead = false;   // holds nothing: reads FFh, writes are lost
  bool parity = false; // reading it raises a parity error
  // Transition faults: bits that cannot go 0 to 1, or 1 to 0, when written.
  uint8_t noRise = 0;
  uint8_t noFall = 0;
  // Inversion coupling: a write that changes this byte inverts `coupleMask`
  // bits of the byte at `coupleVictim`.
  uint8_t coupleMask = 0;
  uint32_t coupleVictim = 0;
  // Address-decoder fault: this address reaches the cell at `aliasOf`.
  bool alias = false;
  uint32_t aliasOf = 0;
};

// The physical address space: 1 MB, the HMA, and extended memory.
// Real-mode far accesses wrap inside their segment and, while A20 is off,
// at 1 MB, the way the hardware does. Every access is bounds-checked;
// addresses nobody decodes read FFh.
class Memory {
 public:
  static constexpr uint32_t kPageBits = 12;
  static constexpr uint32_t kPageSize = 1u << kPageBits;
  static constexpr uint32_t kOneMb = 0x100000;
  static constexpr uint32_t kMaxExtendedKb = 64 * 1024;

  // `baseKb` of RAM from address 0 (at most 640 in a PC, 1024 allowed),
  // `extendedKb` from 1 MB (at most 64 MB; the first 64 KB are the HMA).
  Memory(uint32_t baseKb, uint32_t extendedKb);

  uint32_t baseKb() const { return baseKb_; }
  uint32_t extendedKb() const { return extendedKb_; }
  uint32_t limit() const { return limit_; }  // one past the highest decoded byte

  // --- the A20 gate ---
  void SetA20(bool on) { a20Mask_ = on && a20Allowed_ ? 0xFFFFFFFFu : 0x000FFFFFu; }
  bool A20() const { return a20Mask_ != 0x000FFFFFu; }
  // An 8088 has only 20 address lines: the gate can never open.
  void SetA20Allowed(bool allowed) { a20Allowed_ = allowed; if (!allowed) SetA20(false); }

  uint32_t Linear(uint16_t seg, uint16_t off) const {
    return ((uint32_t(seg) << 4) + off) & a20Mask_;
  }

  // --- real-mode far access: byte i of a far object is at seg:(off+i) ---
  uint8_t Read8(uint16_t seg, uint16_t off) { return ReadPhys(Linear(seg, off)); }
  uint16_t Read16(uint16_t seg, uint16_t off) {
    // Fast path: both bytes in one plain page. Otherwise byte by byte, which
    // also covers the segment wrap and the 1 MB wrap (both end a page).
    uint32_t a = Linear(seg, off);
    if (off != 0xFFFF && (a & (kPageSize - 1)) != kPageSize - 1 && a < limit_) {
      const uint8_t* p = pages_[a >> kPageBits].read;
      if (p) {
        p += a & (kPageSize - 1);
        return uint16_t(p[0] | (p[1] << 8));
      }
    }
    return uint16_t(Read8(seg, off) | (Read8(seg, uint16_t(off + 1)) << 8));
  }
  uint32_t Read32(uint16_t seg, uint16_t off) {
    return Read16(seg, off) | (uint32_t(Read16(seg, uint16_t(off + 2))) << 16);
  }
  void Write8(uint16_t seg, uint16_t off, uint8_t v) { WritePhys(Linear(seg, off), v); }
  void Write16(uint16_t seg, uint16_t off, uint16_t v) {
    uint32_t a = Linear(seg, off);
    if (off != 0xFFFF && (a & (kPageSize - 1)) != kPageSize - 1 && a < limit_) {
      uint8_t* p = pages_[a >> kPageBits].write;
      if (p) {
        p += a & (kPageSize - 1);
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        return;
      }
    }
    Write8(seg, off, uint8_t(v));
    Write8(seg, uint16_t(off + 1), uint8_t(v >> 8));
  }
  void Write32(uint16_t seg, uint16_t off, uint32_t v) {
    Write16(seg, off, uint16_t(v));
    Write16(seg, uint16_t(off + 2), uint16_t(v >> 16));
  }
  void ReadFar(uint16_t seg, uint16_t off, void* dst, size_t n);
  void WriteFar(uint16_t seg, uint16_t off, const void* src, size_t n);
  void FillFar(uint16_t seg, uint16_t off, uint8_t value, size_t n);

  // --- physical access, independent of A20 (protected-mode moves, XMS) ---
  uint8_t ReadPhys(uint32_t addr) {
    if (addr < limit_) {
      const Page& p = pages_[addr >> kPageBits];
      if (p.read) return p.read[addr & (kPageSize - 1)];
    }
    return ReadSlow(addr);
  }
  void WritePhys(uint32_t addr, uint8_t v) {
    if (addr < limit_) {
      const Page& p = pages_[addr >> kPageBits];
      if (p.write) {
        p.write[addr & (kPageSize - 1)] = v;
        return;
      }
    }
    WriteSlow(addr, v);
  }
  void ReadBlock(uint32_t addr, void* dst, size_t n);
  void WriteBlock(uint32_t addr, const void* src, size_t n);

  // --- the map (page granular: 4 KB) ---
  void MapRam(uint32_t base, uint32_t size);
  void MapRom(uint32_t base, uint32_t size);  // contents kept, writes ignored
  void MapOpenBus(uint32_t base, uint32_t size);
  // A device decodes the range itself.
  void MapDevice(uint32_t base, uint32_t size, MemoryDevice* dev);
  // Pages backed by a device's own buffer, repeated every `bufSize` bytes
  // (a 16 KB CGA buffer shows at B800h and BC00h).
  void MapBuffer(uint32_t base, uint32_t size, uint8_t* buf, uint32_t bufSize, bool writable);
  RegionKind KindAt(uint32_t addr) const;
  // Writes through ROM protection: how the ROM image and shadowing are made.
  void Load(uint32_t addr, std::span<const uint8_t> bytes);

  // --- the fault overlay ---
  void SetFault(uint32_t addr, ByteFault f);
  void ClearFault(uint32_t addr);
  void ClearFaults();
  const ByteFault* FaultAt(uint32_t addr) const;
  // Called with the address whenever a byte flagged for parity is read.
  void SetParityHandler(std::function<void(uint32_t)> fn) { parity_ = std::move(fn); }

 private:
  struct Page {
    uint8_t* read = nullptr;   // fast path: readable without side effects
    uint8_t* write = nullptr;  // fast path: plain RAM
    uint8_t* data = nullptr;   // backing bytes for RAM, ROM and buffers
    MemoryDevice* dev = nullptr;
    uint32_t devOffset = 0;
    RegionKind kind = RegionKind::kOpenBus;
    bool writableBuffer = false;
    uint32_t faults = 0;  // faulty bytes in this page: no fast path
  };
  uint8_t ReadSlow(uint32_t addr);
  void WriteSlow(uint32_t addr, uint8_t v);
  // One cell, with its own faults but no further alias.
  uint8_t ReadCell(uint32_t addr, bool followAlias);
  void WriteCell(uint32_t addr, uint8_t v, bool followAlias);
  void Refresh(Page& p);
  void CheckRange(uint32_t base, uint32_t size) const;
  template <typename Fn>
  void ForFarChunks(uint16_t seg, uint16_t off, size_t n, Fn fn);

  uint32_t baseKb_, extendedKb_;
  uint32_t limit_;
  uint32_t a20Mask_ = 0x000FFFFFu;
  bool a20Allowed_ = true;
  std::vector<uint8_t> store_;  // RAM and ROM bytes, indexed by physical address
  std::vector<Page> pages_;
  std::unordered_map<uint32_t, ByteFault> faults_;
  std::function<void(uint32_t)> parity_;
};

}  // namespace pc
