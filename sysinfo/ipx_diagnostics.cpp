/*
 * Talks to IPX and SPX through one far entry point, with control blocks, headers and data all laid
 * out in a single real-mode buffer. No event routines are used: a request is posted, then its
 * in-use byte is polled until it clears or the wait runs out. Opening a connection first asks for
 * the component list, whose reply supplies the socket to connect to, and posts four listen slots.
 * Requests and replies then run over that connection until it is closed, which also closes the
 * socket.
 */
#include "sysinfo/ipx_diagnostics.h"

#include <algorithm>

namespace kv {
namespace {
// Where things sit in the client's buffer.
constexpr uint16_t kSendEcb = 0x000, kRecvEcb = 0x040, kSendHdr = 0x080, kRecvHdr = 0x0A0, kReply = 0x0C0,
                   kExclusion = 0x100, kStatus = 0x110, kSpxHdr = 0x140, kRequest = 0x170, kTarget = 0x180,
                   kSlots = 0x200, kSlotStride = 0x280, kSlotHdr = 0x30, kSlotData = 0x60;
// Four slots of 280h bytes from 200h end at C00h, exactly kBufferBytes. Within a slot the data
// runs from 60h to 276h, so more slots or larger data need a new layout.
constexpr int kSlotCount = 4;
constexpr uint16_t kSpxHeader = 42, kIpxHeader = 30, kSlotDataBytes = 534, kReplyBytes = 58;
// The block's 30h bytes hold 36 bytes of fields and two fragment entries of 6 bytes, so Ecb can
// take two fragments at most.
constexpr uint16_t kEcbInUse = 8, kEcbCode = 9, kEcbSocket = 10, kEcbImmediate = 28, kEcbFragCount = 34,
                   kEcbFrags = 36, kEcbBytes = 0x30;
constexpr uint8_t kDiagSocket[2] = {0x04, 0x56};
// Passes of a wait, should the interval marker stand still.
constexpr int kMaxPasses = 6000;
}  // namespace

// ES is the buffer's segment, so si and di are offsets into it. Without an entry point nothing is
// called and AL carries kNoEntry.
pc::Regs IpxDiagnostics::Call(uint16_t function, uint16_t dx, uint16_t si, uint16_t di, uint8_t al) {
  pc::Regs r;
  r.SetBx(function);
  r.SetDx(dx);
  r.SetAl(al);
  r.es = seg_;
  r.SetSi(si);
  r.SetDi(di);
  if (entry_.IsNull()) {
    r.SetAl(ipxresult::kNoEntry);
    return r;
  }
  m_.CallFar(entry_, r);
  return r;
}

void IpxDiagnostics::Zero(uint16_t at, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) m_.Write8(seg_, uint16_t(at + i), 0);
}

// Clears the whole block first, the immediate address included, so it must run before function 02h
// fills that in, and never on a block IPX still holds.
void IpxDiagnostics::Ecb(uint16_t at, uint16_t socket, std::initializer_list<std::pair<uint16_t, uint16_t>> frags) {
  Zero(at, kEcbBytes);
  m_.Write16(seg_, uint16_t(at + kEcbSocket), socket);
  m_.Write16(seg_, uint16_t(at + kEcbFragCount), uint16_t(frags.size()));
  uint16_t o = uint16_t(at + kEcbFrags);
  for (const auto& [off, size] : frags) {
    m_.Write16(seg_, o, off);
    m_.Write16(seg_, uint16_t(o + 2), seg_);
    m_.Write16(seg_, uint16_t(o + 4), size);
    o = uint16_t(o + 6);
  }
}

bool IpxDiagnostics::WaitWhileInUse(uint16_t ecb) {
  const uint16_t start = Call(0x08).Ax();
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if (m_.Read8(seg_, uint16_t(ecb + kEcbInUse)) == 0) return true;
    // The 16-bit difference stays right when the marker wraps: from FFF0h to 0010h counts as 32
    // ticks. The wait ends once more than 72 have passed.
    if (uint16_t(Call(0x08).Ax() - start) > kWaitTicks) return false;
    Call(0x0A);
    m_.WaitMs(1);
  }
  return m_.Read8(seg_, uint16_t(ecb + kEcbInUse)) == 0;
}

std::array<uint8_t, 12> IpxDiagnostics::OwnAddress() {
  std::array<uint8_t, 12> a{};
  // Zeroed first, so without an entry point the address comes back as zeros. The last two bytes,
  // the socket, always stay 0.
  Zero(kTarget, 12);
  Call(0x09, 0, kTarget);
  for (uint16_t i = 0; i < 10; ++i) a[i] = m_.Read8(seg_, uint16_t(kTarget + i));
  return a;
}

uint8_t IpxDiagnostics::QueryComponentList(std::array<uint8_t, 12>& address, ComponentList& list) {
  if (entry_.IsNull()) return ipxresult::kNoEntry;
  pc::Regs open = Call(0x00, 0x4545);
  if (open.Al() != 0) return ipxresult::kNoSocket;
  const uint16_t socket = open.Dx();
  // Receive block, with the local target of the destination.
  for (uint16_t i = 0; i < 12; ++i) m_.Write8(seg_, uint16_t(kSendHdr + 6 + i), address[i]);
  Ecb(kRecvEcb, socket, {{kRecvHdr, kIpxHeader}, {kReply, kReplyBytes}});
  Call(0x02, 0, uint16_t(kSendHdr + 6), uint16_t(kRecvEcb + kEcbImmediate));
  // The listen is posted before the request goes out, so a quick reply finds a buffer waiting.
  Call(0x04, 0, kRecvEcb);
  // Send header: to the diagnostic socket, from us.
  Zero(kSendHdr, kIpxHeader);
  for (uint16_t i = 0; i < 10; ++i) m_.Write8(seg_, uint16_t(kSendHdr + 6 + i), address[i]);
  m_.Write8(seg_, uint16_t(kSendHdr + 16), kDiagSocket[0]);
  m_.Write8(seg_, uint16_t(kSendHdr + 17), kDiagSocket[1]);
  Call(0x09, 0, uint16_t(kSendHdr + 18));
  m_.Write16(seg_, uint16_t(kSendHdr + 28), socket);
  m_.Write8(seg_, uint16_t(kSendHdr + 5), 4);
  m_.Write8(seg_, kExclusion, 0);
  Ecb(kSendEcb, socket, {{kSendHdr, kIpxHeader}, {kExclusion, 1}});
  Call(0x02, 0, uint16_t(kSendHdr + 6), uint16_t(kSendEcb + kEcbImmediate));
  Call(0x03, 0, kSendEcb);
  // The results of both waits are dropped; the status bytes read after the socket is closed
  // decide. A nonzero completion code is returned as it is, so callers can see values outside
  // ipxresult.
  WaitWhileInUse(kSendEcb);
  WaitWhileInUse(kRecvEcb);
  Call(0x01, socket);  // cancels a receive still pending
  const uint8_t sendCode = m_.Read8(seg_, kSendEcb + kEcbCode);
  if (m_.Read8(seg_, kSendEcb + kEcbInUse) != 0) return ipxresult::kSendFailed;
  if (sendCode != 0) return sendCode;
  const uint8_t recvCode = m_.Read8(seg_, kRecvEcb + kEcbCode);
  if (m_.Read8(seg_, kRecvEcb + kEcbInUse) != 0) return ipxresult::kReplyFailed;
  if (recvCode != 0) return recvCode;
  // The caller's address now ends in the socket named by the reply, which OpenDiagnosticConnection
  // needs for its SPX header.
  address[10] = m_.Read8(seg_, kReply + 2);
  address[11] = m_.Read8(seg_, kReply + 3);
  list.count = std::min<uint8_t>(m_.Read8(seg_, kReply + 4), kMaxComponents);
  // The reply buffer holds 53 types after the count.
  for (int i = 0; i < kMaxComponents; ++i) list.types[size_t(i)] = m_.Read8(seg_, uint16_t(kReply + 5 + i));
  return ipxresult::kOk;
}

// Hands the slot back to IPX, which may then overwrite it, so its contents must be copied out
// before. Slot 1 starts at 480h, with its data at 4E0h.
void IpxDiagnostics::PostSlot(int slot) {
  const uint16_t at = uint16_t(kSlots + slot * kSlotStride);
  Ecb(at, socket_, {{uint16_t(at + kSlotHdr), kSpxHeader}, {uint16_t(at + kSlotData), kSlotDataBytes}});
  Call(0x17, 0, at);
}

uint8_t IpxDiagnostics::OpenDiagnosticConnection(std::array<uint8_t, 12>& address, uint16_t& connection,
                                                 ComponentList& list) {
  if (entry_.IsNull()) return ipxresult::kNoEntry;
  pc::Regs open = Call(0x00, 0);
  socket_ = open.Dx();
  socketOpen_ = open.Al() == 0;
  // Closing the socket also cancels the slot listens already posted on it.
  auto fail = [&](uint8_t code) {
    if (socketOpen_) Call(0x01, socket_);
    socketOpen_ = false;
    return code;
  };
  if (!socketOpen_) return ipxresult::kNoList;
  if (QueryComponentList(address, list) != 0) return fail(ipxresult::kNoList);
  // The listens go up before the connection is requested, so the first packets on it have
  // somewhere to land.
  for (int s = 0; s < kSlotCount; ++s) PostSlot(s);
  Zero(kSpxHdr, kSpxHeader);
  for (uint16_t i = 0; i < 12; ++i) m_.Write8(seg_, uint16_t(kSpxHdr + 6 + i), address[i]);
  Ecb(kSendEcb, socket_, {{kSpxHdr, kSpxHeader}});
  Call(0x02, 0, uint16_t(kSpxHdr + 6), uint16_t(kSendEcb + kEcbImmediate));
  pc::Regs est = Call(0x11, 0, kSendEcb, 0, 0);
  if (est.Al() != 0) return fail(ipxresult::kRefused);
  if (!WaitWhileInUse(kSendEcb) || m_.Read8(seg_, kSendEcb + kEcbCode) != 0) return fail(ipxresult::kConnectTimeout);
  // The number is known as soon as the request is accepted, but is handed out only after the send
  // block has completed without error.
  connection = est.Dx();
  return ipxresult::kOk;
}

uint8_t IpxDiagnostics::SendDiagnosticRequest(uint16_t connection, const uint8_t* bytes, uint16_t length) {
  // The request area has 16 bytes, from 170h to the address area at 180h; anything longer is cut.
  length = std::min<uint16_t>(length, 16);
  if (Call(0x15, connection, kStatus).Al() != 0) return ipxresult::kNoStatus;
  Zero(kSpxHdr, kSpxHeader);
  for (uint16_t i = 0; i < length; ++i) m_.Write8(seg_, uint16_t(kRequest + i), bytes[i]);
  Ecb(kSendEcb, socket_, {{kSpxHdr, kSpxHeader}, {kRequest, length}});
  Call(0x16, connection, kSendEcb);
  if (!WaitWhileInUse(kSendEcb) || m_.Read8(seg_, kSendEcb + kEcbCode) != 0) return ipxresult::kSendFailed;
  return ipxresult::kOk;
}

uint8_t IpxDiagnostics::ReadDiagnosticReply(uint16_t connection, uint8_t* header, uint16_t headerLength,
                                            uint8_t* data, uint16_t dataLength) {
  const uint16_t start = Call(0x08).Ax();
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    for (int s = 0; s < kSlotCount; ++s) {
      const uint16_t at = uint16_t(kSlots + s * kSlotStride);
      if (m_.Read8(seg_, uint16_t(at + kEcbInUse)) != 0) continue;
      // Offset 34 of an SPX header is the destination connection number, which in a received
      // packet is this client's own.
      if (m_.Read16(seg_, uint16_t(at + kSlotHdr + 34)) != connection) continue;
      uint8_t result = ipxresult::kReplyFailed;
      if (m_.Read8(seg_, uint16_t(at + kEcbCode)) == 0) {
        // Copy no more than the buffers hold, nor than the slot's data.
        headerLength = std::min(headerLength, kSlotDataBytes);
        dataLength = std::min<uint16_t>(dataLength, uint16_t(kSlotDataBytes - headerLength));
        for (uint16_t i = 0; i < headerLength; ++i) header[i] = m_.Read8(seg_, uint16_t(at + kSlotData + i));
        // The reply header's bytes 3..4 give the data length; take no more.
        if (headerLength >= 5) dataLength = std::min<uint16_t>(dataLength, uint16_t(header[3] | header[4] << 8));
        for (uint16_t i = 0; i < dataLength; ++i)
          data[i] = m_.Read8(seg_, uint16_t(at + kSlotData + headerLength + i));
        result = ipxresult::kOk;
      }
      // Reposted after a failed packet as well, so the connection keeps its four listens.
      PostSlot(s);
      return result;
    }
    if (uint16_t(Call(0x08).Ax() - start) > kWaitTicks) break;
    Call(0x0A);
    m_.WaitMs(1);
  }
  return ipxresult::kReplyFailed;
}

uint8_t IpxDiagnostics::Request(uint16_t connection, uint8_t component, uint8_t type, uint8_t* data,
                                uint16_t dataLength) {
  const uint8_t bytes[2] = {component, type};
  const uint8_t sent = SendDiagnosticRequest(connection, bytes, 2);
  if (sent != 0) return sent;
  uint8_t header[5] = {};
  return ReadDiagnosticReply(connection, header, 5, data, dataLength);
}

uint8_t IpxDiagnostics::CloseDiagnosticConnection(uint16_t connection) {
  uint8_t result = ipxresult::kOk;
  if (Call(0x15, connection, kStatus).Al() == 0) {
    Zero(kSpxHdr, kSpxHeader);
    Ecb(kSendEcb, socket_, {{kSpxHdr, kSpxHeader}});
    Call(0x13, connection, kSendEcb);
    if (!WaitWhileInUse(kSendEcb) || m_.Read8(seg_, kSendEcb + kEcbCode) != 0) result = ipxresult::kCloseFailed;
    const uint16_t local = m_.Read16(seg_, kStatus + 16);
    // Skipped when the connection uses the client's own socket, which is closed below in any case.
    if (local != socket_) Call(0x01, local);
  } else {
    result = ipxresult::kNoStatus;
  }
  // Whatever the status said: the listens go before the buffer is freed.
  if (socketOpen_) Call(0x01, socket_);
  socketOpen_ = false;
  return result;
}

}  // namespace kv
