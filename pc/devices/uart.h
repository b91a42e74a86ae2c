#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

#include "pc/core/clock.h"
#include "pc/core/ports.h"
#include "pc/lines/serial_line.h"
#include "pc/profile/profile.h"

namespace pc {

// An 8250-family UART at base..base+7, clocked at 1.8432 MHz (16 clocks a
// bit). The 8250 has no scratch register; the 16550 adds 16-byte FIFOs
// behind FCR. Characters take their real time on the line, in virtual
// time, unless pacing is off. The interrupt output reaches the system
// board only through OUT2, as the PC's adapters wire it.
class Uart final : public SerialEndpoint {
 public:
  static constexpr uint64_t kInputHz = 1'843'200;
  static constexpr size_t kInputQueue = 4096;  // characters on their way in
  static constexpr size_t kFifoSize = 16;

  // `irq` follows the adapter's interrupt line: true on a rising edge,
  // false when it falls.
  // `owner` names the UART in the I/O map ("COM1 UART").
  Uart(Ports& ports, Clock& clock, uint16_t base, UartKind kind, std::function<void(bool)> irq,
       std::string_view owner = "UART");
  ~Uart() override;
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  // The line the COM port is wired to (null: nothing plugged in).
  void Attach(SerialLine* line);
  SerialLine* line() const { return line_; }
  // Off: characters move with no delay.
  void SetPaced(bool paced) { paced_ = paced; }

  // SerialEndpoint
  bool Receive(uint8_t byte) override;
  void SetStatus(LineStatus status) override;

  uint16_t base() const { return base_; }
  UartKind kind() const { return kind_; }
  // One character in the current format and divisor, in clock ticks.
  Ticks CharacterTicks() const;
  uint32_t Divisor() const;  // 0 in the latch means 65536
  uint32_t BitRate() const;  // bits a second at the current divisor
  bool IrqAsserted() const { return irqLevel_; }
  uint8_t mcr() const { return mcr_; }
  uint8_t lcr() const { return lcr_; }
  size_t inputQueued() const { return input_.size(); }

  // Faults.
  void SetAbsent(bool on) { absent_ = on; }          // no chip: reads FFh, writes lost
  void SetIrqBroken(bool on);                        // the interrupt never reaches the PIC
  void SetLoopbackLost(bool on) { loopLost_ = on; }  // LOOP mode: TX never reaches RX
  void SetLoopbackGarbled(bool on) { loopGarbled_ = on; }  // LOOP mode: data bit 0 inverted
  // LSR's THRE and TEMT bits stuck at `level` (0 or 1; -1: working). Stuck
  // at 0 the transmitter never looks ready and raises no THRE interrupt.
  void SetThreStuck(int level) {
    threStuck_ = level;
    UpdateIrq();
  }

 private:
  uint8_t OnRead(uint16_t port);
  void OnWrite(uint16_t port, uint8_t value);
  uint8_t ReadIir();
  uint8_t ReadLsr();
  uint8_t ReadMsr();
  void WriteFcr(uint8_t value);
  void WriteMcr(uint8_t value);
  void WriteLcr(uint8_t value);
  void WriteThr(uint8_t value);

  bool Loop() const { return mcr_ & 0x10; }
  uint8_t DataMask() const { return uint8_t(0xFF >> (3 - (lcr_ & 3))); }
  Ticks PacedTicks() const { return paced_ ? CharacterTicks() : 0; }
  // The interrupt the IIR would name now (its low nibble), 01h when none.
  uint8_t Cause() const;
  void UpdateIrq();

  // Transmitter: THR (or the TX FIFO) into the shift register.
  void StartShift();
  void ShiftDone();
  void Emit(uint8_t byte);  // a character's last bit has left
  // Receiver: the input queue into RBR (or the RX FIFO) at the character rate.
  void ScheduleClockIn();
  void RestartReceiver();
  void ClockIn();
  void Deliver(uint8_t byte);
  size_t RxCapacity() const { return fifoOn_ ? kFifoSize : 1; }
  uint8_t ReadRbr();
  void WriteIer(uint8_t value);
  void ArmTimeout();
  void ClearRx();
  void ClearTx();

  void UpdateInputs();
  void SendControl();

  Clock& clock_;
  uint16_t base_;
  UartKind kind_;
  std::function<void(bool)> irq_;
  PortRange portsReg_;
  SerialLine* line_ = nullptr;
  bool paced_ = true;

  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0, dll_ = 0, dlm_ = 0;
  uint8_t lsrErrors_ = 0;  // OE (and PE, FE, BI), cleared by reading LSR
  uint8_t msrDeltas_ = 0;
  LineStatus lineStatus_;  // what the line drives
  LineStatus inputs_;      // what the chip sees (the MCR outputs in LOOP mode)
  LineControl sentControl_;
  bool controlSent_ = false;

  bool fifoOn_ = false;
  uint8_t rxTrigger_ = 1;
  std::deque<uint8_t> rx_;  // RBR, or the RX FIFO
  uint8_t lastRbr_ = 0;
  std::deque<uint8_t> tx_;  // THR, or the TX FIFO
  bool shifting_ = false;
  uint8_t shiftByte_ = 0;
  bool thrIntr_ = false;    // THRE interrupt latched until IIR read or THR write
  bool timeoutIntr_ = false;

  std::deque<uint8_t> input_;
  Ticks nextClockIn_ = 0;   // the receiver is busy with a character until then
  Clock::EventId txEvent_ = 0, rxEvent_ = 0, timeoutEvent_ = 0;

  bool irqLevel_ = false;
  bool absent_ = false, irqBroken_ = false, loopLost_ = false, loopGarbled_ = false;
  int threStuck_ = -1;
};

}  // namespace pc
