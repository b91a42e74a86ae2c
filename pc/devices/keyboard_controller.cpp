#include "pc/devices/keyboard_controller.h"

namespace pc {
namespace {

// 8042 command byte bits.
constexpr uint8_t kCmdKbdIrq = 0x01, kCmdSystemFlag = 0x04, kCmdKbdDisabled = 0x10,
                  kCmdAuxDisabled = 0x20;
// Keyboard answers.
constexpr uint8_t kAck = 0xFA, kResend = 0xFE, kBatOk = 0xAA, kEcho = 0xEE;

}  // namespace

KeyboardController::KeyboardController(Ports& ports, Clock& clock, KeyboardKind kind,
                                       uint8_t idleStatus, std::function<void()> irq1,
                                       std::function<void(bool)> setA20,
                                       std::function<void()> reset)
    : clock_(clock),
      xt_(kind == KeyboardKind::kXt),
      irq1_(std::move(irq1)),
      setA20_(std::move(setA20)),
      reset_(std::move(reset)),
      idleStatus_(idleStatus),
      systemFlag_((idleStatus & 0x04) != 0),
      lastWasCommand_((idleStatus & 0x08) != 0) {
  // Translate to set 1, system flag as the status shows it, IRQ1 on.
  ram_[0] = uint8_t(0x40 | kCmdKbdIrq | (systemFlag_ ? kCmdSystemFlag : 0));
  dataReg_ = ports.Claim(
      xt_ ? "keyboard interface" : "keyboard controller", 0x60, 1, [this](uint16_t) { return ReadData(); },
      [this](uint16_t, uint8_t v) { WriteData(v); });
  if (!xt_) {
    commandReg_ = ports.Claim(
        "keyboard controller", 0x64, 1, [this](uint16_t) { return status(); },
        [this](uint16_t, uint8_t v) { WriteCommand(v); });
  }
}

KeyboardController::~KeyboardController() {
  if (feedEvent_) clock_.Cancel(feedEvent_);
}

void KeyboardController::QueueScanCodes(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    if (scan_.size() >= kMaxQueue) break;
    scan_.push_back(b);
  }
  Pump();
}

void KeyboardController::XtAcknowledge() {
  if (!xt_) return;
  // The cleared shift register reads 00h until the next code is in.
  obf_ = false;
  outBuf_ = 0;
  Pump();
}

size_t KeyboardController::pending() const {
  return ctrlOut_.size() + kbdOut_.size() + scan_.size() + (obf_ ? 1 : 0);
}

uint8_t KeyboardController::status() const {
  uint8_t s = idleStatus_ & 0xD0;  // keyboard lock (bit 4), timeout, parity
  if (obf_) s |= 0x01;
  if (systemFlag_) s |= 0x04;
  if (lastWasCommand_) s |= 0x08;
  if (auxObf_) s |= 0x20;
  return s;  // input buffer always empty: writes are taken at once
}

bool KeyboardController::KeyboardSideReady() const {
  if (xt_) return !scan_.empty();
  if (ram_[0] & kCmdKbdDisabled) return false;  // ADh: the keyboard waits
  return !kbdOut_.empty() || (kbdEnabled_ && !scan_.empty());
}

void KeyboardController::Put(uint8_t value, bool aux) {
  outBuf_ = value;
  obf_ = true;
  auxObf_ = aux;
  if (aux) return;  // no IRQ12 wired on this board
  if ((xt_ || (ram_[0] & kCmdKbdIrq)) && irq1_) irq1_();
}

void KeyboardController::Pump() {
  if (obf_) return;
  if (!ctrlOut_.empty()) {
    const uint16_t v = ctrlOut_.front();
    ctrlOut_.pop_front();
    Put(uint8_t(v), (v & kAuxFlag) != 0);
    return;
  }
  if (feedEvent_ || !KeyboardSideReady()) return;
  // The next byte comes one byte time after the buffer was freed.
  feedEvent_ = clock_.After(kByteDelay, [this] {
    feedEvent_ = 0;
    if (obf_) return;  // a controller reply got in first; retried on read
    if (!ctrlOut_.empty()) {
      Pump();
      return;
    }
    if (!KeyboardSideReady()) return;
    std::deque<uint8_t>& from = !kbdOut_.empty() ? kbdOut_ : scan_;
    const uint8_t v = from.front();
    from.pop_front();
    lastSent_ = v;
    Put(v, false);
  });
}

uint8_t KeyboardController::ReadData() {
  const uint8_t v = outBuf_;
  // The XT's shift register holds its code until cleared through 61h.
  if (!xt_ && obf_) {
    obf_ = auxObf_ = false;
    Pump();
  }
  return v;
}

void KeyboardController::WriteData(uint8_t value) {
  if (xt_) return;  // the XT's port A is an input
  lastWasCommand_ = false;
  if (pendingCmd_ == 0) {
    KeyboardCommand(value);
    return;
  }
  const uint8_t cmd = pendingCmd_;
  pendingCmd_ = 0;
  if (cmd >= 0x60 && cmd <= 0x7F) {
    ram_[cmd - 0x60] = value;
    if (cmd == 0x60) systemFlag_ = (value & kCmdSystemFlag) != 0;
  } else if (cmd == 0xD1) {
    WriteOutputPort(value);
  } else if (cmd == 0xD2) {
    ControllerReply(value);
  } else if (cmd == 0xD3) {
    ControllerReply(value, true);
  }
  // D4h: nothing answers on the auxiliary port.
  Pump();
}

void KeyboardController::WriteOutputPort(uint8_t value) {
  outputPort_ = value;
  if (setA20_) setA20_((value & 0x02) != 0);
  if (!(value & 0x01) && reset_) reset_();  // bit 0 low holds the CPU in reset
}

void KeyboardController::WriteCommand(uint8_t value) {
  lastWasCommand_ = true;
  if (value >= 0x20 && value <= 0x3F) {
    ControllerReply(ram_[value - 0x20]);
  } else if (value >= 0x60 && value <= 0x7F) {
    pendingCmd_ = value;
  } else if (value >= 0xF0) {
    // Pulse output port lines: a clear bit 0 pulses reset.
    if (!(value & 0x01) && reset_) reset_();
  } else {
    switch (value) {
      case 0xA7: ram_[0] |= kCmdAuxDisabled; break;
      case 0xA8: ram_[0] &= uint8_t(~kCmdAuxDisabled); break;
      case 0xA9: ControllerReply(0x00); break;  // aux interface test: no fault
      case 0xAA: ControllerReply(0x55); break;  // self-test passed
      case 0xAB: ControllerReply(0x00); break;  // keyboard interface test: no fault
      case 0xAD: ram_[0] |= kCmdKbdDisabled; break;
      case 0xAE: ram_[0] &= uint8_t(~kCmdKbdDisabled); break;
      case 0xC0: ControllerReply(inputPort_); break;
      case 0xD0:
        // As last written, so read-modify-write of the A20 bit is safe.
        ControllerReply(outputPort_);
        break;
      case 0xD1:
      case 0xD2:
      case 0xD3:
      case 0xD4:
        pendingCmd_ = value;
        break;
      case 0xE0: ControllerReply(0x00); break;  // test inputs: clock and data low
      default: break;
    }
  }
  Pump();
}

void KeyboardController::KeyboardCommand(uint8_t value) {
  if (kbdPendingCmd_) {
    const uint8_t cmd = kbdPendingCmd_;
    kbdPendingCmd_ = 0;
    if (cmd == 0xED) leds_ = value & 0x07;
    if (cmd == 0xF3) typematic_ = value & 0x7F;
    KeyboardReply(kAck);
    Pump();
    return;
  }
  switch (value) {
    case 0xFF:
      // Reset: acknowledge, then the basic assurance test passes.
      kbdEnabled_ = true;
      leds_ = 0;
      typematic_ = 0x2B;
      KeyboardReply(kAck);
      KeyboardReply(kBatOk);
      break;
    case 0xFE: KeyboardReply(lastSent_); break;
    case 0xF6:
      typematic_ = 0x2B;
      KeyboardReply(kAck);
      break;
    case 0xF5:
      kbdEnabled_ = false;
      typematic_ = 0x2B;
      KeyboardReply(kAck);
      break;
    case 0xF4:
      kbdEnabled_ = true;
      KeyboardReply(kAck);
      break;
    case 0xF3:
    case 0xF0:
    case 0xED:
      kbdPendingCmd_ = value;
      KeyboardReply(kAck);
      break;
    case 0xF2:  // identify: an MF II keyboard, translated
      KeyboardReply(kAck);
      KeyboardReply(0xAB);
      KeyboardReply(0x41);
      break;
    case 0xEE: KeyboardReply(kEcho); break;
    default:
      if (value >= 0xF7) {
        KeyboardReply(kAck);  // set-3 key type commands: accepted
      } else {
        KeyboardReply(kResend);
      }
      break;
  }
  Pump();
}

}  // namespace pc
