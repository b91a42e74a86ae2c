#include "link/serial_port.h"

#include <algorithm>

#include "dosapi/bios_data_area.h"
#include "dosapi/memory_blocks.h"
#include "ui/sound.h"

namespace kv {
namespace {
constexpr uint16_t kPicMask = pic::kMasterMask;
constexpr uint16_t kPicCommand = pic::kMasterCommand;
constexpr uint8_t kEoi = pic::kEoi;
}  // namespace

SerialPort::SerialPort(pc::Memory& memory, pc::Ports& ports, pc::Cpu& cpu, Sound& sound,
                       pc::FarPtr interruptStub, SerialPortHooks hooks)
    : memory_(memory), ports_(ports), cpu_(cpu), sound_(sound), hooks_(std::move(hooks)),
      owner_(cpu.NewOwner()) {
  stub_ = cpu_.InstallStub(interruptStub, [this](pc::Regs&) { OnInterrupt(); }, owner_);
}

SerialPort::~SerialPort() { cpu_.RemoveOwner(owner_); }

uint16_t SerialPort::PortBaseFor(uint8_t portIndex) {
  switch (portIndex) {
    case 1: return uart::kCom2;
    case 2: return uart::kCom3;
    case 3: return uart::kCom4;
    default: return uart::kCom1;
  }
}

uint16_t SerialPort::Divisor(uint32_t baud) {
  if (baud == 0) return 0xFFFF;
  return uint16_t(std::clamp<uint32_t>(uart::kClockHz / baud, 1, 0xFFFF));
}

int SerialPort::ByteWaitMs() const {
  // 10 bits a character; three characters, rounded up.
  const uint32_t baud = std::max<uint32_t>(baud_, 1);
  // 30 bits take 30'000 / baud ms: 100 ms at 300 baud, but only 4 at 9600, where the minimum of 50
  // applies.
  return std::max<int>(kReceiveWaitTries, int((30'000 + baud - 1) / baud));
}

void SerialPort::Delay(int ms) { sound_.Delay(ms); }

uint16_t SerialPort::Allocate(uint16_t bytes) {
  return dosapi::AllocateSegment(cpu_, uint16_t(dosapi::ParagraphsFor(bytes)));
}

void SerialPort::Free(uint16_t& segment) {
  if (segment == 0) return;
  dosapi::Free(cpu_, segment);
  segment = 0;
}

uint16_t SerialPort::SerialOpen(uint8_t portIndex, uint8_t irq, uint32_t baud) {
  if (open_) return 1;
  readIndex_ = writeIndex_ = 0;
  overruns_ = 0;
  portBase_ = PortBaseFor(portIndex);
  ringSeg_ = Allocate(kReceiveRingBytes);
  packetSeg_ = ringSeg_ ? Allocate(kPacketBufferBytes) : 0;
  shadowSeg_ = packetSeg_ ? Allocate(kShadowBytes) : 0;
  if (shadowSeg_ == 0) {
    Free(packetSeg_);
    Free(ringSeg_);
    if (hooks_.noMemory) hooks_.noMemory();
    return 0;
  }
  memory_.FillFar(shadowSeg_, 0, 0, kShadowBytes);
  videoSeg_ = (memory_.Read8(bda::kSegment, bda::kVideoMode) & 0x7F) == bda::kMonoVideoMode ? 0xB000 : 0xB800;
  baud_ = baud;
  // IRQ lines 2..7 of the master controller.
  irq_ = uint8_t(std::clamp<int>(irq, 2, 7));

  savedIrqVector_ = cpu_.GetVector(uint8_t(irq_ + 8));
  cpu_.SetVector(uint8_t(irq_ + 8), stub_);
  Out(uart::kMcr, uart::kMcrOff);
  Out(uart::kLcr, uart::kLcrDlab);
  const uint16_t divisor = Divisor(baud);
  Out(uart::kDivisorLow, uint8_t(divisor));
  Out(uart::kDivisorHigh, uint8_t(divisor >> 8));
  Out(uart::kLcr, uart::kLcr8N1);
  ports_.Out(kPicMask, uint8_t(ports_.In(kPicMask) & ~(1u << irq_)));
  Out(uart::kIer, uart::kIerReceived);  // the transmitter is polled
  Out(uart::kMcr, uart::kMcrDtrOut2);
  for (uint16_t reg : {uart::kLsr, uart::kData, uart::kLcr, uart::kMsr, uart::kIir}) In(reg);

  open_ = true;
  if (hooks_.opened) hooks_.opened();
  return portBase_;
}

uint16_t SerialPort::SerialClose() {
  if (!open_) return 1;
  Out(uart::kMcr, uart::kMcrOff);  // DTR drops: the modem hangs up
  Out(uart::kIer, 0x00);
  ports_.Out(kPicMask, uint8_t(ports_.In(kPicMask) | (1u << irq_)));
  cpu_.SetVector(uint8_t(irq_ + 8), savedIrqVector_);
  open_ = false;
  // The hook runs before the blocks are freed, so their segments still hold in it.
  if (hooks_.closed) hooks_.closed();
  Free(packetSeg_);
  Free(shadowSeg_);
  Free(ringSeg_);
  return 1;
}

void SerialPort::OnInterrupt() {
  // Not only once open: the handler is in place (and the ring allocated)
  // before the port's pending conditions are cleared, and a byte left
  // unread there would hold the interrupt line up for good.
  if (ringSeg_ != 0 && (In(uart::kLsr) & uart::kLsrDataReady)) {
    const bool wasEnabled = cpu_.InterruptsEnabled();
    cpu_.Cli();
    const uint8_t byte = In(uart::kData);
    const uint16_t next = uint16_t((writeIndex_ + 1) % kReceiveRingBytes);
    // A full ring keeps its unread bytes; the new one is lost.
    if (next == readIndex_) {
      ++overruns_;
    } else {
      memory_.Write8(ringSeg_, writeIndex_, byte);
      writeIndex_ = next;
    }
    if (wasEnabled) cpu_.Sti();
  }
  // Sent even when no byte was read, or the controller would hold back this line and those of
  // lower priority.
  ports_.Out(kPicCommand, kEoi);
}

void SerialPort::SerialSendRaw(uint8_t byte) {
  if (!open_) return;
  // After the last poll the byte is written whether or not the transmitter is empty.
  for (int i = 0; i < kMaxThrePolls && !(In(uart::kLsr) & uart::kLsrThre); ++i) {
  }
  Out(uart::kData, byte);
}

bool SerialPort::SerialSendFlow(uint8_t byte) {
  if (!open_) return false;
  for (int i = 0; i < kMaxThrePolls && !(In(uart::kLsr) & uart::kLsrThre); ++i) {
  }
  Out(uart::kMcr, uart::kMcrDtrRtsOut2);
  Delay(5);
  // Gives up after 3000 looks at CTS, about 3 seconds, without sending the byte. RTS stays raised
  // on both outcomes.
  for (int tries = 0; !(In(uart::kMsr) & uart::kMsrCts); ++tries) {
    if (tries + 1 >= kCtsTries) return false;
    Delay(1);
  }
  Out(uart::kData, byte);
  return true;
}

bool SerialPort::SerialReceive(uint8_t* byte) {
  if (!open_) return false;
  // The earlier state is restored at the end, so a caller that runs with interrupts off keeps them
  // off.
  const bool wasEnabled = cpu_.InterruptsEnabled();
  cpu_.Cli();
  bool got = false;
  if (readIndex_ != writeIndex_) {
    *byte = memory_.Read8(ringSeg_, readIndex_);
    readIndex_ = uint16_t((readIndex_ + 1) % kReceiveRingBytes);
    got = true;
  }
  if (wasEnabled) cpu_.Sti();
  return got;
}

bool SerialPort::SerialReceiveWait(uint8_t* byte) {
  const int tries = ByteWaitMs();
  for (int i = 0; i < tries; ++i) {
    if (SerialReceive(byte)) return true;
    // Checked on each failed pass, so a port closed during a Delay ends the wait early.
    if (!open_) return false;
    Delay(1);
  }
  return false;
}

void SerialPort::SerialFlushReceive() {
  const bool wasEnabled = cpu_.InterruptsEnabled();
  cpu_.Cli();
  readIndex_ = writeIndex_ = 0;
  if (wasEnabled) cpu_.Sti();
}

}  // namespace kv
