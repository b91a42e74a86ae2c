#pragma once
#include <array>
#include <cstdint>

#include "pc/core/ports.h"

namespace pc {

struct DmaChannel {
  uint16_t baseAddr = 0, baseCount = 0, curAddr = 0, curCount = 0;
  uint8_t page = 0;
  uint8_t mode = 0;  // as last written to the mode register (bits 1-0: channel)
  bool masked = true;
};

// The 8237A DMA controllers: the first (channels 0-3, byte transfers) at
// 00h-0Fh and, on an AT, the second (channels 4-7, word transfers, cascaded
// through channel 4) at C0h-DFh on even ports; with their page registers at
// 80h-8Fh.
class Dma {
 public:
  Dma(Ports& ports, bool second);

  bool hasSecond() const { return second_; }
  const DmaChannel& channel(int ch) const { return chan_[ch & 7]; }
  // The physical address the channel's next transfer goes to.
  uint32_t Address(int ch) const;
  // Moves `bytes` bytes on `ch` (words on 4-7 count two bytes each): the
  // current address and count advance, terminal count sets the status bit and
  // either reloads (auto-initialise) or masks the channel. Returns the bytes
  // moved before the channel stopped; none while it is masked.
  uint32_t Transfer(int ch, uint32_t bytes);

  uint8_t status(int controller) const { return ctl_[controller & 1].status; }
  uint8_t command(int controller) const { return ctl_[controller & 1].command; }
  uint8_t page80() const { return pages_[0]; }  // POST code latch

  // Fault: channel `ch`'s current address (or count) register does not
  // read back: reads see the idle bus (FFh), whatever was written.
  void SetDeadRegister(int ch, bool count, bool dead);

 private:
  struct Controller {
    bool flipFlop = false;  // false: the next byte is the low one
    uint8_t status = 0;     // bits 0-3 terminal count, 4-7 requests
    uint8_t command = 0;
    uint8_t temp = 0;
  };
  uint8_t ReadReg(int ctl, int reg);
  void WriteReg(int ctl, int reg, uint8_t value);
  uint8_t ReadPage(uint16_t port);
  void WritePage(uint16_t port, uint8_t value);
  static int PageChannel(uint16_t port);

  bool second_;
  Controller ctl_[2];
  DmaChannel chan_[8];
  std::array<uint8_t, 16> pages_{};  // 80h-8Fh
  uint8_t deadAddr_ = 0, deadCount_ = 0;  // a bit per channel
  PortRange firstReg_;
  PortRange secondReg_;
  PortRange pageReg_;
  PortRange pageRegs_[4];
};

}  // namespace pc
