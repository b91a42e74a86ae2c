#include "link/protocol/screen_encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace protocol {
namespace {

using Bytes = std::vector<uint8_t>;

struct Screens {
  std::array<uint8_t, kScreenBytes> now{}, shadow{};
  Screens() {
    for (size_t i = 0; i < kScreenBytes; i += 2) {
      now[i] = shadow[i] = 'x';
      now[i + 1] = shadow[i + 1] = 0x07;
    }
  }
  void Char(int cell, uint8_t c) { now[size_t(cell * 2)] = c; }
  void Attr(int cell, uint8_t a) { now[size_t(cell * 2 + 1)] = a; }
  Bytes Encode(bool colours, std::optional<CursorCell> cursor = std::nullopt) {
    return EncodeScreenUpdate(now, shadow, colours, cursor);
  }
};

TEST(ScreenEncoderTest, TheUpdatesOfTheExamples) {
  {
    Screens s;
    EXPECT_EQ(s.Encode(true), Bytes{}) << "nothing changed, cursor still";
    EXPECT_EQ(s.Encode(true, CursorCell{5, 7}), (Bytes{0x80, 0x02, 5, 7, 0x1F}));
  }
  {
    Screens s;
    s.shadow[0] = 'A';
    s.Char(0, 'B');
    EXPECT_EQ(s.Encode(false), (Bytes{0x80, 0x81, 0x42, 0x03, 0x1F}));
  }
  {
    Screens s;
    for (int c = 0; c < 80; ++c) s.Char(c, ' ');
    EXPECT_EQ(s.Encode(false), (Bytes{0x80, 0xA0, 0x50, 0x20, 0x03, 0x1F}));
  }
  {
    Screens s;
    s.Char(1999, 'Z');
    // 1999 unchanged cells (long skip), then a literal of one.
    EXPECT_EQ(s.Encode(false), (Bytes{0x80, 0x27, 0xCF, 0x81, 'Z', 0x03, 0x1F}));
  }
  {
    Screens s;
    s.Attr(3, 0x1E);
    EXPECT_EQ(s.Encode(true), (Bytes{0x80, 0x01, 0x43, 0x81, 0x1E, 0x1F}));
  }
  {
    Screens s;
    s.Char(2, 'q');
    // The character plane had tokens and the attribute plane none.
    EXPECT_EQ(s.Encode(true), (Bytes{0x80, 0x42, 0x81, 'q', 0x01, 0x1F}));
  }
}

TEST(ScreenEncoderTest, RunRules) {
  const struct {
    const char* name;
    std::string cells;  // the first cells of the screen (all changed)
    Bytes tokens;       // the character plane's tokens
  } cases[] = {
      {"four equal start a repeat", "aaaab", {0xC4, 'a', 0x81, 'b'}},
      {"three equal end a literal", "abccc", {0x82, 'a', 'b', 0x83, 'c', 'c', 'c'}},
      {"three equal alone are a literal", "ccc", {0x83, 'c', 'c', 'c'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screens s;
    for (size_t i = 0; i < c.cells.size(); ++i) s.Char(int(i), uint8_t(c.cells[i]));
    Bytes want{0x80};
    want.insert(want.end(), c.tokens.begin(), c.tokens.end());
    want.insert(want.end(), {0x03, 0x1F});
    EXPECT_EQ(s.Encode(false), want);
  }
}

// Decodes one plane's tokens, for the round trips below.
size_t DecodePlane(const Bytes& b, size_t at, std::array<uint8_t, kScreenCells>& plane) {
  int cell = 0;
  while (at < b.size()) {
    const uint8_t t = b[at];
    if (t == 0x01 || t == 0x02 || t == 0x03 || t == 0x1F) return at;
    // Short forms: 40h/80h/C0h + n; long forms: 20h/60h/A0h + n / 256.
    const bool longForm = (t >= 0x20 && t < 0x28) || (t >= 0x60 && t < 0x68) || (t >= 0xA0 && t < 0xA8);
    const uint8_t kind = longForm ? uint8_t(t & 0xE0) : uint8_t(t & 0xE0);
    int n = 0;
    if (longForm) {
      n = (t & 0x07) * 256 + b[at + 1];
      at += 2;
    } else {
      n = t & 0x1F;
      at += 1;
    }
    if (kind == 0x40 || kind == 0x20) {
      cell += n;
    } else if (kind == 0x80 || kind == 0x60) {
      for (int i = 0; i < n; ++i) plane[size_t(cell++)] = b[at++];
    } else {
      for (int i = 0; i < n; ++i) plane[size_t(cell++)] = b[at];
      ++at;
    }
  }
  return at;
}

TEST(ScreenEncoderTest, AlternatingChangesStayInsideThePacketAndDecodeTheSame) {
  Screens s;
  for (int c = 0; c < kScreenCells; c += 2) {
    s.Char(c, uint8_t('a' + c % 7));
    s.Attr(c, uint8_t(c % 16));
  }
  const Bytes u = s.Encode(true, CursorCell{79, 24});
  EXPECT_LE(u.size(), kMaxUpdateBytes);
  std::array<uint8_t, kScreenCells> chars{}, attrs{};
  for (int c = 0; c < kScreenCells; ++c) {
    chars[size_t(c)] = s.shadow[size_t(c * 2)];
    attrs[size_t(c)] = s.shadow[size_t(c * 2 + 1)];
  }
  size_t at = DecodePlane(u, 1, chars);
  ASSERT_EQ(u[at], 0x01);
  at = DecodePlane(u, at + 1, attrs);
  ASSERT_EQ(u[at], 0x02);
  for (int c = 0; c < kScreenCells; ++c) {
    ASSERT_EQ(chars[size_t(c)], s.now[size_t(c * 2)]) << c;
    ASSERT_EQ(attrs[size_t(c)], s.now[size_t(c * 2 + 1)]) << c;
  }
}

}  // namespace
}  // namespace protocol
