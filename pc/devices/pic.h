#pragma once
#include <cstdint>

#include "pc/core/cpu.h"
#include "pc/core/ports.h"

namespace pc {

// One 8259A programmable interrupt controller.
class Pic8259 {
 public:
  explicit Pic8259(uint8_t vectorBase) : vectorBase_(vectorBase) {}

  void Request(int line) { irr_ |= uint8_t(1u << line); }
  // The line that would be delivered now, or -1. `extraIrr` ORs in request
  // levels that are wired rather than latched (the cascade input).
  int Pending(uint8_t extraIrr) const;
  // INTA: sets ISR (unless auto-EOI), clears IRR.
  void Accept(int line);

  uint8_t Read(bool odd, uint8_t extraIrr);
  void Write(bool odd, uint8_t value);

  uint8_t irr() const { return irr_; }
  uint8_t isr() const { return isr_; }
  uint8_t imr() const { return imr_; }
  uint8_t vectorBase() const { return vectorBase_; }

 private:
  // Lines in priority order start after lowest_.
  int Priority(int line) const { return (line - lowest_ + 7) & 7; }
  int HighestIn(uint8_t bits) const;
  void Eoi(int line);

  uint8_t irr_ = 0, isr_ = 0, imr_ = 0xFF;
  uint8_t vectorBase_;
  uint8_t lowest_ = 7;  // fully nested: IRQ7 lowest after init
  int initStep_ = 0;    // 0 = operational, else the ICW expected next (2..4)
  bool needIcw4_ = false;
  bool single_ = true;
  bool autoEoi_ = false;
  bool rotateAutoEoi_ = false;
  bool readIsr_ = false;
  bool pollNext_ = false;
  bool specialMask_ = false;
};

// The master 8259A at 20h/21h and, on an AT, the slave at A0h/A1h cascaded
// on the master's IR2.
class PicPair : public InterruptSource {
 public:
  PicPair(Ports& ports, bool hasSlave);

  // A rising edge on IRQ `line` (0..15): latched in IRR, even while masked.
  void RaiseIrq(int line);
  // The line going low. Requests are edge-latched: every device here pulses
  // its line, so a request stays in IRR until INTA (or ICW1) clears it.
  void LowerIrq(int line);

  // Fault: IR input `line` (0..15) does not latch: its requests never
  // reach IRR, so the device's interrupts are lost.
  void SetDeadLine(int line, bool dead);

  bool IntrAsserted() const override { return intr_; }
  int Acknowledge() override;

  bool hasSlave() const { return hasSlave_; }
  const Pic8259& master() const { return master_; }
  const Pic8259& slave() const { return slave_; }
  uint8_t irr(bool slave = false) const { return slave ? slave_.irr() : master_.irr(); }
  uint8_t isr(bool slave = false) const { return slave ? slave_.isr() : master_.isr(); }
  uint8_t imr(bool slave = false) const { return slave ? slave_.imr() : master_.imr(); }

 private:
  uint8_t SlaveLevel() const;  // the slave's INT output onto master IR2
  void Update();

  bool hasSlave_;
  Pic8259 master_{0x08};
  Pic8259 slave_{0x70};
  uint16_t lines_ = 0;  // input levels, as the devices last drove them
  uint16_t deadLines_ = 0;
  bool intr_ = false;
  PortRange masterPorts_;
  PortRange slavePorts_;
};

}  // namespace pc
