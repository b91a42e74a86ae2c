/*
 * Turns a run of keyboard scan codes into 16-bit key codes, using a table built at compile time
 * and indexed by make code. BiosKeysFor walks the bytes once, tracking Shift, Ctrl, Alt and the E0
 * prefix, and lets them choose a column of the key's row. That state is local to the call, so a
 * sequence has to contain its own modifier presses.
 */
#include "controller/bios_keys.h"

#include <array>

namespace ctl {
namespace {

// A column left at 0 means the key gives no code with that modifier; the lookup drops it.
struct Row {
  uint16_t normal = 0, shift = 0, ctrl = 0, alt = 0;
};

constexpr uint16_t K(uint8_t scan, uint8_t ch) { return uint16_t(scan << 8 | ch); }

// Covers make codes 00h to 58h (F12). Slots not filled below stay zero and so give no code.
constexpr std::array<Row, 0x59> kRows = [] {
  std::array<Row, 0x59> t{};
  auto chars = [&](uint8_t scan, char lower, char upper, uint16_t ctrl) {
    t[scan] = Row{K(scan, uint8_t(lower)), K(scan, uint8_t(upper)), ctrl, 0};
  };
  const char* top = "qwertyuiop";
  const char* middle = "asdfghjkl";
  const char* bottom = "zxcvbnm";
  // Relies on neighbouring letters having consecutive scan codes. For 'a' at 1Eh the row is 1E61h,
  // 1E41h with Shift, 1E01h with Ctrl and 1E00h with Alt.
  auto letters = [&](uint8_t first, const char* s) {
    for (uint8_t i = 0; s[i]; ++i) {
      const uint8_t scan = uint8_t(first + i);
      const char c = s[i];
      t[scan] = Row{K(scan, uint8_t(c)), K(scan, uint8_t(c - 'a' + 'A')), K(scan, uint8_t(c - 'a' + 1)),
                    K(scan, 0)};
    }
  };
  letters(0x10, top);
  letters(0x1E, middle);
  letters(0x2C, bottom);
  const char* digits = "1234567890-=";
  const char* shifted = "!@#$%^&*()_+";
  for (uint8_t i = 0; i < 12; ++i) {
    const uint8_t scan = uint8_t(0x02 + i);
    // Alt with the top row gives scan codes 78h..83h.
    t[scan] = Row{K(scan, uint8_t(digits[i])), K(scan, uint8_t(shifted[i])), 0, K(uint8_t(scan + 0x76), 0)};
  }
  // These patches must follow the loop, which writes whole rows and leaves Ctrl at 0.
  t[0x03].ctrl = K(0x03, 0x00);  // Ctrl-2 is NUL
  t[0x07].ctrl = K(0x07, 0x1E);
  t[0x0C].ctrl = K(0x0C, 0x1F);
  chars(0x1A, '[', '{', K(0x1A, 0x1B));
  chars(0x1B, ']', '}', K(0x1B, 0x1D));
  chars(0x27, ';', ':', 0);
  chars(0x28, '\'', '"', 0);
  chars(0x29, '`', '~', 0);
  chars(0x2B, '\\', '|', K(0x2B, 0x1C));
  chars(0x33, ',', '<', 0);
  chars(0x34, '.', '>', 0);
  chars(0x35, '/', '?', 0);
  t[0x01] = Row{K(0x01, 0x1B), K(0x01, 0x1B), K(0x01, 0x1B), K(0x01, 0)};
  t[0x0E] = Row{K(0x0E, 0x08), K(0x0E, 0x08), K(0x0E, 0x7F), K(0x0E, 0)};
  t[0x0F] = Row{K(0x0F, 0x09), K(0x0F, 0), K(0x94, 0), K(0xA5, 0)};
  t[0x1C] = Row{K(0x1C, 0x0D), K(0x1C, 0x0D), K(0x1C, 0x0A), K(0x1C, 0)};
  t[0x39] = Row{K(0x39, ' '), K(0x39, ' '), K(0x39, ' '), K(0x39, ' ')};
  t[0x37] = Row{K(0x37, '*'), K(0x37, '*'), 0, 0};
  t[0x4A] = Row{K(0x4A, '-'), K(0x4A, '-'), 0, 0};
  t[0x4E] = Row{K(0x4E, '+'), K(0x4E, '+'), 0, 0};
  for (uint8_t i = 0; i < 10; ++i) {  // F1..F10
    const uint8_t scan = uint8_t(0x3B + i);
    t[scan] = Row{K(scan, 0), K(uint8_t(0x54 + i), 0), K(uint8_t(0x5E + i), 0), K(uint8_t(0x68 + i), 0)};
  }
  t[0x57] = Row{K(0x85, 0), K(0x87, 0), K(0x89, 0), K(0x8B, 0)};
  t[0x58] = Row{K(0x86, 0), K(0x88, 0), K(0x8A, 0), K(0x8C, 0)};
  // The keypad: shifted it types digits (Num Lock is off).
  struct Pad {
    uint8_t scan;
    char digit;
    uint8_t ctrlScan;
  };
  constexpr Pad kPad[] = {{0x47, '7', 0x77}, {0x48, '8', 0x8D}, {0x49, '9', 0x84}, {0x4B, '4', 0x73},
                          {0x4C, '5', 0x8F}, {0x4D, '6', 0x74}, {0x4F, '1', 0x75}, {0x50, '2', 0x91},
                          {0x51, '3', 0x76}, {0x52, '0', 0x92}, {0x53, '.', 0x93}};
  for (const Pad& p : kPad)
    t[p.scan] = Row{K(p.scan, 0), K(p.scan, uint8_t(p.digit)), K(p.ctrlScan, 0), 0};
  return t;
}();

constexpr uint8_t kBreak = 0x80;

}  // namespace

std::vector<uint16_t> BiosKeysFor(std::span<const uint8_t> scanCodes) {
  std::vector<uint16_t> out;
  bool shift = false, ctrl = false, alt = false, extended = false;
  for (size_t i = 0; i < scanCodes.size(); ++i) {
    const uint8_t b = scanCodes[i];
    if (b == 0xE0) {
      extended = true;
      continue;
    }
    if (b == 0xE1) {  // Pause: six bytes, no code
      // The loop's own increment skips the sixth byte.
      i += 5;
      continue;
    }
    const bool wasExtended = extended;
    extended = false;
    const bool down = !(b & kBreak);
    const uint8_t make = b & 0x7F;
    if (make == 0x2A || make == 0x36) {
      // The grey keys' own shift presses carry E0: they are not the user's.
      if (!wasExtended) shift = down;
      continue;
    }
    // Left and right Ctrl (E0 1D) share one flag, so releasing either clears it even while the
    // other is held. Alt below works the same way.
    if (make == 0x1D) {
      ctrl = down;
      continue;
    }
    if (make == 0x38) {
      alt = down;
      continue;
    }
    // Must stay ahead of the lookups: make can reach 7Fh, but the table ends at 58h.
    if (!down || make >= kRows.size()) continue;
    if (wasExtended) {
      // Grey keys: the keypad's codes without its digits.
      if (make == 0x1C) {
        out.push_back(ctrl ? K(0x1C, 0x0A) : K(0x1C, 0x0D));
        continue;
      }
      if (make == 0x35) {
        out.push_back(K(0x35, '/'));
        continue;
      }
      const Row& r = kRows[make];
      // Shift is not consulted, so E0 48 with Shift held gives 4800h and not the digit 8.
      const uint16_t code = ctrl ? r.ctrl : alt ? 0 : r.normal;
      if (code) out.push_back(code);
      continue;
    }
    const Row& r = kRows[make];
    // One modifier wins, Alt before Ctrl before Shift, and a 0 in its column does not fall back to
    // another. The bytes 2A 1E 9E AA set Shift, push 1E41h, skip the release and clear Shift.
    const uint16_t code = alt ? r.alt : ctrl ? r.ctrl : shift ? r.shift : r.normal;
    if (code != 0) out.push_back(code);
  }
  return out;
}

}  // namespace ctl
