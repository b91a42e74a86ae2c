#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "pc/core/ports.h"
#include "pc/profile/profile.h"

namespace pc {

// Micro Channel Programmable Option Select.
//   94h  system board setup: bit 7 clear puts the system board in setup;
//   96h  adapter setup: bit 3 enables setup of the slot in bits 0-2
//        (value 0 = the first slot);
//   100h-107h  POS registers of whatever is in setup: 100h/101h adapter id
//        low/high (FFFFh for an empty slot), 102h-105h option bytes (102h
//        bit 0 = card enable), 106h/107h subaddress.
// Outside setup, and for an empty slot, nothing drives the bus: FFh.
class PosRegisters {
 public:
  static constexpr uint16_t kEmptyId = 0xFFFF;

  PosRegisters(Ports& ports, std::vector<McaSlot> slots);

  const std::vector<McaSlot>& slots() const { return slots_; }
  // The id the slot answers with (index 0 = first slot).
  uint16_t AdapterId(int slot) const;
  bool CardEnabled(int slot) const;

 private:
  uint8_t OnRead(uint16_t port);
  void OnWrite(uint16_t port, uint8_t value);
  // The slot in setup, or -1; -2 for the system board.
  int Selected() const;

  PortRange setupPorts94_;
  PortRange setupPorts96_;
  PortRange posPorts_;
  std::vector<McaSlot> slots_;
  std::vector<std::array<uint8_t, 2>> subaddr_;
  std::array<uint8_t, 4> boardPos_{0x01, 0x00, 0x00, 0x00};
  uint8_t port94_ = 0xFF;
  uint8_t port96_ = 0x00;
};

}  // namespace pc
