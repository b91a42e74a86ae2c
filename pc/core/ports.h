#pragma once
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/clock.h"

namespace pc {

class Ports;

// A claim on a run of I/O ports; the handlers go away with it.
class PortRange {
 public:
  PortRange() = default;
  PortRange(PortRange&& o) noexcept { *this = std::move(o); }
  PortRange& operator=(PortRange&& o) noexcept;
  PortRange(const PortRange&) = delete;
  PortRange& operator=(const PortRange&) = delete;
  ~PortRange() { Release(); }
  void Release();

 private:
  friend class Ports;
  Ports* ports_ = nullptr;
  uint16_t first_ = 0;
  uint32_t count_ = 0;
  uint32_t slot_ = 0;
};

// The I/O bus. Every access costs bus time, and is a safe point where
// pending interrupts may be delivered.
class Ports {
 public:
  using Reader = std::function<uint8_t(uint16_t port)>;
  using Writer = std::function<void(uint16_t port, uint8_t value)>;
  struct Access {
    Ticks time;
    uint16_t port;
    uint8_t value;
    bool write;
  };

  // One claim of the I/O map.
  struct Claimant {
    std::string owner;  // "COM1 UART", "master PIC", ...
    uint16_t first;
    uint32_t count;
  };

  explicit Ports(Clock& clock);

  // Claims [first, first+count) for `owner`. Claiming a port already owned
  // is a wiring error of the machine and throws MachineFault naming both
  // owners.
  [[nodiscard]] PortRange Claim(std::string_view owner, uint16_t first, uint32_t count, Reader read,
                                Writer write);
  // Every claim, in port order: the machine's I/O map.
  std::vector<Claimant> Map() const;
  // Who claimed `port`; empty when nobody did.
  std::string OwnerOf(uint16_t port) const;

  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  // 16-bit I/O is two byte cycles on the 8-bit-wide devices modelled here.
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);

  // Access without bus cost or safe point: for devices and the front panel.
  uint8_t Peek(uint16_t port);
  void Poke(uint16_t port, uint8_t value);
  bool Claimed(uint16_t port) const { return slotOf_[port] != 0; }

  // Bus cost of one access, in CPU clocks.
  void SetCostClocks(uint32_t clocks) { costClocks_ = clocks; }
  void SetSafePoint(std::function<void()> fn) { safePoint_ = std::move(fn); }
  // Optional trace of every access, for tests that check register sequences.
  void SetTrace(std::function<void(const Access&)> fn) { trace_ = std::move(fn); }
  uint64_t accessCount() const { return accesses_; }

 private:
  friend class PortRange;
  struct Slot {
    Reader read;
    Writer write;
    Claimant claim;
  };
  void Unclaim(uint16_t first, uint32_t count, uint32_t slot);

  Clock& clock_;
  std::vector<uint16_t> slotOf_;  // 65536 entries; 0 = unclaimed
  std::deque<Slot> slots_;  // slot 0 unused; deque keeps handlers in place across claims
  std::vector<uint32_t> freeSlots_;
  uint32_t costClocks_ = 4;
  uint64_t accesses_ = 0;
  std::function<void()> safePoint_;
  std::function<void(const Access&)> trace_;
};

}  // namespace pc
