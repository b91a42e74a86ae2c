/*
 * Builds DOS environment blocks as byte vectors and reads them back out of emulated memory. The
 * readers share one scanner that finds the empty string closing the strings part, so they agree on
 * where the strings stop. Lookup by name works on the collected strings, while the program path is
 * read from the offset the scanner returns. How far a scan may go comes from the memory control
 * block just below the segment, when one is there.
 */
#include "pc/dos/environment.h"

#include <algorithm>

namespace pc::dos {
namespace {

// The size test comes first so that entry[name.size()] is in range. Requiring '=' there rejects a
// mere prefix: "COMSPE" does not match "COMSPEC=C:\".
bool NameMatches(std::string_view entry, std::string_view name) {
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (up(entry[i]) != up(name[i])) return false;
  }
  return true;
}

// Walks the strings; returns the offset just past the ending empty string,
// or nothing when the block ends first.
std::optional<size_t> ScanStrings(Memory& mem, uint16_t seg, size_t limit,
                                  std::vector<std::string>* out) {
  size_t at = 0;
  std::string current;
  while (at < limit) {
    char c = char(mem.Read8(seg, uint16_t(at++)));
    if (c != '\0') {
      current.push_back(c);
      continue;
    }
    // The offset has already moved past the NUL here, so "A=1\0\0" returns 5.
    if (current.empty()) return at;
    // Strings gathered before the limit stay in *out even if the scan then fails.
    if (out) out->push_back(current);
    current.clear();
  }
  return std::nullopt;
}

}  // namespace

std::vector<uint8_t> BuildEnvironment(const std::vector<std::string>& strings,
                                      std::string_view programPath, bool withPath) {
  std::vector<uint8_t> block;
  for (const std::string& s : strings) {
    if (s.empty()) continue;  // an empty string would end the block early
    block.insert(block.end(), s.begin(), s.end());
    block.push_back(0);
  }
  block.push_back(0);
  if (withPath) {
    block.push_back(0x01);
    block.push_back(0x00);
    block.insert(block.end(), programPath.begin(), programPath.end());
    block.push_back(0);
  }
  return block;
}

size_t EnvironmentLimit(Memory& mem, uint16_t seg) {
  // Segment 0 wraps to FFFFh here, and the seg test below discards what was read.
  uint16_t mcb = uint16_t(seg - 1);
  uint8_t sig = mem.Read8(mcb, 0);
  if (seg != 0 && (sig == 'M' || sig == 'Z'))
    return std::min<size_t>(size_t(mem.Read16(mcb, 3)) * 16, kMaxEnvironmentBytes);
  return kMaxEnvironmentBytes;
}

DosError ReadEnvironmentStrings(Memory& mem, uint16_t seg, size_t limit,
                                std::vector<uint8_t>* strings) {
  limit = std::min(limit, kMaxEnvironmentBytes);
  std::optional<size_t> end = ScanStrings(mem, seg, limit, nullptr);
  if (!end) return kErrBadEnvironment;
  strings->resize(*end);
  mem.ReadFar(seg, 0, strings->data(), *end);
  return kErrNone;
}

std::vector<std::string> EnvironmentStrings(Memory& mem, uint16_t seg) {
  std::vector<std::string> out;
  if (seg != 0) ScanStrings(mem, seg, EnvironmentLimit(mem, seg), &out);
  return out;
}

std::optional<std::string> EnvironmentValue(Memory& mem, uint16_t seg, std::string_view name) {
  for (const std::string& s : EnvironmentStrings(mem, seg)) {
    if (NameMatches(s, name)) return s.substr(name.size() + 1);
  }
  return std::nullopt;
}

std::optional<std::string> EnvironmentProgramPath(Memory& mem, uint16_t seg) {
  if (seg == 0) return std::nullopt;
  size_t limit = EnvironmentLimit(mem, seg);
  std::optional<size_t> end = ScanStrings(mem, seg, limit, nullptr);
  // Both bytes of the count word must lie inside the limit before they are read.
  if (!end || *end + 2 > limit || mem.Read16(seg, uint16_t(*end)) != 0x0001) return std::nullopt;
  std::string path;
  for (size_t at = *end + 2; at < limit; ++at) {
    char c = char(mem.Read8(seg, uint16_t(at)));
    if (c == '\0') return path;
    path.push_back(c);
  }
  return std::nullopt;
}

}  // namespace pc::dos
