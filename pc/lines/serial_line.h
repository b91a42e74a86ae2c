#pragma once
// What a COM port is wired to. A UART and the line it drives meet here:
// the UART hands over each character when its last bit has left and sets
// its control outputs; the line hands characters and the modem-status
// inputs back. Lines that reach the host (sockets, serial devices) do their
// host I/O in Poll, which the machine calls at safe points and idle waits.
#include <cstdint>
#include <string>

namespace pc {

// The UART's outputs (MCR bits DTR, RTS, and a break on TX).
struct LineControl {
  bool dtr = false;
  bool rts = false;
  bool breakOn = false;
  bool operator==(const LineControl&) const = default;
};

// The UART's modem-status inputs (MSR bits CTS, DSR, RI, DCD).
struct LineStatus {
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool dcd = false;
  bool operator==(const LineStatus&) const = default;
};

// The receiving end of a line: a UART, or in tests and in the Controller
// any endpoint that takes characters.
class SerialEndpoint {
 public:
  virtual ~SerialEndpoint() = default;
  // A whole character arrived. The endpoint clocks it in at its own rate;
  // false when its input is full and the character was dropped.
  virtual bool Receive(uint8_t byte) = 0;
  virtual void SetStatus(LineStatus status) = 0;
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // The endpoint the line delivers to (null: nobody listens).
  virtual void Attach(SerialEndpoint* endpoint) = 0;
  // A whole character left the UART.
  virtual void Transmit(uint8_t byte) = 0;
  virtual void SetControl(LineControl control) = 0;
  // The UART's bit rate, as its divisor latch sets it: a modem follows it.
  virtual void SetRate(uint32_t /*bitsPerSecond*/) {}
  // Host I/O; never blocks.
  virtual void Poll() {}
  // What went wrong on the host side (a connection refused, say), for
  // the user: empty while all is well.
  virtual std::string Trouble() const { return {}; }
};

}  // namespace pc
