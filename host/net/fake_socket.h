#pragma once
// An in-memory network for tests: listeners are registered by "host:port",
// connections are pairs of byte queues, and the far end of each is in the
// test's hands. Nothing here touches the host.
#include <deque>
#include <map>
#include <memory>

#include "host/net/socket.h"

namespace host {

class FakeNetwork : public Network {
 public:
  // Connections made through this network appear to come from here.
  void SetLocalAddress(std::string address) { localAddress_ = std::move(address); }

  std::unique_ptr<StreamSocket> Connect(const std::string& host, uint16_t port) override;
  std::unique_ptr<Listener> Listen(const ListenOptions& options, std::string* error) override;

  // A test's caller connecting from `from` to a listener; kRefused when
  // nobody listens there.
  std::unique_ptr<StreamSocket> ConnectFrom(const std::string& from, const std::string& host,
                                            uint16_t port);
  // Connect attempts seen, as "host:port".
  const std::vector<std::string>& attempts() const { return attempts_; }

  struct Pipe;
  struct Port;

 private:
  std::string localAddress_ = "127.0.0.1";
  std::map<std::string, std::shared_ptr<Port>> ports_;
  std::vector<std::string> attempts_;
  uint16_t nextPort_ = 40000;
};
}  // namespace host
