#pragma once
// Test helpers: the Remote's end of a loopback line, sending the packets it
// is given one exchange at a time and acknowledging each reply.
#include <memory>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "host/net/socket.h"

namespace ctl::testkit {

using Bytes = std::vector<uint8_t>;

inline Bytes RemoteHelloPacket(const std::string& site) {
  Bytes d{0x40};
  d.insert(d.end(), kHelloTag.begin(), kHelloTag.end());
  Bytes name(kSiteNameBytes, 0);
  std::copy(site.begin(), site.end(), name.begin());
  d.insert(d.end(), name.begin(), name.end());
  d.insert(d.end(), kOwnerBytes, 0);
  d.push_back(0x10);
  d.push_back(0xFF);
  return FramePacket(d);
}

struct RemoteEnd {
  std::unique_ptr<host::StreamSocket> socket;
  Bytes got;
  void Pump() {
    socket->Poll();
    uint8_t buf[512];
    for (size_t n; (n = socket->Read(buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
  }
  void Send(const Bytes& b) {
    socket->Write(b.data(), b.size());
    socket->Poll();
  }
};

// One Step per loop pass: once the ACK and the whole reply to the last
// packet are in, the reply is acknowledged and the next packet goes out.
struct ScriptedRemote {
  RemoteEnd end;
  std::vector<Bytes> packets;
  std::vector<Bytes> replies;  // the data of each reply
  bool endless = false;  // after the list, empty packets for ever
  bool dropOnHangup = false;  // a Hangup drops the line, unacknowledged
  size_t next = 0;
  size_t from = 0;

  // A packet added while the Remote waits goes out at the next Step.
  void Step() {
    end.Pump();
    if (next > replies.size()) {
      const Bytes& g = end.got;
      if (g.size() < from + 5) return;
      const size_t len = size_t(g[from + 2] | g[from + 3] << 8);
      if (g.size() < from + 5 + len) return;
      replies.emplace_back(g.begin() + long(from + 4), g.begin() + long(from + 4 + len));
      const Bytes& r = replies.back();
      if (dropOnHangup && r.size() >= 2 && r[r.size() - 2] == 0x1B) {
        end.socket->Close();
        end.socket->Poll();
        endless = false;
        packets.resize(next);
        return;
      }
      if (next < packets.size() || endless) end.Send(Bytes{kAck});
    }
    if (endless && next == packets.size() && next == replies.size()) packets.push_back(FramePacket(Bytes{0xFF}));
    if (next < packets.size() && next == replies.size()) {
      from = end.got.size();
      end.Send(packets[next++]);
    }
  }
};

}  // namespace ctl::testkit
