#include "pc/devices/uart.h"

#include <algorithm>

namespace pc {
namespace {

// IIR interrupt identification (bits 0-3).
constexpr uint8_t kIirNone = 0x01;
constexpr uint8_t kIirLineStatus = 0x06;
constexpr uint8_t kIirReceived = 0x04;
constexpr uint8_t kIirTimeout = 0x0C;
constexpr uint8_t kIirThre = 0x02;
constexpr uint8_t kIirModem = 0x00;

constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08;
constexpr uint8_t kIerRx = 0x01, kIerThre = 0x02, kIerLine = 0x04, kIerModem = 0x08;

constexpr uint8_t kTriggerLevels[4] = {1, 4, 8, 14};

}  // namespace

Uart::Uart(Ports& ports, Clock& clock, uint16_t base, UartKind kind, std::function<void(bool)> irq,
           std::string_view owner)
    : clock_(clock), base_(base), kind_(kind), irq_(std::move(irq)) {
  portsReg_ = ports.Claim(
      owner, base_, 8, [this](uint16_t p) { return OnRead(p); },
      [this](uint16_t p, uint8_t v) { OnWrite(p, v); });
}

Uart::~Uart() {
  for (Clock::EventId id : {txEvent_, rxEvent_, timeoutEvent_})
    if (id) clock_.Cancel(id);
  if (line_) {
    // The chip going away (power off, reset) drops its outputs.
    line_->SetControl(LineControl{});
    line_->Attach(nullptr);
  }
}

void Uart::Attach(SerialLine* line) {
  if (line_) {
    line_->SetControl(LineControl{});
    line_->Attach(nullptr);
  }
  line_ = line;
  controlSent_ = false;
  // An unplugged connector reads every input low; a line reports its own
  // levels when attached.
  lineStatus_ = LineStatus{};
  UpdateInputs();
  if (line_) {
    line_->Attach(this);
    line_->SetRate(BitRate());
    SendControl();
  }
}

uint32_t Uart::BitRate() const { return uint32_t(kInputHz / 16 / Divisor()); }

uint32_t Uart::Divisor() const {
  uint32_t d = uint32_t(dll_) | uint32_t(dlm_) << 8;
  return d ? d : 65536u;
}

Ticks Uart::CharacterTicks() const {
  // In half bits, for the 1.5 stop bits of a 5-bit character: start bit,
  // data bits, parity, stop bits.
  const uint64_t dataBits = 5 + (lcr_ & 3);
  uint64_t halfBits = 2 + 2 * dataBits + ((lcr_ & 0x08) ? 2 : 0);
  halfBits += (lcr_ & 0x04) ? (dataBits == 5 ? 3 : 4) : 2;
  // A bit is 16 input clocks times the divisor.
  const uint64_t num = halfBits * 8 * Divisor() * kOscHz;
  return (num + kInputHz / 2) / kInputHz;
}

void Uart::SetIrqBroken(bool on) {
  irqBroken_ = on;
  UpdateIrq();
}

// --- registers ---

uint8_t Uart::OnRead(uint16_t port) {
  if (absent_) return 0xFF;  // nothing drives the bus
  const bool dlab = lcr_ & 0x80;
  switch (port - base_) {
    case 0: return dlab ? dll_ : ReadRbr();
    case 1: return dlab ? dlm_ : ier_;
    case 2: return ReadIir();
    case 3: return lcr_;
    case 4: return mcr_;
    case 5: return ReadLsr();
    case 6: return ReadMsr();
    default:
      // The 8250 has no scratch register: the bus floats high.
      return kind_ == UartKind::k8250 ? 0xFF : scr_;
  }
}

void Uart::OnWrite(uint16_t port, uint8_t value) {
  if (absent_) return;
  const bool dlab = lcr_ & 0x80;
  switch (port - base_) {
    case 0:
      if (dlab) {
        dll_ = value;
        RestartReceiver();
        if (line_) line_->SetRate(BitRate());
      } else {
        WriteThr(value);
      }
      break;
    case 1:
      if (dlab) {
        dlm_ = value;
        RestartReceiver();
        if (line_) line_->SetRate(BitRate());
      } else {
        WriteIer(value);
      }
      break;
    case 2:
      if (kind_ == UartKind::k16550) WriteFcr(value);
      break;
    case 3: WriteLcr(value); break;
    case 4: WriteMcr(value); break;
    case 5:
    case 6: break;  // LSR and MSR are read-only in service
    default:
      if (kind_ != UartKind::k8250) scr_ = value;
      break;
  }
}

uint8_t Uart::ReadRbr() {
  if (rx_.empty()) return lastRbr_;  // the holding register keeps its last character
  lastRbr_ = rx_.front();
  rx_.pop_front();
  if (fifoOn_)
    ArmTimeout();
  else
    timeoutIntr_ = false;
  UpdateIrq();
  // Unpaced, the next waiting character follows as soon as there is room,
  // but not within the read itself: the interrupt line drops first and
  // rises again for it, as an edge-triggered PIC needs.
  if (!paced_ && !rxEvent_ && !input_.empty()) {
    rxEvent_ = clock_.After(1, [this] {
      rxEvent_ = 0;
      ClockIn();
    });
  }
  return lastRbr_;
}

void Uart::WriteIer(uint8_t value) {
  ier_ = value & 0x0F;
  // Enabling the THRE interrupt while THR is empty raises it at once.
  if ((ier_ & kIerThre) && tx_.empty()) thrIntr_ = true;
  UpdateIrq();
}

uint8_t Uart::Cause() const {
  // Fixed priorities: line status, received data (or FIFO time-out),
  // transmitter empty, modem status.
  if ((ier_ & kIerLine) && lsrErrors_) return kIirLineStatus;
  if (ier_ & kIerRx) {
    if (fifoOn_ ? rx_.size() >= rxTrigger_ : !rx_.empty()) return kIirReceived;
    if (timeoutIntr_) return kIirTimeout;
  }
  if ((ier_ & kIerThre) && thrIntr_ && threStuck_ != 0) return kIirThre;
  if ((ier_ & kIerModem) && msrDeltas_) return kIirModem;
  return kIirNone;
}

uint8_t Uart::ReadIir() {
  const uint8_t cause = Cause();
  // Reading IIR while it names THRE acknowledges that interrupt.
  if (cause == kIirThre) {
    thrIntr_ = false;
    UpdateIrq();
  }
  return uint8_t(cause | (fifoOn_ ? 0xC0 : 0x00));
}

uint8_t Uart::ReadLsr() {
  uint8_t v = lsrErrors_;
  if (!rx_.empty()) v |= kLsrDr;
  if (tx_.empty()) v |= kLsrThre;
  if (tx_.empty() && !shifting_) v |= kLsrTemt;
  if (threStuck_ == 0) v &= uint8_t(~(kLsrThre | kLsrTemt));
  if (threStuck_ == 1) v |= kLsrThre | kLsrTemt;
  lsrErrors_ = 0;
  UpdateIrq();
  return v;
}

uint8_t Uart::ReadMsr() {
  uint8_t v = msrDeltas_;
  if (inputs_.cts) v |= 0x10;
  if (inputs_.dsr) v |= 0x20;
  if (inputs_.ri) v |= 0x40;
  if (inputs_.dcd) v |= 0x80;
  msrDeltas_ = 0;
  UpdateIrq();
  return v;
}

void Uart::WriteFcr(uint8_t value) {
  const bool enable = value & 0x01;
  // Switching the FIFOs on or off empties both.
  if (enable != fifoOn_) {
    fifoOn_ = enable;
    ClearRx();
    ClearTx();
  }
  // The other bits take effect only with the enable bit in the same write.
  if (enable) {
    if (value & 0x02) ClearRx();
    if (value & 0x04) ClearTx();
    rxTrigger_ = kTriggerLevels[value >> 6];
  }
  UpdateIrq();
}

void Uart::WriteLcr(uint8_t value) {
  const bool format = (lcr_ & 0x3F) != (value & 0x3F);
  lcr_ = value;
  SendControl();  // the break bit
  if (format) RestartReceiver();
}

void Uart::RestartReceiver() {
  // The receiver times the next character at the new rate from now: at
  // reset the divisor is 0 (65536), seconds a character, and what arrived
  // before the program set its rate must not hold back what comes after.
  if (!rxEvent_) return;
  clock_.Cancel(rxEvent_);
  rxEvent_ = 0;
  nextClockIn_ = clock_.Now() + PacedTicks();
  ClockIn();
}

void Uart::WriteMcr(uint8_t value) {
  const bool wasLoop = Loop();
  mcr_ = value & 0x1F;
  UpdateInputs();
  SendControl();
  // Out of LOOP mode the receiver hears the line again.
  if (wasLoop && !Loop() && !rxEvent_) ClockIn();
  UpdateIrq();
}

void Uart::WriteThr(uint8_t value) {
  if (fifoOn_) {
    if (tx_.size() >= kFifoSize) return;  // a full FIFO loses the byte
    tx_.push_back(value);
  } else if (tx_.empty()) {
    tx_.push_back(value);
  } else {
    tx_.back() = value;  // THR not yet empty: the write replaces it
  }
  thrIntr_ = false;
  if (!shifting_) StartShift();
  UpdateIrq();
}

// --- transmitter ---

void Uart::StartShift() {
  while (!shifting_ && !tx_.empty()) {
    shiftByte_ = tx_.front();
    tx_.pop_front();
    shifting_ = true;
    if (tx_.empty()) thrIntr_ = true;  // THR (the FIFO) has emptied into the shift register
    const Ticks t = PacedTicks();
    if (t) {
      txEvent_ = clock_.After(t, [this] {
        txEvent_ = 0;
        ShiftDone();
      });
      return;
    }
    shifting_ = false;
    Emit(shiftByte_);
  }
}

void Uart::ShiftDone() {
  shifting_ = false;
  Emit(shiftByte_);
  StartShift();
  UpdateIrq();
}

void Uart::Emit(uint8_t byte) {
  byte &= DataMask();
  if (Loop()) {
    // The shift register feeds the receiver; the line stays marking.
    if (!loopLost_) Deliver(uint8_t((loopGarbled_ ? byte ^ 0x01 : byte) & DataMask()));
    return;
  }
  if (line_) line_->Transmit(byte);
}

// --- receiver ---

bool Uart::Receive(uint8_t byte) {
  if (input_.size() >= kInputQueue) return false;
  input_.push_back(byte);
  if (!rxEvent_) ClockIn();
  return true;
}

void Uart::ClockIn() {
  while (!input_.empty()) {
    // LOOP mode and a missing chip leave the serial input unheard.
    const bool deaf = Loop() || absent_;
    if (!deaf) {
      if (!paced_) {
        if (rx_.size() >= RxCapacity()) return;  // waits for a read
      } else if (clock_.Now() < nextClockIn_) {
        rxEvent_ = clock_.At(nextClockIn_, [this] {
          rxEvent_ = 0;
          ClockIn();
        });
        return;
      }
    }
    const uint8_t b = input_.front();
    input_.pop_front();
    nextClockIn_ = clock_.Now() + PacedTicks();
    if (!deaf) Deliver(b);
  }
}

void Uart::Deliver(uint8_t byte) {
  byte &= DataMask();
  if (rx_.size() >= RxCapacity()) {
    // Overrun: the 8250/16450 holding register is overwritten; a full
    // FIFO keeps its contents and loses the new character.
    lsrErrors_ |= kLsrOe;
    if (!fifoOn_) rx_.back() = byte;
  } else {
    rx_.push_back(byte);
  }
  if (fifoOn_)
    ArmTimeout();
  UpdateIrq();
}

void Uart::ArmTimeout() {
  // The FIFO time-out: characters wait and nothing came in or was read for
  // four character times.
  if (timeoutEvent_) clock_.Cancel(timeoutEvent_);
  timeoutEvent_ = 0;
  timeoutIntr_ = false;
  if (!fifoOn_ || rx_.empty()) return;
  timeoutEvent_ = clock_.After(std::max<Ticks>(4 * PacedTicks(), 1), [this] {
    timeoutEvent_ = 0;
    timeoutIntr_ = fifoOn_ && !rx_.empty();
    UpdateIrq();
  });
}

void Uart::ClearRx() {
  rx_.clear();
  ArmTimeout();
}

void Uart::ClearTx() {
  if (!tx_.empty()) thrIntr_ = true;
  tx_.clear();
}

// --- modem control and status ---

void Uart::SetStatus(LineStatus status) {
  lineStatus_ = status;
  UpdateInputs();
}

void Uart::UpdateInputs() {
  LineStatus in = lineStatus_;
  if (Loop()) {
    // The outputs loop back: RTS to CTS, DTR to DSR, OUT1 to RI, OUT2 to DCD.
    in.cts = mcr_ & kMcrRts;
    in.dsr = mcr_ & kMcrDtr;
    in.ri = mcr_ & kMcrOut1;
    in.dcd = mcr_ & kMcrOut2;
  }
  if (in.cts != inputs_.cts) msrDeltas_ |= 0x01;
  if (in.dsr != inputs_.dsr) msrDeltas_ |= 0x02;
  if (inputs_.ri && !in.ri) msrDeltas_ |= 0x04;  // TERI: the trailing edge of a ring
  if (in.dcd != inputs_.dcd) msrDeltas_ |= 0x08;
  inputs_ = in;
  UpdateIrq();
}

void Uart::SendControl() {
  if (!line_) return;
  LineControl c;
  if (!Loop() && !absent_) {
    c.dtr = mcr_ & kMcrDtr;
    c.rts = mcr_ & kMcrRts;
    c.breakOn = lcr_ & 0x40;
  }
  if (controlSent_ && c == sentControl_) return;
  sentControl_ = c;
  controlSent_ = true;
  line_->SetControl(c);
}

void Uart::UpdateIrq() {
  // OUT2 gates the adapter's interrupt driver; LOOP mode disconnects it.
  const bool level = !absent_ && !irqBroken_ && (mcr_ & kMcrOut2) && !Loop() && Cause() != kIirNone;
  if (level == irqLevel_) return;
  irqLevel_ = level;
  if (irq_) irq_(level);
}

}  // namespace pc
