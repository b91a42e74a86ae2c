/*
 * Turns raw option bytes into colour schemes and window options and checks what comes out: the
 * colour pair a role takes, the limits that hold when every byte is 0xFF, and the defaults that
 * stay when the input is too short for a scheme.
 */
#include "ui/colours.h"

#include <gtest/gtest.h>

#include <array>

namespace kv {
namespace {

TEST(ColoursTest, EachRoleTakesItsOwnPairFromTheScheme) {
  // Distinct numbers per field, so a role that reads the wrong field shows.
  const std::array<uint8_t, ColourScheme::kBytes> bytes = {1, 2, 3, 4, 5, 6, 7, 0, 3, 9, 10, 6, 12, 2};
  const ColourScheme s = ColourScheme::FromOptionBytes(bytes);
  struct Case {
    ColourRole role;
    uint8_t fg, bg;
  } cases[] = {
      {ColourRole::kOptionKey, 1, 7}, {ColourRole::kInfo1, 2, 7},    {ColourRole::kInfo2, 3, 7},
      {ColourRole::kHeading, 4, 7},   {ColourRole::kBackdrop, 5, 0}, {ColourRole::kFrame, 6, 7},
      {ColourRole::kHighlight, 0, 3}, {ColourRole::kPrompt2, 10, 6}, {ColourRole::kPrompt1, 9, 6},
      {ColourRole::kInactive, 12, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.role));
    const ColourPair p = ResolveRole(c.role, s);
    EXPECT_EQ(p.foreground, c.fg);
    EXPECT_EQ(p.background, c.bg);
  }
}

TEST(ColoursTest, HostileBytesNeverGiveBlinkOrForegroundsAbove15) {
  std::array<uint8_t, ColourScheme::kBytes> bytes;
  bytes.fill(0xFF);
  const ColourScheme s = ColourScheme::FromOptionBytes(bytes);
  // Relies on the roles being numbered from 0 with kInactive last; a role placed after it would
  // not be covered.
  for (int r = 0; r <= int(ColourRole::kInactive); ++r) {
    const ColourPair p = ResolveRole(ColourRole(r), s);
    // The top background bit of a text attribute can mean blink, so a background gets three bits
    // where the foreground has four.
    EXPECT_LE(p.foreground, 15);
    EXPECT_LE(p.background, 7);
  }
}

TEST(ColoursTest, ShortInputKeepsTheDefaults) {
  // Two bytes are too few for a scheme: taking the first would make optionKeyColor 1, not 14.
  const uint8_t two[] = {1, 2};
  const ColourScheme s = ColourScheme::FromOptionBytes(two);
  EXPECT_EQ(s.optionKeyColor, 14);
  EXPECT_EQ(s.inactiveBackground, 1);
  const uint8_t opts[] = {0, 1, 3, 0};
  const WindowOptions o = WindowOptions::FromOptionBytes(opts);
  EXPECT_EQ(o.explodingWindows, 0);
  EXPECT_EQ(o.sound, 1);
  EXPECT_EQ(o.frameStyle, 3);
  EXPECT_EQ(o.shadow3d, 0);
}

}  // namespace
}  // namespace kv
