#include "utilities/terminal_mode.h"

#include <array>

#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

constexpr int kRows = 24, kColumns = 80;
constexpr uint16_t kF3 = 317, kF4 = 318;
constexpr int kPollsPerKeyCheck = 4;
constexpr uint8_t kVideoInterrupt = 0x10, kScrollUp = 0x06;
constexpr uint8_t kPlainAttribute = 0x0F;
constexpr uint16_t kStdout = 1;
constexpr uint8_t kBackspace = 0x08, kCarriageReturn = 0x0D;
constexpr uint32_t kSlowest = 150, kFastest = 153600;
constexpr int kFields = 8;
constexpr char kStatusLine[] =
    "\263F1 Help \263COM :\263B xxxxx\263D x\263P space\263S x\263E off\263F xxxxxx\263C off\263IRQ none\263 Esc Exit\263";
constexpr std::array<uint8_t, 5> kParities{0, 1, 3, 5, 7};
constexpr std::array<uint8_t, 7> kIrqs{0, 2, 3, 4, 5, 6, 7};

template <size_t N>
uint8_t Cycle(const std::array<uint8_t, N>& values, uint8_t now, bool forward) {
  size_t i = 0;
  while (i < N && values[i] != now) ++i;
  if (i == N) return values[0];
  return values[forward ? (i + 1) % N : (i + N - 1) % N];
}

}  // namespace

void StepSetting(TerminalSettings& s, int field, bool forward) {
  switch (field) {
    case 0:
      if (forward) {
        s.baud = s.baud >= kFastest ? kSlowest : s.baud * 2;
      } else {
        s.baud = s.baud <= kSlowest ? kFastest : s.baud / 2;
      }
      break;
    case 1: s.dataBits = uint8_t(forward ? (s.dataBits >= 8 ? 5 : s.dataBits + 1) : (s.dataBits <= 5 ? 8 : s.dataBits - 1)); break;
    case 2: s.parity = Cycle(kParities, s.parity, forward); break;
    case 3: s.stopBits = s.stopBits == 1 ? 2 : 1; break;
    case 4: s.echo = !s.echo; break;
    case 5: s.displayType = uint8_t(forward ? (s.displayType + 1) % 5 : (s.displayType + 4) % 5); break;
    case 6: s.colour = !s.colour; break;
    case 7: s.irq = Cycle(kIrqs, s.irq, forward); break;
    default: break;
  }
}

std::string ControlName(uint8_t byte) {
  static const char* const kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",
                                         "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                         "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  return byte < 32 ? kNames[byte] : std::string(1, char(byte));
}

void TerminalMode::PutAt(int column, int row, const std::string& text) { PutText(c_, column, row, c_.Text(text)); }

int TerminalMode::SelectSerialPort(int row) {
  const OverlayBlock block = ReadRecord<OverlayBlock>(c_.memory(), block_);
  std::string title = "Select Serial Port (";
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    if (block.serialPort[i] == 0) continue;
    title += std::string(any ? ", " : "") + char('1' + i);
    any = true;
  }
  title += ")";
  if (!any) {
    MessageBox(c_, c_.Text("No serial ports found"));
    return -1;
  }
  const uint16_t saved = SaveScreen(c_);
  OpenWindow(c_, block.menuColumns[block.currentMenu % 12] + 2, row, 40, 1, c_.Text(title), false);
  int chosen = -1;
  for (int i = 0; i < kKeyLimit; ++i) {
    SetCursor(c_, 1, 0);
    const uint16_t key = GetKeyUpper(c_);
    if (key == key::kEsc) break;
    if (key >= '1' && key <= '4' && block.serialPort[key - '1'] != 0) {
      chosen = key - '1';
      break;
    }
  }
  if (saved) RestoreScreen(c_, saved);
  return chosen;
}

void TerminalMode::UseTerminalColour() {
  if (s_.colour) {
    UseInfoColor1(c_);
  } else {
    SetForeground(c_, 15);
    SetBackground(c_, 0);
  }
}

void TerminalMode::Clear() {
  UseTerminalColour();
  for (int r = 0; r < kRows; ++r) BlankField(c_, 0, r, kColumns);
  s_.x = s_.y = 0;
}

void TerminalMode::Scroll() {
  pc::Regs r;
  r.SetAh(kScrollUp);
  r.SetAl(1);
  r.SetBh(s_.colour ? GetAttribute(c_) : kPlainAttribute);
  r.SetCx(0x0000);
  r.SetDx(uint16_t((kRows - 1) << 8 | (kColumns - 1)));
  m_.Int(kVideoInterrupt, r);
}

void TerminalMode::NewLine() {
  s_.x = 0;
  if (++s_.y > kRows - 1) {
    Scroll();
    s_.y = kRows - 1;
  }
}

void TerminalMode::Show(uint8_t byte) {
  UseTerminalColour();
  switch (s_.displayType) {
    case 0:
      if (s_.x > 78) NewLine();
      PutHex8(c_, s_.x, s_.y, byte);
      PutAt(s_.x + 2, s_.y, " ");
      s_.x += 3;
      break;
    case 1: {
      if (s_.x > 77) NewLine();
      const std::string n = std::to_string(byte);
      PutAt(s_.x, s_.y, std::string(3 - n.size(), ' ') + n);
      s_.x += 4;
      break;
    }
    case 2:
      if (s_.x > 76) NewLine();
      PutAt(s_.x, s_.y, ControlName(byte));
      s_.x += 4;
      break;
    case 3:
      if (byte == kBackspace) {
        if (s_.x == 0 && s_.y > 0) {
          s_.x = kColumns;
          --s_.y;
        }
        if (s_.x > 0) {
          --s_.x;
          PutAt(s_.x, s_.y, " ");
        }
      } else if (byte == kCarriageReturn) {
        NewLine();
      } else if (byte >= 0x20) {
        PutAt(s_.x, s_.y, std::string(1, char(byte)));
        ++s_.x;
      }
      break;
    default:
      WriteByte(c_, kStdout, byte);
      s_.x = GetCursorColumn(c_);
      s_.y = GetCursorRow(c_);
      break;
  }
  if (s_.x >= kColumns) {
    s_.x = 0;
    ++s_.y;
  }
  if (s_.y > kRows - 1) {
    Scroll();
    s_.y = kRows - 1;
  }
  SetCursor(c_, s_.x, s_.y);
}

void TerminalMode::DrawField(int field) {
  static const char* const kParityNames[8] = {"None ", "Odd  ", "", "Even ", "", "Mark ", "", "Space"};
  static const char* const kTypes[5] = {"HEX.  ", "DEC.  ", "ASCII ", "TEXT  ", "STDOUT"};
  switch (field) {
    case 0: {
      const std::string n = std::to_string(s_.baud);
      PutAt(17, 24, std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') + n);
      break;
    }
    case 1: PutAt(26, 24, std::to_string(s_.dataBits)); break;
    case 2: PutAt(30, 24, kParityNames[s_.parity & 7]); break;
    case 3: PutAt(38, 24, std::to_string(s_.stopBits)); break;
    case 4: PutAt(42, 24, s_.echo ? "On " : "Off"); break;
    case 5: PutAt(48, 24, kTypes[s_.displayType % 5]); break;
    case 6: PutAt(57, 24, s_.colour ? "On " : "Off"); break;
    case 7: PutAt(65, 24, s_.irq == 0 ? "None" : "   " + std::to_string(s_.irq)); break;
    default: break;
  }
}

void TerminalMode::DrawStatusLine() {
  if (s_.colour) {
    UseHeadingColor(c_);
  } else {
    SetForeground(c_, 7);
    SetBackground(c_, 0);
  }
  BlankField(c_, 0, 24, kColumns);
  PutAt(0, 24, kStatusLine);
  PutAt(13, 24, std::to_string(s_.portIndex + 1));
  for (int f = 0; f < kFields; ++f) DrawField(f);
}

void TerminalMode::EditSettings() {
  const bool colourAtEntry = s_.colour;
  auto statusColour = [&] {
    if (colourAtEntry) {
      UseHeadingColor(c_);
    } else {
      SetForeground(c_, 7);
      SetBackground(c_, 0);
    }
  };
  DrawStatusLine();
  SetForeground(c_, 7);
  SetBackground(c_, 0);
  BlankField(c_, 0, 23, kColumns);
  PutTextCentred(c_, 39, 23, "\304\304 Use \033\032 to select settings. Use \030\031 to change it \304\304\304");
  int field = 0;
  for (int i = 0; i < kKeyLimit; ++i) {
    if (colourAtEntry) {
      UseHighlightColor(c_);
    } else {
      SetForeground(c_, 0);
      SetBackground(c_, 7);
    }
    DrawField(field);
    const uint16_t key = GetKey(c_);
    statusColour();
    DrawField(field);
    if (key == key::kEnter || key == key::kEsc || key == kF3) {
      SetForeground(c_, 7);
      SetBackground(c_, 0);
      BlankField(c_, 0, 23, kColumns);
      if (s_.colour != colourAtEntry) Clear();
      SetDisplayFormat(c_, s_.displayType == 0 ? 0 : 1);
      return;
    }
    if (key == key::kLeft) field = (field + kFields - 1) % kFields;
    if (key == key::kRight) field = (field + 1) % kFields;
    if (key == ' ' || key == key::kDown || key == key::kUp) {
      StepSetting(s_, field, key != key::kUp);
      statusColour();
      DrawField(field);
    }
  }
}

void TerminalMode::Run() {
  s_ = TerminalSettings{};
  const int index = SelectSerialPort(7);
  if (index < 0) return;
  const OverlayBlock block = ReadRecord<OverlayBlock>(c_.memory(), block_);
  const uint16_t base = block.serialPort[index];
  if (block.linkActive && base == block.linkPortBase) {
    MessageBox(c_, c_.Text("Port is currently used for remote diagnostics"));
    return;
  }
  const uint8_t savedFormat = GetDisplayFormat(c_);
  SetDisplayFormat(c_, s_.displayType == 0 ? 0 : 1);
  s_.portIndex = index;
  const uint16_t savedScreen = SaveScreen(c_);
  bool open = port_.Open({base, s_.baud, s_.dataBits, s_.parity, s_.stopBits, s_.irq});
  if (open) {
    HideMouse(c_);
    SetPromptLine(c_, c_.Text("\263F3 View/Change settings\263F4 Clear screen\263"));
    EnterFullScreen(c_);
    Clear();
  }
  for (int i = 0; open && i < kKeyLimit; ++i) {
    SetCursor(c_, s_.x, s_.y);
    uint8_t byte = 0;
    // A look at the keyboard lets the link run its exchange, which can
    // take longer than a character: a polled port is read a few times
    // in between.
    for (int poll = 0; poll < kPollsPerKeyCheck; ++poll) {
      if (port_.Receive(&byte)) {
        Show(byte);
      } else {
        m_.WaitMs(1);
      }
    }
    if (PeekKey(c_) == 0) continue;
    const uint16_t key = GetKey(c_);
    if (key == key::kEsc) {
      port_.Close();
      SetDisplayFormat(c_, savedFormat);
      m_.WaitMs(500);
      break;
    }
    if (key == kF3) {
      port_.Close();
      EditSettings();
      open = port_.Open({base, s_.baud, s_.dataBits, s_.parity, s_.stopBits, s_.irq});
      if (!open) break;
      SetPromptLine(c_, c_.Text("\263F3 View/Change settings\263F4 Clear screen\263"));
      Clear();
    } else if (key == kF4) {
      Clear();
    } else {
      port_.Send(uint8_t(key));
      if (s_.echo) Show(uint8_t(key));
    }
  }
  if (port_.IsOpen()) port_.Close();
  if (open) LeaveFullScreen(c_);
  if (savedScreen) RestoreScreen(c_, savedScreen);
}

}  // namespace kv
