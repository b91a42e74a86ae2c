/*
 * Non-blocking TCP sockets that never make the caller wait. Read and Write only move bytes between
 * the caller and the queues in_ and out_; Poll does the network work, so it must be called
 * regularly for anything to be sent or received. Connect starts a connection and a later Poll
 * completes it or records the failure. Accept hands out sockets that are already open, after
 * checking the caller against the allow list.
 */
#include "host/net/posix_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace host {
namespace {

constexpr size_t kBufferBytes = 64 * 1024;
// At 4096 bytes a read, 16 reads come to 64 KB, just enough to fill an empty input queue.
constexpr int kReadsPerPoll = 16;       // bounds one Poll's work
constexpr int kAcceptsPerCall = 16;

bool SetNonBlocking(int fd) {
  // The current flags are read first so that adding O_NONBLOCK keeps the others. FD_CLOEXEC keeps
  // the descriptor from passing to a program started with exec.
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Gives an empty string for any family other than IPv4 and IPv6.
std::string AddressText(const sockaddr_storage& ss) {
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  } else if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
  }
  return text;
}

// Numeric only; "localhost" is the loopback address without a lookup.
bool Resolve(const std::string& host, uint16_t port, bool passive, sockaddr_storage* out,
             socklen_t* len) {
  std::string h = host == "localhost" ? "127.0.0.1" : host;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The numeric flags rule out a name lookup, which could block.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* res = nullptr;
  std::string service = std::to_string(port);
  // An empty host is passed as null: with AI_PASSIVE that means every local address, without it
  // the loopback address.
  if (getaddrinfo(h.empty() ? nullptr : h.c_str(), service.c_str(), &hints, &res) != 0 || !res)
    return false;
  std::memcpy(out, res->ai_addr, res->ai_addrlen);
  *len = res->ai_addrlen;
  freeaddrinfo(res);
  return true;
}

// Owns fd_, which is -1 once the connection is closed, ended or failed. Received bytes stay
// readable after that.
class PosixSocket : public StreamSocket {
 public:
  PosixSocket(int fd, State state, std::string peer) : fd_(fd), state_(state), peer_(std::move(peer)) {}
  ~PosixSocket() override { Close(); }

  State state() const override { return state_; }
  size_t Available() const override { return in_.size(); }
  size_t Read(uint8_t* buf, size_t max) override {
    size_t n = std::min(max, in_.size());
    for (size_t i = 0; i < n; ++i) {
      buf[i] = in_.front();
      in_.pop_front();
    }
    return n;
  }
  size_t WriteSpace() const override {
    // Data may be written while still connecting; it waits in out_ until the first Poll that finds
    // the connection open.
    return state_ == State::kOpen || state_ == State::kConnecting ? kBufferBytes - out_.size() : 0;
  }
  size_t Write(const uint8_t* data, size_t n) override {
    n = std::min(n, WriteSpace());
    out_.insert(out_.end(), data, data + n);
    return n;
  }
  // Drops output not yet sent. A refused or failed state is kept, so the destructor or a late
  // Close does not hide the reason, and a second call changes nothing.
  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    out_.clear();
    if (state_ == State::kOpen || state_ == State::kConnecting) state_ = State::kClosed;
  }
  std::string peerAddress() const override { return peer_; }

  void Poll() override {
    if (fd_ < 0) return;
    if (state_ == State::kConnecting) {
      pollfd p{fd_, POLLOUT, 0};
      // A zero timeout only asks. The socket becomes writable when the attempt is over, whether it
      // worked or not, and SO_ERROR below tells which.
      if (::poll(&p, 1, 0) <= 0) return;
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0) {
        Fail(err);
        return;
      }
      state_ = State::kOpen;
    }
    if (state_ != State::kOpen) return;
    Flush();
    // Flush may have ended the connection, hence the test of fd_. When in_ is full, reading stops
    // and the rest waits in the kernel, which in time slows the sender.
    for (int i = 0; i < kReadsPerPoll && fd_ >= 0 && in_.size() < kBufferBytes; ++i) {
      uint8_t buf[4096];
      size_t want = std::min(sizeof buf, kBufferBytes - in_.size());
      ssize_t r = ::recv(fd_, buf, want, 0);
      if (r > 0) {
        in_.insert(in_.end(), buf, buf + r);
      } else if (r == 0) {
        // The peer has finished sending. This sets fd_ to -1, which also ends the loop.
        Ended();
      } else {
        // These three errors mean only that there is nothing to read now; the next Poll tries
        // again.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Ended();
        break;
      }
    }
  }

  // Public because PosixNetwork::Connect calls it when connect fails at once. Needs an open fd_.
  void Fail(int err) {
    ::close(fd_);
    fd_ = -1;
    state_ = err == ECONNREFUSED ? State::kRefused : State::kFailed;
  }

 private:
  void Flush() {
    while (!out_.empty() && fd_ >= 0) {
      uint8_t buf[4096];
      size_t n = std::min(sizeof buf, out_.size());
      // send needs contiguous memory, which a deque does not give.
      std::copy(out_.begin(), out_.begin() + n, buf);
      // MSG_NOSIGNAL makes a broken connection return an error; otherwise SIGPIPE would by default
      // end the process.
      ssize_t w = ::send(fd_, buf, n, MSG_NOSIGNAL);
      if (w > 0) {
        // send may take only part of the block. Just those w bytes go, and the rest keep their
        // order for the next round.
        out_.erase(out_.begin(), out_.begin() + w);
      } else {
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Ended();
        return;
      }
    }
  }
  void Ended() {
    ::close(fd_);
    fd_ = -1;
    out_.clear();
    state_ = State::kClosed;
  }

  int fd_;
  State state_;
  std::string peer_;
  std::deque<uint8_t> in_, out_;
};

class PosixListener : public Listener {
 public:
  PosixListener(int fd, uint16_t port, std::vector<std::string> allow)
      : fd_(fd), port_(port), allow_(std::move(allow)) {}
  ~PosixListener() override { ::close(fd_); }
  uint16_t port() const override { return port_; }
  uint64_t rejected() const override { return rejected_; }

  std::unique_ptr<StreamSocket> Accept() override {
    for (int i = 0; i < kAcceptsPerCall; ++i) {
      sockaddr_storage ss{};
      socklen_t len = sizeof ss;
      int fd = ::accept(fd_, reinterpret_cast<sockaddr*>(&ss), &len);
      // Usually this means nobody is waiting, since the listening socket does not block.
      if (fd < 0) return nullptr;
      std::string peer = AddressText(ss);
      // A turned-away caller does not end the call: the loop moves on to the next, up to 16. A
      // socket that cannot be made non-blocking counts as rejected too.
      if (!PeerAllowed(allow_, peer) || !SetNonBlocking(fd)) {
        ::close(fd);
        ++rejected_;
        continue;
      }
      int one = 1;
      // Sends small writes such as single keys at once, without waiting to gather more.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return std::make_unique<PosixSocket>(fd, StreamSocket::State::kOpen, peer);
    }
    return nullptr;
  }

 private:
  int fd_;
  uint16_t port_;
  std::vector<std::string> allow_;
  uint64_t rejected_ = 0;
};

}  // namespace

// Never returns null: a failure comes back as a socket in kFailed or kRefused.
std::unique_ptr<StreamSocket> PosixNetwork::Connect(const std::string& host, uint16_t port) {
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (!Resolve(host, port, false, &ss, &len))
    return std::make_unique<PosixSocket>(-1, StreamSocket::State::kFailed, "");
  int fd = ::socket(ss.ss_family, SOCK_STREAM, 0);
  if (fd < 0 || !SetNonBlocking(fd)) {
    if (fd >= 0) ::close(fd);
    return std::make_unique<PosixSocket>(-1, StreamSocket::State::kFailed, "");
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto sock = std::make_unique<PosixSocket>(fd, StreamSocket::State::kConnecting, AddressText(ss));
  // EINPROGRESS is the normal answer of a non-blocking connect. Even an immediate success stays in
  // kConnecting until the first Poll.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 && errno != EINPROGRESS)
    sock->Fail(errno);
  return sock;
}

std::unique_ptr<Listener> PosixNetwork::Listen(const ListenOptions& options, std::string* error) {
  // Builds the message and closes the descriptor if there is one. The strerror text is made before
  // the call, so close cannot change the errno it reports.
  auto fail = [&](const std::string& what, int fd) -> std::unique_ptr<Listener> {
    if (error) *error = "cannot listen on " + options.address + ":" + std::to_string(options.port) +
                        ": " + what;
    if (fd >= 0) ::close(fd);
    return nullptr;
  };
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (!Resolve(options.address, options.port, true, &ss, &len))
    return fail("not a numeric address", -1);
  // A mistyped allow-list entry fails the whole Listen before a socket exists; it would otherwise
  // just never match a caller.
  for (const auto& a : options.allow) {
    sockaddr_storage probe{};
    socklen_t plen = 0;
    if (!Resolve(a, 0, false, &probe, &plen)) return fail("bad allow-list address " + a, -1);
  }
  int fd = ::socket(ss.ss_family, SOCK_STREAM, 0);
  if (fd < 0) return fail(std::strerror(errno), -1);
  int one = 1;
  // Lets a restarted program bind again while old connections on the port are still timing out.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (!SetNonBlocking(fd)) return fail(std::strerror(errno), fd);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) return fail(std::strerror(errno), fd);
  if (::listen(fd, 4) != 0) return fail(std::strerror(errno), fd);
  sockaddr_storage bound{};
  socklen_t blen = sizeof bound;
  // With port 0 the system picks the number, so the real one is read back here for port().
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen);
  uint16_t port = bound.ss_family == AF_INET6
                      ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return std::make_unique<PosixListener>(fd, port, options.allow);
}

}  // namespace host
