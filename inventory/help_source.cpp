/*
 * Turns the text form of the help into HelpSourceTopic records and sorts them for the binary file.
 * ParseHelpSource walks the text a line at a time, checks topic lines with the two character tests
 * and passes body lines through Expand. Errors are collected while parsing carries on, and topics
 * come back either way, so a caller has to look at the error list. HelpShippingOrder works on the
 * parsed names, key and title joined, and belongs before FormatHelpFile, which keeps the order it
 * is given.
 */
#include "inventory/help_source.h"

#include <algorithm>
#include <cctype>

namespace kv {
namespace {

bool KeyCharacterOk(char ch) { return std::isupper(static_cast<unsigned char>(ch)) || std::isdigit(static_cast<unsigned char>(ch)); }

bool ItemCharacterOk(char ch) { return ch == '?' || std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'A' && ch <= 'F'); }

// A bad code sets `ok` to false, but the rest of the line is still expanded. "^2Hi" becomes the
// byte 2 and then "Hi"; a "^" with nothing after it is an error. Bytes from 128 up pass through,
// because the control test uses the unsigned value.
std::string Expand(std::string_view line, bool& ok) {
  std::string out;
  ok = true;
  for (size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (ch != '^') {
      if (ch == '\t') {
        out.push_back('\t');
      } else if (static_cast<unsigned char>(ch) < 32) {
        ok = false;
      } else {
        out.push_back(ch);
      }
      continue;
    }
    if (++i >= line.size()) {
      ok = false;
      break;
    }
    const char code = line[i];
    if (code >= '1' && code <= '5') out.push_back(char(code - '0'));
    else if (code == 't') out.push_back('\t');
    else if (code == '^' || code == '#') out.push_back(code);
    else ok = false;
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace

std::vector<HelpSourceTopic> ParseHelpSource(std::string_view text, std::vector<HelpSourceError>& errors,
                                             size_t nameLimit) {
  std::vector<HelpSourceTopic> topics;
  int number = 0;
  auto bad = [&](std::string why) { errors.push_back({number, std::move(why)}); };
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == '#') continue;
    if (!line.empty() && line[0] == '@') {
      const std::string_view key = line.substr(1, 5);
      // The shortest line that passes has 8 characters, as in "@MEMT1 X", so title[0] below
      // exists.
      if (key.size() != 5 || !std::all_of(key.begin(), key.begin() + 4, KeyCharacterOk) ||
          !ItemCharacterOk(key[4]) || line.size() < 8 || line[6] != ' ') {
        bad("topic line is not @KEY5 Title");
        continue;
      }
      const std::string_view title = line.substr(7);
      if (title.empty()) bad("empty title");
      if (title[0] == '~' && title.size() != 6) bad("a redirect names one 5-character key");
      HelpSourceTopic t;
      t.name = std::string(key) + std::string(title);
      if (t.name.size() > nameLimit) bad("name longer than " + std::to_string(nameLimit));
      topics.push_back(std::move(t));
      continue;
    }
    if (topics.empty()) {
      if (!line.empty()) bad("text before the first topic");
      continue;
    }
    bool ok = true;
    std::string bytes = Expand(line, ok);
    if (!ok) bad("bad ^ code or control character");
    // 255 bytes and the NUL fill the 256 a line reader takes; with one byte more the reader would
    // stop before the NUL.
    if (bytes.size() > kHelpLineLimit - 1) bad("line longer than 255 bytes");
    topics.back().lines.push_back(std::move(bytes));
    if (end == text.size()) break;
  }
  for (auto& t : topics) {
    while (!t.lines.empty() && t.lines.back().empty()) t.lines.pop_back();
    if (t.name.size() > 5 && t.name[5] == '~' && !t.lines.empty()) {
      errors.push_back({0, "redirect " + t.name.substr(0, 5) + " has text"});
    }
    size_t bytes = 0;
    for (const auto& l : t.lines) bytes += l.size() + 1;
    if (bytes > kHelpTextBuffer) errors.push_back({0, "topic " + t.name.substr(0, 5) + " has over 16384 bytes"});
  }
  if (topics.size() > size_t(kHelpTopicLimit)) errors.push_back({0, "more than 128 topics"});
  return topics;
}

std::vector<HelpSourceTopic> HelpShippingOrder(std::vector<HelpSourceTopic> topics) {
  auto redirect = [](const HelpSourceTopic& t) { return t.name.size() > 5 && t.name[5] == '~'; };
  // Two redirects compare equal, so the stable sort leaves them in source order. Titles start at
  // index 5; a name under five characters would make substr throw.
  std::stable_sort(topics.begin(), topics.end(), [&](const HelpSourceTopic& a, const HelpSourceTopic& b) {
    if (redirect(a) != redirect(b)) return !redirect(a);
    if (redirect(a)) return false;
    return Lower(a.name.substr(5)) < Lower(b.name.substr(5));
  });
  return topics;
}

}  // namespace kv
