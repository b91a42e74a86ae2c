#include "link/protocol/screen_decoder.h"

namespace protocol {
namespace {

using screen_code::kAttributesFollow;
using screen_code::kCursor;
using screen_code::kEnd;
using screen_code::kNoAttributes;

enum class Kind { kSkip, kLiteral, kRepeat };

struct Header {
  Kind kind;
  size_t headerBytes;
};

// Token header classes: short forms carry n in the low five bits, long forms
// n / 256 in the low bits and n mod 256 in the next byte.
std::optional<Header> Classify(uint8_t b) {
  switch (b & 0xE0) {
    case 0x40: return Header{Kind::kSkip, 1};
    case 0x20: return Header{Kind::kSkip, 2};
    case 0x80: return Header{Kind::kLiteral, 1};
    case 0x60: return Header{Kind::kLiteral, 2};
    case 0xC0: return Header{Kind::kRepeat, 1};
    case 0xA0: return Header{Kind::kRepeat, 2};
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<size_t> DecodeScreenUpdate(std::span<const uint8_t> data, ScreenState& state) {
  ScreenState work = state;
  size_t at = 0;
  int plane = 0;  // 0 characters, 1 attributes
  bool planesDone = false;
  int pos = 0;
  // Every pass consumes at least one byte, so the loop ends with the data.
  while (at < data.size()) {
    const uint8_t b = data[at];
    if (b == kEnd) {
      state = work;
      return at + 1;
    }
    if (b == kCursor) {
      if (at + 3 > data.size()) return std::nullopt;
      work.cursorColumn = data[at + 1];
      work.cursorRow = data[at + 2];
      at += 3;
      planesDone = true;
      continue;
    }
    if (b == kAttributesFollow || b == kNoAttributes) {
      if (plane != 0 || planesDone) return std::nullopt;
      if (b == kNoAttributes) planesDone = true;
      plane = 1;
      pos = 0;
      at += 1;
      continue;
    }
    const auto header = Classify(b);
    if (!header || planesDone) return std::nullopt;
    if (at + header->headerBytes > data.size()) return std::nullopt;
    size_t n = header->headerBytes == 1 ? size_t(b & 0x1F) : size_t(b & 0x1F) * 256 + data[at + 1];
    at += header->headerBytes;
    if (n == 0 || n > size_t(kScreenCells - pos)) return std::nullopt;
    switch (header->kind) {
      case Kind::kSkip:
        break;
      case Kind::kLiteral:
        if (at + n > data.size()) return std::nullopt;
        for (size_t k = 0; k < n; ++k) work.cells[size_t(pos + int(k)) * 2 + size_t(plane)] = data[at + k];
        at += n;
        break;
      case Kind::kRepeat:
        if (at + 1 > data.size()) return std::nullopt;
        for (size_t k = 0; k < n; ++k) work.cells[size_t(pos + int(k)) * 2 + size_t(plane)] = data[at];
        at += 1;
        break;
    }
    pos += int(n);
  }
  return std::nullopt;  // no 1Fh before the data ended
}

}  // namespace protocol
