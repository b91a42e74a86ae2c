#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace pc {

// Processor and coprocessor codes, as the inventory reports them.
enum class CpuType : uint8_t {
  k8088 = 1, k8086, kV20, kV30, k80188, k80186, k80286, k80386, k80486
};
enum class FpuType : uint8_t { kNone = 0, kWeitek, k8087, k80287, k80387, k80487 };

// Where maskable interrupt requests come from (the 8259 pair).
class InterruptSource {
 public:
  virtual ~InterruptSource() = default;
  virtual bool IntrAsserted() const = 0;
  // The INTA cycle: the vector to run, or -1 when the request went away.
  virtual int Acknowledge() = 0;
};

using Handler = std::function<void(Regs&)>;

// The benchmark loops a program times: the processor's, and the one it
// runs to time the coprocessor (each has its own cost).
enum class LoopKind : uint8_t { kCpu, kFpu };

// The processor as programs see it: the IF flag, interrupt dispatch through
// the vector table in memory, and the answers of its identification quirks.
// Native handlers sit at stub addresses in their owner's memory; the stub's
// bytes are real memory, so a vector that is saved, overwritten and restored
// by other programs keeps working exactly as on a real machine.
class Cpu {
 public:
  static constexpr size_t kStubSize = 5;  // F1h 'N' id16 CFh
  static constexpr int kMaxNesting = 64;

  Cpu(Memory& memory, Clock& clock, CpuType type);

  CpuType type() const { return type_; }
  FpuType fpu() const { return fpu_; }
  void SetFpu(FpuType f) { fpu_ = f; }
  bool Is8086Class() const { return type_ <= CpuType::k80186; }

  // --- handler stubs ---
  uint32_t NewOwner() { return nextOwner_++; }
  // Writes a stub at `at` and binds it to `fn`. Returns `at`.
  FarPtr InstallStub(FarPtr at, Handler fn, uint32_t owner);
  void RemoveOwner(uint32_t owner);
  bool IsNativeStub(FarPtr at);

  // --- the vector table at 0000:0000 ---
  FarPtr GetVector(uint8_t n);
  void SetVector(uint8_t n, FarPtr v);

  // INT n: flags pushed, IF cleared, the handler runs, IRET restores IF.
  // CF, ZF and the other status flags come back as the handler left them.
  void Int(uint8_t n, Regs& r);
  // PUSHF + CALL FAR: how a handler chains to a saved vector.
  void CallFar(FarPtr target, Regs& r);

  // --- IF and delivery ---
  void Cli() { if_ = false; }
  void Sti();
  bool InterruptsEnabled() const { return if_; }
  void SetInterruptSource(InterruptSource* src) { source_ = src; }
  void RaiseNmi() { nmiPending_ = true; }
  // Delivers pending NMI and, with IF set, pending IRQs, then runs the
  // machine's own safe-point work (front-end frames).
  void SafePoint();
  void SetSafePointHook(std::function<void()> fn) { hook_ = std::move(fn); }
  int nesting() const { return nesting_; }

  // Cost model, in CPU clocks.
  void SetIntCostClocks(uint32_t c) { intCost_ = c; }
  // Clocks per pass of each timed loop; fractions of 1/16 clock are kept.
  void SetLoopClocks(double cpuLoop, double fpuLoop);
  // Runs `passes` passes of a timed loop with its 8 clocks of entry and
  // exit; time advances by their cost (interrupts are taken at the end).
  void TimedLoop(LoopKind kind, uint32_t passes);
  // The word-read loop: clocks per step besides the read, and the read's
  // bus cycles by the kind of memory read.
  void SetMemoryTiming(uint32_t loopClocks, uint32_t ram, uint32_t rom, uint32_t isa8, uint32_t video);
  // `reads` reads of the word at seg:off in a timed loop (8 clocks of entry
  // and exit); returns the word.
  uint16_t TimedReads(uint16_t seg, uint16_t off, uint32_t reads);
  // Clocks one word read of seg:off costs in that loop.
  uint32_t TimedReadClocks(uint16_t seg, uint16_t off) const;

  // --- identification answers ---
  // PUSH value / POPF / PUSHF / POP: what FLAGS reads back.
  uint16_t FlagsAfterWrite(uint16_t value) const;
  // Toggle EFLAGS.AC (bit 18): does the change stick? (486 yes, 386 no)
  bool AcFlagSticks() const { return type_ >= CpuType::k80486; }
  // SHR r/m8, CL: the 80186 and later take the count modulo 32.
  uint8_t ShiftRight8(uint8_t value, uint8_t count) const;
  // REP LODSB with a segment override over `count` bytes, IF as it is.
  // Intel 8086/8088 lose the REP after an interrupt; returns CX left.
  uint16_t RepLodsWithOverride(uint16_t count);
  // Bytes the bus unit fetches ahead: 6 on a 16-bit bus, 4 on an 8-bit one.
  int PrefetchQueueBytes() const;
  // SMSW: bit 0 (PE) is set when a memory manager runs DOS in V86 mode.
  uint16_t Smsw() const;
  // PUSHFD as a real-mode or V86 program sees it: VM always reads 0.
  uint32_t Pushfd() const;
  void SetV86(bool on) { v86_ = on; }
  bool v86() const { return v86_; }

 private:
  struct Stub {
    Handler fn;
    uint32_t linear = 0;
    uint32_t owner = 0;
    bool live = false;
  };
  void Dispatch(FarPtr target, Regs& r, uint8_t vector);
  int StubAt(FarPtr at);  // the live stub installed there, or -1

  Memory& mem_;
  Clock& clock_;
  CpuType type_;
  FpuType fpu_ = FpuType::kNone;
  bool if_ = false;
  bool nmiPending_ = false;
  bool v86_ = false;
  int nesting_ = 0;
  uint32_t intCost_ = 71;  // INT + IRET on an 8088
  uint32_t loop16_[2] = {24 * 16, 24 * 16};  // per pass, in 1/16 clock
  uint32_t memLoop_ = 34, ramAccess_ = 8, romAccess_ = 8, isa8Access_ = 8, videoAccess_ = 16;
  uint32_t nextOwner_ = 1;
  InterruptSource* source_ = nullptr;
  std::function<void()> hook_;
  std::vector<Stub> stubs_;
  std::vector<uint16_t> freeStubs_;
};

}  // namespace pc
