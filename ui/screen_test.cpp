/*
 * Runs a Screen on a booted virtual PC and checks what it leaves in emulated video memory. Several
 * tests paint the page with a known character, call Screen, then look through UiMachine's Char,
 * Attr and Text, which take whole-screen coordinates and bypass ReadCell. PutText takes
 * window-relative ones, so expected positions have the window's left and top added in. A word
 * planted at offset 4000, just past 80 x 25 cells of two bytes, shows whether a call ran off the
 * page.
 */
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/devices/video_adapter.h"
#include "ui/test_machine.h"

namespace kv {
namespace {

using testkit::UiMachine;

TEST(ScreenTest, ModeSegmentAndSnowFlagFollowTheAdapter) {
  struct Case {
    bool mono, noSnow;
    uint8_t mode;
    uint16_t segment;
    bool snowFree;
  } cases[] = {
      {false, false, 3, kVideoSegmentColour, false},
      {false, true, 3, kVideoSegmentColour, true},
      {true, true, 7, kVideoSegmentMono, false},  // retrace waits never apply to mode 7
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mono ? "mono" : "colour");
    UiMachine u("at", c.mono, c.noSnow);
    EXPECT_EQ(u.screen.videoMode(), c.mode);
    EXPECT_EQ(u.screen.videoSegment(), c.segment);
    EXPECT_EQ(u.screen.columns(), 80);
    EXPECT_EQ(u.screen.snowFree(), c.snowFree);
    // WriteCell takes the character in the high byte and the attribute in the low one, the reverse
    // of the word in video memory: 0x4D07 goes in and 0x074D is read back at offset (80 + 3) * 2 =
    // 166.
    u.screen.WriteCell(3, 1, uint16_t('M' << 8 | 0x07));
    EXPECT_EQ(u.machine.memory().Read16(c.segment, (80 + 3) * 2), 0x074D);
  }
}

TEST(ScreenTest, CellsOutsideThePageAreNeitherReadNorWritten) {
  UiMachine u;
  u.Paint(' ', 0x07);
  const uint16_t seg = u.screen.videoSegment();
  u.machine.memory().Write16(seg, 4000, 0xBEEF);  // just past the page
  u.screen.WriteCell(79, 24, uint16_t('Z' << 8 | 0x4F));
  EXPECT_EQ(u.screen.ReadCell(79, 24), uint16_t('Z' << 8 | 0x4F));
  // Cells (80, 24) and (0, 25) both work out to index 2000, offset 4000, so without a bounds check
  // they would overwrite the 0xBEEF word.
  const struct { int col, row; } outside[] = {{80, 24}, {-1, 0}, {0, 25}, {0, -1}, {1000, 1000}};
  for (const auto& c : outside) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    u.screen.WriteCell(c.col, c.row, 0x4141);
    EXPECT_EQ(u.screen.ReadCell(c.col, c.row), 0);
  }
  EXPECT_EQ(u.machine.memory().Read16(seg, 4000), 0xBEEF);
  EXPECT_EQ(u.Char(0, 1), ' ');  // (80, 0) must not land on the next row
  EXPECT_EQ(u.Char(0, 0), ' ');
}

TEST(ScreenTest, PutTextRunsOnPastTheWindowButStopsAtTheLastCell) {
  UiMachine u;
  u.Paint('.', 0x07);
  const uint16_t seg = u.screen.videoSegment();
  u.machine.memory().Write16(seg, 4000, 0xBEEF);
  u.screen.SetAttribute(0x1E);

  u.screen.PutText(75, 24, "0123456789");
  EXPECT_EQ(u.Text(75, 24, 5), "01234");
  EXPECT_EQ(u.Attr(79, 24), 0x1E);
  EXPECT_EQ(u.machine.memory().Read16(seg, 4000), 0xBEEF);

  u.screen.PutText(70, 0, "ABCDEFGHIJKLMNOPQRST");  // not clipped at the right edge
  EXPECT_EQ(u.Text(70, 0, 10), "ABCDEFGHIJ");
  EXPECT_EQ(u.Text(0, 1, 10), "KLMNOPQRST");
  // The logical cursor is 70 + 20 and does not wrap with the text.
  EXPECT_EQ(u.screen.state().cursorColumn, 90);
  EXPECT_EQ(u.screen.HardwareCursor().row, 25);  // parked off screen

  u.screen.PutText(0, 5, std::string(100, 'x'));  // cut at 80 characters
  EXPECT_EQ(u.Text(0, 5, 80), std::string(80, 'x'));
  EXPECT_EQ(u.Char(0, 6), '.');
}

TEST(ScreenTest, OutputIsRelativeToTheCurrentWindow) {
  UiMachine u;
  u.Paint('.', 0x07);
  u.screen.SetCurrentWindow(10, 5, 30, 12);
  u.screen.PutText(2, 1, "Hi");
  EXPECT_EQ(u.Text(12, 6, 2), "Hi");
  u.screen.SetCursor(4, 3);
  EXPECT_EQ(u.screen.HardwareCursor().column, 14);
  EXPECT_EQ(u.screen.HardwareCursor().row, 8);
  EXPECT_EQ(u.screen.GetCursorColumn(), 4);
  EXPECT_EQ(u.screen.GetCursorRow(), 3);

  u.screen.ClearToEndOfRow(25, 0);  // past the right edge: nothing
  EXPECT_EQ(u.Char(30, 5), '.');
  u.screen.ClearToEndOfRow(18, 0);  // columns 28..30
  EXPECT_EQ(u.Text(27, 5, 5), ".   .");

  u.machine.memory().Write8(u.screen.videoSegment(), 4000 + 20, 0);  // (10, 25)
  // The count is cut at the foot of the page, not at the window's bottom, row 12: thirty rows from
  // row 10 would reach row 39.
  u.screen.RepeatCharDown(0, 5, '#', 30);  // rows 10..24, then it stops
  EXPECT_EQ(u.Char(10, 9), '.');
  EXPECT_EQ(u.Char(10, 24), '#');
  EXPECT_EQ(u.machine.memory().Read8(u.screen.videoSegment(), 4000 + 20), 0);
}

// EnterFullScreen keeps the window and attribute for LeaveFullScreen to put back. Had the second
// call saved again, it would have kept columns 0 to 79 and attribute 0x70, and the window at (10,
// 5) would be lost.
TEST(ScreenTest, FullScreenDoesNotNest) {
  UiMachine u;
  u.screen.SetCurrentWindow(10, 5, 30, 12);
  u.screen.SetAttribute(0x1F);
  u.screen.EnterFullScreen();
  EXPECT_EQ(u.screen.left(), 0);
  EXPECT_EQ(u.screen.right(), 79);
  u.screen.SetAttribute(0x70);
  u.screen.EnterFullScreen();  // keeps the first saved window
  u.screen.LeaveFullScreen();
  EXPECT_EQ(u.screen.left(), 10);
  EXPECT_EQ(u.screen.top(), 5);
  EXPECT_EQ(u.screen.bottom(), 12);
  EXPECT_EQ(u.screen.GetAttribute(), 0x1F);
  u.screen.LeaveFullScreen();  // already in the window: nothing
  EXPECT_EQ(u.screen.left(), 10);
  // From full screen, a reset replaces the saved window: leaving it later
  // stays on the whole screen.
  u.screen.EnterFullScreen();
  u.screen.ResetToFullScreen();
  u.screen.LeaveFullScreen();
  EXPECT_EQ(u.screen.left(), 0);
  EXPECT_EQ(u.screen.bottom(), 24);
}

// On a monochrome adapter foregrounds 8 and 12 become 15 and 3 becomes 7, while backgrounds 0 and
// 5 become 0 and 9 becomes 7. In colour both values go in unchanged, the background in the high
// four bits: 3 on 9 gives 0x93.
TEST(ScreenTest, MonochromeKeepsOnlyNormalAndBright) {
  struct Case {
    bool mono;
    uint8_t fg, bg, attribute;
  } cases[] = {
      {true, 12, 5, 0x0F}, {true, 3, 9, 0x77}, {true, 8, 0, 0x0F},
      {false, 12, 5, 0x5C}, {false, 3, 9, 0x93},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fg) + "/" + std::to_string(c.bg));
    UiMachine u("xt", c.mono);
    u.screen.SetForeground(c.fg);
    u.screen.SetBackground(c.bg);
    EXPECT_EQ(u.screen.GetAttribute(), c.attribute);
  }
}

TEST(ScreenTest, RolesSetTheAttributeAndRecolourKeepsCharactersAndForegrounds) {
  UiMachine u;
  ColourScheme s;
  s.highlightColor = 2;
  s.headingColor = 11;
  s.windowBackground = 1;
  u.screen.SetScheme(s);
  u.screen.UseHeadingColor();
  EXPECT_EQ(u.screen.GetAttribute(), 0x1B);
  u.screen.SetCurrentWindow(5, 3, 9, 4);
  u.screen.PutText(0, 1, "abcde");
  // Takes whole-screen coordinates, unlike PutText: (7, 4) is the letter c. Its different
  // foreground shows that RecolourRow replaces just the background half of each cell.
  u.screen.SetCellAttribute(7, 4, 0x1C);
  u.screen.UseHighlightColor();
  // The highlight colour serves as a background, under foreground 0: 2 gives 0x20.
  EXPECT_EQ(u.screen.GetAttribute(), 0x20);
  u.screen.RecolourRow(1);
  EXPECT_EQ(u.Text(5, 4, 5), "abcde");
  EXPECT_EQ(u.Attr(5, 4), 0x2B);
  EXPECT_EQ(u.Attr(7, 4), 0x2C);
  EXPECT_NE(u.Attr(10, 4) & 0xF0, 0x20);  // right of the window: untouched
}

TEST(ScreenTest, MenuJumpSuppressesDrawingAndPrintEchoTakesTheText) {
  UiMachine u;
  u.Paint('.', 0x07);
  bool jump = true, echo = false;
  std::string printed;
  ScreenHooks hooks;
  // The hooks capture the flags by reference, so changing jump and echo further down alters
  // Screen's behaviour without another SetHooks.
  hooks.menuJumpPending = [&] { return jump; };
  hooks.printEchoOn = [&] { return echo; };
  hooks.printText = [&](int column, std::string_view t) { printed += std::to_string(column) + ":" + std::string(t); };
  u.screen.SetHooks(hooks);
  u.screen.PutText(0, 0, "menu");
  u.screen.RepeatCharAcross(0, 1, '-', 5);
  EXPECT_EQ(u.Text(0, 0, 4), "....");
  EXPECT_EQ(u.Char(0, 1), '.');
  jump = false;
  echo = true;
  u.screen.PutText(7, 0, "lpt");
  u.screen.ClearToEndOfRow(0, 0);
  EXPECT_EQ(printed, "7:lpt");
  EXPECT_EQ(u.Text(0, 0, 10), "..........");
}

// Snow-free writes poll 3DAh around every word, only in colour mode 3 with
// the option on, and never hang on an adapter whose retrace bit is stuck.
TEST(ScreenTest, SnowFreeAccessWaitsForRetraceWithABound) {
  struct Case {
    bool mono, noSnow, stuck;
    bool polls;
  } cases[] = {
      {false, true, false, true},
      {false, false, false, false},
      {true, true, false, false},
      {false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mono) + std::to_string(c.noSnow) + std::to_string(c.stuck));
    UiMachine u("at", c.mono, c.noSnow);
    if (c.stuck) u.machine.video(0)->SetRetraceStuck(true);
    // Interrupts are turned on first so that the check after the accesses can tell whether Screen
    // left them off.
    u.machine.cpu().Sti();
    int statusReads = 0;
    u.machine.ports().SetTrace([&](const pc::Ports::Access& a) {
      if (a.port == 0x3DA && !a.write) ++statusReads;
    });
    u.screen.PutText(0, 3, "snow");
    EXPECT_EQ(u.screen.ReadCell(1, 3) >> 8, 'n');
    u.machine.ports().SetTrace(nullptr);
    EXPECT_EQ(u.Text(0, 3, 4), "snow");
    EXPECT_TRUE(u.machine.cpu().InterruptsEnabled());
    if (!c.polls) {
      EXPECT_EQ(statusReads, 0);
    } else {
      // Four writes and one read make five accesses, each waiting for two edges with at least one
      // status read per edge, so 10 is the least. With the retrace bit stuck, kMaxRetracePolls
      // bounds each wait.
      EXPECT_GE(statusReads, 5 * 2);  // both edges, for 4 writes and a read
      EXPECT_LE(statusReads, 5 * 2 * Screen::kMaxRetracePolls);
    }
  }
}

TEST(ScreenTest, ScrollMovesOnlyTheWindow) {
  UiMachine u;
  u.Paint('.', 0x07);
  u.screen.SetCurrentWindow(2, 2, 6, 4);
  u.screen.PutText(0, 1, "abc");
  u.screen.ScrollWindowUp();
  // Window row 1 is screen row 3 and moves to row 2; the dots of row 4 move to row 3, and row 4 is
  // blanked across columns 2 to 6. Columns 1 and 7, on either side, keep their dots.
  EXPECT_EQ(u.Text(2, 2, 3), "abc");
  EXPECT_EQ(u.Text(2, 3, 3), "...");
  EXPECT_EQ(u.Text(2, 4, 5), "     ");
  EXPECT_EQ(u.Char(1, 4), '.');
  EXPECT_EQ(u.Char(7, 4), '.');
}

}  // namespace
}  // namespace kv
