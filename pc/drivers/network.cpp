/*
 * Emulates a NetBIOS that refuses commands and an IPX/SPX driver whose network consists of a
 * built-in diagnostic responder. Programs find the IPX entry through INT 2Fh and call it; Call
 * first runs Pump, then dispatches on BX. Sending does not deliver at once: it queues entries with
 * a due tick, and a later Pump completes the sender's control block or copies a reply into a
 * matching posted listen. Sockets, listens, connections and the pending queue are shared by these
 * functions, so a socket must be opened before it can listen or connect. INT 21h is hooked as
 * well, to answer the shell's login queries.
 */
#include "pc/drivers/network.h"

#include <algorithm>

namespace pc::drivers {

NetBios::NetBios(Memory& mem, Cpu& cpu) : mem_(mem), cpu_(cpu), owner_(cpu.NewOwner()) {}
NetBios::~NetBios() { cpu_.RemoveOwner(owner_); }

void NetBios::Install(FarPtr entry) {
  cpu_.InstallStub(entry, [this](Regs& r) { Int5C(r); }, owner_);
  cpu_.SetVector(0x5C, entry);
}

// The command byte is not examined: whatever is asked, the answer is the same refusal.
void NetBios::Int5C(Regs& r) {
  // ES:BX is the control block; the codes go in it and in AL.
  mem_.Write8(r.es, uint16_t(r.Bx() + kNcbReturn), kInvalidCommand);
  // Programs that issue a command without waiting poll this second code, so it is set along with
  // the return code.
  mem_.Write8(r.es, uint16_t(r.Bx() + kNcbFinal), kInvalidCommand);
  r.SetAl(kInvalidCommand);
}

namespace {
// Event control block fields.
constexpr uint16_t kEcbInUse = 8, kEcbCode = 9, kEcbSocket = 10, kEcbImmediate = 28, kEcbFragCount = 34,
                   kEcbFrags = 36;
// The fragment count comes from program memory, so it is capped before it drives a loop.
constexpr uint16_t kMaxFragments = 8;
constexpr size_t kMaxPacket = 576;
// At least one tick, so a program sees its request in use before it sees it finished.
constexpr uint16_t kTransportTicks = 1;
// About two seconds at the BIOS rate of 18.2 ticks a second.
constexpr uint16_t kNoAnswerTicks = 36;  // SPX gives up on a silent peer
constexpr uint8_t kNoAnswer = 0xED, kBadConnection = 0xEE;
constexpr uint16_t kBdaSeg = 0x0040, kBdaTicks = 0x006C;
constexpr uint16_t kIpxHeader = 30, kSpxHeader = 42, kReplyHeader = 5;

// Reads two wire bytes the way Read16 reads them from memory, so sockets from packets, control
// blocks and DX compare directly. The bytes 04 56 become 5604h everywhere.
uint16_t Key(const uint8_t wire[2]) { return uint16_t(wire[0] | (wire[1] << 8)); }

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {  // low byte first
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
// Copies at most room - 1 characters and writes no terminator, so the vector must already be
// zeroed and long enough.
void PutText(std::vector<uint8_t>& v, size_t at, const std::string& text, size_t room) {
  for (size_t i = 0; i < text.size() && i + 1 < room; ++i) v[at + i] = uint8_t(text[i]);
}
}  // namespace

// An entry that finishes a control block, used for the outcome of a send, connect or disconnect.
Ipx::Pending Ipx::Done(uint16_t due, FarPtr ecb, uint8_t code) {
  Pending p;
  p.due = due;
  p.ecb = ecb;
  p.code = code;
  return p;
}

// An entry that carries a packet. It leaves ecb null, and that is how Pump and CloseSocket tell it
// from a completion.
Ipx::Pending Ipx::Packet(uint16_t due, uint8_t code, uint16_t socket, bool spx, uint16_t connection) {
  Pending p;
  p.due = due;
  p.code = code;
  p.socket = socket;
  p.spx = spx;
  p.connection = connection;
  return p;
}

Ipx::Ipx(Memory& mem, Cpu& cpu, const NetworkProfile& profile, NetworkFaults faults)
    : mem_(mem), cpu_(cpu), profile_(profile), faults_(faults), owner_(cpu.NewOwner()) {}
Ipx::~Ipx() { cpu_.RemoveOwner(owner_); }

// Three stubs sit 8 bytes apart: for an entry at 0200h, the INT 2Fh hook is at 0208h and the shell
// at 0210h. Each old vector is read before it is replaced; in the other order a hook would chain
// to itself.
void Ipx::Install(FarPtr entry) {
  entry_ = entry;
  cpu_.InstallStub(entry_, [this](Regs& r) { Call(r); }, owner_);
  previous2F_ = cpu_.GetVector(0x2F);
  FarPtr hook{uint16_t(entry.off + 8), entry.seg};
  cpu_.InstallStub(hook, [this](Regs& r) { Multiplex(r); }, owner_);
  cpu_.SetVector(0x2F, hook);
  previous21_ = cpu_.GetVector(0x21);
  FarPtr shell{uint16_t(entry.off + 16), entry.seg};
  cpu_.InstallStub(shell, [this](Regs& r) { Shell(r); }, owner_);
  cpu_.SetVector(0x21, shell);
}

void Ipx::Multiplex(Regs& r) {
  // With ipxUnloaded set, the first query is answered and later ones pass on as if the driver had
  // gone.
  if (r.Ax() == 0x7A00 && !(faults_.ipxUnloaded && multiplexAnswers_ > 0)) {
    ++multiplexAnswers_;
    r.SetAl(0xFF);
    r.es = entry_.seg;
    r.SetDi(entry_.off);
    return;
  }
  // With no earlier handler the registers go back unchanged, so AL does not become FFh.
  if (!previous2F_.IsNull()) cpu_.CallFar(previous2F_, r);
}

uint16_t Ipx::Now() { return mem_.Read16(kBdaSeg, kBdaTicks); }

// Writes the network number with its high byte first, whatever the host's byte order, then the
// node: 0000ABCDh gives 00 00 AB CD.
void Ipx::OwnAddress(uint8_t out[10]) const {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(profile_.netNumber >> (24 - 8 * i));
  for (int i = 0; i < 6; ++i) out[4 + i] = profile_.node[i];
}

void Ipx::Complete(FarPtr ecb, uint8_t code) {
  // Service routines are not called: the program polls the in-use flag.
  mem_.Write8(ecb.seg, uint16_t(ecb.off + kEcbCode), code);
  mem_.Write8(ecb.seg, uint16_t(ecb.off + kEcbInUse), 0);
}

// Joins the fragments into one packet and stops at limit bytes. Offsets wrap within their segment,
// as real-mode addresses do.
std::vector<uint8_t> Ipx::Gather(FarPtr ecb, size_t limit) {
  std::vector<uint8_t> out;
  const uint16_t n = std::min<uint16_t>(mem_.Read16(ecb.seg, uint16_t(ecb.off + kEcbFragCount)), kMaxFragments);
  for (uint16_t f = 0; f < n && out.size() < limit; ++f) {
    // A descriptor is six bytes: offset, segment and size.
    const uint16_t at = uint16_t(ecb.off + kEcbFrags + f * 6);
    const FarPtr p = FarPtr{mem_.Read16(ecb.seg, at), mem_.Read16(ecb.seg, uint16_t(at + 2))};
    const uint16_t size = mem_.Read16(ecb.seg, uint16_t(at + 4));
    for (uint16_t i = 0; i < size && out.size() < limit; ++i) out.push_back(mem_.Read8(p.seg, uint16_t(p.off + i)));
  }
  return out;
}

// The reverse of Gather: it fills each fragment before going on to the next. Bytes beyond the last
// fragment are dropped, and unused room keeps its old contents.
void Ipx::Scatter(FarPtr ecb, const std::vector<uint8_t>& bytes) {
  size_t k = 0;
  const uint16_t n = std::min<uint16_t>(mem_.Read16(ecb.seg, uint16_t(ecb.off + kEcbFragCount)), kMaxFragments);
  for (uint16_t f = 0; f < n && k < bytes.size(); ++f) {
    const uint16_t at = uint16_t(ecb.off + kEcbFrags + f * 6);
    const FarPtr p = FarPtr{mem_.Read16(ecb.seg, at), mem_.Read16(ecb.seg, uint16_t(at + 2))};
    const uint16_t size = mem_.Read16(ecb.seg, uint16_t(at + 4));
    for (uint16_t i = 0; i < size && k < bytes.size(); ++i) mem_.Write8(p.seg, uint16_t(p.off + i), bytes[k++]);
  }
}

void Ipx::Pump() {
  const uint16_t now = Now();
  for (size_t i = 0; i < pending_.size();) {
    Pending& p = pending_[i];
    // The signed difference keeps the order right when the tick word wraps. With now = FFFEh and
    // due = 0003h it is -5, so the entry waits; a plain comparison would call it due.
    if (int16_t(uint16_t(now - p.due)) < 0) {
      ++i;
      continue;
    }
    // The entry is moved out before the erase, which would leave p dangling. The index stays put
    // because the next entry slides into this place.
    Pending done = std::move(p);
    pending_.erase(pending_.begin() + ptrdiff_t(i));
    if (!done.ecb.IsNull()) {
      Complete(done.ecb, done.code);
      continue;
    }
    // A packet with no listen posted on its socket is dropped, as on the wire.
    for (size_t l = 0; l < listens_.size(); ++l) {
      // The earliest listen posted on the socket wins, and IPX and SPX listens are kept apart. A
      // listen serves one packet; the program must post it again for the next.
      if (listens_[l].socket != done.socket || listens_[l].spx != done.spx) continue;
      std::vector<uint8_t> bytes = done.header;
      bytes.insert(bytes.end(), done.data.begin(), done.data.end());
      // Copied first, because the erase below invalidates the listen.
      const FarPtr ecb = listens_[l].ecb;
      listens_.erase(listens_.begin() + ptrdiff_t(l));
      Scatter(ecb, bytes);
      Complete(ecb, done.code);
      break;
    }
  }
}

void Ipx::OpenSocket(Regs& r) {
  uint16_t socket = r.Dx();
  if (socket == 0) {
    // Chosen numbers run from 4000h to 7FFFh and then start over, so 4000h tries cover the range
    // once.
    for (int tries = 0; tries < 0x4000; ++tries) {
      socket = nextSocket_++;
      if (nextSocket_ >= 0x8000) nextSocket_ = 0x4000;
      if (std::find(sockets_.begin(), sockets_.end(), socket) == sockets_.end()) break;
    }
  }
  // Catches a requested socket that is already open, and also a search that found none free.
  if (std::find(sockets_.begin(), sockets_.end(), socket) != sockets_.end()) return r.SetAl(0xFF);
  if (sockets_.size() >= kMaxSockets) return r.SetAl(0xFE);
  sockets_.push_back(socket);
  // The high-water mark is reported by the IPX statistics answer.
  mostSockets_ = std::max(mostSockets_, uint16_t(sockets_.size()));
  r.SetAl(0);
  r.SetDx(socket);
}

// Everything waiting on the socket goes with it: listens are completed as cancelled, so that a
// program polling them does not wait forever, and undelivered packets and connections are removed.
// A socket that is not open simply matches nothing.
void Ipx::CloseSocket(uint16_t socket) {
  sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end());
  for (size_t l = 0; l < listens_.size();) {
    if (listens_[l].socket == socket) {
      Complete(listens_[l].ecb, kCancelled);
      listens_.erase(listens_.begin() + ptrdiff_t(l));
    } else {
      ++l;
    }
  }
  // Entries with a control block stay queued, so sends already under way still complete.
  std::erase_if(pending_, [&](const Pending& p) { return p.ecb.IsNull() && p.socket == socket; });
  std::erase_if(connections_, [&](const Connection& c) { return c.socket == socket; });
}

void Ipx::Send(FarPtr ecb) {
  mem_.Write8(ecb.seg, uint16_t(ecb.off + kEcbInUse), kInUseSending);
  const std::vector<uint8_t> packet = Gather(ecb, kMaxPacket);
  // Queued ahead of the reply and due on the same tick, so the send completes before its answer
  // arrives. The code is 0 even if nobody replies, since IPX does not acknowledge packets.
  pending_.push_back(Done(uint16_t(Now() + kTransportTicks), ecb, 0));
  if (packet.size() < kIpxHeader || faults_.responderSilent) return;
  uint8_t own[10];
  OwnAddress(own);
  // Bytes 10 to 15 hold the destination node; the network number is not compared.
  const bool toUs = std::equal(packet.begin() + 10, packet.begin() + 16, own + 4);
  if (!toUs || Key(&packet[16]) != Key(kDiagSocket) || packet[5] != 4) return;
  // The configuration reply: version, the SPX socket, the component list.
  Pending reply = Packet(uint16_t(Now() + kTransportTicks), faults_.replyCompletion, Key(&packet[28]), false);
  reply.header.assign(kIpxHeader, 0);
  // The header wants the length with its high byte first, but Put16 stores the low byte first, so
  // the bytes are swapped beforehand. 30 + 58 = 88 is 0058h, passed as 5800h and stored as 00 58.
  Put16(reply.header, 2, uint16_t((kIpxHeader + 58) << 8 | (kIpxHeader + 58) >> 8));
  reply.header[5] = 4;
  // The request's 12-byte source address becomes the reply's destination.
  std::copy(packet.begin() + 18, packet.begin() + 30, reply.header.begin() + 6);
  std::copy(own, own + 10, reply.header.begin() + 18);
  std::copy(kDiagSocket, kDiagSocket + 2, reply.header.begin() + 28);
  reply.data.assign(58, 0);
  reply.data[0] = 1;
  std::copy(kSpxSocket, kSpxSocket + 2, reply.data.begin() + 2);
  // The number of components, then their ids in the next three bytes.
  reply.data[4] = 3;
  reply.data[5] = 0;  // IPX/SPX
  reply.data[6] = 2;  // shell driver
  reply.data[7] = 3;  // workstation shell
  pending_.push_back(std::move(reply));
}

// Answers in two stages: AL and DX tell at once whether the request was taken, and the control
// block reports the outcome later. The two refusals return before the in-use flag is set, so a
// refused block is not left looking busy.
void Ipx::Establish(Regs& r, FarPtr ecb) {
  const uint16_t socket = mem_.Read16(ecb.seg, uint16_t(ecb.off + kEcbSocket));
  const std::vector<uint8_t> header = Gather(ecb, kSpxHeader);
  uint8_t own[10];
  OwnAddress(own);
  const bool toResponder = header.size() == kSpxHeader && std::equal(header.begin() + 10, header.begin() + 16, own + 4) &&
                           Key(&header[16]) == Key(kSpxSocket);
  if (std::find(sockets_.begin(), sockets_.end(), socket) == sockets_.end()) return r.SetAl(0xFF);
  if (faults_.spxRefused || connections_.size() >= kMaxConnections) return r.SetAl(0xEF);
  mem_.Write8(ecb.seg, uint16_t(ecb.off + kEcbInUse), kInUseSending);
  // A peer that does not answer is still a request accepted: AL is 0, there is no connection id,
  // and the block fails with EDh after 36 ticks.
  if (!toResponder || faults_.responderSilent) {
    pending_.push_back(Done(uint16_t(Now() + kNoAnswerTicks), ecb, kNoAnswer));
    r.SetAl(0);
    r.SetDx(0);
    return;
  }
  const uint16_t id = nextConnection_++;
  // Id 0 is skipped on wrapping, because DX = 0 is what a request without a connection returns.
  if (nextConnection_ == 0) nextConnection_ = 1;
  connections_.push_back(Connection{id, socket});
  mostConnections_ = std::max(mostConnections_, uint16_t(connections_.size()));
  pending_.push_back(Done(uint16_t(Now() + kTransportTicks), ecb, 0));
  r.SetAl(0);
  r.SetDx(id);
}

// The connection disappears at once, so a status query fails even before the block completes on
// the next tick. An unknown id completes the block immediately with EEh.
void Ipx::Terminate(Regs& r, FarPtr ecb) {
  mem_.Write8(ecb.seg, uint16_t(ecb.off + kEcbInUse), kInUseSending);
  auto it = std::find_if(connections_.begin(), connections_.end(), [&](const Connection& c) { return c.id == r.Dx(); });
  if (it == connections_.end()) return Complete(ecb, kBadConnection);
  connections_.erase(it);
  pending_.push_back(Done(uint16_t(Now() + kTransportTicks), ecb, 0));
}

void Ipx::SendSequenced(Regs& r, FarPtr ecb) {
  mem_.Write8(ecb.seg, uint16_t(ecb.off + kEcbInUse), kInUseSending);
  auto it = std::find_if(connections_.begin(), connections_.end(), [&](const Connection& c) { return c.id == r.Dx(); });
  if (it == connections_.end()) return Complete(ecb, kBadConnection);
  const std::vector<uint8_t> packet = Gather(ecb, kMaxPacket);
  pending_.push_back(Done(uint16_t(Now() + kTransportTicks), ecb, 0));
  // A request needs its component and type bytes after the header, 44 bytes in all. A shorter
  // packet is sent but gets no answer.
  if (packet.size() < kSpxHeader + 2 || faults_.responderSilent) return;
  const uint8_t component = packet[kSpxHeader], type = packet[kSpxHeader + 1];
  // Marked as SPX and aimed at the connection's own socket, so only a listen posted there by
  // function 17h can receive it.
  Pending reply = Packet(uint16_t(Now() + kTransportTicks), faults_.replyCompletion, it->socket, true, it->id);
  reply.header.assign(kSpxHeader, 0);
  reply.header[40] = 0;
  Put16(reply.header, 34, it->id);
  std::vector<uint8_t> answer = Answer(component, type);
  // Five bytes lead the answer: 0, the echoed component and type, and the length with its low byte
  // first. The 222-byte shell driver answer gives DE 00. An unknown request still gets these five
  // bytes, with length 0.
  reply.data = {0, component, type, uint8_t(answer.size()), uint8_t(answer.size() >> 8)};
  reply.data.insert(reply.data.end(), answer.begin(), answer.end());
  pending_.push_back(std::move(reply));
}

std::vector<uint8_t> Ipx::Answer(uint8_t component, uint8_t type) const {
  std::vector<uint8_t> v;
  // Component and type form one key, so component 2, type 3 is 0203h. Most answers start as a
  // zeroed block of fixed size, so fields not set here read as 0.
  switch (component << 8 | type) {
    case 0x0000:  // IPX and SPX versions
      return {3, 30, 3, 2};
    case 0x0001:  // IPX statistics
      v.assign(34, 0);
      Put16(v, 20, uint16_t(kMaxSockets));
      Put16(v, 22, mostSockets_);
      return v;
    case 0x0002:  // SPX statistics
      v.assign(44, 0);
      Put16(v, 0, uint16_t(kMaxConnections));
      Put16(v, 2, mostConnections_);
      return v;
    case 0x0100:  // the shell driver's configuration: the card at 300h
      v.assign(222, 0);
      v[11] = 1;
      Put16(v, 12, 1024);
      Put16(v, 17, 1);
      v[30] = 3;
      v[31] = 1;
      PutText(v, 34, "Virtual Ethernet Adapter", 80);
      Put16(v, 114, 0x300);
      Put16(v, 116, 0x20);
      v[124] = 0xD0;  // paragraph D000h: byte 122 high, 124 middle, 123 low
      Put16(v, 125, 0x0400);
      v[132] = 0xFF;
      v[133] = 5;
      PutText(v, 142, "Ethernet, I/O 300h, IRQ 5, RAM D000h", 80);
      return v;
    case 0x0200:  // the workstation shell's environment
      v.assign(42, 0);
      PutText(v, 1, "MS-DOS", 8);
      PutText(v, 8, "V3.30", 7);
      PutText(v, 15, "IBM_PC", 27);
      return v;
    case 0x0203: {  // connection entries: the one to the server
      v.assign(256, 0);
      v[0] = 1;
      uint8_t own[10];
      OwnAddress(own);
      // A server network number of 0 in the profile places the server on the station's own
      // network.
      const uint32_t net = profile_.serverNetNumber ? profile_.serverNetNumber : profile_.netNumber;
      for (int i = 0; i < 4; ++i) v[size_t(2 + i)] = uint8_t(net >> (24 - 8 * i));
      std::copy(profile_.serverNode, profile_.serverNode + 6, v.begin() + 6);
      v[23] = profile_.connection;
      return v;
    }
    case 0x0204:  // server names
      v.assign(384, 0);
      PutText(v, 0, profile_.server, 48);
      return v;
    case 0x0206:  // shell version: minor, major, revision
      return {26, 3, 1};
    default:
      return v;
  }
}

void Ipx::Call(Regs& r) {
  // Runs before any function, so a program polling through any of them, even an unknown one, moves
  // its requests along.
  Pump();
  const FarPtr ecb{r.Si(), r.es};
  switch (r.Bx()) {
    case 0x0000:
      return OpenSocket(r);
    case 0x0001:
      return CloseSocket(r.Dx());
    case 0x0002: {  // the local target: on one segment, the node itself
      // Reads the six node bytes at offset 4 of the address at ES:SI, past the network number, and
      // copies them to ES:DI.
      for (int i = 0; i < 6; ++i) mem_.Write8(r.es, uint16_t(r.Di() + i), mem_.Read8(r.es, uint16_t(r.Si() + 4 + i)));
      r.SetAl(0);
      r.SetCx(kTransportTicks);
      return;
    }
    case 0x0003:
      return Send(ecb);
    case 0x0004:
    case 0x0017: {
      const uint16_t socket = mem_.Read16(ecb.seg, uint16_t(ecb.off + kEcbSocket));
      // A full listen table is reported the same way as a socket that is not open.
      if (std::find(sockets_.begin(), sockets_.end(), socket) == sockets_.end() || listens_.size() >= kMaxListens) {
        Complete(ecb, kNoSuchSocket);
        return r.SetAl(0xFF);
      }
      mem_.Write8(ecb.seg, uint16_t(ecb.off + kEcbInUse), kInUseListening);
      // The socket is remembered as it is now; changing it in the block later has no effect on
      // delivery.
      listens_.push_back(Listen{ecb, socket, r.Bx() == 0x0017});
      return r.SetAl(0);
    }
    case 0x0008:
      return r.SetAx(Now());
    case 0x0009: {
      // Network number (big endian, as on the wire), then the node.
      uint8_t own[10];
      OwnAddress(own);
      for (int i = 0; i < 10; ++i) mem_.Write8(r.es, uint16_t(r.Si() + i), own[i]);
      return;
    }
    case 0x000A:
      // Giving up time needs no work of its own, because the Pump above has already run.
      return;
    case 0x0011:
      return Establish(r, ecb);
    case 0x0013:
      return Terminate(r, ecb);
    case 0x0015: {
      auto it = std::find_if(connections_.begin(), connections_.end(),
                             [&](const Connection& c) { return c.id == r.Dx(); });
      if (it == connections_.end()) return r.SetAl(kBadConnection);
      // Cleared first, so the status fields not filled in below read as 0. For an unknown
      // connection the buffer is not touched.
      for (uint16_t i = 0; i < 44; ++i) mem_.Write8(r.es, uint16_t(r.Si() + i), 0);
      mem_.Write8(r.es, r.Si(), 2);  // established
      mem_.Write16(r.es, uint16_t(r.Si() + 2), it->id);
      mem_.Write16(r.es, uint16_t(r.Si() + 16), it->socket);
      return r.SetAl(0);
    }
    case 0x0016:
      return SendSequenced(r, ecb);
    default:
      return;
  }
}

// Answers two shell functions and passes the rest of INT 21h to the handler that was there before.
// DS:SI is the request, with subfunction and connection after a length word; ES:DI is the reply,
// whose first word is the room the caller offers.
void Ipx::Shell(Regs& r) {
  const uint8_t ah = r.Ah();
  if (ah == 0xDC) return r.SetAl(faults_.notLoggedIn ? 0 : profile_.connection);
  if (ah != 0xE3) {
    if (!previous21_.IsNull()) cpu_.CallFar(previous21_, r);
    return;
  }
  const uint8_t sub = mem_.Read8(r.ds, uint16_t(r.Si() + 2));
  const uint8_t conn = mem_.Read8(r.ds, uint16_t(r.Si() + 3));
  const uint16_t room = mem_.Read16(r.es, r.Di());
  // Only the station's own connection can be queried, and only while logged in.
  if (faults_.notLoggedIn || conn != profile_.connection || (sub != 0x13 && sub != 0x16)) return r.SetAl(0xFF);
  std::vector<uint8_t> reply;
  if (sub == 0x13) {
    uint8_t own[10];
    OwnAddress(own);
    reply.assign(own, own + 10);
    reply.push_back(0x40);  // the shell's socket
    reply.push_back(0x03);
  } else {
    // The name has bytes 6 to 53, at most 47 characters and a zero, and the seven login time bytes
    // follow at 54.
    reply.assign(62, 0);
    reply[3] = profile_.connection;
    reply[5] = 1;  // a user object
    PutText(reply, 6, profile_.user, 48);
    std::copy(profile_.loginTime, profile_.loginTime + 7, reply.begin() + 54);
  }
  // A reply that does not fit is refused before anything is written, so the caller never gets part
  // of one.
  if (room < reply.size()) return r.SetAl(0xFF);
  for (size_t i = 0; i < reply.size(); ++i) mem_.Write8(r.es, uint16_t(r.Di() + 2 + i), reply[i]);
  r.SetAl(0);
}

}  // namespace pc::drivers
