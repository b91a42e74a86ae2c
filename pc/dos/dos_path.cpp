/*
 * Turns DOS path text into a drive plus upper-case 8.3 components, and compares names in a
 * blank-padded 11-character form. ParseDosPath starts from the current directory of the chosen
 * drive, applies the pieces in order and passes names through NormalizeComponent; only the last
 * piece may carry wildcards or be looked up as a device. The work is done on strings and the
 * caller's PathContext, without asking whether a drive or file exists.
 */
#include "pc/dos/dos_path.h"

#include <cstring>

namespace pc::dos {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Characters a DOS file name may hold besides letters and digits. High
// (code page) characters are refused: host names are compared as ASCII.
bool NameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating NUL, so a zero character would pass without the second test.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

struct DeviceName {
  const char* name;
  DosDevice device;
};
constexpr DeviceName kDevices[] = {
    {"CON", DosDevice::kCon},   {"NUL", DosDevice::kNul},   {"PRN", DosDevice::kPrn},
    {"AUX", DosDevice::kAux},   {"LPT1", DosDevice::kLpt1}, {"LPT2", DosDevice::kLpt2},
    {"LPT3", DosDevice::kLpt3}, {"COM1", DosDevice::kCom1}, {"COM2", DosDevice::kCom2},
    {"COM3", DosDevice::kCom3}, {"COM4", DosDevice::kCom4}, {"CLOCK$", DosDevice::kClock},
};

}  // namespace

std::string DosPath::Dir() const {
  std::string s;
  for (const auto& p : parts) s += "\\" + p;
  return s;
}

std::string DosPath::Full() const {
  std::string d = Dir();
  return std::string(1, char('A' + drive)) + ":" + (d.empty() ? "\\" : d);
}

DosPath DosPath::Parent() const {
  DosPath p = *this;
  if (!p.parts.empty()) p.parts.pop_back();
  // Both fields described the component just dropped. The parent of the root is the root itself.
  p.device = DosDevice::kNone;
  p.wild = false;
  return p;
}

std::optional<std::string> NormalizeComponent(std::string_view name, bool allowWild) {
  std::string base, ext;
  bool inExt = false;
  for (char raw : name) {
    char c = Upper(raw);
    if (c == '.') {
      if (inExt) return std::nullopt;  // a second dot
      inExt = true;
      continue;
    }
    bool wild = c == '*' || c == '?';
    // Tested before the cut below, so a bad character past the eighth still refuses the name.
    if (!(NameChar(c) || (allowWild && wild))) return std::nullopt;
    (inExt ? ext : base) += c;
  }
  if (base.empty()) return std::nullopt;
  // DOS cuts over-long fields instead of refusing them.
  if (base.size() > 8) base.resize(8);
  if (ext.size() > 3) ext.resize(3);
  return ext.empty() ? base : base + "." + ext;
}

std::array<char, 11> ToFcbName(std::string_view name) {
  std::array<char, 11> out;
  out.fill(' ');
  // Split at the first dot, "." would come out all blank and ".." with a lone dot in the extension
  // field.
  if (name == "." || name == "..") {
    for (size_t i = 0; i < name.size(); ++i) out[i] = '.';
    return out;
  }
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto fill = [&](std::string_view field, size_t at, size_t width) {
    for (size_t i = 0; i < field.size() && i < width; ++i) {
      if (field[i] == '*') {
        // The star fills its own field and the rest of that field is ignored: A*B.C becomes A,
        // seven '?', C and two blanks.
        for (size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      out[at + i] = Upper(field[i]);
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

std::string FromFcbName(const char* fcb11) {
  std::string base(fcb11, 8), ext(fcb11 + 8, 3);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? base : base + "." + ext;
}

// Compares position by position, so both sides must already be upper case and padded; a '?' in the
// name is not special.
bool FcbMatch(const std::array<char, 11>& pattern, const std::array<char, 11>& name) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

DosDevice DeviceNamed(std::string_view component) {
  std::string base(component.substr(0, component.find('.')));
  for (char& c : base) c = Upper(c);
  for (const auto& d : kDevices)
    if (base == d.name) return d.device;
  return DosDevice::kNone;
}

DosError ParseDosPath(std::string_view text, const PathContext& ctx, const PathOptions& opts,
                      DosPath* out) {
  if (text.size() > kMaxDosPath) return kErrPathNotFound;
  DosPath p;
  p.drive = ctx.currentDrive;
  std::string_view rest = text;
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = Upper(rest[0]);
    if (letter < 'A' || letter > 'Z') return kErrInvalidDrive;
    p.drive = letter - 'A';
    rest.remove_prefix(2);
  }
  // An empty text or a bare "C:" stops here unless an empty last name is allowed; then it resolves
  // to that drive's current directory.
  if (rest.empty() && !opts.allowEmptyLast) return kErrFileNotFound;
  bool absolute = !rest.empty() && IsSep(rest[0]);
  if (absolute) rest.remove_prefix(1);
  // D:FOO starts in D:'s own directory, not the current drive's. The drive indexes 26 entries, so
  // ctx.currentDrive must be 0 to 25.
  if (!absolute && ctx.currentDirs) {
    std::string_view cur = (*ctx.currentDirs)[size_t(p.drive)];
    size_t i = 0;
    while (i < cur.size()) {  // stored form: "\\A\\B"
      if (IsSep(cur[i])) { ++i; continue; }
      size_t j = i;
      while (j < cur.size() && !IsSep(cur[j])) ++j;
      p.parts.emplace_back(cur.substr(i, j - i));
      i = j;
    }
  }
  // Split what is left; an empty piece is only allowed at the very end.
  std::vector<std::string_view> pieces;
  if (!rest.empty()) {
    size_t i = 0;
    while (true) {
      size_t j = i;
      while (j < rest.size() && !IsSep(rest[j])) ++j;
      pieces.push_back(rest.substr(i, j - i));
      if (j >= rest.size()) break;
      i = j + 1;
    }
  }
  for (size_t k = 0; k < pieces.size(); ++k) {
    bool last = k + 1 == pieces.size();
    std::string_view piece = pieces[k];
    if (piece.empty()) {
      // After a trailing separator the name before it was not last, so "CON\" does not become a
      // device.
      if (last && opts.allowEmptyLast) break;
      return last ? kErrFileNotFound : kErrPathNotFound;
    }
    if (piece == ".") continue;
    if (piece == "..") {  // ".." at the root stays at the root, as in DOS
      if (!p.parts.empty()) p.parts.pop_back();
      continue;
    }
    bool wildOk = last && opts.allowWildLast;
    auto norm = NormalizeComponent(piece, wildOk);
    if (!norm) return last ? kErrFileNotFound : kErrPathNotFound;
    if (last) {
      p.wild = norm->find_first_of("*?") != std::string::npos;
      p.device = DeviceNamed(*norm);
    }
    p.parts.push_back(*norm);
  }
  // The first length check did not count the current directory put in front, so the result is
  // measured again. `out` is written only on success.
  if (p.Full().size() > kMaxDosPath) return kErrPathNotFound;
  *out = std::move(p);
  return kErrNone;
}

}  // namespace pc::dos
