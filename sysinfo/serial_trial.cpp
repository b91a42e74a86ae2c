/*
 * Programs a UART by port I/O and receives either by polling or through an interrupt handler. Open
 * saves the port's state before changing it and Close restores it. While the port is open,
 * OnInterrupt advances head_ and Receive advances tail_, so each end of the ring has one writer.
 */
#include "sysinfo/serial_trial.h"

#include "dosapi/io_ports.h"

namespace kv {

TrialSerialPort::TrialSerialPort(MachineAccess& machine, pc::Cpu& cpu, pc::FarPtr stub)
    : m_(machine), cpu_(cpu), owner_(cpu.NewOwner()) {
  stub_ = cpu_.InstallStub(stub, [this](pc::Regs&) { OnInterrupt(); }, owner_);
}

TrialSerialPort::~TrialSerialPort() {
  // Close comes first, so the vector no longer points at the stub when its owner is removed.
  Close();
  cpu_.RemoveOwner(owner_);
}

void TrialSerialPort::Open(uint16_t base, uint32_t baud, int dataBits, int parity, int stopBits, int line,
                           bool loopback) {
  Close();
  base_ = base;
  line_ = line >= 2 && line <= 7 ? line : 0;
  head_ = tail_ = 0;
  savedIer_ = m_.In(uint16_t(base + uart::kIer));
  savedLcr_ = m_.In(uint16_t(base + uart::kLcr));
  savedMcr_ = m_.In(uint16_t(base + uart::kMcr));
  // With DLAB set, the data and IER addresses reach the divisor latches, so IER is saved before
  // this and LCR is put back afterwards.
  m_.Out(uint16_t(base + uart::kLcr), uint8_t(savedLcr_ | uart::kLcrDlab));
  savedDll_ = m_.In(uint16_t(base + uart::kDivisorLow));
  savedDlm_ = m_.In(uint16_t(base + uart::kDivisorHigh));
  m_.Out(uint16_t(base + uart::kLcr), savedLcr_);

  uint8_t mcr = uart::kMcrDtr;
  // On a PC, OUT2 gates the UART's interrupt onto the bus.
  if (line_) mcr |= uart::kMcrOut2;
  if (loopback) mcr |= uart::kMcrLoop;
  m_.Out(uint16_t(base + uart::kMcr), mcr);
  const uint32_t divisor = baud ? uart::kClockHz / baud : 0;
  // A baud of 0, or one above the clock constant, gives 0 and is raised to divisor 1.
  const uint16_t d = uint16_t(divisor ? divisor : 1);
  m_.Out(uint16_t(base + uart::kLcr), uart::kLcrDlab);
  m_.Out(uint16_t(base + uart::kDivisorLow), uint8_t(d));
  m_.Out(uint16_t(base + uart::kDivisorHigh), uint8_t(d >> 8));
  // Seven data bits, parity 3 and one stop bit give 24 + 0 + 2 = 1Ah. The mask keeps DLAB clear,
  // so the later IER write does not land in the divisor.
  m_.Out(uint16_t(base + uart::kLcr), uint8_t(((parity * 8) + (stopBits - 1) * 4 + (dataBits - 5)) & 0x3F));
  if (line_) {
    // IRQ 4 uses vector 0Ch. The handler is in place before the line is unmasked and the UART
    // enabled.
    savedVector_ = cpu_.GetVector(uint8_t(line_ + 8));
    cpu_.SetVector(uint8_t(line_ + 8), stub_);
    const uint8_t mask = m_.In(pic::kMasterMask);
    lineWasMasked_ = mask & (1u << line_);
    m_.Out(pic::kMasterMask, uint8_t(mask & ~(1u << line_)));
    m_.Out(uint16_t(base + uart::kIer), uart::kIerReceived);
  }
  for (uint16_t reg : {uart::kLsr, uart::kData, uart::kMsr, uart::kIir}) m_.In(uint16_t(base + reg));
  open_ = true;
}

void TrialSerialPort::Send(uint8_t byte) {
  if (!open_) return;
  for (int i = 0; i < kThrePolls; ++i)
    if (m_.In(uint16_t(base_ + uart::kLsr)) & uart::kLsrThre) break;
  m_.Out(uint16_t(base_ + uart::kData), byte);
}

bool TrialSerialPort::Receive(uint8_t& byte) {
  if (!open_) return false;
  if (line_) {
    if (head_ == tail_) return false;
    byte = ring_[size_t(tail_)];
    tail_ = (tail_ + 1) % kRingBytes;
    return true;
  }
  if (!(m_.In(uint16_t(base_ + uart::kLsr)) & uart::kLsrDataReady)) return false;
  byte = m_.In(uint16_t(base_ + uart::kData));
  return true;
}

void TrialSerialPort::Close() {
  if (!open_) return;
  // Cleared first, so an interrupt during the teardown reads no data and is only acknowledged.
  open_ = false;
  m_.Out(uint16_t(base_ + uart::kIer), 0);
  if (line_) {
    // Only our line's bit: other lines may have changed meanwhile.
    const uint8_t mask = m_.In(pic::kMasterMask);
    const uint8_t bit = uint8_t(1u << line_);
    m_.Out(pic::kMasterMask, uint8_t(lineWasMasked_ ? mask | bit : mask & ~bit));
    cpu_.SetVector(uint8_t(line_ + 8), savedVector_);
  }
  m_.Out(uint16_t(base_ + uart::kLcr), uart::kLcrDlab);
  m_.Out(uint16_t(base_ + uart::kDivisorLow), savedDll_);
  m_.Out(uint16_t(base_ + uart::kDivisorHigh), savedDlm_);
  m_.Out(uint16_t(base_ + uart::kLcr), savedLcr_);
  m_.Out(uint16_t(base_ + uart::kMcr), savedMcr_);
  m_.Out(uint16_t(base_ + uart::kIer), savedIer_);
}

void TrialSerialPort::OnInterrupt() {
  // Every byte the UART holds, bounded by its FIFO's size.
  for (int i = 0; i < 16 && open_; ++i) {
    if (!(m_.In(uint16_t(base_ + uart::kLsr)) & uart::kLsrDataReady)) break;
    const uint8_t byte = m_.In(uint16_t(base_ + uart::kData));
    const int next = (head_ + 1) % kRingBytes;
    // One slot stays free to tell full from empty, so the ring holds 127 bytes; when it is full
    // the new byte is dropped, though already taken from the UART.
    if (next != tail_) {
      ring_[size_t(head_)] = byte;
      head_ = next;
    }
  }
  m_.Out(pic::kMasterCommand, pic::kEoi);
}

}  // namespace kv
