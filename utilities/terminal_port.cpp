/*
 * Drives a UART through port reads and writes, keeping its working state in a DOS memory block
 * that holds the interrupt stub, two ring indices and the ring. Open allocates the block, saves
 * the registers and programs the line; Close writes the saved values back and frees the block.
 * With an interrupt line, OnInterrupt is the ring's writer and Receive its reader, each moving its
 * own index; without one, Receive reads the UART directly. A nonzero segment_ marks the port open,
 * and Send, Receive and Close return false without it.
 */
#include "utilities/terminal_port.h"

#include "dosapi/bios_data_area.h"
#include "dosapi/dos_codes.h"
#include "dosapi/io_ports.h"
#include "dosapi/memory_blocks.h"

namespace kv {
namespace {




// The block: the handler's stub, then the ring's indices and bytes.
constexpr uint16_t kStub = 0;
constexpr uint16_t kReadIndex = 16, kWriteIndex = 18;
constexpr uint16_t kRing = 32;
// Rounded up to whole 16-byte paragraphs: (32 + 128 + 15) / 16 gives 10.
constexpr uint16_t kBlockParagraphs = (kRing + TerminalPort::kRingBytes + 15) / 16;
constexpr uint8_t kFirstIrqVector = 8;
constexpr int kSendPolls = 64;       // before the wait starts counting in ticks
constexpr int kSendWaitsMs = 1200;   // past kSendTicks, whatever the clock does

}  // namespace

uint16_t TerminalPort::Divisor(uint32_t baud) {
  if (baud == 0) return 0xFFFF;
  const uint32_t d = uart::kClockHz / baud;
  // Above 115200 baud the quotient is 0: the fastest the UART goes is 1.
  return d == 0 ? 1 : d > 0xFFFF ? 0xFFFF : uint16_t(d);
}

// Packs parity into bits 3 to 5, stop bits into bit 2 and word length into bits 0 and 1. Parity 1,
// one stop bit and 7 data bits give 0x08 | 0 | 0x02 = 0x0A.
uint8_t TerminalPort::LineControl(uint8_t parity, uint8_t stopBits, uint8_t dataBits) {
  return uint8_t((parity & 7) << 3 | ((stopBits - 1) & 1) << 2 | ((dataBits - 5) & 3));
}

uint8_t TerminalPort::RingIndex(uint16_t field) { return uint8_t(m_.Read8(segment_, field) % kRingBytes); }
void TerminalPort::SetRingIndex(uint16_t field, uint8_t value) {
  m_.Write8(segment_, field, value);
  m_.Write8(segment_, uint16_t(field + 1), 0);
}

uint32_t TerminalPort::Ticks() {
  uint32_t t = 0;
  for (int i = 3; i >= 0; --i) t = t << 8 | m_.Read8(bda::kSegment, uint16_t(bda::kTicks + i));
  return t;
}

bool TerminalPort::Open(const TerminalLine& line) {
  if (IsOpen()) return false;
  // Allocated before any port access, so a refusal leaves the UART untouched.
  const uint16_t seg = dosapi::AllocateSegment(m_, kBlockParagraphs);
  if (seg == 0) return false;
  segment_ = seg;
  line_ = line;
  // Falls back to polling when there is no CPU to take the handler or the line is outside 2 to 7.
  // Later tests of line_.irq, in Close as well, rely on this corrected value.
  if (line_.irq != 0 && (cpu_ == nullptr || line_.irq < 2 || line_.irq > 7)) line_.irq = 0;
  // The port as found. The interrupt enable register reads only with the
  // divisor latch off.
  savedLineControl_ = m_.In(Reg(uart::kLcr));
  m_.Out(Reg(uart::kLcr), uint8_t(savedLineControl_ & ~uart::kLcrDlab));
  savedInterruptEnable_ = m_.In(Reg(uart::kIer));
  m_.Out(Reg(uart::kLcr), uart::kLcrDlab);
  savedDivisorLow_ = m_.In(Reg(uart::kDivisorLow));
  savedDivisorHigh_ = m_.In(Reg(uart::kDivisorHigh));
  savedInterruptId_ = m_.In(Reg(uart::kIir));
  savedModemControl_ = m_.In(Reg(uart::kMcr));
  savedInterruptMask_ = m_.In(pic::kMasterMask);
  modemControl_ = uart::kMcrDtr;
  if (line_.irq != 0) {
    pc::Regs r;
    r.SetAh(dosapi::kDosGetVector);
    r.SetAl(uint8_t(kFirstIrqVector + line_.irq));
    m_.Int(0x21, r);
    savedVector_ = {r.Bx(), r.es};
    owner_ = cpu_->NewOwner();
    const pc::FarPtr stub = cpu_->InstallStub({kStub, segment_}, [this](pc::Regs&) { OnInterrupt(); }, owner_);
    pc::Regs s;
    s.SetAh(dosapi::kDosSetVector);
    s.SetAl(uint8_t(kFirstIrqVector + line_.irq));
    s.ds = stub.seg;
    s.SetDx(stub.off);
    m_.Int(0x21, s);
    modemControl_ |= uart::kMcrOut2;
  }
  // OUT2 stays low while the line is programmed; on a PC it gates the UART's interrupt, so the
  // later write of modemControl_ lets it through.
  m_.Out(Reg(uart::kMcr), uart::kMcrDtr);
  m_.Out(Reg(uart::kLcr), uart::kLcrDlab);
  const uint16_t divisor = Divisor(line_.baud);
  m_.Out(Reg(uart::kDivisorLow), uint8_t(divisor));
  m_.Out(Reg(uart::kDivisorHigh), uint8_t(divisor >> 8));
  m_.Out(Reg(uart::kLcr), LineControl(line_.parity, line_.stopBits, line_.dataBits));
  if (line_.irq != 0) {
    m_.Out(pic::kMasterMask, uint8_t(m_.In(pic::kMasterMask) & ~(1u << line_.irq)));
    m_.Out(Reg(uart::kIer), uart::kIerReceived);
  } else {
    m_.Out(Reg(uart::kIer), 0);
  }
  m_.Out(Reg(uart::kMcr), modemControl_);
  // Whatever the UART held from before goes.
  for (const uint16_t reg : {uart::kLsr, uart::kData, uart::kLcr, uart::kMsr, uart::kIir}) m_.In(Reg(reg));
  SetRingIndex(kReadIndex, 0);
  SetRingIndex(kWriteIndex, 0);
  return true;
}

bool TerminalPort::Close() {
  if (!IsOpen()) return false;
  // Interrupts are shut off at the UART before the old vector returns and the block holding the
  // stub is freed.
  m_.Out(Reg(uart::kMcr), uart::kMcrDtr);
  m_.Out(Reg(uart::kIer), 0);
  m_.Out(Reg(uart::kLcr), uart::kLcrDlab);
  m_.Out(Reg(uart::kDivisorLow), savedDivisorLow_);
  m_.Out(Reg(uart::kDivisorHigh), savedDivisorHigh_);
  // The latch bit must be off to reach the interrupt enable register; the line control as found,
  // latch bit included, follows.
  m_.Out(Reg(uart::kLcr), uint8_t(savedLineControl_ & ~uart::kLcrDlab));
  m_.Out(Reg(uart::kIer), savedInterruptEnable_);
  m_.Out(Reg(uart::kLcr), savedLineControl_);
  m_.Out(Reg(uart::kFcr), savedInterruptId_);
  m_.Out(Reg(uart::kMcr), savedModemControl_);
  m_.Out(pic::kMasterMask, savedInterruptMask_);
  if (line_.irq != 0) {
    pc::Regs s;
    s.SetAh(dosapi::kDosSetVector);
    s.SetAl(uint8_t(kFirstIrqVector + line_.irq));
    s.ds = savedVector_.seg;
    s.SetDx(savedVector_.off);
    m_.Int(0x21, s);
    cpu_->RemoveOwner(owner_);
  }
  dosapi::Free(m_, segment_);
  segment_ = 0;
  return true;
}

bool TerminalPort::Send(uint8_t byte) {
  if (!IsOpen()) return false;
  bool ready = false;
  for (int i = 0; i < kSendPolls && !ready; ++i) ready = (m_.In(Reg(uart::kLsr)) & uart::kLsrThre) != 0;
  // A transmitter that stays busy costs the byte, not the program.
  const uint32_t start = Ticks();
  for (int i = 0; i < kSendWaitsMs && !ready && Ticks() - start < kSendTicks; ++i) {
    m_.WaitMs(1);
    ready = (m_.In(Reg(uart::kLsr)) & uart::kLsrThre) != 0;
  }
  if (!ready) return false;
  m_.In(Reg(uart::kMsr));
  m_.Out(Reg(uart::kData), byte);
  return true;
}

bool TerminalPort::Receive(uint8_t* byte) {
  if (!IsOpen()) return false;
  if (line_.irq != 0) {
    const uint8_t read = RingIndex(kReadIndex);
    if (read != RingIndex(kWriteIndex)) {
      *byte = m_.Read8(segment_, uint16_t(kRing + read));
      SetRingIndex(kReadIndex, uint8_t((read + 1) % kRingBytes));
      return true;
    }
  } else if (m_.In(Reg(uart::kLsr)) & uart::kLsrDataReady) {
    *byte = m_.In(Reg(uart::kData));
    return true;
  }
  m_.Out(Reg(uart::kMcr), modemControl_);
  return false;
}

void TerminalPort::OnInterrupt() {
  if (IsOpen() && (m_.In(Reg(uart::kLsr)) & uart::kLsrDataReady)) {
    const uint8_t byte = m_.In(Reg(uart::kData));
    const uint8_t write = RingIndex(kWriteIndex);
    // One slot stays empty, because equal indices mean an empty ring: 128 slots hold 127 bytes.
    // After slot 127 the index wraps to 0.
    const uint8_t next = uint8_t((write + 1) % kRingBytes);
    // A full ring drops the new byte: the unread ones stay.
    if (next != RingIndex(kReadIndex)) {
      m_.Write8(segment_, uint16_t(kRing + write), byte);
      // Moved only after the byte is stored, so Receive never takes an unfilled slot.
      SetRingIndex(kWriteIndex, next);
    }
  }
  // Sent even when no byte was read, since the controller holds back this line and those of lower
  // priority until it arrives.
  m_.Out(pic::kMasterCommand, pic::kEoi);
}

}  // namespace kv
