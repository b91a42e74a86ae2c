#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>

#include "pc/core/clock.h"
#include "pc/core/ports.h"
#include "pc/profile/profile.h"

namespace pc {

// The keyboard interface: on an AT the 8042 controller at 60h/64h with an
// MF II keyboard behind it; on an XT the keyboard's shift register at 60h,
// cleared through 61h bit 7. Host key strokes arrive as set-1 scan codes.
class KeyboardController {
 public:
  static constexpr size_t kMaxQueue = 1024;
  // About one byte time on the keyboard's serial line.
  static constexpr Ticks kByteDelay = Clock::FromMs(1);

  KeyboardController(Ports& ports, Clock& clock, KeyboardKind kind, uint8_t idleStatus,
                     std::function<void()> irq1, std::function<void(bool)> setA20,
                     std::function<void()> reset);
  ~KeyboardController();
  KeyboardController(const KeyboardController&) = delete;
  KeyboardController& operator=(const KeyboardController&) = delete;

  // Queues codes the keyboard will send, in order; beyond kMaxQueue waiting
  // bytes the rest is dropped, like a keyboard's full buffer.
  void QueueScanCodes(std::span<const uint8_t> bytes);
  // XT: the 61h bit 7 pulse that clears the shift register.
  void XtAcknowledge();

  // Bytes not yet read by the processor, including one waiting in the
  // output buffer.
  size_t pending() const;
  uint8_t status() const;
  uint8_t commandByte() const { return ram_[0]; }
  uint8_t outputPort() const { return outputPort_; }
  bool keyboardEnabled() const { return kbdEnabled_; }
  uint8_t leds() const { return leds_; }
  uint8_t typematic() const { return typematic_; }

 private:
  uint8_t ReadData();
  void WriteData(uint8_t value);
  void WriteCommand(uint8_t value);
  void KeyboardCommand(uint8_t value);
  void ControllerReply(uint8_t value, bool aux = false) {
    ctrlOut_.push_back(uint16_t(value | (aux ? kAuxFlag : 0)));
  }
  void KeyboardReply(uint8_t value) { kbdOut_.push_back(value); }
  void WriteOutputPort(uint8_t value);
  bool KeyboardSideReady() const;
  void Put(uint8_t value, bool aux);
  void Pump();

  Clock& clock_;
  bool xt_;
  std::function<void()> irq1_;
  std::function<void(bool)> setA20_;
  std::function<void()> reset_;

  uint8_t idleStatus_;
  bool systemFlag_;
  bool lastWasCommand_;
  uint8_t outBuf_ = 0;
  bool obf_ = false;
  bool auxObf_ = false;
  std::array<uint8_t, 32> ram_{};  // byte 0 is the command byte
  uint8_t outputPort_ = 0xDD;      // A20 off, reset line inactive
  uint8_t inputPort_ = 0xB0;       // unlocked, colour display, no jumper, 512 KB
  uint8_t pendingCmd_ = 0;         // controller command waiting for its data byte

  // The keyboard itself.
  bool kbdEnabled_ = true;
  uint8_t kbdPendingCmd_ = 0;  // EDh or F3h waiting for data
  uint8_t leds_ = 0;
  uint8_t typematic_ = 0x2B;
  uint8_t lastSent_ = 0;

  static constexpr uint16_t kAuxFlag = 0x100;
  std::deque<uint16_t> ctrlOut_;  // controller replies, ahead of the keyboard
  std::deque<uint8_t> kbdOut_;   // keyboard replies, ahead of key codes
  std::deque<uint8_t> scan_;
  Clock::EventId feedEvent_ = 0;
  PortRange dataReg_;
  PortRange commandReg_;
};

}  // namespace pc
