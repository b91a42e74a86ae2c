/*
 * Checks and normalises DOS path text and matches 8.3 names against wildcard patterns. TakeField
 * cuts the text out of a packet, ParseDosPath splits it at backslashes and passes the pieces
 * through NormaliseComponent, and MatchesPattern compares names laid out in fixed columns. Bad
 * input comes back as an empty optional, from the parser with a DOS error number; nothing here
 * touches the disk.
 */
#include "controller/dos_path.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ctl {
namespace {

// Expects upper-cased input: a lower-case letter is refused.
bool NameChar(char c) {
  if (std::isupper(uint8_t(c)) || std::isdigit(uint8_t(c))) return true;
  static constexpr std::string_view kExtra = "!#$%&'()-@^_`{}~";
  return kExtra.find(c) != std::string_view::npos;
}

bool IsDevice(const std::string& base) {
  static constexpr std::array<const char*, 12> kDevices = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                           "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  return std::any_of(kDevices.begin(), kDevices.end(), [&](const char* d) { return base == d; });
}

// Name and extension as the 11 characters of a directory entry.
std::string Fields(const std::string& name) {
  const auto dot = name.find('.');
  std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto expand = [](std::string s, size_t width) {
    std::string out;
    for (char c : s) {
      if (out.size() >= width) break;
      // "B*" becomes B and seven question marks; whatever follows the star in that part is
      // ignored.
      if (c == '*') {
        out.append(width - out.size(), '?');
        break;
      }
      out.push_back(c);
    }
    out.append(width - out.size(), ' ');
    return out;
  };
  return expand(base, 8) + expand(ext, 3);
}

}  // namespace

std::string DosPath::DirText() const {
  std::string s = "C:\\";
  for (const auto& d : dirs) s += d + "\\";
  return s;
}

std::optional<std::string> NormaliseComponent(const std::string& text, bool wildcards) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::string up;
  for (char c : text) up.push_back(char(std::toupper(uint8_t(c))));
  // Splits at the first dot: a second one lands in ext and fails NameChar, while ".." fails for
  // its empty base.
  const auto dot = up.find('.');
  const std::string base = up.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : up.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  // A pattern may end in a dot: "*." is returned as "*", whose blank extension matches only names
  // without one.
  if (dot != std::string::npos && ext.empty() && !wildcards) return std::nullopt;
  for (char c : base + ext) {
    if (NameChar(c)) continue;
    if (wildcards && (c == '*' || c == '?')) continue;
    return std::nullopt;
  }
  if (IsDevice(base)) return std::nullopt;
  return ext.empty() ? base : base + "." + ext;
}

ParsedPath ParseDosPath(const std::string& text, bool lastIsName, bool wildcards) {
  ParsedPath r;
  // Preset so that the early returns below report it; only the drive check overrides it.
  r.error = dos_error::kPathNotFound;
  if (text.size() > kMaxDosPath) return r;
  std::string rest = text;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (std::toupper(uint8_t(rest[0])) != 'C') {
      r.error = dos_error::kInvalidDrive;
      return r;
    }
    rest = rest.substr(2);
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    const auto sep = rest.find('\\', start);
    const std::string part = rest.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    // Empty pieces are dropped, so leading, doubled and trailing backslashes count for nothing:
    // "C:\IN\" parses like "IN", and with lastIsName it gives the name IN.
    if (!part.empty()) parts.push_back(part);
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  DosPath p;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (parts[i] == ".") {
      if (last && lastIsName) return r;
      continue;
    }
    // No way up: the root is the top of what the Remote may see.
    const auto n = NormaliseComponent(parts[i], wildcards && last && lastIsName);
    if (!n) return r;
    if (last && lastIsName)
      p.name = *n;
    else
      p.dirs.push_back(*n);
  }
  if (lastIsName && p.name.empty()) return r;
  // Checked again because the normalised text can outgrow the input: "DATA" becomes "C:\DATA".
  if (p.Text().size() > kMaxDosPath) return r;
  r.path = std::move(p);
  r.error = 0;
  return r;
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
  const std::string n = Fields(name), p = Fields(pattern);
  // Both strings are 11 characters, so p[i] stays in range. A '?' also matches a padding blank:
  // "BIG?.BIN" matches BIG.BIN.
  for (size_t i = 0; i < n.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

std::optional<std::string> TakeField(std::span<const uint8_t> data, size_t& at) {
  // The limit counts the NUL, so at most 60 characters pass. An immediate NUL gives an empty
  // string, not a failure.
  const size_t limit = std::min(data.size(), at + kDosPathField);
  for (size_t i = at; i < limit; ++i) {
    if (data[i] == 0) {
      std::string s(data.begin() + long(at), data.begin() + long(i));
      at = i + 1;
      return s;
    }
  }
  // Over-long: skip the rest of the text so the next command is found.
  while (at < data.size() && data[at] != 0) ++at;
  if (at < data.size()) ++at;
  return std::nullopt;
}

}  // namespace ctl
