/*
 * Checks the CP437 table, the UTF-8 encoder and decoder, and the row and screen text built from
 * them. The screen test makes its cells by hand, so no running machine is needed.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace host {
namespace {

TEST(Cp437Test, SpotChecks) {
  const struct {
    uint8_t byte;
    char32_t cp;
  } kCases[] = {
      {0x00, U' '},     {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'},
      {0x10, U'\u25BA'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},
      {0x41, U'A'},     {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'},
      {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF8, U'\u00B0'}, {0xFE, U'\u25A0'},
      {0xFF, U'\u00A0'},
  };
  // The cast makes a failure print the byte as a number, not as a character.
  for (const auto& c : kCases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.cp) << int(c.byte);
}

TEST(Cp437Test, GlyphsAreDistinctExceptTheBlanks) {
  std::set<char32_t> seen;
  // 00h, 20h and FFh are left out as the blanks; 00h and 20h both give U+0020 and would fail the
  // uniqueness check.
  for (int b = 1; b < 0xFF; ++b) {
    if (b == 0x20) continue;
    EXPECT_TRUE(seen.insert(Cp437ToUnicode(uint8_t(b))).second) << b;
    EXPECT_GE(Cp437ToUnicode(uint8_t(b)), U' ') << b;  // no control characters
  }
}

// The cases cover each encoded length from one to four bytes, in both directions.
TEST(Cp437Test, Utf8RoundTrip) {
  const struct {
    char32_t cp;
    const char* utf8;
  } kCases[] = {{U'A', "A"},
                {U'\u00C7', "\xC3\x87"},
                {U'\u2554', "\xE2\x95\x94"},
                {U'\U0001F600', "\xF0\x9F\x98\x80"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(ToUtf8(c.cp), c.utf8);
    EXPECT_EQ(DecodeUtf8(c.utf8), std::vector<char32_t>{c.cp});
  }
  EXPECT_EQ(ToUtf8(0xD800), "\xEF\xBF\xBD");
  // E2 announces two more bytes but one is left, so it is replaced; 95 alone cannot start a
  // sequence and is replaced in turn.
  EXPECT_EQ(DecodeUtf8("a\xE2\x95"), (std::vector<char32_t>{U'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(DecodeUtf8("\x80z"), (std::vector<char32_t>{0xFFFD, U'z'}));
}

TEST(Cp437Test, RowsKeepEveryColumn) {
  ScreenView s;
  s.cells.assign(80 * 25, 0x0720);
  s.cells[80 * 2 + 0] = 0x0700 | 'H';
  // The differing high byte shows that it does not affect the text.
  s.cells[80 * 2 + 1] = 0x1F00 | 0xCD;
  s.cells[80 * 2 + 2] = 0x0700;  // NUL shows blank
  std::string row = RowToUtf8(s, 2);
  EXPECT_EQ(row, "H\u2550 " + std::string(77, ' '));
  EXPECT_EQ(DecodeUtf8(row).size(), 80u);
  EXPECT_EQ(RowToUtf8(s, 25), "");
  EXPECT_EQ(RowToUtf8(s, -1), "");
  std::string all = ScreenToUtf8(s);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 25);

  // Row 24 starts at cell 24 * 80 = 1920, far beyond the ten that remain.
  s.cells.resize(10);  // a short cell buffer reads as blanks, never past the end
  EXPECT_EQ(RowToUtf8(s, 24), std::string(80, ' '));

  ScreenView g;
  g.text = false;
  EXPECT_EQ(RowToUtf8(g, 0), "");
}

}  // namespace
}  // namespace host
