/*
 * Builds a BIOS with its own memory, CPU, clock and ports, so a test can call services and look at
 * what they left behind. A test picks a profile, constructs a Rig, sets inputs such as scan codes,
 * in-service bits or CMOS bytes, and raises interrupts with Call or Keys. Writes to the fake
 * interrupt controllers, timer and port 61h are logged in order for Count. The BIOS gets neither
 * an idle nor a boot callback, so its waits move the clock themselves.
 */
#pragma once
// A BIOS on a bare bus for tests: small fakes stand in for the interrupt
// controllers, timer, keyboard port, system port and real-time clock.
#include <array>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/bios/rom_image.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "pc/profile/profile.h"

namespace pc::testkit {

inline Profile XtProfile() {
  Profile p;
  p.name = "xt";
  p.cpu = CpuType::k8088;
  p.baseKb = 640;
  p.keyboard = KeyboardKind::kXt;
  p.video.kind = VideoKind::kCga;
  p.diskettes = {DisketteKind::k360, DisketteKind::k360};
  p.fixedDisks = {FixedDiskProfile{}};
  p.serial = {SerialProfile{0x3F8, 4, true}, SerialProfile{0x2F8, 3, false}};
  p.parallel = {ParallelProfile{0x378, true}};
  p.gamePort = true;
  p.bios.model = 0xFE;
  p.bios.configTable = false;
  return p;
}

// The slavePic flag makes Install hook INT 70h and the handlers for IRQ 9 to 15, which the XT
// profile leaves out.
inline Profile AtProfile() {
  Profile p;
  p.name = "at";
  p.cpu = CpuType::k80286;
  p.fpu = FpuType::k80287;
  p.baseKb = 640;
  p.extendedKb = 384;
  p.bus = Bus::kIsa16;
  p.slavePic = true;
  p.cmos = CmosKind::kAt;
  p.keyboard = KeyboardKind::kAt;
  p.video.kind = VideoKind::kVga;
  p.diskettes = {DisketteKind::k1200, DisketteKind::k1440};
  p.fixedDisks = {FixedDiskProfile{}};
  p.serial = {SerialProfile{0x3F8, 4, true}, SerialProfile{0x2F8, 3, true}};
  p.parallel = {ParallelProfile{0x378, true}, ParallelProfile{0x278, true}};
  p.bios.model = 0xFC;
  p.bios.submodel = 0x01;
  p.bios.date = "11/15/85";
  return p;
}

struct Screen : PostScreen {
  std::vector<std::string> lines;
  void Line(std::string_view t) override { lines.emplace_back(t); }
  // Matches a whole line, not a part of one.
  bool Has(std::string_view t) const {
    for (const auto& l : lines)
      if (l == t) return true;
    return false;
  }
};

struct Rig {
  explicit Rig(Profile p)
      : profile(std::move(p)),
        ports(clock),
        mem(profile.baseKb, profile.extendedKb),
        cpu(mem, clock, profile.cpu),
        bios(mem, ports, cpu, clock, profile) {
    auto record = [this](uint16_t port, uint8_t v) { writes.emplace_back(port, v); };
    // Reading port 20h gives isr1 whatever command was written before, and an EOI does not clear
    // it. A test that needs the bit gone must reset it itself.
    pic1 = ports.Claim("test master PIC", 0x20, 2, [this](uint16_t p) { return p == 0x20 ? isr1 : uint8_t(0); }, record);
    pic2 = ports.Claim("test slave PIC", 0xA0, 2, [this](uint16_t p) { return p == 0xA0 ? isr2 : uint8_t(0); }, record);
    pit = ports.Claim("test PIT", 0x40, 4, [](uint16_t) { return uint8_t(0); }, record);
    kbd = ports.Claim(
        "test keyboard", 0x60, 2,
        [this](uint16_t port) -> uint8_t {
          if (port == 0x61) return port61;
          // Each read of port 60h uses up one scan code, and an empty queue reads as 0.
          uint8_t v = scan.empty() ? 0 : scan.front();
          if (!scan.empty()) scan.pop_front();
          return v;
        },
        [this](uint16_t port, uint8_t v) {
          if (port == 0x61) {
            port61 = v;
            writes.emplace_back(port, v);
          }
        });
    rtc = ports.Claim(
        "test RTC", 0x70, 2, [this](uint16_t port) { return port == 0x71 ? cmos[cmosIndex] : uint8_t(0xFF); },
        [this](uint16_t port, uint8_t v) {
          if (port == 0x70)
            cmosIndex = v & 0x7F;
          else
            cmos[cmosIndex] = v;
        });
    // The fake clock does not tick, and reading register 0Ch does not clear it as the real chip
    // would. These bytes stay as they are until a test or the BIOS writes them.
    cmos[0x0A] = 0x26;
    cmos[0x0B] = 0x02;
    cmos[0x0D] = 0x80;
    bios.Install();
    // The state POST leaves: an empty keyboard ring.
    mem.Write16(kBdaSeg, kBdaKbHead, kBdaKbRing);
    mem.Write16(kBdaSeg, kBdaKbTail, kBdaKbRing);
    mem.Write16(kBdaSeg, kBdaKbStart, kBdaKbRing);
    mem.Write16(kBdaSeg, kBdaKbEnd, kBdaKbRingEnd);
  }

  // Feeds scan codes through INT 09h, one interrupt per byte.
  void Keys(std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) {
      // The byte must be queued before the interrupt, because the handler fetches it from port
      // 60h.
      scan.push_back(c);
      Regs r;
      cpu.Int(0x09, r);
    }
  }
  Regs Call(uint8_t vec, uint16_t ax, Regs r = {}) {
    // The ax argument replaces any AX already in r; the other registers go in as given.
    r.SetAx(ax);
    cpu.Int(vec, r);
    return r;
  }
  size_t Count(uint16_t port, uint8_t value) const {
    size_t n = 0;
    for (auto& w : writes) n += w.first == port && w.second == value;
    return n;
  }

  // Members are built in this order, whatever the constructor's list says: memory needs the
  // profile's sizes, and the CPU needs memory and clock. The BIOS comes last, so it is destroyed
  // first, while the CPU it unregisters from still exists.
  Profile profile;
  Clock clock;
  Ports ports;
  Memory mem;
  Cpu cpu;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  std::deque<uint8_t> scan;
  uint8_t port61 = 0;
  uint8_t isr1 = 0, isr2 = 0;  // what the controllers report in service
  std::array<uint8_t, 128> cmos{};
  uint8_t cmosIndex = 0;
  PortRange pic1, pic2, pit, kbd, rtc;
  Bios bios;
};

}  // namespace pc::testkit
