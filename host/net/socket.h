#pragma once
// Host network back-end for the lines: a non-blocking byte stream and a
// listener. No call ever blocks; Poll moves bytes between the host and the
// bounded buffers. Tests swap the POSIX back-end for the in-memory one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// "HOST:PORT" or "[V6ADDR]:PORT". False on a missing or bad port.
bool ParseHostPort(const std::string& text, std::string* host, uint16_t* port);

class StreamSocket {
 public:
  enum class State {
    kConnecting,
    kOpen,
    kRefused,  // the peer turned the connection down
    kFailed,   // no route, bad address, other errors while connecting
    kClosed,   // was open; the peer closed it, an error ended it, or Close
  };
  virtual ~StreamSocket() = default;
  virtual State state() const = 0;
  // Takes received bytes (those that arrived before a close stay readable).
  virtual size_t Read(uint8_t* buf, size_t max) = 0;
  virtual size_t Available() const = 0;
  // Queues bytes for sending; returns how many fitted the bounded buffer.
  virtual size_t Write(const uint8_t* data, size_t n) = 0;
  virtual size_t WriteSpace() const = 0;
  virtual void Close() = 0;
  virtual void Poll() = 0;
  // Numeric address of the other end ("127.0.0.1"), empty when unknown.
  virtual std::string peerAddress() const = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;
  // The next waiting caller, or null. Callers not on the allow-list were
  // closed as they came and are never returned.
  virtual std::unique_ptr<StreamSocket> Accept() = 0;
  // The bound port (the OS's choice when 0 was asked for).
  virtual uint16_t port() const = 0;
  virtual uint64_t rejected() const = 0;
};

struct ListenOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 0;
  // Numeric peer addresses allowed to connect; empty lets anyone in.
  std::vector<std::string> allow;
};

class Network {
 public:
  virtual ~Network() = default;
  // Starts connecting; a socket in kFailed state when the address is bad.
  virtual std::unique_ptr<StreamSocket> Connect(const std::string& host, uint16_t port) = 0;
  // Null with `error` set when the address cannot be bound.
  virtual std::unique_ptr<Listener> Listen(const ListenOptions& options, std::string* error) = 0;
};

// An allow-list entry and a peer address name the same host (numeric forms
// are compared after normalising, so "::ffff:10.0.0.1" equals "10.0.0.1").
bool PeerAllowed(const std::vector<std::string>& allow, const std::string& peer);

}  // namespace host
