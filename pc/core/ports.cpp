/*
 * Routes byte-wide port I/O through a 65536-entry table that gives the slot holding a port's
 * handlers. Claim fills a slot and returns a PortRange, whose release empties it for reuse. In and
 * Out charge bus time first, then run the handler, the trace and the safe point; Peek and Poke run
 * the handler alone.
 */
#include "pc/core/ports.h"

#include <cstdio>

#include "pc/core/machine_events.h"

namespace pc {

PortRange& PortRange::operator=(PortRange&& o) noexcept {
  if (this != &o) {
    Release();
    ports_ = o.ports_;
    first_ = o.first_;
    count_ = o.count_;
    slot_ = o.slot_;
    // With a null owner the moved-from object's Release does nothing, so the claim ends once.
    o.ports_ = nullptr;
  }
  return *this;
}

void PortRange::Release() {
  if (ports_) ports_->Unclaim(first_, count_, slot_);
  ports_ = nullptr;
}

Ports::Ports(Clock& clock) : clock_(clock), slotOf_(65536, 0), slots_(1) {}

PortRange Ports::Claim(uint16_t first, uint32_t count, Reader read, Writer write) {
  if (count == 0 || uint32_t(first) + count > 65536) throw MachineFault("port range out of bounds");
  // Checks the whole range before changing anything, so an overlap takes no ports. The 32-bit
  // counter lets a claim on FFFFh stop at 10000h.
  for (uint32_t p = first; p < first + count; ++p) {
    if (slotOf_[p] != 0) {
      char msg[64];
      std::snprintf(msg, sizeof msg, "port %04Xh claimed twice", unsigned(p));
      throw MachineFault(msg);
    }
  }
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = uint32_t(slots_.size());
    if (slot > 0xFFFF) throw MachineFault("too many port claims");
    slots_.emplace_back();
  }
  slots_[slot] = Slot{std::move(read), std::move(write)};
  for (uint32_t p = first; p < first + count; ++p) slotOf_[p] = uint16_t(slot);
  PortRange r;
  r.ports_ = this;
  r.first_ = first;
  r.count_ = count;
  r.slot_ = slot;
  return r;
}

void Ports::Unclaim(uint16_t first, uint32_t count, uint32_t slot) {
  for (uint32_t p = first; p < first + count; ++p)
    if (slotOf_[p] == slot) slotOf_[p] = 0;
  slots_[slot] = Slot{};
  freeSlots_.push_back(slot);
}

uint8_t Ports::Peek(uint16_t port) {
  const Slot& s = slots_[slotOf_[port]];
  return s.read ? s.read(port) : 0xFF;  // unclaimed: nobody drives the bus
}

void Ports::Poke(uint16_t port, uint8_t value) {
  const Slot& s = slots_[slotOf_[port]];
  if (s.write) s.write(port, value);
}

uint8_t Ports::In(uint16_t port) {
  ++accesses_;
  clock_.AdvanceCpuClocks(costClocks_);
  uint8_t v = Peek(port);
  if (trace_) trace_({clock_.Now(), port, v, false});
  // Runs last, with the result already in v, so port I/O done by the callback can't alter it.
  if (safePoint_) safePoint_();
  return v;
}

void Ports::Out(uint16_t port, uint8_t value) {
  ++accesses_;
  clock_.AdvanceCpuClocks(costClocks_);
  const Slot& s = slots_[slotOf_[port]];
  if (s.write) s.write(port, value);
  if (trace_) trace_({clock_.Now(), port, value, true});
  if (safePoint_) safePoint_();
}

uint16_t Ports::In16(uint16_t port) {
  // A separate statement fixes the low byte first; operands of | have no set order.
  uint8_t lo = In(port);
  return uint16_t(lo | (In(uint16_t(port + 1)) << 8));
}

void Ports::Out16(uint16_t port, uint16_t value) {
  Out(port, uint8_t(value));
  Out(uint16_t(port + 1), uint8_t(value >> 8));
}

}  // namespace pc
