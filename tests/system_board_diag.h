#pragma once
// The CPU (Main System) group: the register check, the coprocessor, the DMA
// controllers, the interrupt controllers, the timer, the real-time clock and
// the CMOS memory. Tests 5 to 10 also check their device: DMA address
// registers and PIC masks read back, IRQ 0 and 8 latch, the timer and the
// clock move.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/core/ports.h"
#include "tests/test_runner.h"

namespace kv {

// The register pass of FFFFh and 0000h; 1 on a mismatch.
int RegisterCheck();

// The CMOS Information detail lines for status registers D and E, in the
// order they are logged; none when both are good.
std::vector<std::string> CmosStatusDetails(uint8_t regD, uint8_t regE);

// Device checks, each 0 when the device answers as it should, else 1.
// The registers are given back what they held.
int DmaAddressCheck(pc::Ports& ports, bool second);
int PicMaskCheck(pc::Ports& ports, bool second);
// Line 0 (the timer) or line 8 (the clock's periodic interrupt) latches in
// IRR while masked.
int IrqLatchCheck(pc::Ports& ports, bool second, const std::function<void(uint32_t)>& waitMs);
int TimerCountCheck(pc::Ports& ports, const std::function<void(uint32_t)>& waitMs);
int ClockTickCheck(pc::Ports& ports, const std::function<void(uint32_t)>& waitMs);
// Every value into CMOS cells [first, last]; 0 when all read back.
int CmosRamCheck(pc::Ports& ports, uint8_t first, uint8_t last);
// Every value into extended CMOS addresses 0 to 2047.
int ExtendedCmosCheck(pc::Ports& ports);

class SystemBoardDiag {
 public:
  SystemBoardDiag(TestRunner& runner, pc::Ports& ports) : r_(runner), ports_(ports) {}
  void SetWait(std::function<void(uint32_t ms)> waitMs) { waitMs_ = std::move(waitMs); }

  // The group handler of group 0.
  void RunGroup();

 private:
  // `rounds` of 16384 register checks, stopping at the first answer.
  void RepeatCheck(int rounds);
  void CmosInformation();

  TestRunner& r_;
  pc::Ports& ports_;
  std::function<void(uint32_t)> waitMs_;
};

}  // namespace kv
