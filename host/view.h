#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/input/input_reports.h"

namespace host {

// What a front end sees of the display it shows.
struct ScreenView {
  bool text = true;
  // text modes: char | attribute << 8, row-major
  int cols = 80, rows = 25;
  std::vector<uint16_t> cells;
  int cursorRow = 0, cursorCol = 0;
  bool cursorVisible = true;
  bool blinkEnabled = true;  // attribute bit 7 blinks instead of a bright background
  bool textPalette = false;  // text colours are rgb[0..15] (EGA and later), not the fixed CGA ones
  // graphics modes: palette indices, row-major
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::array<uint32_t, 256> rgb{};  // 0xRRGGBB per palette index
  uint64_t generation = 0;          // changes whenever video memory or mode changes
};

// Front ends and scripts time what they show in the PC's master-oscillator
// ticks; the Controller's view counts its host clock in the same unit, so
// one script language times both programs alike.
using Ticks = uint64_t;
inline constexpr uint64_t kTicksPerSecond = 14'318'180;
constexpr Ticks TicksFromMs(uint64_t ms) { return ms * kTicksPerSecond / 1000; }

// What the front panel's lamps show of the machine's modem.
struct PanelLamps {
  bool modem = false;    // a COM port has a modem
  bool ringing = false;  // a call rings, not yet answered
  int rings = 0;         // rings of that call so far
  bool online = false;   // the modem carries a call
  std::vector<std::string> numbers;  // the numbers its phonebook dials
};

// The front panel: what a front end or script can do to what it shows (the
// machine, or the Controller's view of the Remote).
class View {
 public:
  virtual ~View() = default;
  virtual ScreenView Screen() = 0;
  virtual void Key(const KeyStroke& key) = 0;
  virtual void Mouse(const MouseReport& report) = 0;
  virtual Ticks Now() const = 0;
  // Scan-code bytes the keyboard has not yet handed to the machine.
  virtual size_t PendingKeyBytes() const = 0;
  // Whether one more key stroke can go in now without being lost: the
  // keyboard has passed the last one on and the program's buffer has room.
  virtual bool KeyRoom() const { return true; }
  virtual PanelLamps Lamps() const { return {}; }
  // Panel actions: "quit", "reset", and later "online", "plug ...", ...
  // Returns false with a message for an unknown action.
  virtual bool PanelAction(const std::string& action, std::string* message) = 0;
  // A host-side problem the user should know of (a serial line's
  // connection refused, say); empty when there is none.
  virtual std::string HostNotice() const { return {}; }
};

}  // namespace host
