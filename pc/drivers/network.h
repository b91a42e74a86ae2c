#pragma once
#include <cstdint>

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

// IPX: INT 2Fh 7A00h gives its far-call entry; function 09h (BX) reads
// the machine's own internetwork address.
class Ipx {
 public:
  Ipx(Memory& mem, Cpu& cpu, const NetworkProfile& profile);
  ~Ipx();
  Ipx(const Ipx&) = delete;
  Ipx& operator=(const Ipx&) = delete;

  // `entry` is the far-call entry; the INT 2Fh hook goes 8 bytes after it.
  void Install(FarPtr entry);
  void Call(Regs& r);

 private:
  void Multiplex(Regs& r);

  Memory& mem_;
  Cpu& cpu_;
  NetworkProfile profile_;
  uint32_t owner_;
  FarPtr entry_, previous2F_;
};

}  // namespace pc::drivers
