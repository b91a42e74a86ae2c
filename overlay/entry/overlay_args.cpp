#include "overlay/entry/overlay_args.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kv {
namespace {

constexpr size_t kNumberStart = 3;  // after "/S:" or "/O:"
constexpr size_t kMaxArguments = 3;  // enough to tell "two" from "more"

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

std::optional<uint16_t> NumberIn(std::string_view arg) {
  if (arg.size() <= kNumberStart) return std::nullopt;
  uint32_t value = 0;
  size_t digits = 0;
  for (size_t i = kNumberStart; i < arg.size() && arg[i] >= '0' && arg[i] <= '9'; ++i) {
    value = value * 10 + uint32_t(arg[i] - '0');
    // Checked per digit, so a long run of digits cannot wrap back into range.
    if (value > 0xFFFF) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return uint16_t(value);
}

}  // namespace

pc::FarPtr ParseOverlayArgs(std::string_view tail) {
  std::vector<std::string_view> args;
  size_t i = 0;
  while (i < tail.size() && args.size() < kMaxArguments) {
    while (i < tail.size() && IsSeparator(tail[i])) ++i;
    if (i == tail.size()) break;
    size_t start = i;
    while (i < tail.size() && !IsSeparator(tail[i])) ++i;
    args.push_back(tail.substr(start, i - start));
  }
  if (args.size() != 2) return {};
  auto seg = NumberIn(args[0]);
  auto off = NumberIn(args[1]);
  if (!seg || !off) return {};
  return pc::FarPtr{*off, *seg};
}

std::string ReadCommandTail(pc::Memory& memory, uint16_t psp) {
  constexpr uint16_t kTail = 0x80;
  constexpr size_t kMaxText = 127;  // the field after the count byte
  size_t count = std::min<size_t>(memory.Read8(psp, kTail), kMaxText);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    char c = char(memory.Read8(psp, uint16_t(kTail + 1 + i)));
    if (c == '\r') break;
    text.push_back(c);
  }
  return text;
}

}  // namespace kv
