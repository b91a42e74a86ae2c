#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/devices/parallel_port.h"

namespace pc {

// The parallel wrap plug: pin 2 (data bit 0) to pin 15 (nError), 14 to 12,
// 16 to 10, 17 to 11 and 1 to 13. An open wire leaves its input high.
class ParallelWrapPlug : public ParallelDevice {
 public:
  PinsIn Sense(uint8_t dataPins, uint8_t controlPins) override;
  // Either end's pin number names the wire; other numbers are ignored.
  void SetWireOpen(int pin, bool open = true);

 private:
  uint8_t openMask_ = 0;  // bit per wire, in the order listed above
};

// kBusy: stuck busy (a jammed or hung printer); the others as named.
enum class PrinterState : uint8_t { kReady, kOffline, kPaperOut, kError, kBusy };

// A printer: takes a byte on each strobe while ready, then is busy for the
// set time and ends the byte with a 5 us nAck pulse. Strobes while it is
// busy, acknowledging, offline, out of paper, in error or stuck busy are
// lost. While nInit is low the printer is resetting and reports busy.
// Status pins per state (as the status port reads, and INT 17h's AH):
//   ready      select, nError high, not busy           DFh   90h
//   offline    select and nError low, not busy         C7h   88h
//   paper out  paperEnd high, nError low, not busy     F7h   B8h
//   error      nError low, not busy                    D7h   98h
//   stuck busy nError low, busy                        57h   18h
// (A ready printer busy with a byte reads 5Fh, 10h.) A printer that cannot
// take data drops BUSY and signals the cause, so the BIOS does not sit out
// its time-out on it.
class Printer : public ParallelDevice {
 public:
  static constexpr size_t kCaptureLimit = 1u << 20;

  explicit Printer(Clock& clock);
  ~Printer() override;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  PinsIn Sense(uint8_t dataPins, uint8_t controlPins) override;
  void Strobe(uint8_t data) override;
  void StatusPolled() override;

  void SetState(PrinterState s);
  PrinterState state() const { return state_; }
  void SetBusyMs(uint32_t ms) { busyTicks_ = Clock::FromMs(ms); }
  void SetBusyTicks(Ticks t) { busyTicks_ = t; }
  // Fault: the next byte taken is never finished; the printer stays busy.
  // Clearing it frees a printer hung that way at once.
  void SetHangAfterByte(bool on) {
    hang_ = on;
    if (!on && busyUntil_ == UINT64_MAX) busyUntil_ = clock_.Now();
  }
  bool Busy() const { return clock_.Now() < busyUntil_; }

  // Fault: each status read takes the next of these pin states instead of
  // the printer's own, until the list runs out.
  void SetStatusSequence(std::vector<PinsIn> seq) { sequence_.assign(seq.begin(), seq.end()); }
  size_t sequenceLeft() const { return sequence_.size(); }

  // Where each byte taken goes, besides the capture buffer (a print sink).
  void SetOutput(std::function<void(uint8_t)> fn) { output_ = std::move(fn); }

  const std::vector<uint8_t>& captured() const { return captured_; }
  std::string CapturedText() const { return std::string(captured_.begin(), captured_.end()); }
  void ClearCaptured() { captured_.clear(); }
  uint64_t lostBytes() const { return lost_; }

 private:
  void CancelEvents();

  Clock& clock_;
  PrinterState state_ = PrinterState::kReady;
  Ticks busyTicks_ = 0;
  Ticks busyUntil_ = 0;
  bool ackLow_ = false;
  Clock::EventId ackStartEvent_ = 0, ackEndEvent_ = 0;
  std::deque<PinsIn> sequence_;
  std::vector<uint8_t> captured_;
  uint64_t lost_ = 0;
  bool hang_ = false;
  std::function<void(uint8_t)> output_;
};

}  // namespace pc
