/*
 * Gives programs the answers by which they detect NetBIOS and IPX. Int5C writes the same refusal
 * into the control block and AL, whatever the command. For IPX, a program asks INT 2Fh for the
 * entry address and then far-calls it with a function number in BX; other INT 2Fh requests go on
 * to the earlier handler.
 */
#include "pc/drivers/network.h"

namespace pc::drivers {

NetBios::NetBios(Memory& mem, Cpu& cpu) : mem_(mem), cpu_(cpu), owner_(cpu.NewOwner()) {}
NetBios::~NetBios() { cpu_.RemoveOwner(owner_); }

void NetBios::Install(FarPtr entry) {
  cpu_.InstallStub(entry, [this](Regs& r) { Int5C(r); }, owner_);
  cpu_.SetVector(0x5C, entry);
}

void NetBios::Int5C(Regs& r) {
  // ES:BX is the control block; the codes go in it and in AL.
  mem_.Write8(r.es, uint16_t(r.Bx() + kNcbReturn), kInvalidCommand);
  mem_.Write8(r.es, uint16_t(r.Bx() + kNcbFinal), kInvalidCommand);
  r.SetAl(kInvalidCommand);
}

Ipx::Ipx(Memory& mem, Cpu& cpu, const NetworkProfile& profile)
    : mem_(mem), cpu_(cpu), profile_(profile), owner_(cpu.NewOwner()) {}
Ipx::~Ipx() { cpu_.RemoveOwner(owner_); }

void Ipx::Install(FarPtr entry) {
  entry_ = entry;
  cpu_.InstallStub(entry_, [this](Regs& r) { Call(r); }, owner_);
  // Read before the vector is replaced, or the hook would chain to itself.
  previous2F_ = cpu_.GetVector(0x2F);
  FarPtr hook{uint16_t(entry.off + 8), entry.seg};
  cpu_.InstallStub(hook, [this](Regs& r) { Multiplex(r); }, owner_);
  cpu_.SetVector(0x2F, hook);
}

void Ipx::Multiplex(Regs& r) {
  if (r.Ax() == 0x7A00) {
    r.SetAl(0xFF);
    r.es = entry_.seg;
    r.SetDi(entry_.off);
    return;
  }
  if (!previous2F_.IsNull()) cpu_.CallFar(previous2F_, r);
}

void Ipx::Call(Regs& r) {
  switch (r.Bx()) {
    // The shifts run 24, 16, 8, 0, so 0000ABCDh is stored as 00 00 AB CD.
    case 0x0009: {
      // Network number (big endian, as on the wire), then the node.
      for (int i = 0; i < 4; ++i)
        mem_.Write8(r.es, uint16_t(r.Si() + i), uint8_t(profile_.netNumber >> (24 - 8 * i)));
      for (int i = 0; i < 6; ++i) mem_.Write8(r.es, uint16_t(r.Si() + 4 + i), profile_.node[i]);
      return;
    }
    default:
      return;
  }
}

}  // namespace pc::drivers
