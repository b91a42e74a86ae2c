#pragma once
// The input side on a booted machine: keys go into the BIOS keyboard
// buffer, a small INT 33h driver plays back mouse reports, an INT 28h
// stub counts idle calls and may type a key from there.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "pc/bios/bios.h"
#include "ui/keys.h"
#include "ui/test_machine.h"

namespace kv::testkit {

// BIOS words (scan << 8 | character) of a few keys.
namespace word {
inline constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kBackspace = 0x0E08, kTab = 0x0F09;
inline constexpr uint16_t kF1 = 0x3B00, kF2 = 0x3C00, kF10 = 0x4400, kF11 = 0x8500, kF12 = 0x8600;
inline constexpr uint16_t kUp = 0x4800, kLeft = 0x4B00, kGreyRight = 0x4DE0, kDel = 0x5300;
inline uint16_t Char(char c) { return uint16_t(0x1E00 | uint8_t(c)); }  // scan code does not matter
inline uint16_t Alt(uint8_t scan) { return uint16_t(scan << 8); }
}  // namespace word

struct FakeMouse {
  struct Report {
    int x = 0, y = 0, buttons = 0;
  };
  std::vector<Report> reports;  // one per AX=3 call; the last one repeats
  size_t next = 0;
  int resets = 0;
  int sets = 0;
  std::function<void()> onRead;  // runs at every AX=3 call

  void Install(pc::Cpu& cpu) {
    cpu.SetVector(0x33, cpu.InstallStub(pc::FarPtr{0x0000, 0x0620}, [this](pc::Regs& r) { Int33(r); },
                                        cpu.NewOwner()));
  }
  void Int33(pc::Regs& r) {
    switch (r.Ax()) {
      case 0x0000:
        ++resets;
        r.SetAx(0xFFFF);
        r.SetBx(2);
        break;
      case 0x0003: {
        if (onRead) onRead();
        Report rep = reports.empty() ? Report{} : reports[std::min(next, reports.size() - 1)];
        if (next < reports.size()) ++next;
        r.SetBx(uint16_t(rep.buttons));
        r.SetCx(uint16_t(rep.x));
        r.SetDx(uint16_t(rep.y));
        break;
      }
      case 0x0004:
        ++sets;
        break;
      default:
        break;
    }
  }
};

struct InputMachine : UiMachine {
  explicit InputMachine(const std::string& profile = "at") : UiMachine(profile), keys(screen, sound) {
    keys.SetMaxWaitPolls(2000);  // an empty buffer ends a wait quickly, with Esc
    machine.cpu().SetVector(0x28, machine.cpu().InstallStub(pc::FarPtr{0x0000, 0x0610},
                                                            [this](pc::Regs&) { Idle(); },
                                                            machine.cpu().NewOwner()));
  }
  void Idle() {
    ++idleCalls;
    if (onIdle) onIdle();
  }
  // Through INT 16h 05h, as a program stuffs the keyboard buffer.
  void Type(uint16_t w) {
    pc::Regs r;
    r.SetAh(0x05);
    r.SetCx(w);
    machine.cpu().Int(0x16, r);
  }
  void Type(std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) Type(w);
  }
  void TypeText(std::string_view text) {
    for (char c : text) Type(word::Char(c));
  }
  // Puts text straight into video memory at a whole-screen cell.
  void Write(int col, int row, std::string_view text, uint8_t attr = 0x07) {
    for (size_t i = 0; i < text.size(); ++i)
      machine.memory().Write16(screen.videoSegment(), uint16_t((row * 80 + col + int(i)) * 2),
                               uint16_t(uint8_t(text[i]) | attr << 8));
  }

  KeyReader keys;
  int idleCalls = 0;
  std::function<void()> onIdle;
};

}  // namespace kv::testkit
