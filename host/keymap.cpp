/*
 * Turns key names, characters, curses codes and raw terminal bytes into Set-1 scan code sequences
 * that hold both press and release. Names pass through KeyByName, which strips modifier prefixes,
 * to BaseKeyByName. Host input enters at DecodeHostKeys, which hands function codes to
 * KeyForCursesKey and bytes to KeyForHostByte, and the latter builds on KeyForChar. These paths
 * meet in Tap, which makes the press and release bytes, and WithModifiers, which wraps them. Input
 * with no key comes back as nullopt, or as an empty stroke from KeyForChar.
 */
#include "host/keymap.h"

#include <array>
#include <cctype>
#include <string>

#include <curses.h>

namespace host {
namespace {

// Names must be stored in lower case, because BaseKeyByName lowers its input and then compares
// exactly.
struct NamedKey {
  std::string_view name;
  uint8_t make;
  bool extended;
};

// Keys named by their caps. The grey cursor block sends E0-prefixed codes,
// which is how the BIOS tells it from the keypad.
constexpr NamedKey kNamedKeys[] = {
    {"esc", 0x01, false},       {"escape", 0x01, false},   {"backspace", 0x0E, false},
    {"tab", 0x0F, false},       {"enter", 0x1C, false},    {"return", 0x1C, false},
    {"space", 0x39, false},     {"capslock", 0x3A, false}, {"numlock", 0x45, false},
    {"scrolllock", 0x46, false}, {"f11", 0x57, false},     {"f12", 0x58, false},
    {"home", 0x47, true},       {"up", 0x48, true},        {"pgup", 0x49, true},
    {"pageup", 0x49, true},     {"left", 0x4B, true},      {"right", 0x4D, true},
    {"end", 0x4F, true},        {"down", 0x50, true},      {"pgdn", 0x51, true},
    {"pagedown", 0x51, true},   {"ins", 0x52, true},       {"insert", 0x52, true},
    {"del", 0x53, true},        {"delete", 0x53, true},    {"kp7", 0x47, false},
    {"kp8", 0x48, false},       {"kp9", 0x49, false},      {"kp-", 0x4A, false},
    {"kp4", 0x4B, false},       {"kp5", 0x4C, false},      {"kp6", 0x4D, false},
    {"kp+", 0x4E, false},       {"kp1", 0x4F, false},      {"kp2", 0x50, false},
    {"kp3", 0x51, false},       {"kp0", 0x52, false},      {"kp.", 0x53, false},
    {"kp*", 0x37, false},       {"kpenter", 0x1C, true},   {"kp/", 0x35, true},
};

// Unshifted and shifted character of each make code 00h..39h on a US
// keyboard; 0 where the key gives no character.
constexpr char kPlain[0x3A] = {
    0,   0,   '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-',  '=', 0,   0,
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 0,    0,   'a', 's',
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v',
    'b', 'n', 'm', ',', '.', '/', 0,   0,   0,   ' '};
// Must stay aligned with kPlain, index by index: slot 0x02 holds '1' there and '!' here. FindChar
// walks both tables with one index.
constexpr char kShifted[0x3A] = {
    0,   0,   '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 0,   0,
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 0,   0,   'A', 'S',
    'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
    'B', 'N', 'M', '<', '>', '?', 0,   0,   0,   ' '};

// The key and whether Shift is needed for a printable character.
std::optional<std::pair<uint8_t, bool>> FindChar(char c) {
  for (uint8_t make = 0; make < sizeof kPlain; ++make) {
    // The test for 0 keeps a NUL from matching the empty slots. The plain table is tried first, so
    // a space, present in both tables at 0x39, needs no Shift.
    if (kPlain[make] == c && c != 0) return std::make_pair(make, false);
    if (kShifted[make] == c && c != 0) return std::make_pair(make, true);
  }
  return std::nullopt;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values other than EOF, hence the cast for bytes above
  // 0x7F.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  // substr stops at the end of s, so a string shorter than the prefix compares unequal.
  return s.substr(0, prefix.size()) == prefix;
}

// Resolves a name whose prefixes are already stripped. Single characters come first, then the
// table, then F1 to F10, then the keys that need a special sequence.
std::optional<KeyStroke> BaseKeyByName(std::string_view name, bool modified) {
  if (name.size() == 1) {
    char c = name[0];
    // Without this, "Ctrl+C" would pick up a Shift from the capital letter. An unmodified "A"
    // keeps its case and so its Shift.
    if (modified && std::isalpha(static_cast<unsigned char>(c)))
      c = char(std::tolower(static_cast<unsigned char>(c)));
    KeyStroke k = KeyForChar(c);
    if (k.scanCodes.empty()) return std::nullopt;
    return k;
  }
  std::string lower = Lower(name);
  for (const NamedKey& k : kNamedKeys)
    if (k.name == lower) return Tap(k.make, k.extended);
  // F11 and F12 were matched in the table, since their codes do not continue the run: F1 is 0x3A +
  // 1 = 0x3B and F10 is 0x44. This branch always returns, so a new name starting with "f" must go
  // in the table.
  if (lower.size() >= 2 && lower[0] == 'f') {
    int n = 0;
    // Reads at most three digits, which keeps n at 999 or less however long the name is. The
    // length test below then turns down anything over two digits.
    for (size_t i = 1; i < lower.size() && i < 4; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(lower[i]))) return std::nullopt;
      n = n * 10 + (lower[i] - '0');
    }
    if (lower.size() <= 3 && n >= 1 && n <= 10) return Tap(uint8_t(0x3A + n));
    return std::nullopt;
  }
  if (lower == "shifttab") return WithModifiers(Tap(0x0F), kModShift);
  if (lower == "ctrlbreak") {
    // Ctrl held, then Pause/Break's E0 46 make and E0 C6 break.
    KeyStroke k{{0xE0, 0x46, 0xE0, 0xC6}};
    return WithModifiers(k, kModCtrl);
  }
  // This is the keypad Del, without E0. "Ctrl+Alt+Del" takes the prefix route instead and gets the
  // grey Del with E0.
  if (lower == "ctrlaltdel") return WithModifiers(Tap(0x53), kModCtrl | kModAlt);
  if (lower == "prtsc" || lower == "printscreen")
    return KeyStroke{{0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}};
  // Pause sends its release together with its press, so the sequence is spelled out and does not
  // come from Tap.
  if (lower == "pause") return KeyStroke{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}};
  return std::nullopt;
}

}  // namespace

// The release is the make code with the top bit set: 0x1C gives 1C 9C, and an extended 0x48 gives
// E0 48 E0 C8.
KeyStroke Tap(uint8_t make, bool extended) {
  KeyStroke k;
  if (extended) k.scanCodes.push_back(kScanExtended);
  k.scanCodes.push_back(make);
  if (extended) k.scanCodes.push_back(kScanExtended);
  k.scanCodes.push_back(uint8_t(make | kScanBreakBit));
  return k;
}

// With no modifiers the stroke comes back unchanged, which KeyForCursesKey relies on for plain
// function keys. An empty stroke would come back as bare modifier presses, so a caller must rule
// that out first.
KeyStroke WithModifiers(KeyStroke key, int modifiers) {
  std::vector<uint8_t> codes;
  if (modifiers & kModCtrl) codes.push_back(kScanCtrl);
  if (modifiers & kModAlt) codes.push_back(kScanAlt);
  if (modifiers & kModShift) codes.push_back(kScanLeftShift);
  codes.insert(codes.end(), key.scanCodes.begin(), key.scanCodes.end());
  if (modifiers & kModShift) codes.push_back(kScanLeftShift | kScanBreakBit);
  if (modifiers & kModAlt) codes.push_back(kScanAlt | kScanBreakBit);
  if (modifiers & kModCtrl) codes.push_back(kScanCtrl | kScanBreakBit);
  return KeyStroke{std::move(codes)};
}

std::optional<KeyStroke> KeyByName(std::string_view name) {
  // Prefixes may come in any order and a repeated one counts once, because the bits are ORed
  // together.
  int modifiers = 0;
  // A bare "+" (or "Ctrl++") is the plus character, not a separator.
  for (int guard = 0; guard < 4 && name.size() > 1; ++guard) {
    // Six characters cover the longest prefix, "shift+". Only this copy is lowered; the name keeps
    // its case for BaseKeyByName.
    std::string head = Lower(name.substr(0, 6));
    if (StartsWith(head, "ctrl+")) {
      modifiers |= kModCtrl;
      name.remove_prefix(5);
    } else if (StartsWith(head, "alt+")) {
      modifiers |= kModAlt;
      name.remove_prefix(4);
    } else if (StartsWith(head, "shift+")) {
      modifiers |= kModShift;
      name.remove_prefix(6);
    } else {
      break;
    }
  }
  // "Ctrl+" ends up here, with nothing left after its prefix.
  if (name.empty()) return std::nullopt;
  std::optional<KeyStroke> base = BaseKeyByName(name, modifiers != 0);
  if (!base) return std::nullopt;
  return modifiers ? WithModifiers(std::move(*base), modifiers) : *base;
}

KeyStroke KeyForChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // These cases must come before the Ctrl+letter range below, which also covers Tab, Backspace, LF
  // and CR. Otherwise 0x09 would become Ctrl+I.
  switch (u) {
    case '\r':
    case '\n':
      return Tap(kScanEnter);
    case '\t':
      return Tap(kScanTab);
    case '\b':
    case 0x7F:
      return Tap(kScanBackspace);
    case 0x1B:
      return Tap(kScanEsc);
    case 0x00:  // Ctrl-@
      return WithModifiers(Tap(0x03), kModCtrl);
    case 0x1C:  // Ctrl-backslash
      return WithModifiers(Tap(0x2B), kModCtrl);
    case 0x1D:  // Ctrl-]
      return WithModifiers(Tap(0x1B), kModCtrl);
    case 0x1E:  // Ctrl-^
      // 0x07 is the 6 key, which carries ^. Only Ctrl is held, not Shift, and the same goes for
      // the minus key in the next case.
      return WithModifiers(Tap(0x07), kModCtrl);
    case 0x1F:  // Ctrl-_
      return WithModifiers(Tap(0x0C), kModCtrl);
    default:
      break;
  }
  if (u >= 0x01 && u <= 0x1A) {
    // 0x03 gives 'a' + 2 = 'c', make code 0x2E, so the stroke is 1D 2E AE 9D. All 26 letters are
    // in kPlain, so the result can be used without a check.
    auto key = FindChar(char('a' + u - 1));
    return WithModifiers(Tap(key->first), kModCtrl);
  }
  if (u < 0x20 || u >= 0x7F) return {};
  auto key = FindChar(c);
  if (!key) return {};
  KeyStroke k = Tap(key->first);
  return key->second ? WithModifiers(std::move(k), kModShift) : k;
}

std::optional<KeyStroke> KeyForCursesName(std::string_view name) {
  // Extended terminfo names: kLFT5 is Ctrl+Left; the digit is 1 + a mask of
  // Shift (1), Alt (2) and Ctrl (4).
  struct Base {
    std::string_view prefix;
    uint8_t make;
  };
  constexpr Base kBases[] = {{"kUP", 0x48},  {"kDN", 0x50},  {"kLFT", 0x4B}, {"kRIT", 0x4D},
                             {"kHOM", 0x47}, {"kEND", 0x4F}, {"kPRV", 0x49}, {"kNXT", 0x51},
                             {"kIC", 0x52},  {"kDC", 0x53}};
  for (const Base& b : kBases) {
    // The name must be the prefix and exactly one more character, so a bare "kUP" does not match.
    if (name.size() != b.prefix.size() + 1 || !StartsWith(name, b.prefix)) continue;
    char d = name.back();
    if (d < '2' || d > '8') return std::nullopt;
    // The digit 5 gives mask 4, which is Ctrl. The mask orders its bits differently from the kMod
    // constants (Alt is 2 here, Ctrl is 4), so it has to be translated, not passed on.
    int mask = d - '1';
    int mods = ((mask & 1) ? kModShift : 0) | ((mask & 2) ? kModAlt : 0) |
               ((mask & 4) ? kModCtrl : 0);
    return WithModifiers(Tap(b.make, true), mods);
  }
  return std::nullopt;
}

// Tries the fixed curses codes first, then the function-key range, then the key's terminfo name.
std::optional<KeyStroke> KeyForCursesKey(int code) {
  switch (code) {
    case KEY_UP: return Tap(0x48, true);
    case KEY_DOWN: return Tap(0x50, true);
    case KEY_LEFT: return Tap(0x4B, true);
    case KEY_RIGHT: return Tap(0x4D, true);
    case KEY_HOME: return Tap(0x47, true);
    case KEY_END: return Tap(0x4F, true);
    case KEY_PPAGE: return Tap(0x49, true);
    case KEY_NPAGE: return Tap(0x51, true);
    case KEY_IC: return Tap(0x52, true);
    case KEY_DC: return Tap(0x53, true);
    case KEY_SLEFT: return WithModifiers(Tap(0x4B, true), kModShift);
    case KEY_SRIGHT: return WithModifiers(Tap(0x4D, true), kModShift);
    case KEY_SHOME: return WithModifiers(Tap(0x47, true), kModShift);
    case KEY_SEND: return WithModifiers(Tap(0x4F, true), kModShift);
    case KEY_SPREVIOUS: return WithModifiers(Tap(0x49, true), kModShift);
    case KEY_SNEXT: return WithModifiers(Tap(0x51, true), kModShift);
    case KEY_SIC: return WithModifiers(Tap(0x52, true), kModShift);
    case KEY_SDC: return WithModifiers(Tap(0x53, true), kModShift);
    case KEY_A1: return Tap(0x47);  // keypad block, no E0
    case KEY_A3: return Tap(0x49);
    case KEY_B2: return Tap(0x4C);
    case KEY_C1: return Tap(0x4F);
    case KEY_C3: return Tap(0x51);
    case KEY_BACKSPACE: return Tap(kScanBackspace);
    case KEY_ENTER: return Tap(kScanEnter);
    case KEY_BTAB: return WithModifiers(Tap(kScanTab), kModShift);
    default: break;
  }
  // The upper limit also protects the table lookup: KEY_F(63) gives n = 62, and 62 / 12 = 5 is the
  // last entry of kBlockMods.
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    // Terminals number modified function keys in blocks of twelve:
    // plain, Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
    int n = code - KEY_F(0) - 1;
    constexpr int kBlockMods[] = {0,       kModShift,           kModCtrl, kModCtrl | kModShift,
                                  kModAlt, kModAlt | kModShift};
    // KEY_F(28) gives n = 27, so block 2 (Ctrl) and f = 3, make code 0x3E: Ctrl+F4.
    int f = n % 12;
    uint8_t make = f < 10 ? uint8_t(0x3B + f) : uint8_t(0x57 + f - 10);
    return WithModifiers(Tap(make), kBlockMods[n / 12]);
  }
  // ncurses numbers extended keys such as Ctrl+Left at run time, so they can be recognised only by
  // name.
  const char* name = keyname(code);
  if (!name) return std::nullopt;
  return KeyForCursesName(name);
}

std::optional<KeyStroke> KeyForHostByte(uint8_t byte, bool alt) {
  KeyStroke k;
  if (byte == 0x7F || byte == 0x08)
    k = Tap(kScanBackspace);  // terminals send DEL for Backspace
  else if (alt && byte >= 'A' && byte <= 'Z')
    k = KeyForChar(char(byte - 'A' + 'a'));  // Alt+Shift+letter: Alt+letter
  else
    k = KeyForChar(char(byte));
  // Checked before wrapping, or an unmapped byte with alt would send a lone Alt press and release.
  if (k.scanCodes.empty()) return std::nullopt;
  return alt ? WithModifiers(std::move(k), kModAlt) : k;
}

// Looks for the byte after an ESC only within the same batch. An ESC that ends the batch, or
// stands before a function key or another ESC, is the Esc key itself.
std::vector<KeyStroke> DecodeHostKeys(const std::vector<HostKey>& batch) {
  std::vector<KeyStroke> out;
  for (size_t i = 0; i < batch.size(); ++i) {
    const HostKey& h = batch[i];
    std::optional<KeyStroke> k;
    if (h.function) {
      k = KeyForCursesKey(h.code);
    } else if (h.code == 0x1B && i + 1 < batch.size() && !batch[i + 1].function &&
               batch[i + 1].code != 0x1B) {
      k = KeyForHostByte(uint8_t(batch[i + 1].code), true);
      // Skips the byte just used, so it is not sent again as a plain key.
      ++i;
    } else if (h.code >= 0 && h.code <= 0xFF) {
      k = KeyForHostByte(uint8_t(h.code), false);
    }
    // Entries with no key are dropped, so the result can be shorter than the batch and its indexes
    // do not match.
    if (k) out.push_back(std::move(*k));
  }
  return out;
}

}  // namespace host
