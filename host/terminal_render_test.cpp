/*
 * Checks the colour mapping, half-block scaling and size rules of the terminal renderer with plain
 * values and no running terminal. Expected colours use the constants from curses.h, so the mapping
 * is tested against the library's own numbering. The scaling tests share Graphics, whose pixels
 * encode their own position, so a wrong sample shows which row and column it came from.
 */
#include "host/terminal_render.h"

#include <gtest/gtest.h>

#include <curses.h>

namespace host {
namespace {

TEST(TerminalRenderTest, PcColoursMapOntoCursesOrder) {
  // Covers both halves of the PC range. The 256-colour case shows that a larger palette still gets
  // the same offset of 8.
  const struct {
    int pc, colours, curses;
  } kCases[] = {
      {0, 8, COLOR_BLACK},  {1, 8, COLOR_BLUE},    {2, 8, COLOR_GREEN},  {3, 8, COLOR_CYAN},
      {4, 8, COLOR_RED},    {5, 8, COLOR_MAGENTA}, {6, 8, COLOR_YELLOW}, {7, 8, COLOR_WHITE},
      {9, 8, COLOR_BLUE},   {14, 8, COLOR_YELLOW}, {9, 16, COLOR_BLUE + 8},
      {12, 16, COLOR_RED + 8}, {15, 256, COLOR_WHITE + 8}, {8, 16, COLOR_BLACK + 8},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(CursesColourFor(c.pc, c.colours), c.curses) << c.pc << " on " << c.colours;
}

TEST(TerminalRenderTest, AttributeBytes) {
  // Rows come partly in pairs that differ in one input: 0x1F with 8 and 16 colours, 0x9E with and
  // without blink. 0xF0 on 8 colours shows a bright background folding to plain white.
  const struct {
    uint8_t attr;
    bool blinkEnabled;
    int colours;
    CellStyle style;
  } kCases[] = {
      {0x07, true, 8, {COLOR_WHITE, COLOR_BLACK, false, false}},
      {0x1F, true, 8, {COLOR_WHITE, COLOR_BLUE, true, false}},    // bright via bold
      {0x1F, true, 16, {COLOR_WHITE + 8, COLOR_BLUE, false, false}},
      {0x4E, true, 16, {COLOR_YELLOW + 8, COLOR_RED, false, false}},
      {0x9E, true, 16, {COLOR_YELLOW + 8, COLOR_BLUE, false, true}},  // blinks
      {0x9E, false, 16, {COLOR_YELLOW + 8, COLOR_BLUE + 8, false, false}},  // bright bg
      {0xF0, false, 8, {COLOR_BLACK, COLOR_WHITE, false, false}},
      {0x70, true, 8, {COLOR_BLACK, COLOR_WHITE, false, false}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(StyleForAttribute(c.attr, c.blinkEnabled, c.colours), c.style)
        << std::hex << int(c.attr) << " blink " << c.blinkEnabled << " colours " << c.colours;
}

TEST(TerminalRenderTest, NearestPcColour) {
  EXPECT_EQ(NearestPcColour(0x000000), 0);
  EXPECT_EQ(NearestPcColour(0xAA5500), 6);
  EXPECT_EQ(NearestPcColour(0xFFFF55), 14);
  // Not a table colour: blue 0xAA is 10 away, a squared distance of 100, while black is 160 away.
  EXPECT_EQ(NearestPcColour(0x0000A0), 1);
  EXPECT_EQ(NearestPcColour(0xF0F0F0), 15);
}

ScreenView Graphics(int w, int h) {
  ScreenView s;
  // Needed because a ScreenView starts as text, for which no image is made.
  s.text = false;
  s.width = w;
  s.height = h;
  s.pixels.resize(size_t(w) * size_t(h));
  // Each pixel's value tells where it came from: row in the high nibble,
  // column in the low one (both mod 16).
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.pixels[size_t(y * w + x)] = uint8_t((y % 16) << 4 | (x % 16));
  return s;
}

TEST(TerminalRenderTest, HalfBlocksScaleDownToFit) {
  HalfBlockImage img = ScaleToHalfBlocks(Graphics(320, 200), 80, 25);
  ASSERT_EQ(img.cols, 80);
  ASSERT_EQ(img.rows, 25);
  // 4 pixels across and 8 down per cell: upper from row 8r, lower 8r+4.
  const HalfBlockCell& c = img.cells[size_t(3 * 80 + 5)];
  // Cell 5 of row 3 samples x = 5 * 320 / 80 = 20 and y = 6 * 200 / 50 = 24, so the value is 0x84;
  // the lower half reads y = 28 and gives 0xC4.
  EXPECT_EQ(c.upper, uint8_t((24 % 16) << 4 | (20 % 16)));
  EXPECT_EQ(c.lower, uint8_t((28 % 16) << 4 | (20 % 16)));
}

TEST(TerminalRenderTest, SmallImagesAreNotEnlarged) {
  HalfBlockImage img = ScaleToHalfBlocks(Graphics(10, 5), 80, 25);
  EXPECT_EQ(img.cols, 10);
  EXPECT_EQ(img.rows, 3);  // the odd last row has no lower pixel
  // Five pixel rows fill slots 0 to 4. Row 2 holds slot 4 above and slot 5, which does not exist,
  // below.
  EXPECT_EQ(img.cells[size_t(2 * 10 + 9)].upper, uint8_t(4 << 4 | 9));
  EXPECT_EQ(img.cells[size_t(2 * 10 + 9)].lower, 0);
  EXPECT_EQ(img.cells[size_t(1 * 10 + 0)].lower, uint8_t(3 << 4));
}

TEST(TerminalRenderTest, TextScreenOrEmptyInputGivesNoImage) {
  ScreenView text;
  EXPECT_EQ(ScaleToHalfBlocks(text, 80, 25).cells.size(), 0u);
  EXPECT_EQ(ScaleToHalfBlocks(Graphics(320, 200), 0, 25).cells.size(), 0u);
  ScreenView truncated = Graphics(640, 480);
  truncated.pixels.resize(100);  // a short buffer reads as colour 0
  // The last cell samples x = 632, y = 475, far past 100 pixels. The full buffer would hold 0xB8
  // there, so 0 can come only from the bounds check.
  EXPECT_EQ(ScaleToHalfBlocks(truncated, 80, 50).cells.back().lower, 0);
}

TEST(TerminalRenderTest, SizeCheck) {
  ScreenView s;
  EXPECT_EQ(NeededSize(s).cols, 80);
  EXPECT_EQ(NeededSize(s).rows, 25);
  s.rows = 50;
  EXPECT_EQ(NeededSize(s).rows, 50);
  s.cols = 40;
  s.rows = 25;
  // Fewer columns than 80 do not lower the need.
  EXPECT_EQ(NeededSize(s).cols, 80);
  EXPECT_EQ(TooSmallMessage({80, 25}, {72, 20}), "Terminal too small: need 80x25, have 72x20");
}

}  // namespace
}  // namespace host
