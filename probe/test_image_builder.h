#pragma once
// Test-only: writes DOS and ROM structures into a FakeMachine's memory
// image so the probe and memory-map tests read like the layouts they model.
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "probe/fake_machine.h"

namespace kv::testkit {

inline uint32_t Lin(uint16_t seg, uint16_t off = 0) { return (uint32_t(seg) << 4) + off; }

class ImageBuilder {
 public:
  explicit ImageBuilder(FakeMachine& m) : m_(m) {}

  // A device header; name8 is the 8-byte name field (block devices give
  // their unit count in byte 10 and a name of NULs).
  void Device(uint16_t seg, uint16_t off, pc::FarPtr next, uint16_t attr, std::string_view name8,
              uint8_t units = 0, uint16_t strat = 0x0012, uint16_t intr = 0x001D) {
    const uint32_t a = Lin(seg, off);
    m_.Poke16(a, next.off);
    m_.Poke16(a + 2, next.seg);
    m_.Poke16(a + 4, attr);
    m_.Poke16(a + 6, strat);
    m_.Poke16(a + 8, intr);
    m_.Fill(a + 10, 0, 8);
    if (name8.empty())
      m_.Fill(a + 10, units, 1);
    else
      m_.LoadText(a + 10, name8.substr(0, 8));
  }
  void Mcb(uint16_t seg, char sig, uint16_t owner, uint16_t paras, std::string_view name = {}) {
    const uint32_t a = Lin(seg);
    m_.Fill(a, uint8_t(sig), 1);
    m_.Poke16(a + 1, owner);
    m_.Poke16(a + 3, paras);
    m_.Fill(a + 8, 0, 8);
    m_.LoadText(a + 8, name.substr(0, 8));
  }
  void SubMcb(uint16_t seg, char letter, uint16_t data, uint16_t paras, std::string_view name = {}) {
    Mcb(seg, letter, data, paras, name);
  }
  void Psp(uint16_t seg, uint16_t env) {
    m_.Poke16(Lin(seg), 0x20CD);
    m_.Poke16(Lin(seg, 0x2C), env);
  }
  // Strings, the empty string, and 01h 00h + program path when given.
  void Env(uint16_t seg, std::initializer_list<std::string_view> strings, std::string_view program = {}) {
    uint32_t a = Lin(seg);
    for (auto s : strings) {
      m_.LoadText(a, s);
      m_.Fill(a + s.size(), 0, 1);
      a += uint32_t(s.size()) + 1;
    }
    m_.Fill(a, 0, 1);
    if (!program.empty()) {
      m_.Poke16(a + 1, 1);
      m_.LoadText(a + 3, program);
      m_.Fill(a + 3 + program.size(), 0, 1);
    } else {
      m_.Poke16(a + 1, 0);
    }
  }
  // A table of the file/FCB kind: next pointer and a count.
  void Table(uint16_t seg, uint16_t off, pc::FarPtr next, uint16_t count) {
    m_.Poke16(Lin(seg, off), next.off);
    m_.Poke16(Lin(seg, off) + 2, next.seg);
    m_.Poke16(Lin(seg, off) + 4, count);
  }
  // Memory that answers like an empty bus: FFh and not writable.
  void EmptyBus(uint32_t from, uint32_t to) {
    m_.Fill(from, 0xFF, to - from);
    m_.MarkRom(from, to);
  }
  // ROM code without a signature: varied bytes, not writable.
  void RomData(uint32_t from, uint32_t to) {
    for (uint32_t a = from; a < to; ++a) m_.Fill(a, uint8_t(a * 7 + 3), 1);
    m_.Fill(from, 0xEA, 1);  // never 55h or "M"/"Z"
    m_.MarkRom(from, to);
  }
  // An option ROM: 55h AAh, length in 512-byte blocks, code, a notice.
  void OptionRom(uint32_t at, uint8_t blocks, bool writable, std::string_view notice = {}) {
    const uint32_t size = uint32_t(blocks) * 512;
    for (uint32_t a = at; a < at + size; ++a) m_.Fill(a, uint8_t(a * 5 + 1), 1);
    m_.Fill(at, 0x55, 1);
    m_.Fill(at + 1, 0xAA, 1);
    m_.Fill(at + 2, blocks, 1);
    if (!notice.empty()) {
      m_.Fill(at + 0x0F, 0, 1);
      m_.LoadText(at + 0x10, notice);
      m_.Fill(at + 0x10 + notice.size(), 0, 1);
    }
    if (!writable) m_.MarkRom(at, at + size);
  }
  // INT 21h 30h/52h answers; memory requests fail (no scratch from DOS).
  void Dos(uint8_t major, uint8_t minor, uint16_t listSeg, uint16_t listOff) {
    m_.OnInt(0x21, [=](pc::Regs& r) {
      switch (r.Ah()) {
        case 0x30: r.SetAl(major); r.SetAh(minor); break;
        case 0x52: r.es = listSeg; r.SetBx(listOff); break;
        case 0x48: r.SetAx(8); r.SetCf(true); break;
        default: break;
      }
    });
  }
  void VideoMode(uint8_t mode) {
    m_.OnInt(0x10, [=](pc::Regs& r) {
      if (r.Ah() == 0x0F) r.SetAl(mode);
    });
  }

 private:
  FakeMachine& m_;
};

}  // namespace kv::testkit
