#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "pc/core/ports.h"

namespace pc {

// Levels of the five input lines of the printer connector (true = high).
// A line nothing drives floats high.
struct PinsIn {
  bool nError = true;    // pin 15
  bool select = true;    // pin 13
  bool paperEnd = true;  // pin 12
  bool nAck = true;      // pin 10
  bool busy = true;      // pin 11
  friend bool operator==(const PinsIn&, const PinsIn&) = default;
};

// Levels of the four control output lines, as passed to ParallelDevice::Sense
// (bit set = line high).
inline constexpr uint8_t kPinStrobe = 0x01;    // pin 1, nStrobe
inline constexpr uint8_t kPinAutoFeed = 0x02;  // pin 14, nAutoFeed
inline constexpr uint8_t kPinInit = 0x04;      // pin 16, nInit
inline constexpr uint8_t kPinSelectIn = 0x08;  // pin 17, nSelectIn

class ParallelPort;

// Whatever is plugged into a parallel port: it drives the input lines from
// the output lines. A device whose inputs change on its own (a printer
// finishing a byte) calls InputsChanged so the port can see an nAck edge.
// Port and device may go away in either order: each unplugs itself.
class ParallelDevice {
 public:
  ParallelDevice() = default;
  ParallelDevice(const ParallelDevice&) = delete;
  ParallelDevice& operator=(const ParallelDevice&) = delete;
  virtual ~ParallelDevice();
  virtual PinsIn Sense(uint8_t dataPins, uint8_t controlPins) = 0;
  // nStrobe went low with these data lines.
  virtual void Strobe(uint8_t /*data*/) {}
  // The program read the status register (after Sense for that read).
  virtual void StatusPolled() {}

 protected:
  void InputsChanged();

 private:
  friend class ParallelPort;
  ParallelPort* port_ = nullptr;
};

// Printer adapter at base (378h, 278h or 3BCh):
//   base+0 data latch, read back as latched;
//   base+1 status: bits 0-2 read 1, bit 3 pin 15, bit 4 pin 13, bit 5 pin 12,
//          bit 6 pin 10, bit 7 the inverse of pin 11;
//   base+2 control: bits 0, 1, 3 drive pins 1, 14, 17 inverted, bit 2 drives
//          pin 16 as is, bit 4 enables the interrupt; reads back bits 0-4
//          with bits 5-7 as 1.
// The interrupt fires on a falling edge of nAck while enabled.
class ParallelPort {
 public:
  // `owner` names the port in the I/O map ("LPT1 port").
  ParallelPort(Ports& ports, uint16_t base, std::function<void()> irq = {},
               std::string_view owner = "parallel port");
  ~ParallelPort();
  ParallelPort(const ParallelPort&) = delete;
  ParallelPort& operator=(const ParallelPort&) = delete;

  void Attach(ParallelDevice* device);
  ParallelDevice* device() const { return device_; }

  uint16_t base() const { return base_; }
  uint8_t data() const { return data_; }
  uint8_t control() const { return control_; }
  uint8_t ControlPins() const;  // kPin* levels
  uint8_t Status();             // as a program would read it, without polling side effects

  // Faults.
  void SetStatusStuckZero(bool on) { statusZero_ = on; }
  void SetLatchBroken(bool on) { latchBroken_ = on; }  // data reads FFh, writes do not latch

 private:
  friend class ParallelDevice;
  uint8_t OnRead(uint16_t port);
  void OnWrite(uint16_t port, uint8_t value);
  PinsIn Sense();
  void CheckAck();

  uint16_t base_;
  std::function<void()> irq_;
  PortRange portsReg_;
  ParallelDevice* device_ = nullptr;
  uint8_t data_ = 0;
  uint8_t control_ = 0x0C;  // power-on: Init high, SelectIn active
  bool lastAck_ = true;
  bool statusZero_ = false;
  bool latchBroken_ = false;
};

}  // namespace pc
