#pragma once
// A null-modem cable over TCP: the bytes travel raw, and the modem-status
// inputs say only whether the other end is there (a connected peer raises
// CTS, DSR and DCD; its EOF drops them). Dropping DTR hangs up, as it would
// with a modem set to &D2; with a clock, only once the characters the UART
// may still be shifting out (two at its rate) have gone.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "pc/core/clock.h"
#include "pc/lines/serial_line.h"
#include "host/net/socket.h"

namespace pc {

class TcpLine final : public SerialLine {
 public:
  // Characters read from the socket but not yet taken by the endpoint.
  static constexpr size_t kMaxPending = 4096;
  // Callers taken off the listener per Poll; the extra ones are closed.
  static constexpr int kAcceptsPerPoll = 4;

  // Connects to host:port each time DTR rises. `network` null: the host's
  // TCP stack, owned by the line.
  static std::unique_ptr<TcpLine> Connecting(host::Network* network, std::string host, uint16_t port);
  // Listens and takes one caller at a time; null with `error` set when the
  // address cannot be bound.
  static std::unique_ptr<TcpLine> Listening(host::Network* network, const host::ListenOptions& options,
                                            std::string* error);
  ~TcpLine() override;
  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;

  void Attach(SerialEndpoint* endpoint) override;
  void Transmit(uint8_t byte) override;
  void SetControl(LineControl control) override;
  void SetRate(uint32_t bitsPerSecond) override { rate_ = bitsPerSecond ? bitsPerSecond : 1; }
  void Poll() override;
  // Times the hang-up after a DTR drop; null (the default): at once.
  void SetClock(Clock* clock);
  std::string Trouble() const override;

  bool connected() const;
  uint16_t listenPort() const { return listener_ ? listener_->port() : 0; }
  // Characters sent while nobody was there or the socket buffer was full.
  uint64_t dropped() const { return dropped_; }
  // Callers turned away because one was already connected.
  uint64_t turnedAway() const { return turnedAway_; }
  // How the last connect attempt ended; empty while fine.
  const std::string& lastError() const { return lastError_; }

 private:
  TcpLine(host::Network* network);
  LineStatus Status() const;
  void Report();
  void Connect();
  void HangUp();
  void Deliver();

  std::unique_ptr<host::Network> ownNetwork_;
  host::Network& network_;
  std::string host_;
  uint16_t port_ = 0;
  std::unique_ptr<host::Listener> listener_;
  std::unique_ptr<host::StreamSocket> socket_;
  SerialEndpoint* endpoint_ = nullptr;
  LineControl control_;
  LineStatus reported_;
  bool reportedOnce_ = false;
  std::deque<uint8_t> pending_;
  uint64_t dropped_ = 0, turnedAway_ = 0;
  std::string lastError_;
  Clock* clock_ = nullptr;
  uint32_t rate_ = 2400;
  Clock::EventId hangupEvent_ = 0;
};

}  // namespace pc
