#include "pc/devices/system_board.h"

namespace pc {
namespace {

// The refresh request bit flips every 15.085 us: 18 PIT clocks.
constexpr Ticks kRefreshHalfPeriod = 18 * Pit::kTicksPerClock;

// Port 61h bits on the AT and on the XT's 8255 port B.
constexpr uint8_t kGate2 = 0x01, kSpeakerData = 0x02;
constexpr uint8_t kAtParityOff = 0x04, kAtIoCheckOff = 0x08;
constexpr uint8_t kXtParityOff = 0x10, kXtIoCheckOff = 0x20;
constexpr uint8_t kXtSwitchHigh = 0x08, kXtKeyboardClear = 0x80;

}  // namespace

SystemBoard::SystemBoard(Ports& ports, Clock& clock, Pit& pit, Speaker& speaker, bool isXt,
                         bool hasPort92, std::function<void(bool)> setA20,
                         std::function<void()> raiseNmi, std::function<bool()> nmiMaskedAt,
                         std::function<void()> reset, std::function<void()> xtKeyboardAck)
    : clock_(clock),
      pit_(pit),
      speaker_(speaker),
      isXt_(isXt),
      cb_{std::move(setA20), std::move(raiseNmi), std::move(nmiMaskedAt), std::move(reset),
          std::move(xtKeyboardAck)} {
  port61Reg_ = ports.Claim(
      "system board port 61h", 0x61, 1, [this](uint16_t) { return Read61(); },
      [this](uint16_t, uint8_t v) { Write61(v); });
  if (isXt_) {
    ppiReg_ = ports.Claim(
        "PPI", 0x62, 2,
        [this](uint16_t p) -> uint8_t {
          return p == 0x62 ? Read62() : 0xFF;  // the control register is write-only
        },
        [this](uint16_t p, uint8_t v) {
          if (p == 0x63) ppiControl_ = v;
        });
    // XT NMI mask register: bit 7 set lets NMI through. Write-only.
    nmiMaskReg_ = ports.Claim(
        "NMI mask register", 0xA0, 1, [](uint16_t) -> uint8_t { return 0xFF; },
        [this](uint16_t, uint8_t v) { xtNmiEnabled_ = (v & 0x80) != 0; });
  }
  if (hasPort92) {
    port92Reg_ = ports.Claim(
        "system control port 92h", 0x92, 1, [this](uint16_t) { return port92_; },
        [this](uint16_t, uint8_t v) { Write92(v); });
  }
}

bool SystemBoard::NmiMasked() const {
  if (isXt_) return !xtNmiEnabled_;
  return cb_.nmiMaskedAt ? cb_.nmiMaskedAt() : false;
}

bool SystemBoard::ParityEnabled() const {
  return (port61_ & (isXt_ ? kXtParityOff : kAtParityOff)) == 0;
}

bool SystemBoard::IoCheckEnabled() const {
  return (port61_ & (isXt_ ? kXtIoCheckOff : kAtIoCheckOff)) == 0;
}

uint8_t SystemBoard::Read61() {
  // The XT's port B is an output latch and reads back as written.
  if (isXt_) return port61_;
  uint8_t v = port61_ & 0x0F;
  if ((clock_.Now() / kRefreshHalfPeriod) & 1) v |= 0x10;
  if (pit_.Out2()) v |= 0x20;
  if (ioCheckLatch_) v |= 0x40;
  if (parityLatch_) v |= 0x80;
  return v;
}

uint8_t SystemBoard::Read62() {
  // Port C: the low nibble shows one half of SW1, chosen by 61h bit 3.
  uint8_t v = (port61_ & kXtSwitchHigh) ? uint8_t(switches_ >> 4) : uint8_t(switches_ & 0x0F);
  if (pit_.Out2()) v |= 0x20;
  if (ioCheckLatch_) v |= 0x40;
  if (parityLatch_) v |= 0x80;
  return v;
}

void SystemBoard::Write61(uint8_t value) {
  const uint8_t old = port61_;
  port61_ = isXt_ ? value : uint8_t(value & 0x0F);
  // Disabling a check clears its latch.
  if (!ParityEnabled()) parityLatch_ = false;
  if (!IoCheckEnabled()) ioCheckLatch_ = false;
  if ((old ^ value) & kGate2) pit_.SetGate2((value & kGate2) != 0);
  speaker_.SetPort61((value & kGate2) != 0, (value & kSpeakerData) != 0);
  // XT: raising bit 7 clears the keyboard shift register for the next code.
  if (isXt_ && (value & kXtKeyboardClear) && !(old & kXtKeyboardClear) && cb_.xtKeyboardAck)
    cb_.xtKeyboardAck();
}

void SystemBoard::Write92(uint8_t value) {
  const uint8_t old = port92_;
  port92_ = value;
  if (((old ^ value) & 0x02) && cb_.setA20) cb_.setA20((value & 0x02) != 0);
  // Bit 0 going high pulses the processor's reset line.
  if ((value & 0x01) && !(old & 0x01)) {
    port92_ &= uint8_t(~0x01);
    if (cb_.reset) cb_.reset();
  }
}

void SystemBoard::ParityError(uint32_t addr) {
  lastParityAddr_ = addr;
  ++parityErrors_;
  if (!ParityEnabled()) return;
  parityLatch_ = true;
  if (!NmiMasked() && cb_.raiseNmi) cb_.raiseNmi();
}

void SystemBoard::IoChannelCheck() {
  if (!IoCheckEnabled()) return;
  ioCheckLatch_ = true;
  if (!NmiMasked() && cb_.raiseNmi) cb_.raiseNmi();
}

}  // namespace pc
