#pragma once
// What each built-in machine is, in one table: the profile tests check the
// profiles against it, the machine tests the hardware, the inventory tests
// what the suite finds on it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/cpu.h"
#include "pc/profile/profile.h"

namespace testkit {

struct ProfileFacts {
  const char* name;
  pc::CpuType cpu;
  pc::FpuType fpu;
  uint32_t baseKb, extendedKb;
  std::vector<uint16_t> serial;    // COM port bases, COM1 first
  std::vector<uint16_t> parallel;  // LPT port bases, LPT1 first
  pc::CmosKind cmos;
  bool slavePic, secondDma;        // AT class: 16 IRQ lines, 8 DMA channels

  int irqLines() const { return slavePic ? 16 : 8; }
  int dmaChannels() const { return secondDma ? 8 : 4; }
};

inline const std::vector<ProfileFacts>& BuiltinProfileFacts() {
  using pc::CmosKind, pc::CpuType, pc::FpuType;
  static const std::vector<ProfileFacts> facts = {
      {"xt", CpuType::k8088, FpuType::kNone, 640, 0, {0x3F8}, {0x378}, CmosKind::kNone, false, false},
      {"at", CpuType::k80286, FpuType::k80287, 640, 384, {0x3F8, 0x2F8}, {0x378}, CmosKind::kAt, true, true},
      {"ps2", CpuType::k80386, FpuType::kNone, 640, 1408, {0x3F8}, {0x3BC}, CmosKind::kPs2, true, true},
      {"386", CpuType::k80386, FpuType::k80387, 640, 3072, {0x3F8, 0x2F8}, {0x378}, CmosKind::kAt, true, true},
      {"xt-dual", CpuType::k8088, FpuType::kNone, 640, 0, {0x3F8}, {0x378}, CmosKind::kNone, false, false},
      {"net", CpuType::k80486, FpuType::k80487, 640, 7168, {0x3F8, 0x2F8}, {0x378}, CmosKind::kAt, true, true},
  };
  return facts;
}

inline const ProfileFacts& FactsOf(std::string_view name) {
  for (const ProfileFacts& f : BuiltinProfileFacts())
    if (name == f.name) return f;
  throw std::out_of_range("no facts for profile " + std::string(name));
}

}  // namespace testkit
