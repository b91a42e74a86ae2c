/*
 * Carries the bytes of one call over a TCP socket or a raw serial device, behind the same polled
 * interface. The factory functions at the end set up the line and return null with a text in error
 * when that fails; a later failure shows as the closed state, with its reason in Describe. Poll
 * takes the caller, notices a lost line and, for a device, moves bytes between the descriptor and
 * two queues. A closed line never reopens, and its first reason stays.
 */
#include "programs/kvctl/transport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace ctl {
namespace {

// Starts with either a socket (dialling) or a listener (answering), which Poll swaps for the
// accepted socket.
class SocketTransport : public Transport {
 public:
  // `socket` null while answering: the listener gives it later.
  SocketTransport(std::unique_ptr<host::StreamSocket> socket, std::unique_ptr<host::Listener> listener,
                  std::string target)
      : socket_(std::move(socket)), listener_(std::move(listener)), target_(std::move(target)) {}

  void Poll() override {
    if (closed_) return;
    if (!socket_ && listener_) {
      socket_ = listener_->Accept();
      if (!socket_) return;
      // One Remote per session: later callers are turned away.
      listener_.reset();
    }
    if (!socket_) return;
    socket_->Poll();
    using S = host::StreamSocket::State;
    switch (socket_->state()) {
      case S::kConnecting:
        break;
      case S::kOpen:
        everOpen_ = true;
        break;
      case S::kRefused:
        Finish("No answer from " + target_ + " (connection refused)");
        break;
      case S::kFailed:
        Finish("Cannot reach " + target_);
        break;
      case S::kClosed:
        Finish(everOpen_ ? "Carrier lost: the Remote's line closed" : "Cannot reach " + target_);
        break;
    }
  }

  State state() const override {
    if (closed_) return State::kClosed;
    // A connecting socket and a missing one both count as waiting. Closed is reported only through
    // closed_, so by then Describe has its reason.
    return socket_ && socket_->state() == host::StreamSocket::State::kOpen ? State::kOpen : State::kWaiting;
  }

  // closed_ is not tested, and Finish keeps the socket, so what it still holds can be drained
  // after the line has closed.
  size_t Read(uint8_t* buf, size_t max) override { return socket_ ? socket_->Read(buf, max) : 0; }

  size_t Write(const uint8_t* data, size_t n) override {
    if (closed_ || !socket_) return 0;
    const size_t put = socket_->Write(data, n);
    socket_->Poll();  // out at once: the Remote's deadlines are short
    return put;
  }

  void Close() override {
    if (socket_) socket_->Close();
    listener_.reset();
    if (!closed_) Finish("Closed");
  }

  std::string Describe() const override {
    if (closed_) return reason_;
    if (!socket_) return "Waiting for a call on port " + std::to_string(listenPort());
    if (state() == State::kOpen) return "Line open to " + socket_->peerAddress();
    return "Calling " + target_;
  }

  // Once the caller is taken the listener is gone and port_ still gives the number; a dialled line
  // gives 0.
  uint16_t listenPort() const override { return listener_ ? listener_->port() : port_; }
  void SetPort(uint16_t port) { port_ = port; }

 private:
  void Finish(std::string why) {
    closed_ = true;
    reason_ = std::move(why);
  }

  std::unique_ptr<host::StreamSocket> socket_;
  std::unique_ptr<host::Listener> listener_;
  std::string target_;
  uint16_t port_ = 0;
  bool everOpen_ = false;
  bool closed_ = false;
  std::string reason_;
};

speed_t SpeedFor(uint32_t baud) {
  switch (baud) {
    case 300: return B300;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

// Owns the descriptor; fd_ is -1 once closed, and there is no other closed flag. in_ outlives the
// descriptor, so received bytes can still be read, while bytes left in out_ are not sent.
class TtyTransport : public Transport {
 public:
  TtyTransport(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TtyTransport() override { Close(); }

  void Poll() override {
    if (fd_ < 0) return;
    // A deque is not contiguous, so each round copies up to 1024 bytes for write and removes only
    // the w bytes accepted. With 1500 queued and no short write, the rounds send 1024 and 476.
    while (!out_.empty()) {
      uint8_t buf[1024];
      size_t n = 0;
      while (n < sizeof buf && n < out_.size()) buf[n] = out_[n], ++n;
      const ssize_t w = ::write(fd_, buf, n);
      if (w <= 0) {
        // A full device buffer (EAGAIN) or a signal leaves the queue for the next Poll; other
        // errors set fd_ to -1, which the steps below check.
        if (w < 0 && errno != EAGAIN && errno != EINTR) Hangup();
        break;
      }
      out_.erase(out_.begin(), out_.begin() + w);
    }
    // CLOCAL keeps reads going without carrier, so watch DCD ourselves
    // (devices without modem lines, such as pseudo-terminals, fail the call).
    int bits = 0;
    if (fd_ >= 0 && ::ioctl(fd_, TIOCMGET, &bits) == 0) {
      if (bits & TIOCM_CAR) {
        // Only a drop after carrier was seen counts, so a cable that never raises DCD keeps
        // working.
        carrierSeen_ = true;
      } else if (carrierSeen_) {
        Hangup();
        return;
      }
    }
    // Bounded per poll; the buffer holds what the engine has not read.
    for (int i = 0; i < 16 && fd_ >= 0 && in_.size() < kBufferBytes; ++i) {
      // The size is tested before the read, so in_ can pass the limit by up to 1023 bytes: 65535
      // held plus 1024 read gives 66559.
      uint8_t buf[1024];
      const ssize_t r = ::read(fd_, buf, sizeof buf);
      if (r > 0) {
        in_.insert(in_.end(), buf, buf + r);
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        Hangup();  // the device went away (EIO on a hung-up terminal)
      } else {
        break;
      }
    }
  }

  State state() const override { return fd_ >= 0 ? State::kOpen : State::kClosed; }

  size_t Read(uint8_t* buf, size_t max) override {
    size_t n = 0;
    for (; n < max && !in_.empty(); ++n) {
      buf[n] = in_.front();
      in_.pop_front();
    }
    return n;
  }

  size_t Write(const uint8_t* data, size_t n) override {
    if (fd_ < 0) return 0;
    // out_ grows only here and never past the limit, so the subtraction cannot wrap. With 65000
    // queued, a call with 1000 bytes takes 536.
    n = std::min(n, kBufferBytes - out_.size());
    out_.insert(out_.end(), data, data + n);
    // Sends at once what the device accepts, but also reads and may close the line; n counts the
    // bytes queued, not those sent.
    Poll();
    return n;
  }

  void Close() override {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    if (reason_.empty()) reason_ = "Closed";
  }

  std::string Describe() const override { return fd_ >= 0 ? "Line open on " + path_ : reason_; }

 private:
  static constexpr size_t kBufferBytes = 64 * 1024;
  void Hangup() {
    reason_ = "Carrier lost: " + path_ + " closed";
    Close();
  }
  int fd_;
  std::string path_;
  bool carrierSeen_ = false;
  std::deque<uint8_t> in_, out_;
  std::string reason_;
};

}  // namespace

std::unique_ptr<Transport> DialTransport(host::Network& net, const std::string& hostPort, std::string* error) {
  std::string host;
  uint16_t port = 0;
  if (!host::ParseHostPort(hostPort, &host, &port) || port == 0) {
    *error = "expected HOST:PORT, got \"" + hostPort + "\"";
    return nullptr;
  }
  auto socket = net.Connect(host, port);
  // Only a failure known at once is reported here; a refusal or a later failure comes out through
  // Poll.
  if (socket->state() == host::StreamSocket::State::kFailed) {
    *error = "cannot connect to " + hostPort + " (the host must be a numeric address or localhost)";
    return nullptr;
  }
  return std::make_unique<SocketTransport>(std::move(socket), nullptr, hostPort);
}

std::unique_ptr<Transport> AnswerTransport(host::Network& net, const host::ListenOptions& options,
                                           std::string* error) {
  auto listener = net.Listen(options, error);
  if (!listener) return nullptr;
  // Read before the listener is moved into the transport, which leaves this pointer null.
  const uint16_t port = listener->port();
  auto t = std::make_unique<SocketTransport>(nullptr, std::move(listener),
                                             options.address + ":" + std::to_string(port));
  t->SetPort(port);
  return t;
}

std::unique_ptr<Transport> DeviceTransport(const std::string& path, uint32_t baud, std::string* error) {
  const speed_t speed = SpeedFor(baud);
  if (!speed) {
    *error = "unsupported rate " + std::to_string(baud);
    return nullptr;
  }
  // O_NONBLOCK also keeps open from waiting for carrier, and O_NOCTTY keeps the device from
  // becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  termios t{};
  // Fails for anything that is not a terminal. From here on each error return must close fd, and
  // only after the text has used errno, since close may change it.
  if (::tcgetattr(fd, &t) != 0) {
    *error = path + " is not a serial device: " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // MIN 1 with O_NONBLOCK: no data is EAGAIN, so a read of 0 means hang-up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    *error = "cannot set " + path + " raw: " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TtyTransport>(fd, path);
}

}  // namespace ctl
