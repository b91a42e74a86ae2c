/*
 * Routes byte-wide port I/O through a table that maps each port number to a slot holding a read
 * and a write handler. Claim fills a slot and returns a PortRange whose release undoes the claim.
 * In and Out charge bus time, call the handler, then run the trace and safe-point hooks, while
 * Peek and Poke go straight to the handler.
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
    // Clearing the source's pointer is what transfers ownership: its later Release sees null and
    // leaves the claim alone.
    o.ports_ = nullptr;
  }
  return *this;
}

void PortRange::Release() {
  if (ports_) ports_->Unclaim(first_, count_, slot_);
  ports_ = nullptr;
}

// Slot 0 exists from the start with empty handlers, so an unclaimed port can be looked up like a
// claimed one.
Ports::Ports(Clock& clock) : clock_(clock), slotOf_(65536, 0), slots_(1) {}

PortRange Ports::Claim(std::string_view owner, uint16_t first, uint32_t count, Reader read,
                       Writer write) {
  // The sum is widened so the top port works: FFFFh with count 1 gives 65536 and passes, with
  // count 2 it gives 65537 and throws.
  if (count == 0 || uint32_t(first) + count > 65536)
    throw MachineFault(std::string(owner) + ": port range out of bounds");
  // The whole range is checked before anything is stored, so a clash leaves the map untouched.
  for (uint32_t p = first; p < first + count; ++p) {
    if (slotOf_[p] != 0) {
      char at[32];
      std::snprintf(at, sizeof at, "port %04Xh", unsigned(p));
      throw MachineFault(std::string(at) + " claimed by both " + slots_[slotOf_[p]].claim.owner + " and " +
                         std::string(owner));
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
  slots_[slot] = Slot{std::move(read), std::move(write), Claimant{std::string(owner), first, count}};
  for (uint32_t p = first; p < first + count; ++p) slotOf_[p] = uint16_t(slot);
  PortRange r;
  r.ports_ = this;
  r.first_ = first;
  r.count_ = count;
  r.slot_ = slot;
  return r;
}

std::vector<Ports::Claimant> Ports::Map() const {
  std::vector<Claimant> out;
  // A claim's ports are contiguous and claims never overlap: walking the
  // ports in order meets each claim once, at its first port.
  for (uint32_t p = 0; p < slotOf_.size(); ++p) {
    const uint16_t slot = slotOf_[p];
    if (slot == 0) continue;
    const Claimant& c = slots_[slot].claim;
    out.push_back(c);
    // Stops on the claim's last port, and the loop's increment steps past it: 20h with count 8
    // gives 27h, then 28h.
    p = uint32_t(c.first) + c.count - 1;
  }
  return out;
}

std::string Ports::OwnerOf(uint16_t port) const {
  const uint16_t slot = slotOf_[port];
  return slot ? slots_[slot].claim.owner : std::string();
}

void Ports::Unclaim(uint16_t first, uint32_t count, uint32_t slot) {
  for (uint32_t p = first; p < first + count; ++p)
    if (slotOf_[p] == slot) slotOf_[p] = 0;
  // Overwriting the slot destroys the handlers and whatever they captured before the slot number
  // is offered for reuse.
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
  // Runs last, when v is already held, so I/O done by an interrupt handler here cannot alter the
  // value returned.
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
  uint8_t lo = In(port);
  return uint16_t(lo | (In(uint16_t(port + 1)) << 8));
}

void Ports::Out16(uint16_t port, uint16_t value) {
  Out(port, uint8_t(value));
  Out(uint16_t(port + 1), uint8_t(value >> 8));
}

}  // namespace pc
