#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "host/view.h"

namespace host {

// Set-1 make codes of the keys the maps below refer to.
inline constexpr uint8_t kScanEsc = 0x01;
inline constexpr uint8_t kScanBackspace = 0x0E;
inline constexpr uint8_t kScanTab = 0x0F;
inline constexpr uint8_t kScanEnter = 0x1C;
inline constexpr uint8_t kScanCtrl = 0x1D;
inline constexpr uint8_t kScanLeftShift = 0x2A;
inline constexpr uint8_t kScanAlt = 0x38;
inline constexpr uint8_t kScanSpace = 0x39;
inline constexpr uint8_t kScanBreakBit = 0x80;
inline constexpr uint8_t kScanExtended = 0xE0;

// Modifier bits for WithModifiers.
inline constexpr int kModShift = 1;
inline constexpr int kModCtrl = 2;
inline constexpr int kModAlt = 4;

// A press and release of one key; `extended` keys (the grey cursor block)
// carry an E0 prefix on both.
KeyStroke Tap(uint8_t make, bool extended = false);
// Wraps a stroke in modifier presses (Ctrl, Alt, Shift in that order) and
// their releases in reverse order.
KeyStroke WithModifiers(KeyStroke key, int modifiers);

// Key names as scripts write them, case-insensitive: F1..F12, Up, Down,
// Left, Right, Home, End, PgUp, PgDn, Ins, Del, Enter, Esc, Tab, ShiftTab,
// Backspace, Space, CtrlBreak, CtrlAltDel, PrtSc, Pause, KP0..KP9, a single
// character, and any of those after Ctrl+, Alt+ or Shift+ prefixes
// ("Alt+F4", "Ctrl+Left", "Ctrl+Alt+X"). With a modifier a letter names the
// key, so "Alt+x" and "Alt+X" are the same stroke.
std::optional<KeyStroke> KeyByName(std::string_view name);

// The strokes a US keyboard needs to produce one character: printable ASCII
// (shifted ones inside LShift make/break), CR or LF as Enter, Tab,
// Backspace, Esc, and control characters as Ctrl+letter. Empty scanCodes for
// a character no key gives.
KeyStroke KeyForChar(char c);

// One key as the host terminal reports it: a curses function-key code, or a
// raw byte (`alt` when an ESC came just before it).
std::optional<KeyStroke> KeyForCursesKey(int code);
std::optional<KeyStroke> KeyForCursesName(std::string_view cursesName);
std::optional<KeyStroke> KeyForHostByte(uint8_t byte, bool alt);

// One read of host input: either a curses key code or a raw byte.
struct HostKey {
  bool function = false;
  int code = 0;
};
// Turns a batch of host input into strokes. A lone ESC followed at once by
// another byte is how terminals send Alt+key.
std::vector<KeyStroke> DecodeHostKeys(const std::vector<HostKey>& batch);

}  // namespace host
