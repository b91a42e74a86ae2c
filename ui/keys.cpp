#include "ui/keys.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>

#include "overlay/records/overlay_block.h"

namespace kv {
namespace {

// Scan codes 10h..32h by keyboard row; blanks are keys that are no letter.
constexpr std::string_view kAltLetters = "QWERTYUIOP    ASDFGHJKL     ZXCVBNM";
static_assert(kAltLetters.size() == key::kAltLast - key::kAltFirst + 1);

constexpr uint8_t kBar = 0xB3;
constexpr int kPromptRow = 24;

bool SameLetters(const uint8_t* a, std::string_view b) {
  for (size_t i = 0; i < b.size(); ++i)
    if (std::toupper(a[i]) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The arrow glyphs 18h..1Bh stand for the arrow keys, never for the
// control codes they share (1Bh is Esc).
int ArrowKey(uint8_t glyph) {
  switch (glyph) {
    case 0x18: return key::kUp;
    case 0x19: return key::kDown;
    case 0x1A: return key::kRight;
    case 0x1B: return key::kLeft;
    default: return 0;
  }
}

}  // namespace

uint8_t AltLetter(int code) {
  if (code < key::kAltFirst || code > key::kAltLast) return 0;
  const char c = kAltLetters[size_t(code - key::kAltFirst)];
  return c == ' ' ? 0 : uint8_t(c);
}

KeyReader::KeyReader(Screen& screen, Sound& sound, pc::FarPtr overlayBlock)
    : screen_(screen), sound_(sound), overlayBlock_(overlayBlock) {}

bool KeyReader::HelpAllowed() const {
  const uint8_t mode = screen_.state().videoMode;
  return (mode == 3 || mode == 7) && screen_.state().promptHold == 0 && !ControllerSession() &&
         hooks_.showHelp;
}

int KeyReader::ReadKeyboard() {
  pc::Regs r;
  r.SetAh(0x01);
  screen_.cpu().Int(0x16, r);
  if (r.Zf()) return 0;
  r = pc::Regs{};
  r.SetAh(0x00);
  screen_.cpu().Int(0x16, r);
  return r.Al() != 0 ? r.Al() : 256 + r.Ah();
}

bool KeyReader::SetIgnoreMenuJump(bool on) {
  const bool before = ignoreJump_;
  // The Esc a pending jump left behind was the jump's, not a key.
  if (on && !before && pending_ == key::kEsc && hooks_.menuJumpPending && hooks_.menuJumpPending())
    pending_ = 0;
  ignoreJump_ = on;
  return before;
}

int KeyReader::Poll() {
  if (!ignoreJump_ && hooks_.menuJumpPending && hooks_.menuJumpPending()) pending_ = key::kEsc;
  if (pending_ != 0) return pending_;
  // Each help the F1 key opens ends with another look at the keyboard;
  // the bound only matters to a source that repeats F1 for ever.
  for (int helps = 0; helps < kMaxDrain; ++helps) {
    int code = ReadKeyboard();
    if (code == 0) {
      pc::Regs idle;
      screen_.cpu().Int(0x28, idle);  // the link runs its exchange here
      code = PollMouse();
    }
    if (cancelWait_) {
      cancelWait_ = false;
      code = key::kEsc;
    }
    pending_ = code;
    if (pending_ == key::kF1 && HelpAllowed()) {
      pending_ = 0;
      hooks_.showHelp();
      continue;
    }
    break;
  }
  if (pending_ == key::kF10Raw) {
    pending_ = key::kF10;
  } else if (pending_ > 256) {
    const uint8_t letter = AltLetter(pending_);
    if (letter && !ignoreJump_ && hooks_.jumpToLetter && hooks_.jumpToLetter(letter)) pending_ = key::kEsc;
  }
  return pending_;
}

int KeyReader::PeekKey() {
  const int code = Poll();
  if (code != key::kMouseMoved) return code;
  // A move carries no key and the position is already published; kept
  // pending it would hide every later key from a loop that only peeks.
  pending_ = 0;
  return 0;
}

int KeyReader::GetKey() {
  ShowMouseCursor();
  int code = 0;
  constexpr uint16_t kBdaTicks = 0x6C;
  uint32_t tick = screen_.memory().Read32(0x40, kBdaTicks);
  for (uint64_t polls = 0, still = 0; code == 0; ++polls) {
    if (polls >= maxWaitPolls_ || still >= maxStillPolls_) {
      pending_ = key::kEsc;  // a source that never answers cancels
    }
    code = Poll();
    const uint32_t now = screen_.memory().Read32(0x40, kBdaTicks);
    still = now == tick ? still + 1 : 0;
    tick = now;
  }
  pending_ = 0;
  RemoveMouseCursor();
  return code;
}

int KeyReader::GetKeyUpper() {
  const int code = GetKey();
  return (code >= 'a' && code <= 'z') ? code - 'a' + 'A' : code;
}

void KeyReader::FlushKeys() {
  // Under a hold F1 is a key like any other, so flushing never opens help.
  ScreenState& st = screen_.state();
  const uint16_t hold = st.promptHold;
  st.promptHold = uint16_t(hold + 1);
  for (int i = 0; i < kMaxDrain && PeekKey() != 0; ++i) pending_ = 0;
  st.promptHold = hold;
}

bool KeyReader::CheckEscape() {
  bool esc = false;
  for (int i = 0; i < kMaxDrain; ++i) {
    const int code = PeekKey();
    if (code == 0) break;
    esc = esc || code == key::kEsc;
    pending_ = 0;
  }
  return esc;
}

int KeyReader::WaitAnyKey() {
  if (hooks_.continuousRefresh) hooks_.continuousRefresh();
  FlushKeys();
  return GetKeyUpper();
}

void KeyReader::Beep() {
  if (hooks_.soundOn && !hooks_.soundOn()) return;
  if (ControllerSession() && hooks_.controllerBeep) hooks_.controllerBeep();
  sound_.Tone(1000, 175);
  sound_.Silence();
}

// --- mouse ---

pc::Regs KeyReader::Mouse(uint16_t ax, uint16_t cx, uint16_t dx) {
  pc::Regs r;
  r.SetAx(ax);
  r.SetCx(cx);
  r.SetDx(dx);
  screen_.cpu().Int(0x33, r);
  return r;
}

bool KeyReader::DriverPresent() {
  const pc::FarPtr v = screen_.cpu().GetVector(0x33);
  if (v.seg == 0 && v.off == 0) return false;
  // A vector left at a bare IRET is no driver, whatever a call would return.
  return screen_.memory().Read8(v.seg, v.off) != kIret;
}

bool KeyReader::ResetMouse() {
  HideMouse();
  if (!DriverPresent()) return false;
  if (Mouse(0x0000).Ax() != 0xFFFF) return false;
  screen_.state().mouseEnabled = 1;
  PollMouse();
  Mouse(0x0004, 0, 0);
  mouseColumn_ = 0;
  mouseRow_ = 0;
  PublishMouse();
  return true;
}

void KeyReader::HideMouse() {
  RemoveMouseCursor();
  screen_.state().mouseEnabled = 0;
}

void KeyReader::ShowMouseCursor() {
  if (!mouseOn() || cursorShown_ || !screen_.IsTextMode()) return;
  cursorColumn_ = mouseColumn_;
  cursorRow_ = mouseRow_;
  savedAttribute_ = uint8_t(screen_.ReadCell(cursorColumn_, cursorRow_));
  screen_.SetCellAttribute(cursorColumn_, cursorRow_, uint8_t(~savedAttribute_ & 0x7F));
  cursorShown_ = true;
}

void KeyReader::RemoveMouseCursor() {
  if (!cursorShown_) return;
  screen_.SetCellAttribute(cursorColumn_, cursorRow_, savedAttribute_);
  cursorShown_ = false;
}

void KeyReader::PublishMouse() {
  const int col = mouseColumn_, row = mouseRow_;
  const bool outside = col < screen_.left() || col > screen_.right() + 1 || row < screen_.top() ||
                       row > screen_.bottom();
  mouseWindowColumn_ = outside ? kMouseOutside : col - screen_.left();
  mouseWindowRow_ = outside ? kMouseOutside : row - screen_.top();
  const pc::FarPtr block = overlayBlock();
  if (block.seg == 0) return;
  auto put = [&](size_t offset, int v) {
    screen_.memory().Write8(block.seg, uint16_t(block.off + offset), uint8_t(v));
  };
  put(offsetof(OverlayBlock, mouseColumn), col);
  put(offsetof(OverlayBlock, mouseRow), row);
  put(offsetof(OverlayBlock, mouseWindowColumn), mouseWindowColumn_);
  put(offsetof(OverlayBlock, mouseWindowRow), mouseWindowRow_);
}

int KeyReader::PollMouse() {
  if (!mouseOn()) return 0;
  if (ControllerSession()) {
    HideMouse();  // the Controller's user has no mouse here
    return 0;
  }
  const pc::Regs r = Mouse(0x0003);
  const int buttons = r.Bx() & 0x03;
  // A driver may report positions past the screen: keep the cell on it.
  const int col = std::clamp(r.Cx() / 8, 0, screen_.columns() - 1);
  const int row = std::clamp(r.Dx() / 8, 0, Screen::kRows - 1);
  int result = 0;
  if (col != mouseColumn_ || row != mouseRow_ || buttons != lastButtons_) {
    const bool wasShown = cursorShown_;
    RemoveMouseCursor();
    mouseColumn_ = col;
    mouseRow_ = row;
    if (wasShown) ShowMouseCursor();
    PublishMouse();
    result = key::kMouseMoved;
  }
  const bool wasDown = lastButtons_ != 0;
  lastButtons_ = buttons;
  if (buttons == 0) return result;
  sound_.Delay(wasDown ? kClickRepeatMs : kClickFirstMs);
  if (buttons & 0x02) return key::kEsc;  // right button, alone or with the left
  return InterpretClick(col, row);
}

int KeyReader::InterpretClick(int column, int row) {
  if (row == 0 && !ignoreJump_ && hooks_.jumpToBarColumn && hooks_.jumpToBarColumn(column)) return key::kEsc;
  if (screen_.windowActive() && column == screen_.right() - 1 && row == screen_.top() - 1)
    return key::kEsc;  // the close box
  // The drawn cursor sits on the cell clicked: read the characters, which
  // it leaves alone.
  auto charAt = [&](int c) { return uint8_t(screen_.ReadCell(c, row) >> 8); };
  const uint8_t clicked = charAt(column);
  if (clicked == kBar) return key::kClickNothing;
  int bar = column - 1;
  while (bar >= 0 && charAt(bar) != kBar) --bar;
  if (bar < 0) return key::kClickNothing;
  uint8_t legend[3];
  for (int i = 0; i < 3; ++i) legend[i] = charAt(bar + 1 + i);
  if (SameLetters(legend, "F10")) return key::kF10Raw;
  if ((legend[0] == 'F' || legend[0] == 'f') && legend[1] >= '1' && legend[1] <= '9')
    return key::kF1 + (legend[1] - '1');
  static constexpr struct {
    std::string_view word;
    int code;
  } kWords[] = {{"Esc", key::kEsc}, {"Ent", key::kEnter}, {"Ins", key::kIns},
                {"Del", key::kDel}, {"End", key::kEnd}};
  for (const auto& w : kWords)
    if (SameLetters(legend, w.word)) return w.code;
  if (row != kPromptRow) return key::kClickNothing;
  // An arrow legend: the arrow under the mouse, else the first one.
  if (const int arrow = ArrowKey(clicked); arrow && column > bar) return arrow;
  if (const int arrow = ArrowKey(legend[0])) return arrow;
  if (legend[0] < 32) return key::kClickNothing;
  return legend[0];
}

}  // namespace kv
