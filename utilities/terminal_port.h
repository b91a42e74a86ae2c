#pragma once
// Terminal mode's own serial driver: it takes a UART as it finds it,
// programs it for the terminal's line, and gives every register back on
// close. Received bytes come polled from the line status register, or
// through the port's interrupt line into a 128-byte ring.
#include <cstdint>

#include "pc/core/cpu.h"
#include "probe/machine_access.h"

namespace kv {

struct TerminalLine {
  uint16_t portBase = 0;
  uint32_t baud = 2400;
  uint8_t dataBits = 8, parity = 0, stopBits = 1;
  uint8_t irq = 0;  // 0: polled
};

class TerminalPort {
 public:
  static constexpr uint16_t kRingBytes = 128;
  static constexpr uint32_t kSendTicks = 18;  // about a second

  // `cpu` installs the interrupt handler; without one the port is polled.
  TerminalPort(MachineAccess& m, pc::Cpu* cpu) : m_(m), cpu_(cpu) {}
  ~TerminalPort() { Close(); }
  TerminalPort(const TerminalPort&) = delete;
  TerminalPort& operator=(const TerminalPort&) = delete;

  // Divisor latch value for a line speed: never 0.
  static uint16_t Divisor(uint32_t baud);
  static uint8_t LineControl(uint8_t parity, uint8_t stopBits, uint8_t dataBits);

  bool Open(const TerminalLine& line);  // false: open already, or no memory
  bool Close();
  // False when not open or the transmitter stays busy for kSendTicks.
  bool Send(uint8_t byte);
  bool Receive(uint8_t* byte);  // never waits
  // The handler of the port's interrupt line.
  void OnInterrupt();
  bool IsOpen() const { return segment_ != 0; }

 private:
  uint16_t Reg(uint16_t offset) const { return uint16_t(line_.portBase + offset); }
  uint8_t RingIndex(uint16_t field);
  void SetRingIndex(uint16_t field, uint8_t value);
  uint32_t Ticks();

  MachineAccess& m_;
  pc::Cpu* cpu_;
  TerminalLine line_;
  uint16_t segment_ = 0;  // the TerminalPort block: stub, indices, ring
  uint32_t owner_ = 0;
  pc::FarPtr savedVector_;
  uint8_t savedLineControl_ = 0, savedDivisorLow_ = 0, savedDivisorHigh_ = 0, savedInterruptId_ = 0,
          savedModemControl_ = 0, savedInterruptMask_ = 0, savedInterruptEnable_ = 0;
  uint8_t modemControl_ = 0;
};

}  // namespace kv
