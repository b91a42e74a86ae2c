/*
 * Cuts a command line into the pieces an interpreter acts on: word and rest, arguments,
 * redirections, start-up switches and IF clauses. The functions keep no state and work left to
 * right over a string_view. TrimLeft and Trim return views into the caller's text, so that text
 * must outlive them, while the parsed results own their strings. Malformed numbers and IF clauses
 * come back as an empty optional.
 */
#include "modules/command/command_text.h"

#include <cctype>

namespace cmd {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsRedirect(char c) { return c == '<' || c == '>' || c == '|'; }

// Digits only, at most five of them (a 16-bit value).
std::optional<uint32_t> ParseNumber(std::string_view s) {
  // Five digits end at 99999, so the sum below cannot overflow 32 bits.
  if (s.empty() || s.size() > 5) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint32_t(c - '0');
  }
  return v;
}

}  // namespace

std::string Upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values other than EOF, which a signed char above 127 would
  // give, hence the cast.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsDelimiter(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '='; }

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  // Line ends are stripped only here at the back; at the front just blanks and tabs go.
  size_t n = s.size();
  while (n > 0 && (IsBlank(s[n - 1]) || s[n - 1] == '\r' || s[n - 1] == '\n')) --n;
  return s.substr(0, n);
}

std::vector<std::string> Tokenize(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (IsDelimiter(c)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it must be cleared before it collects the
      // next argument.
      cur.clear();
    } else if (c == '/') {
      if (!cur.empty()) out.push_back(std::move(cur));
      // The slash opens the new argument and stays part of it: "*.TXT/W/P" gives "*.TXT", "/W" and
      // "/P".
      cur.assign(1, c);
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

CommandSplit SplitCommand(std::string_view line, bool (*isBuiltin)(std::string_view)) {
  size_t i = 0;
  while (i < line.size() && IsDelimiter(line[i])) ++i;
  size_t start = i;
  while (i < line.size() && !IsDelimiter(line[i]) && line[i] != '/' && !IsRedirect(line[i])) ++i;
  std::string_view word = line.substr(start, i - start);
  size_t cut = word.find_first_of(".\\");
  // With "cd.." the cut is at 2 and "CD" is built in, so i moves back and ".." goes to the rest. A
  // word that starts with '.' or '\' is left whole (cut is 0), as is a program name such as
  // "FOO.BAT" whose first part is not built in. A null isBuiltin turns the cut off.
  if (cut != std::string_view::npos && cut > 0 && isBuiltin && isBuiltin(Upper(word.substr(0, cut)))) {
    i = start + cut;
    word = word.substr(0, cut);
  }
  return {std::string(word), std::string(line.substr(i))};
}

std::optional<uint8_t> DriveChange(std::string_view word) {
  if (word.size() != 2 || word[1] != ':' || !std::isalpha(static_cast<unsigned char>(word[0])))
    return std::nullopt;
  return uint8_t(std::toupper(static_cast<unsigned char>(word[0])) - 'A');
}

Redirection ParseRedirection(std::string_view line) {
  Redirection r;
  size_t i = 0;
  // Each pass moves i forward, even for a '>' with no name after it, so the loop ends. When a
  // direction is given twice, the later name replaces the earlier one.
  while (i < line.size()) {
    char c = line[i];
    if (c == '|') {
      r.pipe = true;
      break;
    }
    if (c != '<' && c != '>') {
      r.command.push_back(c);
      ++i;
      continue;
    }
    bool out = c == '>';
    ++i;
    bool append = false;
    if (out && i < line.size() && line[i] == '>') {
      append = true;
      ++i;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t nameStart = i;
    while (i < line.size() && !IsDelimiter(line[i]) && !IsRedirect(line[i]) && line[i] != '/') ++i;
    std::string name(line.substr(nameStart, i - nameStart));
    if (out) {
      r.output = std::move(name);
      r.append = append;
    } else {
      r.input = std::move(name);
    }
  }
  return r;
}

ShellSwitches ParseShellSwitches(std::string_view tail) {
  ShellSwitches s;
  size_t i = 0;
  while (i < tail.size()) {
    char c = tail[i];
    // A slash that is the last character has no letter to read and is skipped like other text.
    if (c != '/' || i + 1 >= tail.size()) {
      ++i;
      continue;
    }
    char sw = char(std::toupper(static_cast<unsigned char>(tail[i + 1])));
    i += 2;
    if (sw == 'C' || sw == 'K') {
      (sw == 'C' ? s.runThenExit : s.runThenPrompt) = true;
      // The remaining text is the command, so scanning stops here and a later "/P" is not taken as
      // a switch of the shell.
      s.command = std::string(Trim(tail.substr(i)));
      break;
    }
    if (sw == 'P') {
      s.permanent = true;
    } else if (sw == 'D') {
      s.skipAutoexec = true;
    } else if (sw == 'E' && i < tail.size() && tail[i] == ':') {
      // ++i steps over the colon, then j runs to the end of the digits: for "/E:512" the range is
      // "512".
      size_t j = ++i;
      while (j < tail.size() && std::isdigit(static_cast<unsigned char>(tail[j]))) ++j;
      // No digits, more than five, or a value above 32768 leave envBytes as it was; the limit also
      // makes the narrowing to 16 bits exact.
      if (auto n = ParseNumber(tail.substr(i, j - i)); n && *n <= 32768) s.envBytes = uint16_t(*n);
      i = j;
    }
  }
  return s;
}

std::optional<IfClause> ParseIf(std::string_view rest) {
  IfClause clause;
  auto word = [&rest]() {
    // The find calls return npos when nothing matches; std::min turns that into the size, so
    // substr yields an empty view instead of throwing.
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(" \t,;=")));
    size_t end = std::min(rest.size(), rest.find_first_of(" \t,;="));
    std::string_view w = rest.substr(0, end);
    rest = rest.substr(end);
    return w;
  };
  // word() also stops at '=', so it would take "a==b" apart. The start is kept so that the
  // comparison form can read the text again, after NOT if there was one.
  std::string_view saved = rest;
  std::string_view w = word();
  if (EqualsNoCase(w, "NOT")) {
    clause.negate = true;
    saved = rest;
    w = word();
  }
  if (EqualsNoCase(w, "ERRORLEVEL")) {
    clause.kind = IfClause::Kind::kErrorLevel;
    w = word();
    if (!ParseNumber(w)) return std::nullopt;
    clause.left = std::string(w);
  } else if (EqualsNoCase(w, "EXIST")) {
    clause.kind = IfClause::Kind::kExist;
    w = word();
    if (w.empty()) return std::nullopt;
    clause.left = std::string(w);
  } else {
    // a==b: the strings are compared exactly, quotes included.
    rest = TrimLeft(saved);
    size_t eq = rest.find("==");
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view left = Trim(rest.substr(0, eq));
    // A left side with a blank inside, as in "x y==b", is malformed.
    if (left.empty() || left.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    rest = TrimLeft(rest.substr(eq + 2));
    // The right side ends only at a blank or tab, so commas, semicolons and '=' can be part of it.
    size_t end = std::min(rest.size(), rest.find_first_of(" \t"));
    std::string_view right = rest.substr(0, end);
    if (right.empty()) return std::nullopt;
    rest = rest.substr(end);
    clause.left = std::string(left);
    clause.right = std::string(right);
  }
  clause.command = std::string(Trim(rest));
  if (clause.command.empty()) return std::nullopt;
  return clause;
}

}  // namespace cmd
