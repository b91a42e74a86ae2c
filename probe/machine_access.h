#pragma once
// How the probes reach the machine: ports, real-mode memory, interrupts, the
// far call into a driver and the processor's identification quirks. The
// live form (LiveMachine) goes through the running program's environment;
// tests use FakeMachine with recorded answers, so the decision logic can be
// checked against memory images of machines we do not model.
#include <cstddef>
#include <cstdint>

#include "pc/core/cpu.h"
#include "pc/core/regs.h"

namespace kv {

class MachineAccess {
 public:
  virtual ~MachineAccess() = default;

  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;

  // Real-mode memory. The offset wraps within the segment; the linear
  // address wraps at 1 MB while A20 is off, as on the machine.
  virtual uint8_t Read8(uint16_t seg, uint16_t off) = 0;
  virtual void Write8(uint16_t seg, uint16_t off, uint8_t value) = 0;
  // Bulk read with the same wrapping; faster than byte reads in a loop.
  virtual void ReadBytes(uint16_t seg, uint16_t off, void* dst, size_t n);

  virtual void Int(uint8_t vector, pc::Regs& r) = 0;
  virtual void CallFar(pc::FarPtr target, pc::Regs& r) = 0;

  virtual void DisableInterrupts() = 0;
  virtual void EnableInterrupts() = 0;
  // Lets virtual time pass (the machine keeps running its timers).
  virtual void WaitMs(uint32_t ms) = 0;

  // Timed loops of the benchmarks: time passes as the processor would take
  // for them. Recorded answers let none pass.
  virtual void TimedLoop(pc::LoopKind /*kind*/, uint32_t /*passes*/) {}
  // `reads` reads of one word in a timed loop; returns the word.
  virtual uint16_t TimedReads(uint16_t seg, uint16_t off, uint32_t /*reads*/) { return Read16(seg, off); }

  // Processor identification: what FLAGS reads after a write of `value`;
  // whether the 486 alignment-check bit sticks; SHR of a byte by `count`;
  // the count left by a REP LODSB with a segment override interrupted along
  // the way; the prefetch queue length; SMSW and the low EFLAGS word pair.
  virtual uint16_t FlagsAfterWrite(uint16_t value) = 0;
  virtual bool AlignmentCheckSticks() = 0;
  virtual uint8_t ShiftRight8(uint8_t value, uint8_t count) = 0;
  virtual uint16_t RepLodsWithOverride(uint16_t count) = 0;
  virtual int PrefetchQueueBytes() = 0;
  virtual uint16_t Smsw() = 0;
  virtual uint32_t Eflags() = 0;

  // Built on the above.
  uint16_t Read16(uint16_t seg, uint16_t off) {
    return uint16_t(Read8(seg, off) | (Read8(seg, uint16_t(off + 1)) << 8));
  }
  uint32_t Read32(uint16_t seg, uint16_t off) {
    return Read16(seg, off) | (uint32_t(Read16(seg, uint16_t(off + 2))) << 16);
  }
  void Write16(uint16_t seg, uint16_t off, uint16_t v) {
    Write8(seg, off, uint8_t(v));
    Write8(seg, uint16_t(off + 1), uint8_t(v >> 8));
  }
  pc::FarPtr ReadFarPtr(uint16_t seg, uint16_t off) {
    return pc::FarPtr{Read16(seg, off), Read16(seg, uint16_t(off + 2))};
  }
  pc::FarPtr Vector(uint8_t n) { return ReadFarPtr(0, uint16_t(n * 4)); }

  // Linear addresses up to 10FFEFh (the HMA is FFFF:0010 and up).
  static constexpr uint32_t kLinearLimit = 0x10FFF0;
  uint8_t ReadLinear(uint32_t a) { return Read8(SegOf(a), OffOf(a)); }
  void WriteLinear(uint32_t a, uint8_t v) { Write8(SegOf(a), OffOf(a), v); }
  uint16_t ReadLinear16(uint32_t a) { return Read16(SegOf(a), OffOf(a)); }
  static uint16_t SegOf(uint32_t a) { return a >= 0xFFFF0 ? 0xFFFF : uint16_t((a & 0xFFFFF) >> 4); }
  static uint16_t OffOf(uint32_t a) { return a >= 0xFFFF0 ? uint16_t(a - 0xFFFF0) : uint16_t(a & 0xF); }
};

inline void MachineAccess::ReadBytes(uint16_t seg, uint16_t off, void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  for (size_t i = 0; i < n; ++i) out[i] = Read8(seg, uint16_t(off + i));
}

}  // namespace kv
