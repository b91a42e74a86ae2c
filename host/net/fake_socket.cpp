/*
 * Connects sockets in memory by letting two FakeSockets share one Pipe, with the client as side 0
 * and the server as side 1. ConnectFrom looks up the Port by its "host:port" text, returns the
 * client end and queues the server end until FakeListener::Accept takes it. Port is shared between
 * the network's map and the listener, so the network can tell when a listener has gone.
 */
#include "host/net/fake_socket.h"

namespace host {

constexpr size_t kFakeBufferBytes = 64 * 1024;

// toSide[s] holds the bytes waiting for side s to read; closed[s] is set by side s itself.
struct FakeNetwork::Pipe {
  std::deque<uint8_t> toSide[2];
  bool closed[2] = {false, false};
};

// Stays in the map after its listener is destroyed; alive then turns false, which frees the
// address for a new Listen.
struct FakeNetwork::Port {
  std::vector<std::string> allow;
  std::deque<std::unique_ptr<StreamSocket>> pending;
  bool alive = true;
  uint64_t rejected = 0;
  uint16_t number = 0;
};

namespace {

class FakeSocket : public StreamSocket {
 public:
  FakeSocket(std::shared_ptr<FakeNetwork::Pipe> pipe, int side, std::string peer)
      : pipe_(std::move(pipe)), side_(side), peer_(std::move(peer)) {}
  ~FakeSocket() override { Close(); }

  State state() const override {
    // One closed side closes both ends at once, with no Poll needed. Bytes already queued can
    // still be read.
    return pipe_->closed[0] || pipe_->closed[1] ? State::kClosed : State::kOpen;
  }
  size_t Available() const override { return pipe_->toSide[side_].size(); }
  size_t Read(uint8_t* buf, size_t max) override {
    auto& q = pipe_->toSide[side_];
    size_t n = std::min(max, q.size());
    for (size_t i = 0; i < n; ++i) {
      buf[i] = q.front();
      q.pop_front();
    }
    return n;
  }
  size_t WriteSpace() const override {
    if (state() != State::kOpen) return 0;
    // Cannot go below zero, because Write is the only code that adds bytes and it stops at this
    // limit.
    return kFakeBufferBytes - pipe_->toSide[1 - side_].size();
  }
  size_t Write(const uint8_t* data, size_t n) override {
    n = std::min(n, WriteSpace());
    pipe_->toSide[1 - side_].insert(pipe_->toSide[1 - side_].end(), data, data + n);
    return n;
  }
  void Close() override { pipe_->closed[side_] = true; }
  void Poll() override {}
  std::string peerAddress() const override { return peer_; }

 private:
  std::shared_ptr<FakeNetwork::Pipe> pipe_;
  int side_;
  std::string peer_;
};

// The result of a connect nobody answered: callers get a socket with a fixed state, not a null
// pointer.
class FailedSocket : public StreamSocket {
 public:
  explicit FailedSocket(State s) : state_(s) {}
  State state() const override { return state_; }
  size_t Available() const override { return 0; }
  size_t Read(uint8_t*, size_t) override { return 0; }
  size_t WriteSpace() const override { return 0; }
  size_t Write(const uint8_t*, size_t) override { return 0; }
  void Close() override {}
  void Poll() override {}
  std::string peerAddress() const override { return ""; }

 private:
  State state_;
};

class FakeListener : public Listener {
 public:
  explicit FakeListener(std::shared_ptr<FakeNetwork::Port> port) : port_(std::move(port)) {}
  ~FakeListener() override {
    port_->alive = false;
    // Destroys the server ends nobody accepted, which closes their pipes, so the waiting clients
    // see kClosed.
    port_->pending.clear();
  }
  std::unique_ptr<StreamSocket> Accept() override {
    if (port_->pending.empty()) return nullptr;
    auto s = std::move(port_->pending.front());
    port_->pending.pop_front();
    return s;
  }
  uint16_t port() const override { return port_->number; }
  uint64_t rejected() const override { return port_->rejected; }

 private:
  std::shared_ptr<FakeNetwork::Port> port_;
};

}  // namespace

std::unique_ptr<StreamSocket> FakeNetwork::Connect(const std::string& host, uint16_t port) {
  return ConnectFrom(localAddress_, host, port);
}

std::unique_ptr<StreamSocket> FakeNetwork::ConnectFrom(const std::string& from,
                                                       const std::string& host, uint16_t port) {
  std::string key = host + ":" + std::to_string(port);
  // Recorded before the lookup, so refused attempts are listed too.
  attempts_.push_back(key);
  auto it = ports_.find(key);
  if (it == ports_.end() || !it->second->alive)
    return std::make_unique<FailedSocket>(StreamSocket::State::kRefused);
  auto pipe = std::make_shared<Pipe>();
  auto server = std::make_unique<FakeSocket>(pipe, 1, from);
  auto client = std::make_unique<FakeSocket>(pipe, 0, host);
  // Like the real listener: a caller not on the list is closed at once.
  if (!PeerAllowed(it->second->allow, from)) {
    ++it->second->rejected;
    // The caller still gets its client end, but already in kClosed, not kRefused.
    server->Close();
  } else {
    it->second->pending.push_back(std::move(server));
  }
  return client;
}

std::unique_ptr<Listener> FakeNetwork::Listen(const ListenOptions& options, std::string* error) {
  // Port 0 takes the next number, starting at 40000. The key below is compared as text, so a
  // client must use the same spelling of the address.
  uint16_t number = options.port ? options.port : nextPort_++;
  std::string key = options.address + ":" + std::to_string(number);
  auto it = ports_.find(key);
  if (it != ports_.end() && it->second->alive) {
    if (error) *error = "cannot listen on " + key + ": address in use";
    return nullptr;
  }
  auto port = std::make_shared<Port>();
  port->allow = options.allow;
  port->number = number;
  ports_[key] = port;
  return std::make_unique<FakeListener>(port);
}

}  // namespace host
