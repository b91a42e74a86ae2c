#pragma once
// The Controller's line to the Remote: TCP to or from the Remote's virtual
// modem, or a host serial device. Non-blocking throughout; the caller polls.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/net/socket.h"

namespace ctl {

class Transport {
 public:
  enum class State { kWaiting, kOpen, kClosed };
  virtual ~Transport() = default;
  virtual void Poll() = 0;
  virtual State state() const = 0;
  // Bytes that arrived before a close stay readable.
  virtual size_t Read(uint8_t* buf, size_t max) = 0;
  // Returns how many bytes were taken (the rest must wait for a Poll).
  virtual size_t Write(const uint8_t* data, size_t n) = 0;
  virtual void Close() = 0;
  // What the line is doing, for the status line; why it closed once closed.
  virtual std::string Describe() const = 0;
  // The bound port while answering (the OS's choice for port 0).
  virtual uint16_t listenPort() const { return 0; }
};

// Connects to the Remote's modem listener, which rings and answers.
std::unique_ptr<Transport> DialTransport(host::Network& net, const std::string& hostPort, std::string* error);
// Waits for the Remote's modem to dial in; one caller only.
std::unique_ptr<Transport> AnswerTransport(host::Network& net, const host::ListenOptions& options,
                                           std::string* error);
// A host serial device, raw.
std::unique_ptr<Transport> DeviceTransport(const std::string& path, uint32_t baud, std::string* error);

}  // namespace ctl
