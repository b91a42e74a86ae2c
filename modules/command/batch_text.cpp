/*
 * Turns the text of a batch file into lines, builds its parameters, expands percent signs and
 * finds labels. The functions share no state: a caller passes the list from BatchParameters to
 * ExpandBatchLine and the lines from SplitBatchLines to FindLabel.
 */
#include "modules/command/batch_text.h"

#include "modules/command/command_text.h"

namespace cmd {

std::vector<std::string> SplitBatchLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  // Tells an unfinished last line from nothing after the last newline, so "a\n" gives one line and
  // not an extra empty one.
  bool pending = false;
  for (char c : text) {
    // Ctrl-Z ends the text; characters already collected on that line are still kept below.
    if (c == '\x1A') break;
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(std::move(cur));
      cur.clear();
      pending = false;
      continue;
    }
    cur.push_back(c);
    pending = true;
  }
  if (pending) {
    if (!cur.empty() && cur.back() == '\r') cur.pop_back();
    lines.push_back(std::move(cur));
  }
  return lines;
}

std::vector<std::string> BatchParameters(std::string_view name, std::string_view tail) {
  std::vector<std::string> params{std::string(name)};
  std::string cur;
  for (char c : tail) {
    if (IsDelimiter(c)) {
      // Delimiters in a row give no empty parameter.
      if (!cur.empty()) params.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) params.push_back(std::move(cur));
  return params;
}

std::string ExpandBatchLine(std::string_view line, const std::vector<std::string>& params,
                            const std::function<std::optional<std::string>(std::string_view)>& getVar) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= line.size()) break;  // a trailing '%' is dropped
    char n = line[i + 1];
    if (n == '%') {
      out.push_back('%');
      i += 2;
    } else if (n >= '0' && n <= '9') {
      size_t k = size_t(n - '0');
      // The name is parameter 0; a digit beyond the list expands to nothing.
      if (k < params.size()) out += params[k];
      i += 2;
    } else {
      size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) {
        // The rest is then copied as ordinary text, so "50% off" becomes "50 off".
        ++i;  // no closing '%': the '%' alone goes
        continue;
      }
      std::string_view name = line.substr(i + 1, close - i - 1);
      if (getVar) {
        // An unknown variable leaves nothing, and a value put in is not itself expanded again.
        if (auto v = getVar(name)) out += *v;
      }
      i = close + 1;
    }
  }
  return out;
}

std::optional<std::string> LabelOf(std::string_view line) {
  std::string_view s = TrimLeft(line);
  if (s.empty() || s[0] != ':') return std::nullopt;
  s.remove_prefix(1);
  size_t end = 0;
  while (end < s.size() && !IsDelimiter(s[end])) ++end;
  return std::string(s.substr(0, end));
}

std::optional<size_t> FindLabel(const std::vector<std::string>& lines, std::string_view label) {
  // Only the first 8 characters count, in either case, so LONGLABEL1 also finds LONGLABEL2 if that
  // comes first.
  std::string want = Upper(label.substr(0, 8));
  for (size_t i = 0; i < lines.size(); ++i) {
    auto l = LabelOf(lines[i]);
    // The index of the line after the label, which equals the number of lines when the label is
    // the last one.
    if (l && Upper(std::string_view(*l).substr(0, 8)) == want) return i + 1;
  }
  return std::nullopt;
}

}  // namespace cmd
