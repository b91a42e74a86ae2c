#include "link/protocol/screen_encoder.h"

namespace protocol {
namespace {

constexpr int kShortLimit = 31;

void Header(std::vector<uint8_t>& out, uint8_t shortBase, uint8_t longBase, int n) {
  if (n <= kShortLimit) {
    out.push_back(uint8_t(shortBase + n));
  } else {
    out.push_back(uint8_t(longBase + n / 256));
    out.push_back(uint8_t(n % 256));
  }
}

// One literal of every cell: 1998 cells, then cell 1999 on its own, as the
// run rules never let a run take the last cell with earlier ones.
void WholePlane(std::span<const uint8_t, kScreenCells> cur, std::vector<uint8_t>& out) {
  Header(out, 0x80, 0x60, kScreenCells - 1);
  out.insert(out.end(), cur.begin(), cur.end() - 1);
  Header(out, 0x80, 0x60, 1);
  out.push_back(cur[kScreenCells - 1]);
}

}  // namespace

void EncodePlane(std::span<const uint8_t, kScreenCells> cur, std::span<const uint8_t, kScreenCells> old,
                 std::vector<uint8_t>& out) {
  const size_t start = out.size();
  int i = 0;
  while (i < kScreenCells) {
    if (cur[i] == old[i]) {
      int n = 0;
      while (i + n < kScreenCells && cur[i + n] == old[i + n]) ++n;
      if (i + n == kScreenCells) break;  // the rest is unchanged
      Header(out, 0x40, 0x20, n);
      i += n;
    } else if (i + 3 < kScreenCells && cur[i] == cur[i + 1] && cur[i] == cur[i + 2] &&
               cur[i] == cur[i + 3]) {
      int n = 0;
      while (i + n < kScreenCells - 1 && cur[i + n] == cur[i]) ++n;
      Header(out, 0xC0, 0xA0, n);
      out.push_back(cur[i]);
      i += n;
    } else {
      int j = i + 1;
      while (j < kScreenCells && j != kScreenCells - 1 && cur[j] != old[j] &&
             !(j + 2 < kScreenCells && cur[j] == cur[j + 1] && cur[j] == cur[j + 2])) {
        ++j;
      }
      Header(out, 0x80, 0x60, j - i);
      out.insert(out.end(), cur.begin() + i, cur.begin() + j);
      i = j;
    }
  }
  // Cells alternating changed and unchanged cost more than a plain copy:
  // keep every update inside the packet.
  if (out.size() - start > kMaxPlaneBytes) {
    out.resize(start);
    WholePlane(cur, out);
  }
}

std::vector<uint8_t> EncodeScreenUpdate(std::span<const uint8_t, kScreenBytes> screen,
                                        std::span<const uint8_t, kScreenBytes> shadow, bool colours,
                                        std::optional<CursorCell> cursor) {
  std::array<uint8_t, kScreenCells> cur{}, old{};
  auto plane = [&](int which) {
    for (int c = 0; c < kScreenCells; ++c) {
      cur[size_t(c)] = screen[size_t(c * 2 + which)];
      old[size_t(c)] = shadow[size_t(c * 2 + which)];
    }
  };
  std::vector<uint8_t> out{screen_code::kUpdate};
  plane(0);
  EncodePlane(cur, old, out);
  if (colours) {
    out.push_back(screen_code::kAttributesFollow);
    plane(1);
    EncodePlane(cur, old, out);
  } else {
    out.push_back(screen_code::kNoAttributes);
  }
  // No tokens in either plane: the plane separator goes too.
  if (out.size() == 2) out.pop_back();
  if (cursor) {
    out.push_back(screen_code::kCursor);
    out.push_back(cursor->column);
    out.push_back(cursor->row);
  }
  if (out.size() == 1) return {};
  out.push_back(screen_code::kEnd);
  return out;
}

}  // namespace protocol
