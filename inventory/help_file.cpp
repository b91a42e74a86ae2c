/*
 * Reads a help file's topic index into a fixed table, finds topics by key, and cuts topic text
 * into lines and coloured runs. A topic name is a five-character key followed by a title, and a
 * title starting with "~" redirects to another key. LoadHelpTable must fill the table before the
 * lookups; NextHelpLine then walks a text buffer and HelpLineRuns lays out one line.
 * FormatHelpFile writes the same layout that LoadHelpTable reads.
 */
#include "inventory/help_file.h"

#include <cstring>

namespace kv {
namespace {

// A long name is read on to its NUL; a file without one ends the read at
// its end, and this bounds a name that never ends within a sane file.
constexpr uint32_t kNameReadLimit = 65536;

uint16_t Le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
// Each byte is widened first, since shifting an int by 24 could reach its sign bit.
uint32_t Le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// A "?" as the name's fifth character matches any fifth character of the key: "ABCD?" answers to
// "ABCD1" and "ABCD2". Names or keys under five characters match nothing.
bool KeyMatches(std::string_view name, std::string_view key) {
  if (name.size() < 5 || key.size() < 5) return false;
  if (name.substr(0, 4) != key.substr(0, 4)) return false;
  return name[4] == '?' || name[4] == key[4];
}

}  // namespace

HelpLoad LoadHelpTable(const HelpByteReader& read, HelpTable& table) {
  // Zeroing ends each stored name with a NUL and leaves unused slots with empty names, which no
  // key matches. It also keeps count at 0 when a read fails midway.
  std::memset(&table, 0, sizeof table);
  uint8_t header[4];
  if (!read(header, 4)) return HelpLoad::kDamaged;
  const uint16_t declared = Le16(header);
  table.reserved = Le16(header + 2);
  const int count = declared < kHelpTopicLimit ? declared : kHelpTopicLimit;
  for (int i = 0; i < count; ++i) {
    uint8_t fixed[6];
    if (!read(fixed, 6)) return HelpLoad::kDamaged;
    table.textOffsets[i] = Le32(fixed);
    table.lineCounts[i] = Le16(fixed + 4);
    int stored = 0;
    bool ended = false;
    for (uint32_t n = 0; n < kNameReadLimit; ++n) {
      uint8_t ch = 0;
      if (!read(&ch, 1)) return HelpLoad::kDamaged;
      if (ch == 0) {
        ended = true;
        break;
      }
      // Characters past the limit are dropped but still read, so the next record starts in the
      // right place.
      if (stored < kHelpNameLimit) table.names[i][stored++] = char(ch);
    }
    if (!ended) return HelpLoad::kDamaged;
  }
  table.count = uint16_t(count);
  // Trailing redirects leave the index but stay findable by key.
  while (table.count > 0 && table.names[table.count - 1][5] == '~') --table.count;
  return HelpLoad::kOk;
}

// The view points into the table and is valid only as long as the table is.
std::string_view HelpName(const HelpTable& table, int slot) {
  if (slot < 0 || slot >= kHelpTopicLimit) return {};
  const char* name = table.names[slot];
  return std::string_view(name, strnlen(name, kHelpNameLimit + 1));
}

std::string_view HelpTitle(const HelpTable& table, int slot) {
  const std::string_view name = HelpName(table, slot);
  return name.size() > 5 ? name.substr(5) : std::string_view{};
}

int FindHelpTopic(const HelpTable& table, std::string_view key, std::string* failedKey) {
  std::string current(key.substr(0, kHelpKeyLength));
  // The bound ends redirects that form a loop. failedKey then gets the last key reached, not the
  // one asked for.
  for (int redirects = 0; redirects <= kHelpRedirectLimit; ++redirects) {
    int found = -1;
    // Searches all slots and not just count, because trailing redirects lie beyond it. The first
    // match wins.
    for (int i = 0; i < kHelpTopicLimit && found < 0; ++i)
      if (KeyMatches(HelpName(table, i), current)) found = i;
    if (found < 0) break;
    const std::string_view title = HelpTitle(table, found);
    if (title.empty() || title[0] != '~') return found;
    // The five characters after "~" are the key to look up instead.
    current = std::string(title.substr(1, kHelpKeyLength));
  }
  if (failedKey) *failedKey = current;
  return -1;
}

// For "AB", NUL, "CD", NUL the calls return "AB" and "CD" and move position to 3 and 6. A blank
// line also returns an empty span, so the end shows in position, not in the result.
std::span<const uint8_t> NextHelpLine(std::span<const uint8_t> buffer, uint16_t& position) {
  if (position >= buffer.size()) {
    position = uint16_t(buffer.size() > 0xFFFF ? 0xFFFF : buffer.size());
    return {};
  }
  const size_t start = position;
  size_t end = start;
  const size_t limit = std::min(buffer.size(), start + kHelpLineLimit);
  while (end < limit && buffer[end] != 0) ++end;
  const std::span<const uint8_t> line = buffer.subspan(start, end - start);
  // Past the NUL, or 256 bytes on when the line has none within them.
  size_t next = end < limit ? end + 1 : limit;
  if (next > buffer.size()) next = buffer.size();
  position = uint16_t(next);
  return line;
}

std::vector<HelpLineRun> HelpLineRuns(std::span<const uint8_t> line, int& endColumn, int columnLimit,
                                      bool blankOthers) {
  std::vector<HelpLineRun> runs;
  int column = 1;
  auto put = [&](char ch) {
    // Text past the limit is dropped but still counted. A colour run or a skipped column before
    // this one starts a new run.
    if (column < columnLimit) {
      if (runs.empty() || runs.back().colour != 0 ||
          runs.back().column + int(runs.back().text.size()) != column)
        runs.push_back({0, column, {}});
      runs.back().text.push_back(ch);
    }
    ++column;
  };
  for (const uint8_t byte : line) {
    const uint8_t low = byte & 0x7F;
    if (low >= 1 && low <= 5) {
      runs.push_back({low, column, {}});
    } else if (low == 9) {
      // At least one blank, then on to a multiple of 8: from column 1 the next text stands at 8,
      // from column 8 at 16.
      do put(' ');
      while (column % 8 != 0 && column < 1024);
    } else if (low >= 33) {
      put(char(low));
    } else if (blankOthers) {
      put(' ');
    } else {
      // Leaves a gap, so what is already on screen there stays: "A B" gives runs at columns 1 and
      // 3.
      ++column;
    }
    // The high bit adds a space after the character: 0xC1 is "A" and a blank.
    if (byte & 0x80) put(' ');
  }
  endColumn = column < columnLimit ? column : columnLimit;
  return runs;
}

std::vector<uint8_t> FormatHelpFile(const std::vector<HelpSourceTopic>& topics) {
  std::vector<uint8_t> out;
  auto put16 = [&](size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  out.resize(4);
  put16(0, uint16_t(topics.size()));
  std::vector<size_t> offsetAt;
  for (const auto& t : topics) {
    // An index, not a pointer, because out moves as it grows. Text offsets are known only after
    // the whole index is written, so they are patched in below.
    offsetAt.push_back(out.size());
    out.resize(out.size() + 6);
    put16(out.size() - 2, uint16_t(t.lines.size()));
    out.insert(out.end(), t.name.begin(), t.name.end());
    out.push_back(0);
  }
  for (size_t i = 0; i < topics.size(); ++i) {
    // One topic named "ABCD1Hi" takes 4 + 6 + 8 bytes, so its text starts at 18.
    const uint32_t offset = uint32_t(out.size());
    for (int b = 0; b < 4; ++b) out[offsetAt[i] + size_t(b)] = uint8_t(offset >> (8 * b));
    for (const auto& line : topics[i].lines) {
      out.insert(out.end(), line.begin(), line.end());
      out.push_back(0);
    }
  }
  return out;
}

}  // namespace kv
