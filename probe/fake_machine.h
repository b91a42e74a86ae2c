#pragma once
// A recorded machine for the probe tests: a byte image of the first
// megabyte plus the HMA, per-port answers, interrupt handlers keyed by
// vector and far-call handlers keyed by address. Unset ports read FFh;
// unset interrupts leave the registers as they were.
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "probe/machine_access.h"

namespace kv {

class FakeMachine final : public MachineAccess {
 public:
  using IntHandler = std::function<void(pc::Regs&)>;
  using PortReader = std::function<uint8_t()>;
  using PortWriter = std::function<void(uint8_t)>;

  FakeMachine() : mem_(kLinearLimit + 16, 0) {}

  // --- set-up ---
  void Fill(uint32_t linear, uint8_t value, size_t n) {
    for (size_t i = 0; i < n && linear + i < mem_.size(); ++i) mem_[linear + i] = value;
  }
  void Load(uint32_t linear, const void* src, size_t n) {
    const auto* p = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < n && linear + i < mem_.size(); ++i) mem_[linear + i] = p[i];
  }
  void LoadText(uint32_t linear, std::string_view text) { Load(linear, text.data(), text.size()); }
  void Poke16(uint32_t linear, uint16_t v) {
    Fill(linear, uint8_t(v), 1);
    Fill(linear + 1, uint8_t(v >> 8), 1);
  }
  void SetVectorTo(uint8_t n, pc::FarPtr v) {
    Poke16(n * 4u, v.off);
    Poke16(n * 4u + 2, v.seg);
  }
  // Writes to [from, to) are ignored (ROM); reads of bytes marked noisy
  // return a different value each time (an open bus that floats).
  void MarkRom(uint32_t from, uint32_t to) { rom_.push_back({from, to}); }
  void MarkNoisy(uint32_t from, uint32_t to) { noisy_.push_back({from, to}); }
  void OnInt(uint8_t vector, IntHandler fn) { ints_[vector] = std::move(fn); }
  void OnFarCall(pc::FarPtr at, IntHandler fn) { calls_[at.Linear()] = std::move(fn); }
  void SetPort(uint16_t port, uint8_t value) { portValue_[port] = value; }
  void OnPortRead(uint16_t port, PortReader fn) { readers_[port] = std::move(fn); }
  void OnPortWrite(uint16_t port, PortWriter fn) { writers_[port] = std::move(fn); }
  // A port that reads back what was last written (a latch).
  void Latch(uint16_t port, uint8_t initial) {
    portValue_[port] = initial;
    writers_[port] = [this, port](uint8_t v) { portValue_[port] = v; };
  }
  void SetA20(bool on) { a20_ = on; }

  // Processor answers.
  uint16_t flagsMaskSet = 0xF000, flagsMaskClear = 0;  // 8086 class by default
  bool acSticks = false;
  uint8_t shiftMask = 0x1F;    // 80186+ mask the count; 0xFF: the 8086 shifts all
  uint16_t repLeft = 0;        // 8088/8086 lose the REP after an interrupt: non-zero
  int queueBytes = 4;
  uint16_t msw = 0xFFFF;
  uint32_t eflags = 0x0202;

  // --- what happened ---
  std::vector<std::pair<uint16_t, uint8_t>> outs;   // every port write
  int intsEnabled = 1;                              // goes negative when unbalanced
  uint32_t waitedMs = 0;
  std::vector<uint8_t>& memory() { return mem_; }

  // --- MachineAccess ---
  uint8_t In(uint16_t port) override {
    if (auto r = readers_.find(port); r != readers_.end()) return r->second();
    if (auto v = portValue_.find(port); v != portValue_.end()) return v->second;
    return 0xFF;
  }
  void Out(uint16_t port, uint8_t value) override {
    outs.emplace_back(port, value);
    if (auto w = writers_.find(port); w != writers_.end()) w->second(value);
  }
  uint8_t Read8(uint16_t seg, uint16_t off) override {
    const uint32_t a = Phys(seg, off);
    for (auto& r : noisy_)
      if (a >= r.first && a < r.second) return uint8_t(++noise_ * 37 + a);
    return mem_[a];
  }
  void Write8(uint16_t seg, uint16_t off, uint8_t v) override {
    const uint32_t a = Phys(seg, off);
    for (auto& r : rom_)
      if (a >= r.first && a < r.second) return;
    mem_[a] = v;
  }
  void Int(uint8_t vector, pc::Regs& r) override {
    if (auto h = ints_.find(vector); h != ints_.end()) h->second(r);
  }
  void CallFar(pc::FarPtr target, pc::Regs& r) override {
    if (auto h = calls_.find(target.Linear()); h != calls_.end()) h->second(r);
  }
  void DisableInterrupts() override { --intsEnabled; }
  void EnableInterrupts() override { ++intsEnabled; }
  void WaitMs(uint32_t ms) override { waitedMs += ms; }
  uint16_t FlagsAfterWrite(uint16_t value) override {
    return uint16_t(((value & 0x7FD5) | 0x0002 | flagsMaskSet) & ~flagsMaskClear);
  }
  bool AlignmentCheckSticks() override { return acSticks; }
  uint8_t ShiftRight8(uint8_t value, uint8_t count) override {
    const unsigned c = count & shiftMask;
    return c >= 8 ? 0 : uint8_t(value >> c);
  }
  uint16_t RepLodsWithOverride(uint16_t) override { return repLeft; }
  int PrefetchQueueBytes() override { return queueBytes; }
  uint16_t Smsw() override { return msw; }
  uint32_t Eflags() override { return eflags; }

 private:
  uint32_t Phys(uint16_t seg, uint16_t off) const {
    uint32_t a = (uint32_t(seg) << 4) + off;
    if (!a20_) a &= 0xFFFFF;
    return a < mem_.size() ? a : a % uint32_t(mem_.size());
  }

  std::vector<uint8_t> mem_;
  std::vector<std::pair<uint32_t, uint32_t>> rom_, noisy_;
  std::map<uint8_t, IntHandler> ints_;
  std::map<uint32_t, IntHandler> calls_;
  std::map<uint16_t, uint8_t> portValue_;
  std::map<uint16_t, PortReader> readers_;
  std::map<uint16_t, PortWriter> writers_;
  bool a20_ = true;
  uint32_t noise_ = 0;
};

}  // namespace kv
