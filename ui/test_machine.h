#pragma once
// A virtual PC for the interface tests: a built-in profile powered on and
// through POST (mode 3, or 7 on a monochrome adapter), with a small stand-in
// for the DOS memory-block calls so saved screens have somewhere to go.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/bios/bios.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "testkit/booted_machine.h"
#include "ui/screen.h"
#include "ui/sound.h"
#include "ui/windows.h"

namespace kv::testkit {

using ::testkit::QuietPost;

// INT 21h 48h/49h over a fixed number of blocks at 2000h.
struct FakeDosBlocks {
  static constexpr uint16_t kFirst = 0x2000;
  static constexpr uint16_t kStride = 0x0200;
  int available = 8;
  std::vector<uint16_t> inUse;
  std::vector<uint16_t> freed;
  std::vector<uint16_t> requests;  // paragraphs asked for

  void Install(pc::Cpu& cpu) {
    cpu.SetVector(0x21, cpu.InstallStub(pc::FarPtr{0x0000, 0x0600},
                                        [this](pc::Regs& r) { Int21(r); }, cpu.NewOwner()));
  }
  void Int21(pc::Regs& r) {
    if (r.Ah() == 0x48) {
      requests.push_back(r.Bx());
      for (int i = 0; i < available; ++i) {
        const uint16_t seg = uint16_t(kFirst + i * kStride);
        if (std::find(inUse.begin(), inUse.end(), seg) != inUse.end()) continue;
        inUse.push_back(seg);
        r.SetAx(seg);
        r.SetCf(false);
        return;
      }
      r.SetAx(8);  // insufficient memory
      r.SetBx(0);
      r.SetCf(true);
    } else if (r.Ah() == 0x49) {
      auto it = std::find(inUse.begin(), inUse.end(), r.es);
      r.SetCf(it == inUse.end());
      if (it == inUse.end()) return r.SetAx(9);
      inUse.erase(it);
      freed.push_back(r.es);
    }
  }
};

inline pc::Profile Profile(const std::string& name, bool mono = false) {
  std::string err;
  auto p = pc::BuiltinProfile(name, &err);
  if (!p) throw std::runtime_error(err);
  if (mono) {
    p->video.kind = pc::VideoKind::kMda;
    p->video.memoryKb = 0;
    p->video.romPresent = false;
  }
  return *p;
}

struct UiMachine {
  explicit UiMachine(const std::string& profile = "at", bool mono = false, bool noSnow = false)
      : booted(Profile(profile, mono), Options(), ::testkit::BootedMachine::Lines::kAsIs,
               profile + (mono ? "-mono" : "")),
        machine(booted.machine()),
        screen(machine.memory(), machine.cpu(), machine.ports()),
        sound(machine.ports()),
        windows(screen, sound) {
    dos.Install(machine.cpu());
    screen.AdoptBiosMode(noSnow);
  }

  static pc::MachineOptions Options() {
    pc::MachineOptions o;
    o.boot = pc::BootMode::kNone;
    return o;
  }

  // The character and attribute at a whole-screen cell, from video memory.
  uint8_t Char(int col, int row) { return machine.memory().Read8(screen.videoSegment(), uint16_t((row * 80 + col) * 2)); }
  uint8_t Attr(int col, int row) {
    return machine.memory().Read8(screen.videoSegment(), uint16_t((row * 80 + col) * 2 + 1));
  }
  std::string Text(int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(Char(col + i, row));
    return s;
  }
  // Fills the page with one character and attribute.
  void Paint(uint8_t ch, uint8_t attr) {
    for (int i = 0; i < 2000; ++i)
      machine.memory().Write16(screen.videoSegment(), uint16_t(i * 2), uint16_t(ch | attr << 8));
  }

  ::testkit::BootedMachine booted;
  pc::Machine& machine;
  FakeDosBlocks dos;
  Screen screen;
  Sound sound;
  WindowManager windows;
};

}  // namespace kv::testkit
