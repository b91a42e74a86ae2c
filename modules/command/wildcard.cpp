/*
 * Matches and rewrites file names in a fixed 11-character form: 8 for the name, 3 for the
 * extension, upper case, padded with blanks. ToFcbName turns * into ? up to the end of its field,
 * so matching and renaming compare position by position.
 */
#include "modules/command/wildcard.h"

#include "modules/command/command_text.h"

namespace cmd {
namespace {

void FillField(std::string_view part, size_t width, std::string& out) {
  size_t n = 0;
  for (char c : part) {
    if (n == width) break;
    if (c == '*') {
      while (n < width) out.push_back('?'), ++n;
      break;
    }
    out.push_back(c);
    ++n;
  }
  while (n < width) out.push_back(' '), ++n;
}

}  // namespace

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string ToFcbName(std::string_view name) {
  std::string up = Upper(name);
  std::string out;
  // Splitting these at the dot would leave the name field blank.
  if (up == "." || up == "..") {
    out = up;
    out.resize(11, ' ');
    return out;
  }
  size_t dot = up.find('.');
  std::string_view base = std::string_view(up).substr(0, dot);
  std::string_view ext = dot == std::string::npos ? std::string_view() : std::string_view(up).substr(dot + 1);
  FillField(base, 8, out);
  FillField(ext, 3, out);
  return out;
}

std::string FromFcbName(std::string_view fcb) {
  auto strip = [](std::string_view s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s.substr(0, n));
  };
  std::string base = strip(fcb.substr(0, 8));
  std::string ext = fcb.size() > 8 ? strip(fcb.substr(8, 3)) : std::string();
  return ext.empty() ? base : base + "." + ext;
}

bool MatchName(std::string_view pattern, std::string_view name) {
  std::string p = ToFcbName(pattern), n = ToFcbName(name);
  // A ? also matches a padding blank, so "A?.TXT" matches A.TXT.
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

std::string RenameByPattern(std::string_view source, std::string_view pattern) {
  std::string s = ToFcbName(source), p = ToFcbName(pattern);
  // A.TXT with *.BAK: the eight ? take "A" and its blanks, BAK stays, giving A.BAK.
  for (size_t i = 0; i < 11; ++i)
    if (p[i] == '?') p[i] = s[i];
  return FromFcbName(p);
}

}  // namespace cmd
