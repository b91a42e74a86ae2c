#pragma once
#include <cstdint>
#include <functional>

#include "pc/core/clock.h"
#include "pc/core/ports.h"
#include "pc/devices/pit.h"
#include "pc/devices/speaker.h"

namespace pc {

// The board's control ports: port 61h (on an XT the 8255 PPI at 61h-63h and
// the NMI mask register at A0h) and, on a PS/2, system control port 92h.
class SystemBoard {
 public:
  struct Callbacks {
    std::function<void(bool)> setA20;
    std::function<void()> raiseNmi;
    std::function<bool()> nmiMaskedAt;  // AT: port 70h bit 7, owned by the CMOS
    std::function<void()> reset;
    std::function<void()> xtKeyboardAck;
  };

  SystemBoard(Ports& ports, Clock& clock, Pit& pit, Speaker& speaker, bool isXt, bool hasPort92,
              std::function<void(bool)> setA20, std::function<void()> raiseNmi,
              std::function<bool()> nmiMaskedAt, std::function<void()> reset,
              std::function<void()> xtKeyboardAck);

  // A memory parity error at `addr`: latched and signalled by NMI when
  // parity checking is enabled.
  void ParityError(uint32_t addr);
  // An adapter pulling I/O CHCK: latched and signalled like a parity error.
  void IoChannelCheck();

  // XT configuration switches (SW1) as read through port 62h: bit 0 diskette
  // present, bit 1 coprocessor, bits 2-3 planar memory, bits 4-5 display,
  // bits 6-7 diskette drives less one.
  void SetXtSwitches(uint8_t sw1) { switches_ = sw1; }

  bool NmiMasked() const;
  bool parityLatched() const { return parityLatch_; }
  bool ioCheckLatched() const { return ioCheckLatch_; }
  uint32_t lastParityAddress() const { return lastParityAddr_; }
  uint32_t parityErrors() const { return parityErrors_; }
  uint8_t port61() const { return port61_; }

 private:
  uint8_t Read61();
  void Write61(uint8_t value);
  uint8_t Read62();
  void Write92(uint8_t value);
  bool ParityEnabled() const;
  bool IoCheckEnabled() const;

  Clock& clock_;
  Pit& pit_;
  Speaker& speaker_;
  bool isXt_;
  Callbacks cb_;
  uint8_t port61_ = 0;
  uint8_t ppiControl_ = 0x99;  // 8255 mode: A and C in, B out
  uint8_t switches_ = 0x2D;    // diskette, 256 KB, 80x25 colour, one drive
  bool xtNmiEnabled_ = false;
  uint8_t port92_ = 0;
  bool parityLatch_ = false;
  bool ioCheckLatch_ = false;
  uint32_t lastParityAddr_ = 0;
  uint32_t parityErrors_ = 0;
  PortRange port61Reg_;
  PortRange ppiReg_;
  PortRange nmiMaskReg_;
  PortRange port92Reg_;
};

}  // namespace pc
