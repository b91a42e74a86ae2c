#pragma once
#include <cstdint>

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "pc/core/regs.h"

namespace pc {

class Printer;
struct FaultSpec;

// The BIOS printer service, INT 17h. DX = printer 0..2; its port base is the
// BIOS data area word at 0040:0008 + 2*DX, its time-out count the byte at
// 0040:0078 + DX.
//   AH=00h  print AL: wait while the printer is busy, then put AL on the
//           data lines and pulse nStrobe; AH = status.
//   AH=01h  initialise: nInit low for kInitPulse; AH = status.
//   AH=02h  AH = status.
// AL and every other register come back unchanged. The status byte is the
// status port with bits 3 (nError) and 6 (nAck) inverted and bits 0-2
// cleared; bit 0 set means the wait for the printer timed out:
//   90h ready, 88h offline, B8h out of paper, 98h error, 18h stuck busy,
//   10h busy with a byte, 11h (or 19h) a print call that timed out.
// A printer whose port word is 0, or DX above 2, is absent: AH = 00h and
// nothing is touched (no status bits at all: not selected, not busy).
// Other functions return with nothing changed.
class PrinterBios {
 public:
  // One unit of the time-out count is this many status reads, kPollGap
  // apart: 4096 x 100 us, about 0.4 s, so the usual count of 20 waits some
  // 8 s, as a PC/XT does.
  static constexpr uint32_t kPollsPerUnit = 4096;
  static constexpr Ticks kPollGap = Clock::FromUs(100);
  static constexpr Ticks kInitPulse = Clock::FromUs(100);

  PrinterBios(Memory& memory, Ports& ports, Cpu& cpu, Clock& clock);
  ~PrinterBios();
  PrinterBios(const PrinterBios&) = delete;
  PrinterBios& operator=(const PrinterBios&) = delete;

  // Puts the handler's stub at `stub` and points vector 17h at it.
  void Install(FarPtr stub);
  void Int17(Regs& r);

  // The status byte INT 17h reports for a status port value.
  static uint8_t StatusByte(uint8_t statusPort) { return uint8_t((statusPort & 0xF8) ^ 0x48); }

 private:
  uint16_t PortBase(uint16_t printer);
  // Polls until not busy; false when the time-out count ran out.
  bool WaitNotBusy(uint16_t base, uint16_t printer, uint8_t& status);

  Memory& mem_;
  Ports& ports_;
  Cpu& cpu_;
  Clock& clock_;
  uint32_t owner_;
};

// Applies a printer fault ("printer:KIND:N[:POLLS]") to that port's printer:
//   offline, paper-out, error  the printer sits in that state (88h, B8h, 98h)
//   busy                       stuck busy (18h): every print call times out
//   ready-after:N:POLLS        the first POLLS status reads show it busy
//                              (18h), then it is ready (90h)
//   timeout                    it takes one byte and never finishes it: later
//                              print calls time out with 11h
// Returns false for a fault that is not a printer fault.
bool ApplyPrinterFault(Printer& printer, const FaultSpec& fault);

}  // namespace pc
