#pragma once
// A host serial device (or a pseudo-terminal) through termios, in raw mode
// and non-blocking. DTR, RTS and break go to the device's modem lines; CTS,
// DSR, RI and DCD come back from them. A device without modem lines (a pty)
// reads as a three-wire cable with its handshake looped: CTS, DSR and DCD
// high. The device keeps the speed the host gave it (stty).
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "pc/lines/serial_line.h"

namespace pc {

class DeviceLine final : public SerialLine {
 public:
  static constexpr size_t kMaxPending = 4096;  // read but not yet taken
  static constexpr size_t kMaxOut = 65536;     // waiting for the device

  // Null with `error` set when the device cannot be opened or set up.
  static std::unique_ptr<DeviceLine> Open(const std::string& path, std::string* error);
  ~DeviceLine() override;
  DeviceLine(const DeviceLine&) = delete;
  DeviceLine& operator=(const DeviceLine&) = delete;

  void Attach(SerialEndpoint* endpoint) override;
  void Transmit(uint8_t byte) override;
  void SetControl(LineControl control) override;
  void Poll() override;

  uint64_t dropped() const { return dropped_; }

 private:
  DeviceLine(int fd, const termios& saved);
  void Flush();
  void ReadStatus();

  int fd_;
  termios saved_;
  SerialEndpoint* endpoint_ = nullptr;
  LineStatus status_;
  bool statusKnown_ = false;
  std::deque<uint8_t> pending_, out_;
  uint64_t dropped_ = 0;
};

}  // namespace pc
