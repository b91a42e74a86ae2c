#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/profile/profile.h"

namespace pc::drivers {

// NetBIOS behind INT 5Ch: network control blocks. Only enough of it is
// there for a program to tell that it is loaded; every command is refused
// as unknown, which is the answer such a probe looks for.
class NetBios {
 public:
  static constexpr uint8_t kInvalidCommand = 0x03;
  static constexpr uint16_t kNcbReturn = 0x01;  // return code
  static constexpr uint16_t kNcbFinal = 0x31;   // completion code

  NetBios(Memory& mem, Cpu& cpu);
  ~NetBios();
  NetBios(const NetBios&) = delete;
  NetBios& operator=(const NetBios&) = delete;

  void Install(FarPtr entry);
  void Int5C(Regs& r);

 private:
  Memory& mem_;
  Cpu& cpu_;
  uint32_t owner_;
};

// Faults the network drivers can be given.
struct NetworkFaults {
  bool responderSilent = false;
  bool spxRefused = false;
  uint8_t replyCompletion = 0;  // non-zero: the responder's packets arrive with it
  bool notLoggedIn = false;
  bool ipxUnloaded = false;  // answers INT 2Fh 7A00h once only
};

// IPX and SPX behind the INT 2Fh 7A00h far entry (function in BX), with
// the workstation's diagnostic responder on socket 0456h. Event control
// blocks complete on the interval marker (the BIOS tick count): a packet
// takes one tick, and due events are handed out whenever the program calls
// in, as it does while it polls an in-use flag.
class Ipx {
 public:
  static constexpr uint8_t kDiagSocket[2] = {0x04, 0x56};   // as on the wire
  static constexpr uint8_t kSpxSocket[2] = {0x40, 0x57};    // the responder's SPX side
  static constexpr uint8_t kInUseSending = 0xFF, kInUseListening = 0xFE;
  static constexpr uint8_t kCancelled = 0xFC, kNoSuchSocket = 0xFF;
  static constexpr size_t kMaxSockets = 20, kMaxListens = 64, kMaxConnections = 8;

  Ipx(Memory& mem, Cpu& cpu, const NetworkProfile& profile, NetworkFaults faults = {});
  ~Ipx();
  Ipx(const Ipx&) = delete;
  Ipx& operator=(const Ipx&) = delete;

  // `entry` is the far-call entry; the INT 2Fh hook goes 8 bytes after it
  // and the NetWare shell's INT 21h hook 16 bytes after it.
  void Install(FarPtr entry);
  void Call(Regs& r);

  size_t PostedCount() const { return listens_.size(); }
  size_t OpenSockets() const { return sockets_.size(); }

 private:
  struct Listen {
    FarPtr ecb;
    uint16_t socket;
    bool spx;
  };
  struct Pending {  // a packet or completion due at a tick
    uint16_t due = 0;
    FarPtr ecb;             // a send to complete (null for a delivery)
    uint8_t code = 0;
    uint16_t socket = 0;    // a delivery: to this socket
    bool spx = false;
    uint16_t connection = 0;
    std::vector<uint8_t> header, data;
  };
  struct Connection {
    uint16_t id, socket;
  };

  static Pending Done(uint16_t due, FarPtr ecb, uint8_t code);
  static Pending Packet(uint16_t due, uint8_t code, uint16_t socket, bool spx, uint16_t connection = 0);
  void Multiplex(Regs& r);
  void Shell(Regs& r);
  uint16_t Now();
  void Pump();
  void Complete(FarPtr ecb, uint8_t code);
  std::vector<uint8_t> Gather(FarPtr ecb, size_t limit);
  void Scatter(FarPtr ecb, const std::vector<uint8_t>& bytes);
  void OpenSocket(Regs& r);
  void CloseSocket(uint16_t socket);
  void Send(FarPtr ecb);
  void SendSequenced(Regs& r, FarPtr ecb);
  void Establish(Regs& r, FarPtr ecb);
  void Terminate(Regs& r, FarPtr ecb);
  std::vector<uint8_t> Answer(uint8_t component, uint8_t type) const;
  void OwnAddress(uint8_t out[10]) const;

  Memory& mem_;
  Cpu& cpu_;
  NetworkProfile profile_;
  NetworkFaults faults_;
  uint32_t owner_;
  FarPtr entry_, previous2F_, previous21_;
  int multiplexAnswers_ = 0;
  std::vector<uint16_t> sockets_;
  std::vector<Listen> listens_;
  std::vector<Pending> pending_;
  std::vector<Connection> connections_;
  uint16_t nextSocket_ = 0x4000, nextConnection_ = 1;
  uint16_t mostSockets_ = 0, mostConnections_ = 0;
};

}  // namespace pc::drivers
