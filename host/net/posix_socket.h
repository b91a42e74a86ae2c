#pragma once
// TCP through the host's sockets, every descriptor non-blocking. Names are
// not looked up (that could block): hosts are numeric addresses or
// "localhost".
#include "host/net/socket.h"

namespace host {

class PosixNetwork : public Network {
 public:
  std::unique_ptr<StreamSocket> Connect(const std::string& host, uint16_t port) override;
  std::unique_ptr<Listener> Listen(const ListenOptions& options, std::string* error) override;
};

}  // namespace host
