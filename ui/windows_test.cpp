/*
 * Checks the interior WindowGeometry works out, what opening a window draws, how the window stack
 * moves output from one window to another, and how saved screens come back. Apart from the
 * geometry table, the tests drive a WindowManager on a UiMachine of their own and read characters
 * and attributes back by whole-screen column and row. Paint fills the screen with a marker first,
 * so that a cell still holding it shows where nothing was drawn. Options start from Plain(), and a
 * test changes only the fields it is about.
 */
#include "ui/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/devices/speaker.h"
#include "ui/test_machine.h"

namespace kv {
namespace {

using testkit::UiMachine;

// The baseline: no explosion, no tones, shadow on, and frame style 1, the double-line row of
// kFrameChars.
WindowOptions Plain() {
  WindowOptions o;
  o.explodingWindows = 0;
  o.sound = 0;
  o.shadow3d = 1;
  o.frameStyle = 1;
  return o;
}

TEST(WindowGeometryTest, InteriorIsWidenedAndMovedOnScreen) {
  struct Case {
    int x, y, w, h, title;
    // The frame goes around this rectangle, so it starts one cell right of and below (x, y): 10, 5
    // with w 20 and h 4 gives columns 11 to 11 + 20 = 31 and rows 6 to 6 + 4 - 1 = 9. At x 70 the
    // right edge would be 91, and moving it back 14 columns to 77 puts the left at 57. The minimum
    // window comes from the title rule: an empty title still asks for 0 + 7, hence columns 6 to
    // 13, and one row.
    WindowRect interior;
  } cases[] = {
      {10, 5, 20, 4, 0, {11, 6, 31, 9}},    // w + 1 columns by h rows
      {70, 5, 20, 4, 0, {57, 6, 77, 9}},    // moved left to the limit 77
      {0, 5, 90, 4, 0, {1, 6, 78, 9}},      // column 0 may reach 78; left stays >= 1
      {5, 5, 10, 1, 30, {6, 6, 43, 6}},     // widened to title + 7 = 37
      {5, 1, 10, 30, 0, {6, 1, 16, 22}},    // from row 1 the bottom may reach 22
      {5, 2, 10, 25, 0, {6, 1, 16, 21}},    // from row 2 only 21
      {5, 2, 10, 3, 0, {6, 3, 16, 5}},
      {250, 5, 10, 2, 0, {67, 6, 77, 7}},   // would wrap in 8 bits
      {5, 200, 10, 3, 0, {6, 19, 16, 21}},
      {5, 5, -4, 0, 0, {6, 6, 13, 6}},      // nonsense sizes: minimum window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) +
                 "x" + std::to_string(c.h));
    const WindowRect g = WindowGeometry(c.x, c.y, c.w, c.h, c.title);
    EXPECT_EQ(g, c.interior) << g.left << "," << g.top << "," << g.right << "," << g.bottom;
  }
}

TEST(WindowsTest, OpenWindowDrawsFrameBoxTitleF10AndShadow) {
  UiMachine u;
  u.Paint('.', 0x07);
  u.windows.SetOptions(Plain());
  u.windows.OpenWindow(10, 5, 20, 4, "Title", true);  // interior 11..31 x 6..9
  // Frame corners and edges (double line).
  EXPECT_EQ(u.Char(10, 5), 0xC9);
  // The frame lies one cell outside the interior, so 11..31 by 6..9 has its corners in columns 10
  // and 32 on rows 5 and 10.
  EXPECT_EQ(u.Char(32, 5), 0xBB);
  EXPECT_EQ(u.Char(10, 10), 0xC8);
  EXPECT_EQ(u.Char(32, 10), 0xBC);
  EXPECT_EQ(u.Char(22, 5), 0xCD);
  EXPECT_EQ(u.Char(32, 7), 0xBA);
  EXPECT_EQ(u.Char(10, 8), 0xBA);
  EXPECT_EQ(u.Char(12, 10), 0xCD);
  // One edge character separates the corner from the title, which has a blank on both sides. \315
  // is 0xCD in octal.
  EXPECT_EQ(u.Text(11, 5, 8), "\315 Title ");
  // The close box takes the last three columns above the interior, 29 to 31.
  EXPECT_EQ(u.Text(29, 5, 3), "[\376]");
  // The legend is set into the bottom edge. The escape is octal because it ends after three
  // digits; a hexadecimal one would take the F and the digits of F10 as part of the number.
  EXPECT_EQ(u.Text(19, 10, 11), "\263F10 Print\263");
  // Interior blank in the frame colour (14 on 1).
  EXPECT_EQ(u.Text(11, 6, 21), std::string(21, ' '));
  EXPECT_EQ(u.Attr(20, 9), 0x1E);
  // Shadow: column right + 2 from row top, row bottom + 2 from left + 1;
  // only the attribute changes.
  for (int row = 6; row <= 11; ++row) EXPECT_EQ(u.Attr(33, row), kShadowAttribute) << row;
  for (int col = 12; col <= 33; ++col) EXPECT_EQ(u.Attr(col, 11), kShadowAttribute) << col;
  EXPECT_EQ(u.Char(33, 8), '.');
  // Three unshaded neighbours mark the ends of the shadow: it starts one row below the frame's
  // top, starts two columns in from the frame's left, and is one column wide.
  EXPECT_EQ(u.Attr(33, 5), 0x07);
  EXPECT_EQ(u.Attr(11, 11), 0x07);
  EXPECT_EQ(u.Attr(34, 8), 0x07);
  // Output now goes to the interior, in the heading colour.
  EXPECT_EQ(u.screen.left(), 11);
  EXPECT_EQ(u.screen.bottom(), 9);
  EXPECT_TRUE(u.screen.windowActive());
  // Background 1 with foreground 11, where the frame was drawn with foreground 14.
  EXPECT_EQ(u.screen.GetAttribute(), 0x1B);
  // PutText counts from the interior's corner, so 0, 0 lands on screen cell 11, 6.
  u.screen.PutText(0, 0, "x");
  EXPECT_EQ(u.Char(11, 6), 'x');
}

TEST(WindowsTest, CloseBoxUsesTheHeadingColourWhenTheFrameWouldVanish) {
  UiMachine u;
  ColourScheme s;
  // With equal colours the frame's attribute is 0x11 and its characters can't be seen.
  s.frameColor = s.windowBackground = 1;
  u.screen.SetScheme(s);
  u.windows.SetOptions(Plain());
  u.windows.OpenWindow(10, 5, 20, 4, "", false);
  // Column 30 is the middle of the close box. It takes the heading foreground 11 and stays
  // visible, while the plain edge at column 20 keeps 0x11.
  EXPECT_EQ(u.Attr(30, 5), 0x1B);
  EXPECT_EQ(u.Attr(20, 5), 0x11);
  EXPECT_EQ(u.Text(19, 10, 3), "\315\315\315");  // no F10 legend
}

TEST(WindowsTest, FrameCharactersPerStyle) {
  const struct {
    // Styles outside the table are clamped at both ends: 9 draws row 3 and -1 draws row 0.
    int style;
    int chars;  // row of kFrameChars expected
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {9, 3}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    UiMachine u;
    // Style 3 draws blanks, so the dots are what tells a drawn blank from a cell left alone.
    u.Paint('.', 0x07);
    // DrawFrame takes window-relative corners. No window is open here, so they are screen
    // coordinates as well.
    u.windows.DrawFrame(2, 2, 6, 5, c.style);
    const uint8_t* f = kFrameChars[c.chars];
    // One sample point per entry, in the order of kFrameChars: top, right, bottom and left edge,
    // then the top-right, bottom-right, bottom-left and top-left corners. Changing the order here
    // or in the table breaks the match with f[i].
    const int at[8][2] = {{4, 2}, {6, 3}, {4, 5}, {2, 4}, {6, 2}, {6, 5}, {2, 5}, {2, 2}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(u.Char(at[i][0], at[i][1]), f[i]) << i;
    EXPECT_EQ(u.Char(4, 3), '.');  // the inside is left alone
    EXPECT_EQ(u.Char(7, 2), '.');
  }
}

TEST(WindowsTest, NoShadowAtTheScreenEdges) {
  const struct {
    int x, y, w, h;
    // The shadow needs column right + 2 to be at most 79 and row bottom + 2 to be at most 23. A
    // right edge of 78 would need column 80, and a bottom of 22 would need row 24; either one
    // drops the whole shadow, not just the part that doesn't fit.
    bool shadow;
  } cases[] = {
      {10, 5, 20, 4, true},
      {0, 5, 90, 4, false},   // interior reaches column 78
      {60, 5, 16, 4, true},   // right 77: shadow in column 79
      {10, 1, 20, 30, false},  // bottom at 22
      {10, 2, 20, 30, true},   // bottom at 21: shadow on row 23
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    UiMachine u;
    u.Paint('.', 0x07);
    u.windows.SetOptions(Plain());
    u.windows.OpenWindow(c.x, c.y, c.w, c.h, "", false);
    const WindowRect g = WindowGeometry(c.x, c.y, c.w, c.h, 0);
    int shaded = 0;
    // The whole screen is counted, so a shaded cell in the wrong place is noticed too. This works
    // because neither the paint nor the window colours use 0x08.
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) shaded += u.Attr(col, row) == kShadowAttribute;
    // The column covers rows top to bottom + 2, the row covers columns left + 1 to right + 2, and
    // the cell they share is taken off once. For 11..31 by 6..9 that is 6 + 22 - 1 = 27.
    const int expected = (g.bottom + 2 - g.top + 1) + (g.right + 2 - g.left) - 1;
    EXPECT_EQ(shaded, c.shadow ? expected : 0);
    EXPECT_EQ(u.Char(0, 0), '.');
    EXPECT_EQ(u.Attr(0, 0), 0x07);
  }
}

TEST(WindowsTest, ExplodingWindowSoundsBothTonesAndEndsLikeAPlainOne) {
  UiMachine exploding, plain;
  for (UiMachine* u : {&exploding, &plain}) u->Paint('.', 0x07);
  WindowOptions o = Plain();
  // SetOptions copies the options, so the changes made to o below reach only the exploding
  // machine.
  plain.windows.SetOptions(o);
  o.explodingWindows = 1;
  o.sound = 1;
  exploding.windows.SetOptions(o);
  // Cleared so that only tones made by OpenWindow are counted.
  exploding.machine.speaker().ClearTones();
  const pc::Ticks start = exploding.machine.clock().Now();
  for (UiMachine* u : {&exploding, &plain}) u->windows.OpenWindow(10, 5, 20, 4, "T", true);

  const auto& tones = exploding.machine.speaker().tones();
  ASSERT_EQ(tones.size(), 2u);
  // The timer divides its clock by a whole number, so the pitch is only close to the round figure.
  EXPECT_NEAR(tones[0].hz, 1000, 2);
  EXPECT_NEAR(tones[1].hz, 1500, 2);
  // kOpenToneMs is 25, in microseconds here.
  for (const auto& t : tones) EXPECT_NEAR(pc::Clock::ToUs(t.end - t.start), 25000, 100);
  EXPECT_FALSE(exploding.machine.speaker().Sounding());
  // Frame 10..32: centre 21, twelve steps of 4 ms after the two tones.
  const uint64_t ms = pc::Clock::ToMs(exploding.machine.clock().Now() - start);
  // Two tones of 25 ms and twelve steps of 4 ms make 98 ms; the upper bound leaves 5 ms for
  // everything else.
  EXPECT_GE(ms, 50u + 12 * 4);
  EXPECT_LT(ms, 50u + 12 * 4 + 5);
  // The animation must leave no trace: row by row the text equals that of the window drawn at
  // once.
  for (int row = 0; row < 25; ++row)
    EXPECT_EQ(exploding.Text(0, row, 80), plain.Text(0, row, 80)) << row;
}

// Suppressed explosions: no tones, no animation time, the same window, and
// the option itself untouched; lifting the suppression explodes again.
TEST(WindowsTest, SuppressedExplosionsOpenPlainWindowsAndKeepTheOption) {
  UiMachine u;
  WindowOptions o = Plain();
  o.explodingWindows = 1;
  o.sound = 1;
  u.windows.SetOptions(o);
  u.windows.SuppressExplosions(true);
  u.machine.speaker().ClearTones();
  pc::Ticks start = u.machine.clock().Now();
  u.windows.OpenWindow(10, 5, 20, 4, "T", true);
  EXPECT_TRUE(u.machine.speaker().tones().empty());
  // The two tones alone would take 50 ms, so staying below 10 shows that neither tones nor steps
  // ran.
  EXPECT_LT(pc::Clock::ToMs(u.machine.clock().Now() - start), 10u);
  EXPECT_EQ(u.windows.options().explodingWindows, 1);
  // Options applied anew from the record leave the suppression in force.
  u.windows.SetOptions(o);
  // The suppression is a flag of its own beside the options, so SetOptions can't clear it.
  EXPECT_TRUE(u.windows.explosionsSuppressed());

  u.windows.SuppressExplosions(false);
  start = u.machine.clock().Now();
  u.windows.OpenWindow(10, 5, 20, 4, "T", true);
  // The list was not cleared again; exactly two tones also means the suppressed window added none.
  EXPECT_EQ(u.machine.speaker().tones().size(), 2u);
  EXPECT_GE(pc::Clock::ToMs(u.machine.clock().Now() - start), 50u);
}

TEST(WindowsTest, SilentExplosionAndPendingJumpDrawNothingAudible) {
  UiMachine u;
  u.Paint('.', 0x07);
  WindowOptions o = Plain();
  // Sound stays 0 from Plain(), so the animation runs without tones.
  o.explodingWindows = 1;
  u.windows.SetOptions(o);
  u.machine.speaker().ClearTones();
  u.windows.OpenWindow(10, 5, 20, 4, "", false);
  EXPECT_TRUE(u.machine.speaker().tones().empty());

  ScreenHooks hooks;
  // While a menu jump is pending, windows are opened but not drawn.
  hooks.menuJumpPending = [] { return true; };
  u.screen.SetHooks(hooks);
  u.windows.OpenWindow(40, 12, 10, 3, "Hidden", false);
  // The frame's top-left corner would have been here, one cell up and left of the interior at 41,
  // 13.
  EXPECT_EQ(u.Char(40, 12), '.');
  EXPECT_EQ(u.screen.left(), 41);  // the window is still current
  EXPECT_EQ(u.screen.top(), 13);
}

TEST(WindowsTest, InnerAndItemWindowsOpenRelativeToTheCurrentOne) {
  UiMachine u;
  u.windows.SetOptions(Plain());
  u.windows.OpenWindow(10, 5, 30, 10, "", false);  // interior from 11, 6
  // Opened at x = 11 + 1 = 12 and y = 6 + 2 + 1 = 9, so its interior starts at 13, 10.
  u.windows.OpenInnerWindow(2, 10, 2, "", false);
  EXPECT_EQ(u.screen.left(), 13);
  EXPECT_EQ(u.screen.top(), 10);
  // Makes the outer window current again; without this the next window would be placed relative to
  // the inner one.
  u.windows.CloseWindow();
  u.windows.OpenItemWindow(12, 2, "", 3);
  EXPECT_EQ(u.screen.left(), 13);
  EXPECT_EQ(u.screen.top(), 11);
  // With key result 3 the F10 legend is shown. It begins 12 columns left of the interior's right
  // edge on the frame's bottom row, the same place as column 19 for a right edge of 31.
  EXPECT_EQ(u.Text(u.screen.right() - 12, u.screen.bottom() + 1, 5), "\263F10 ");
  // The outer window and the item window; the inner one has been closed.
  EXPECT_EQ(u.windows.openWindows(), 2u);
  u.windows.CloseWindow();
  EXPECT_EQ(u.screen.left(), 11);
  u.windows.CloseWindow();
  // Closing the outermost window gives output the whole screen, columns 0 to 79, and no window is
  // active any more.
  EXPECT_EQ(u.screen.left(), 0);
  EXPECT_EQ(u.screen.right(), 79);
  EXPECT_FALSE(u.screen.windowActive());
}

TEST(WindowsTest, SavedScreensComeBackInReverseOrder) {
  UiMachine u;
  u.windows.SetOptions(Plain());
  // The letters tell the screens apart: D at start-up, A at the first save, B at the second, C
  // after both.
  u.Paint('D', 0x07);
  u.windows.CaptureStartupScreen();
  u.Paint('A', 0x07);
  u.screen.SetHardwareCursor({5, 7});
  const uint16_t first = u.windows.SaveScreen();
  // A handle of 0 would make the later restore do nothing, so the test stops here.
  ASSERT_NE(first, 0);
  u.Paint('B', 0x07);
  u.windows.OpenWindow(10, 5, 20, 4, "", false);
  u.screen.SetHardwareCursor({1, 2});
  const uint16_t second = u.windows.SaveScreen();
  ASSERT_NE(second, 0);
  // One block of kSaveParagraphs for each save.
  EXPECT_EQ(u.dos.requests, (std::vector<uint16_t>{264, 264}));
  // The first block keeps the state from before it: whole screen, mode 3.
  EXPECT_EQ(u.machine.memory().Read8(first, offsetof(ScreenState, videoMode)), 3);
  EXPECT_EQ(u.machine.memory().Read8(first, offsetof(ScreenState, windowActive)), 0);
  u.Paint('C', 0x07);
  u.windows.OpenWindow(40, 12, 10, 3, "", false);

  u.windows.RestoreScreen(second);
  EXPECT_EQ(u.Char(0, 0), 'B');
  // Cell 20, 7 lies within 11..31 by 6..9, so it shows the window's blank interior and not the B
  // around it.
  EXPECT_EQ(u.Char(20, 7), ' ');  // inside the window open at the second save
  EXPECT_EQ(u.screen.left(), 11);
  EXPECT_EQ(u.screen.HardwareCursor().column, 1);
  // The stack is cut back to its depth at the save: the window opened at 40, 12 is dropped without
  // a CloseWindow.
  EXPECT_EQ(u.windows.openWindows(), 1u);
  u.windows.RestoreScreen(first);
  EXPECT_EQ(u.Char(20, 7), 'A');
  EXPECT_EQ(u.screen.left(), 0);
  EXPECT_FALSE(u.screen.windowActive());
  EXPECT_EQ(u.screen.HardwareCursor().column, 5);
  EXPECT_EQ(u.screen.HardwareCursor().row, 7);
  EXPECT_EQ(u.windows.openWindows(), 0u);
  // Each restore frees its own block, so the newest goes first.
  EXPECT_EQ(u.dos.freed, (std::vector<uint16_t>{second, first}));
  // With nothing outstanding the saved area is the start-up screen again.
  u.windows.PutBackStartupScreen();
  // D was painted only before CaptureStartupScreen, so the two saves and restores in between must
  // have left that screen recoverable.
  EXPECT_EQ(u.Char(40, 20), 'D');
}

TEST(WindowsTest, OnlyTheNewestHandleIsRestored) {
  UiMachine u;
  u.Paint('A', 0x07);
  const uint16_t first = u.windows.SaveScreen();
  u.Paint('B', 0x07);
  const uint16_t second = u.windows.SaveScreen();
  u.Paint('C', 0x07);
  // One real handle that is not the newest, two that were not handed out, and the 0 that stands
  // for no memory.
  for (uint16_t bad : {first, uint16_t(0x1234), uint16_t(second + 1), uint16_t(0)}) {
    u.windows.RestoreScreen(bad);
    EXPECT_EQ(u.Char(0, 0), 'C') << bad;
  }
  // An ignored handle must not free a block either.
  EXPECT_TRUE(u.dos.freed.empty());
  u.windows.RestoreScreen(second);
  // The first call took the entry off the list, so the same number no longer matches the newest.
  // The count of freed blocks below shows it was not freed twice.
  u.windows.RestoreScreen(second);  // gone now: ignored
  EXPECT_EQ(u.Char(0, 0), 'B');
  EXPECT_EQ(u.dos.freed.size(), 1u);
  u.windows.RestoreScreen(first);
  EXPECT_EQ(u.Char(0, 0), 'A');
  EXPECT_EQ(u.windows.outstandingSaves(), 0u);
}

TEST(WindowsTest, NoMemoryMeansNoSavedScreenAndNoHarm) {
  UiMachine u;
  // Lets the first request succeed and the second fail.
  u.dos.available = 1;
  u.Paint('A', 0x07);
  const uint16_t got = u.windows.SaveScreen();
  EXPECT_NE(got, 0);
  u.Paint('B', 0x07);
  const uint16_t none = u.windows.SaveScreen();
  EXPECT_EQ(none, 0);
  u.Paint('C', 0x07);
  // Restoring 0 does nothing, so a caller may pass on the result of a failed save without testing
  // it.
  u.windows.RestoreScreen(none);
  EXPECT_EQ(u.Char(0, 0), 'C');
  // The failed save added no entry, so the first handle is still the newest and can be restored.
  u.windows.RestoreScreen(got);
  EXPECT_EQ(u.Char(0, 0), 'A');
}

TEST(WindowsTest, MonochromeScreensSaveAndRestoreAtB000) {
  UiMachine u("xt", true);
  ASSERT_EQ(u.screen.videoSegment(), kVideoSegmentMono);
  u.windows.SetOptions(Plain());
  u.Paint('M', 0x07);
  const uint16_t h = u.windows.SaveScreen();
  u.windows.OpenWindow(10, 5, 20, 4, "Mono", false);
  // Read straight from video memory, to prove the segment: a cell takes two bytes, character
  // first, so column 10 of row 5 is at (5 * 80 + 10) * 2 = 820.
  EXPECT_EQ(u.machine.memory().Read8(kVideoSegmentMono, (5 * 80 + 10) * 2), 0xC9);
  EXPECT_EQ(u.Attr(20, 7), 0x0F);  // frame colour 14 on 1 becomes bright on black
  u.windows.RestoreScreen(h);
  EXPECT_EQ(u.Char(10, 5), 'M');
}

}  // namespace
}  // namespace kv
