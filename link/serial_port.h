#pragma once
// The driver of the one serial port a session uses: the UART's interrupt
// fills a receive ring, the transmitter is polled with or without RTS/CTS
// flow control. The ring, the packet buffer and the shadow screen are DOS
// memory blocks that exist only while the port is open.
#include <cstdint>
#include <functional>

#include "dosapi/io_ports.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"

namespace kv {

class Sound;

inline constexpr uint16_t kReceiveRingBytes = 2000;
inline constexpr uint16_t kPacketBufferBytes = 5120;
inline constexpr uint16_t kShadowBytes = 4000;
inline constexpr char kNoBuffersText[] = "Not enough memory for communications buffers";

struct SerialPortHooks {
  // "Not enough memory for communications buffers" in a message box.
  std::function<void()> noMemory;
  // Right before the port counts as open: the session block is set up and
  // the keyboard and idle hooks go in. And right after it was closed.
  std::function<void()> opened;
  std::function<void()> closed;
};

class SerialPort {
 public:
  // Polls of a wait that the hardware would end at once; only a dead UART
  // gets there.
  static constexpr int kMaxThrePolls = 100'000;
  static constexpr int kCtsTries = 3000;
  static constexpr int kReceiveWaitTries = 50;

  // `interruptStub`: room for the UART's interrupt handler stub in the
  // program's memory.
  SerialPort(pc::Memory& memory, pc::Ports& ports, pc::Cpu& cpu, Sound& sound,
             pc::FarPtr interruptStub, SerialPortHooks hooks);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // portBase, 1 when already open, 0 on failure.
  uint16_t SerialOpen(uint8_t portIndex, uint8_t irq, uint32_t baud);
  uint16_t SerialClose();
  bool IsLinkOpen() const { return open_; }

  void SerialSendRaw(uint8_t byte);
  bool SerialSendFlow(uint8_t byte);
  bool SerialReceive(uint8_t* byte);
  bool SerialReceiveWait(uint8_t* byte);
  void SerialFlushReceive();

  uint16_t portBase() const { return portBase_; }
  uint8_t irq() const { return irq_; }
  uint32_t baud() const { return baud_; }
  uint16_t packetSegment() const { return packetSeg_; }
  uint16_t shadowSegment() const { return shadowSeg_; }
  uint16_t videoSegment() const { return videoSeg_; }
  // Bytes the ring had to drop because it was full.
  uint32_t overruns() const { return overruns_; }
  // Milliseconds one receive wait allows per byte: at least three
  // characters' time, so slow lines are not cut off.
  int ByteWaitMs() const;

  uint8_t In(uint16_t offset) { return ports_.In(uint16_t(portBase_ + offset)); }
  void Out(uint16_t offset, uint8_t v) { ports_.Out(uint16_t(portBase_ + offset), v); }
  void Delay(int ms);

  static uint16_t PortBaseFor(uint8_t portIndex);
  // 115200 / baud, at least 1 (153600 would give 0).
  static uint16_t Divisor(uint32_t baud);

 private:
  void OnInterrupt();
  uint16_t Allocate(uint16_t bytes);
  void Free(uint16_t& segment);

  pc::Memory& memory_;
  pc::Ports& ports_;
  pc::Cpu& cpu_;
  Sound& sound_;
  SerialPortHooks hooks_;
  uint32_t owner_;
  pc::FarPtr stub_;
  pc::FarPtr savedIrqVector_{};
  bool open_ = false;
  uint16_t portBase_ = 0;
  uint8_t irq_ = 0;
  uint32_t baud_ = 0;
  uint16_t ringSeg_ = 0, packetSeg_ = 0, shadowSeg_ = 0, videoSeg_ = 0xB800;
  uint16_t readIndex_ = 0, writeIndex_ = 0;
  uint32_t overruns_ = 0;
};

}  // namespace kv
