#pragma once
// The client of the workstation's IPX diagnostic responder: the component
// list over IPX, then an SPX connection carrying requests and replies.
// Every wait is bounded (about 72 ticks on the interval marker) and the
// socket the client opened is always closed again, so no listen is left
// posted in memory that is about to be freed.
#include <array>
#include <cstdint>

#include "pc/core/regs.h"
#include "probe/machine_access.h"

namespace kv {

namespace ipxresult {
inline constexpr uint8_t kOk = 0x00, kNoSocket = 0x01, kNoEntry = 0xF0, kNoList = 0xFE, kRefused = 0xFD,
                         kConnectTimeout = 0xFC, kCloseFailed = 0xFB, kNoStatus = 0xFA, kSendFailed = 0xF9,
                         kReplyFailed = 0xF8;
}

// Component list: count, then one type per component.
inline constexpr int kMaxComponents = 53;
struct ComponentList {
  uint8_t count = 0;
  std::array<uint8_t, kMaxComponents> types{};
};

class IpxDiagnostics {
 public:
  static constexpr uint16_t kBufferBytes = 0x0C00;  // what `bufferSeg` must hold
  static constexpr uint16_t kWaitTicks = 72;

  IpxDiagnostics(MachineAccess& m, pc::FarPtr entry, uint16_t bufferSeg) : m_(m), entry_(entry), seg_(bufferSeg) {}

  // The own internetwork address (network 4, node 6, socket 2).
  std::array<uint8_t, 12> OwnAddress();
  uint8_t QueryComponentList(std::array<uint8_t, 12>& address, ComponentList& list);
  uint8_t OpenDiagnosticConnection(std::array<uint8_t, 12>& address, uint16_t& connection, ComponentList& list);
  uint8_t CloseDiagnosticConnection(uint16_t connection);
  uint8_t SendDiagnosticRequest(uint16_t connection, const uint8_t* bytes, uint16_t length);
  // Copies at most the reply's own length; the rest of the buffers is left.
  uint8_t ReadDiagnosticReply(uint16_t connection, uint8_t* header, uint16_t headerLength, uint8_t* data,
                              uint16_t dataLength);
  // A request and its reply (5-byte header kept apart); the result of either.
  uint8_t Request(uint16_t connection, uint8_t component, uint8_t type, uint8_t* data, uint16_t dataLength);

  uint16_t socket() const { return socket_; }

 private:
  pc::Regs Call(uint16_t function, uint16_t dx = 0, uint16_t si = 0, uint16_t di = 0, uint8_t al = 0);
  void Ecb(uint16_t at, uint16_t socket, std::initializer_list<std::pair<uint16_t, uint16_t>> frags);
  bool WaitWhileInUse(uint16_t ecb);  // false when the bound ran out
  void PostSlot(int slot);
  void Zero(uint16_t at, uint16_t n);

  MachineAccess& m_;
  pc::FarPtr entry_;
  uint16_t seg_;
  uint16_t socket_ = 0;
  bool socketOpen_ = false;
};

}  // namespace kv
