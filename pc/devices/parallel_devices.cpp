/*
 * Models two things to plug into a parallel port: a wrap plug that loops outputs back to inputs,
 * and a printer. The plug computes its pins afresh on each Sense. The printer takes a byte in
 * Strobe, then clock events lower and raise nAck, each followed by InputsChanged so the port can
 * raise its interrupt.
 */
#include "pc/devices/parallel_devices.h"

namespace pc {
namespace {
// Wires of the plug: output pin, input pin.
constexpr int kWires[5][2] = {{2, 15}, {14, 12}, {16, 10}, {17, 11}, {1, 13}};
constexpr Ticks kAckPulse = Clock::FromUs(5);
}  // namespace

PinsIn ParallelWrapPlug::Sense(uint8_t dataPins, uint8_t controlPins) {
  // Bit i of openMask_ stands for row i of kWires, so these indices must keep the table's order.
  auto wire = [this](int i, bool level) { return (openMask_ & (1u << i)) ? true : level; };
  PinsIn in;
  in.nError = wire(0, dataPins & 0x01);
  in.paperEnd = wire(1, controlPins & kPinAutoFeed);
  in.nAck = wire(2, controlPins & kPinInit);
  in.busy = wire(3, controlPins & kPinSelectIn);
  in.select = wire(4, controlPins & kPinStrobe);
  return in;
}

void ParallelWrapPlug::SetWireOpen(int pin, bool open) {
  for (int i = 0; i < 5; ++i) {
    if (kWires[i][0] != pin && kWires[i][1] != pin) continue;
    openMask_ = open ? uint8_t(openMask_ | (1u << i)) : uint8_t(openMask_ & ~(1u << i));
  }
}

Printer::Printer(Clock& clock) : clock_(clock) {}

// Scheduled events hold this pointer and must not outlive the printer.
Printer::~Printer() { CancelEvents(); }

void Printer::CancelEvents() {
  if (ackStartEvent_) clock_.Cancel(ackStartEvent_);
  if (ackEndEvent_) clock_.Cancel(ackEndEvent_);
  ackStartEvent_ = ackEndEvent_ = 0;
}

PinsIn Printer::Sense(uint8_t, uint8_t controlPins) {
  // Only looks at the front entry: the port also senses on writes and edge checks, and those must
  // not use up the list. StatusPolled removes it.
  if (!sequence_.empty()) return sequence_.front();
  Ticks now = clock_.Now();
  PinsIn in;
  in.nAck = !ackLow_;
  switch (state_) {
    case PrinterState::kReady:
      in.select = true;
      in.paperEnd = false;
      in.nError = true;
      // Held in reset while nInit is low.
      in.busy = now < busyUntil_ || !(controlPins & kPinInit);
      break;
    case PrinterState::kOffline:
      in.select = false;
      in.paperEnd = false;
      in.nError = false;
      in.busy = false;
      break;
    case PrinterState::kPaperOut:
      in.select = true;
      in.paperEnd = true;
      in.nError = false;
      in.busy = false;
      break;
    case PrinterState::kError:
      in.select = true;
      in.paperEnd = false;
      in.nError = false;
      in.busy = false;
      break;
    case PrinterState::kBusy:
      in.select = true;
      in.paperEnd = false;
      in.nError = false;
      in.busy = true;
      break;
  }
  return in;
}

void Printer::StatusPolled() {
  if (!sequence_.empty()) sequence_.pop_front();
}

// Leaves the scheduled events alone, so a byte taken earlier still gets its nAck pulse in the new
// state.
void Printer::SetState(PrinterState s) {
  state_ = s;
  InputsChanged();
}

void Printer::Strobe(uint8_t data) {
  Ticks now = clock_.Now();
  if (state_ != PrinterState::kReady || now < busyUntil_ || ackLow_) {
    ++lost_;
    return;
  }
  // Once the capture buffer is full, a byte counts as lost only if no output takes it.
  if (captured_.size() < kCaptureLimit) {
    captured_.push_back(data);
  } else if (!output_) {
    ++lost_;
  }
  if (output_) output_(data);
  CancelEvents();
  if (hang_) {
    // SetHangAfterByte(false) looks for exactly this value to free the printer.
    busyUntil_ = UINT64_MAX;  // no end of byte, no nAck
    return;
  }
  busyUntil_ = now + busyTicks_;
  // The pulse is a flag flipped by events rather than a time window, so the
  // port sees both edges even when one Advance runs both events at once.
  auto ackEnd = [this] {
    // The id is cleared first, so CancelEvents cannot cancel an event that has already run.
    ackEndEvent_ = 0;
    ackLow_ = false;
    InputsChanged();
  };
  auto ackStart = [this, ackEnd] {
    ackStartEvent_ = 0;
    ackLow_ = true;
    InputsChanged();
    ackEndEvent_ = clock_.At(busyUntil_ + kAckPulse, ackEnd);
  };
  // With no busy time nAck falls inside Strobe itself, and only its end waits for the clock.
  if (busyTicks_ == 0) {
    ackStart();
  } else {
    ackStartEvent_ = clock_.At(busyUntil_, ackStart);
  }
}

}  // namespace pc
