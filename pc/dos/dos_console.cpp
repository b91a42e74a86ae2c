// Console functions of INT 21h: 01h-0Ch. Input comes from the BIOS keyboard
// (INT 16h); while it waits DOS raises the idle interrupt 28h, so resident
// programs get time. Output goes through INT 29h to the BIOS TTY.
#include <string>

#include "pc/dos/dos.h"
#include "pc/dos/process_manager.h"

namespace pc::dos {
namespace {
constexpr uint8_t kCtrlC = 0x03;
constexpr uint16_t kCtrlBreakKey = 0x0000;  // what the BIOS leaves for Ctrl-Break
constexpr size_t kMaxDollarString = 0x10000;  // one segment at most
}  // namespace

bool Dos::KeyReady() {
  if (pendingScan_ >= 0) return true;
  Regs r;
  r.SetAh(0x01);
  cpu_.Int(0x16, r);
  return !r.Zf();
}

uint16_t Dos::WaitKey() {
  for (;;) {
    if (KeyReady()) {
      Regs r;
      r.SetAh(0x00);
      cpu_.Int(0x16, r);
      return r.Ax();
    }
    Regs idle;
    ++state_.idleCalls;
    cpu_.Int(0x28, idle);
    if (idle_) idle_();
    else clock_.WaitForEvent(Clock::FromMs(10));
  }
}

void Dos::ControlC() {
  // DOS shows the break, then asks INT 23h. A handler that returns with
  // carry set wants the program ended; one that returns clear has the
  // call carry on (a handler may also never return: COMMAND's own, at
  // its prompt, goes back to the prompt).
  PutChar('^');
  PutChar('C');
  PutChar('\r');
  PutChar('\n');
  Regs c;
  c.SetCf(false);
  cpu_.Int(0x23, c);
  if (c.Cf()) processes_->Terminate(0, kExitCtrlC);
}

void Dos::CheckBreak() {
  // Console output looks at the keyboard for Ctrl-C (and the null key
  // Ctrl-Break leaves), so a long TYPE can be stopped with BREAK OFF.
  if (pendingScan_ >= 0) return;
  Regs r;
  r.SetAh(0x01);
  cpu_.Int(0x16, r);
  if (r.Zf() || (r.Al() != kCtrlC && r.Ax() != 0x0000)) return;
  Regs take;
  take.SetAh(0x00);
  cpu_.Int(0x16, take);
  ControlC();
}

void Dos::PutChar(uint8_t c) {
  if (consoleTap_) consoleTap_(c);
  Regs r;
  r.SetAl(c);
  cpu_.Int(0x29, r);
}

int Dos::CursorColumn() {
  uint8_t page = mem_.Read8(0x40, 0x62) & 7;
  return mem_.Read8(0x40, uint16_t(0x50 + page * 2));
}

void Dos::ConsoleOut(uint8_t c) {
  if (c != '\t') {
    PutChar(c);
    return;
  }
  // Tab stops every eight columns, counted from where the cursor is.
  for (int n = 8 - CursorColumn() % 8; n > 0; --n) PutChar(' ');
}

void Dos::BufferedInput(Regs& r) {
  const uint16_t seg = r.ds, off = r.Dx();
  const uint8_t max = mem_.Read8(seg, off);
  if (max == 0) return;
  std::string line;
  // Columns each character took on screen, so backspace erases all of it:
  // a tab runs to the next stop, a control character shows as ^X.
  std::string widths;
  auto echo = [&](uint8_t ch) {
    int width = 1;
    if (ch == '\t') {
      width = 8 - CursorColumn() % 8;
      ConsoleOut(ch);
    } else if (ch < 0x20) {
      width = 2;
      PutChar('^');
      PutChar(uint8_t(ch + 0x40));
    } else {
      PutChar(ch);
    }
    widths.push_back(char(width));
  };
  for (;;) {
    uint16_t key = WaitKey();
    uint8_t ch = uint8_t(key);
    if (ch == '\r') break;
    if (ch == kCtrlC || key == kCtrlBreakKey) {
      ControlC();
      line.clear();
      widths.clear();
      continue;
    }
    if (ch == 0x08) {  // backspace erases on screen too
      if (!line.empty()) {
        line.pop_back();
        for (int n = widths.back(); n > 0; --n) {
          PutChar(0x08);
          PutChar(' ');
          PutChar(0x08);
        }
        widths.pop_back();
      }
      continue;
    }
    if (ch == 0x1B) {  // Esc: the line is cancelled, a fresh one starts below
      PutChar('\\');
      PutChar('\r');
      PutChar('\n');
      line.clear();
      widths.clear();
      continue;
    }
    if (ch == 0 || ch == 0xE0) continue;  // extended keys have no place in a line
    if (line.size() + 1 >= max) {
      PutChar(0x07);
      continue;
    }
    line.push_back(char(ch));
    echo(ch);
  }
  PutChar('\r');
  mem_.Write8(seg, uint16_t(off + 1), uint8_t(line.size()));
  mem_.WriteFar(seg, uint16_t(off + 2), line.data(), line.size());
  mem_.Write8(seg, uint16_t(off + 2 + line.size()), '\r');
}

bool Dos::ConsoleInt21(Regs& r) {
  auto readChar = [&](bool echo, bool checkBreak) {
    uint8_t ch = 0;
    // Bounded like the keys themselves: each round takes one.
    for (int round = 0; round < 0x10000; ++round) {
      if (pendingScan_ >= 0) {
        ch = uint8_t(pendingScan_);
        pendingScan_ = -1;
      } else {
        uint16_t key = WaitKey();
        ch = uint8_t(key);
        if (key == kCtrlBreakKey && checkBreak) {
          ch = kCtrlC;
        } else if (ch == 0 || ch == 0xE0) {
          ch = 0;  // an extended key: 0 now, the scan code on the next call
          pendingScan_ = key >> 8;
        }
      }
      if (!checkBreak || ch != kCtrlC) break;
      // A handler that returns has the read start again.
      ControlC();
    }
    if (echo && ch) ConsoleOut(ch);
    r.SetAl(ch);
  };
  switch (r.Ah()) {
    case 0x01:
      readChar(true, true);
      return true;
    case 0x02:
      CheckBreak();
      ConsoleOut(r.Dl());
      r.SetAl(r.Dl() == '\t' ? ' ' : r.Dl());  // a tab went out as blanks
      return true;
    case 0x03:  // AUX input: nothing is wired to AUX
      r.SetAl(0);
      return true;
    case 0x04:
      return true;
    case 0x05: {  // PRN output through the BIOS printer service
      Regs p;
      p.SetAh(0x00);
      p.SetAl(r.Dl());
      p.SetDx(0);
      cpu_.Int(0x17, p);
      return true;
    }
    case 0x06:
      if (r.Dl() == 0xFF) {
        if (!KeyReady()) {
          r.SetAl(0);
          r.SetZf(true);
          return true;
        }
        readChar(false, false);
        r.SetZf(false);
      } else {
        PutChar(r.Dl());
        r.SetAl(r.Dl());
      }
      return true;
    case 0x07:
      readChar(false, false);
      return true;
    case 0x08:
      readChar(false, true);
      return true;
    case 0x09: {
      CheckBreak();
      for (size_t i = 0; i < kMaxDollarString; ++i) {
        uint8_t c = mem_.Read8(r.ds, uint16_t(r.Dx() + i));
        if (c == '$') break;
        ConsoleOut(c);
      }
      r.SetAl('$');
      return true;
    }
    case 0x0A:
      BufferedInput(r);
      return true;
    case 0x0B: {
      // A status check is a poll: it gives resident programs their time.
      Regs idle;
      cpu_.Int(0x28, idle);
      r.SetAl(KeyReady() ? 0xFF : 0x00);
      return true;
    }
    case 0x0C: {
      // Flush the type-ahead, then run the input function named in AL.
      pendingScan_ = -1;
      while (KeyReady()) {
        Regs k;
        k.SetAh(0x00);
        cpu_.Int(0x16, k);
      }
      uint8_t fn = r.Al();
      if (fn == 0x01 || fn == 0x06 || fn == 0x07 || fn == 0x08 || fn == 0x0A) {
        r.SetAh(fn);
        ConsoleInt21(r);
        r.SetAh(0x0C);
      } else {
        r.SetAl(0);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pc::dos
