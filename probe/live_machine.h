/*
 * Implements the machine interface by forwarding calls to the environment of the running program:
 * port and memory accesses go to its ports and memory, while interrupts, far calls, timed loops
 * and the identification tests go to its CPU. It keeps no state besides that environment, so the
 * effects of a call land in the running machine.
 */
#pragma once
// The probes' access to the machine a program runs on.
#include "pc/dos/program.h"
#include "probe/machine_access.h"

namespace kv {

class LiveMachine final : public MachineAccess {
 public:
  explicit LiveMachine(const pc::ProgramEnv& env) : env_(env) {}

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  uint8_t Read8(uint16_t seg, uint16_t off) override { return env_.memory.Read8(seg, off); }
  void Write8(uint16_t seg, uint16_t off, uint8_t v) override { env_.memory.Write8(seg, off, v); }
  // Replaces the base class's byte loop with one bulk read.
  void ReadBytes(uint16_t seg, uint16_t off, void* dst, size_t n) override;
  void Int(uint8_t vector, pc::Regs& r) override { env_.cpu.Int(vector, r); }
  void CallFar(pc::FarPtr target, pc::Regs& r) override { env_.cpu.CallFar(target, r); }
  void DisableInterrupts() override { env_.cpu.Cli(); }
  void EnableInterrupts() override { env_.cpu.Sti(); }
  void WaitMs(uint32_t ms) override;
  void TimedLoop(pc::LoopKind kind, uint32_t passes) override { env_.cpu.TimedLoop(kind, passes); }
  // The base version reads the word once; here the CPU is given the read count too.
  uint16_t TimedReads(uint16_t seg, uint16_t off, uint32_t reads) override {
    return env_.cpu.TimedReads(seg, off, reads);
  }
  uint16_t FlagsAfterWrite(uint16_t value) override { return env_.cpu.FlagsAfterWrite(value); }
  bool AlignmentCheckSticks() override { return env_.cpu.AcFlagSticks(); }
  uint8_t ShiftRight8(uint8_t value, uint8_t count) override { return env_.cpu.ShiftRight8(value, count); }
  uint16_t RepLodsWithOverride(uint16_t count) override { return env_.cpu.RepLodsWithOverride(count); }
  int PrefetchQueueBytes() override { return env_.cpu.PrefetchQueueBytes(); }
  uint16_t Smsw() override { return env_.cpu.Smsw(); }
  uint32_t Eflags() override { return env_.cpu.Pushfd(); }

 private:
  // Held by value, so the ProgramEnv object passed to the constructor need not outlive this one.
  pc::ProgramEnv env_;
};

}  // namespace kv
