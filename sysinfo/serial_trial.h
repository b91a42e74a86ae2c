#pragma once
// The interrupt-driven serial port of the interrupt view's port test: a
// 128-byte receive ring filled by a handler on the line's vector, and
// every UART register, the mask bit and the vector put back on close.
#include <array>
#include <cstdint>

#include "pc/core/cpu.h"
#include "probe/machine_access.h"

namespace kv {

class TrialSerialPort {
 public:
  static constexpr int kRingBytes = 128;
  // A transmitter that never empties is a dead UART: give up after this.
  static constexpr int kThrePolls = 1000;

  // `stub`: room for the handler stub in the program's own memory.
  TrialSerialPort(MachineAccess& machine, pc::Cpu& cpu, pc::FarPtr stub);
  ~TrialSerialPort();
  TrialSerialPort(const TrialSerialPort&) = delete;
  TrialSerialPort& operator=(const TrialSerialPort&) = delete;

  // Lines 2..7 of the master controller, or 0 for a polled port.
  void Open(uint16_t base, uint32_t baud, int dataBits, int parity, int stopBits, int line, bool loopback);
  void Send(uint8_t byte);
  bool Receive(uint8_t& byte);
  void Close();

 private:
  void OnInterrupt();

  MachineAccess& m_;
  pc::Cpu& cpu_;
  uint32_t owner_;
  pc::FarPtr stub_;
  bool open_ = false;
  uint16_t base_ = 0;
  int line_ = 0;
  uint8_t savedIer_ = 0, savedLcr_ = 0, savedMcr_ = 0, savedDll_ = 0, savedDlm_ = 0;
  bool lineWasMasked_ = true;
  pc::FarPtr savedVector_{};
  std::array<uint8_t, kRingBytes> ring_{};
  int head_ = 0, tail_ = 0;
};

}  // namespace kv
