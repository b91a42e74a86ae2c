#pragma once
// The Serial Port group: per COM port the UART's registers, the format
// sweep through the internal loopback and through a wrap plug, and the
// interrupt line the port is wired to. The port carrying the remote link
// is left alone.
#include <cstdint>
#include <functional>
#include <string>

#include "sysinfo/serial_trial.h"
#include "tests/test_runner.h"

namespace kv {

// The baud rates of the sweep: 300 doubling up to `maxBaud` (at least 300).
std::vector<uint32_t> SweepBauds(uint32_t maxBaud);
// The parity code's word in the format line.
std::string ParityWord(int code);

class SerialDiag {
 public:
  // UartReceiveWait: this many 1 ms polls.
  static constexpr int kReceivePolls = 3000;

  SerialDiag(TestRunner& runner, MachineAccess& machine, TrialSerialPort& port)
      : r_(runner), m_(machine), port_(port) {}
  void SetWait(std::function<void(uint32_t ms)> waitMs) { waitMs_ = std::move(waitMs); }
  // The group handler of group 4.
  void RunGroup();

  // Outcome of the sweep on `base`: 0, 1 (a byte lost or wrong), or the
  // interruption's answer.
  int FormatSweep(uint16_t base, bool loopback);
  // The line 2..7 the port interrupts on, 0 when none.
  int FindIrqLine(uint16_t base, int* answer);

 private:
  bool RunPort(int index, uint16_t base);
  bool ReceiveWait(uint8_t& byte);
  void Wait(uint32_t ms) {
    if (waitMs_) waitMs_(ms);
  }

  TestRunner& r_;
  MachineAccess& m_;
  TrialSerialPort& port_;
  std::function<void(uint32_t)> waitMs_;
};

}  // namespace kv
