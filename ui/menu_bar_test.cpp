/*
 * Runs the menu bar and its pull-downs from scripted keys and checks the result in three places:
 * the returned code, the fields of the shared block (current menu, key result, preselect,
 * remembered items) and the characters and attributes on the screen. The fields are set first,
 * then the script, then MenuBar or PullDownMenu is called. Where `rig.reads` must be 0, the menu
 * has to answer without asking for input. A jump stays pending in the menu system between calls
 * until MenuBar uses it up.
 */
#include "ui/menu_bar.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ui/menus_test_rig.h"

namespace kv {
namespace {

using testkit::BarClick;
using testkit::K;
using testkit::kAltB;
using testkit::kAltQ;
using testkit::MenuRig;
using testkit::Move;
using testkit::Step;

// The high digit is the background, the low one the foreground. The current menu keeps the
// foregrounds and changes background 1 to 5, which gives the 5Bh and 5Eh expected below.
constexpr uint8_t kHeading = 0x1B;
constexpr uint8_t kOptionKey = 0x1E;

TEST(MenuColumnsTest, NamesSpreadWithEqualGapsAndAnEndEntry) {
  using Columns = std::array<uint8_t, 12>;
  // With the eight names the gap is 3: "Config" fills columns 1 to 6, so "Tests" starts at 10. The
  // entry after the last name follows the same rule: 68 + 5 + 3 = 76. An empty list gets no end
  // entry, only 255s.
  struct Case {
    std::vector<std::string_view> names;
    Columns columns;
  } cases[] = {
      {{"Config", "Tests", "Benchmarks", "Log", "Files", "Utilities", "Settings", "Other"},
       {1, 10, 18, 31, 37, 45, 57, 68, 76, 255, 255, 255}},
      {{"One", "Two"}, {1, 39, 77, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
      // A name that would run off the screen moves left to end at column 78.
      {{std::string_view("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
        std::string_view("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB")},
       {1, 39, 79, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
      {{}, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.size());
    EXPECT_EQ(ComputeMenuColumns(c.names), c.columns);
  }
}

TEST(MenuBarDrawTest, EightNamesWithTheCurrentOneMarked) {
  MenuRig rig;
  // Fills the screen with dots, so that a cell the drawing did not touch can be recognised, as on
  // row 24 below.
  rig.u.Paint('.', 0x07);
  rig.block.SetCurrentMenu(2);
  rig.menus.DrawMenuScreen();
  const struct {
    int column;
    const char* name;
  } names[] = {{1, "Config"},     {10, "Tests"},     {18, "Benchmarks"}, {31, "Log"},
               {37, "Files"},     {45, "Utilities"}, {57, "Settings"},   {68, "Other"}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    const int len = int(std::string_view(n.name).size());
    EXPECT_EQ(rig.u.Text(n.column, 0, len), n.name);
    const bool current = n.column == 18;
    // The first letter of a name has its own colour, so it is checked apart from the second one.
    EXPECT_EQ(rig.u.Attr(n.column, 0), current ? 0x5E : kOptionKey);
    EXPECT_EQ(rig.u.Attr(n.column + 1, 0), current ? 0x5B : kHeading);
  }
  // Characters 16 and 17 are the triangles that enclose the current name. "Benchmarks" fills 18 to
  // 27, so they stand at 17 and 28.
  EXPECT_EQ(rig.u.Char(17, 0), 16);
  EXPECT_EQ(rig.u.Char(28, 0), 17);
  EXPECT_EQ(rig.u.Attr(17, 0), 0x5B);
  // Nothing past the last name: the end entry is no menu.
  EXPECT_EQ(rig.u.Text(73, 0, 7), "       ");
  for (int c = 73; c < 80; ++c) EXPECT_EQ(rig.u.Attr(c, 0), kHeading) << c;
  EXPECT_EQ(rig.u.Char(0, 0), ' ');
  // Backdrop on rows 1..23, row 24 left alone.
  for (int row : {1, 12, 23}) {
    // Character 219 is the solid block.
    EXPECT_EQ(rig.u.Char(0, row), 219);
    EXPECT_EQ(rig.u.Char(79, row), 219);
    EXPECT_EQ(rig.u.Attr(40, row), 0x07);
  }
  EXPECT_EQ(rig.u.Char(0, 24), '.');
}

TEST(MenuBarTest, InteractiveKeys) {
  // `start` is the current menu before the call, `result` and `menu` what must be left after it. A
  // click at column 40 lies between the starts 37 and 45 and so picks menu 4.
  struct Case {
    const char* what;
    int start;
    std::vector<Step> keys;
    int result, menu;
  } cases[] = {
      {"right twice", 0, {K(key::kRight), K(key::kRight), K(13)}, 13, 2},
      {"left wraps to the last name", 0, {K(key::kLeft), K(13)}, 13, 7},
      {"right wraps to the first", 7, {K(key::kRight), K(13)}, 13, 0},
      {"letter selects", 0, {K('b')}, 13, 2},
      {"upper-case letter selects", 0, {K('U')}, 13, 5},
      {"esc", 3, {K(27)}, 27, 3},
      {"f9", 3, {K(key::kF9)}, key::kF9, 3},
      {"f10", 3, {K(key::kF10)}, key::kF10, 3},
      {"alt+letter selects instead of leaving", 0, {K(kAltB)}, 13, 2},
      {"alt+letter without a menu does nothing", 1, {K(kAltQ), K(13)}, 13, 1},
      {"click on a name selects it", 0, {BarClick(40)}, 13, 4},
      {"click in the gap after the last name", 0, {BarClick(75)}, 13, 7},
      {"click past the bar or before it hits nothing", 0,
       {BarClick(76), BarClick(79), BarClick(0), K(13)}, 13, 0},
      {"other keys ignored", 0, {Move(3, 3), K('x'), K(key::kF2), K(key::kDown), K(13)}, 13, 0},
      {"menu out of range starts on the first", 200, {K(13)}, 13, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRig rig;
    rig.block.SetCurrentMenu(uint8_t(c.start));
    // Starts from a nonzero value, so that the check for 0 below proves MenuBar clears it.
    rig.block.SetPreselect(3);
    rig.Script(c.keys);
    EXPECT_EQ(rig.menus.MenuBar(0), c.result);
    // The unary plus turns a byte into an int, so that a failure prints a number and not a
    // character.
    EXPECT_EQ(+rig.block.currentMenu(), c.menu);
    EXPECT_EQ(+rig.block.keyResult(), c.result);
    EXPECT_EQ(+rig.block.preselect(), 0);
    EXPECT_FALSE(rig.menus.GetMenuJump());
    // An empty script shows that the keys expected to do nothing were really read, not left over
    // because the bar returned early.
    EXPECT_TRUE(rig.script.empty());
    EXPECT_EQ(rig.block.helpTopic().substr(0, 4), "MAIN");
    // The marker must stand just before the name the bar ended on, not the one it started with.
    EXPECT_EQ(rig.u.Char(int(rig.block.menuColumn(c.menu)) - 1, 0), 16);
  }
}

TEST(MenuBarTest, DirectionMovesToTheNextNameAtOnce) {
  struct Case {
    int start, direction, menu;
  } cases[] = {{7, 1, 0}, {0, -1, 7}, {3, 1, 4}, {3, -1, 2}};
  for (const auto& c : cases) {
    MenuRig rig;
    rig.block.SetCurrentMenu(uint8_t(c.start));
    // No script is given: a nonzero direction answers 13 at once, as if Enter had been pressed on
    // the neighbour, and wraps at both ends.
    EXPECT_EQ(rig.menus.MenuBar(c.direction), 13);
    EXPECT_EQ(+rig.block.currentMenu(), c.menu) << c.start << " " << c.direction;
    EXPECT_EQ(rig.reads, 0);
  }
}

TEST(MenuBarTest, APendingJumpOpensItsMenuWithoutReadingKeys) {
  MenuRig rig;
  ASSERT_TRUE(rig.menus.JumpForAltKey(kAltB));
  rig.u.Paint('.', 0x07);
  rig.menus.DrawMenuScreen();  // output is suppressed while the jump is pending
  // The dot survives because the screen drawing wrote nothing.
  EXPECT_EQ(rig.u.Char(1, 0), '.');
  EXPECT_EQ(rig.menus.MenuBar(0), 13);
  EXPECT_FALSE(rig.menus.GetMenuJump());
  EXPECT_EQ(+rig.block.currentMenu(), 2);
  EXPECT_EQ(+rig.block.keyResult(), 13);
  EXPECT_EQ(rig.reads, 0);
  // With the jump used up, the marker and the backdrop that were suppressed above are on the
  // screen, so the caller need not draw them again.
  EXPECT_EQ(rig.u.Char(17, 0), 16);
  EXPECT_EQ(rig.u.Char(0, 5), 219);
}

TEST(MenuJumpTest, AltLettersNameTheMenus) {
  // Codes are 256 + scan code, 2Eh being C for "Config". The refused ones are letters no menu
  // starts with (Q, Z), a position without a letter (1Ah), codes just outside the Alt range and a
  // plain 'B'.
  struct Case {
    int code, menu;  // -1: no jump
  } cases[] = {
      {256 + 0x2E, 0}, {256 + 0x14, 1}, {kAltB, 2},       {256 + 0x26, 3},
      {256 + 0x21, 4}, {256 + 0x16, 5}, {256 + 0x1F, 6},  {256 + 0x18, 7},
      {kAltQ, -1},     {256 + 0x2C, -1}, {256 + 0x1A, -1}, {271, -1},
      {307, -1},       {'B', -1},
  };
  for (const auto& c : cases) {
    MenuRig rig;
    EXPECT_EQ(rig.menus.JumpForAltKey(c.code), c.menu >= 0) << c.code;
    EXPECT_EQ(rig.menus.GetMenuJump(), c.menu >= 0);
    if (c.menu >= 0) {
      EXPECT_EQ(rig.menus.menuJumpIndex(), c.menu) << c.code;
    }
  }
}

TEST(MenuJumpTest, LettersNameTheMenusInAnyCase) {
  // 0 is what AltLetter gives for a code without a letter, so it must not match a name.
  const struct {
    uint8_t letter;
    int menu;
  } cases[] = {{'S', 6}, {'o', 7}, {'Q', -1}, {' ', -1}, {0, -1}};
  for (const auto& c : cases) {
    MenuRig rig;
    EXPECT_EQ(rig.menus.JumpForLetter(c.letter), c.menu >= 0) << int(c.letter);
    if (c.menu >= 0) {
      EXPECT_EQ(rig.menus.menuJumpIndex(), c.menu);
    }
  }
}

TEST(MenuJumpTest, BarClicksHitTheNameStartingAtOrBeforeThem) {
  // A name owns the gap behind it: column 17 still belongs to "Tests", which starts at 10. Column
  // 0 lies before the first name, and 76 is the end entry, which is no menu.
  struct Case {
    int column, menu;
  } cases[] = {{0, -1}, {1, 0},  {9, 0},  {10, 1}, {17, 1}, {18, 2}, {36, 3},
               {37, 4}, {67, 6}, {68, 7}, {75, 7}, {76, -1}, {79, -1}};
  for (const auto& c : cases) {
    MenuRig rig;
    EXPECT_EQ(rig.menus.JumpForBarClick(c.column), c.menu >= 0) << c.column;
    if (c.menu >= 0) {
      EXPECT_EQ(rig.menus.menuJumpIndex(), c.menu) << c.column;
    }
  }
}

TEST(PullDownMenuTest, ChoiceIsRememberedPerMenu) {
  MenuRig rig;
  rig.block.SetCurrentMenu(2);
  // Three steps down from item 0 reach item 3. The number is returned, remembered for menu 2 and
  // appended to the help topic.
  rig.Script({K(key::kDown), K(key::kDown), K(key::kDown), K(13)});
  EXPECT_EQ(rig.menus.PullDownMenu(), 3);
  EXPECT_EQ(+rig.block.menuMemory(2), 3);
  EXPECT_EQ(+rig.block.keyResult(), 3);
  EXPECT_EQ(rig.block.helpTopic(), "BENC3");
  // Under the bar name, from row 1.
  EXPECT_EQ(rig.u.screen.left(), 19);
  EXPECT_EQ(rig.u.screen.top(), 2);
  EXPECT_EQ(rig.u.Text(20, 2, 16), "System benchmark");
  EXPECT_EQ(rig.u.Text(20, 7, 10), "Fixed disk");

  rig.Script({K(13)});
  EXPECT_EQ(rig.menus.PullDownMenu(), 3);  // starts on the remembered item
  rig.Script({K(key::kLeft)});
  EXPECT_EQ(rig.menus.PullDownMenu(), key::kLeft);
  rig.Script({K(key::kUp), K(27)});
  EXPECT_EQ(rig.menus.PullDownMenu(), 27);
  // The Up before the Esc moved the highlight, but leaving without a choice keeps the remembered
  // item.
  EXPECT_EQ(+rig.block.menuMemory(2), 3);
  EXPECT_EQ(+rig.block.menuMemory(0), 0);
}

TEST(PullDownMenuTest, PreselectAnswersWithoutShowingAnything) {
  // Preselect counts from 1 and is set back to 0 once used: 5 chooses item 4. With 12 the result
  // is 11, yet the remembered item stays 6.
  struct Case {
    int preselect, result, memory;
  } cases[] = {{5, 4, 4}, {1, 0, 0}, {12, 11, 6}};
  for (const auto& c : cases) {
    MenuRig rig;
    rig.block.SetCurrentMenu(1);
    rig.block.SetMenuMemory(1, 6);
    rig.block.SetPreselect(uint16_t(c.preselect));
    rig.u.Paint('.', 0x07);
    EXPECT_EQ(rig.menus.PullDownMenu(), c.result);
    EXPECT_EQ(+rig.block.menuMemory(1), c.memory);
    EXPECT_EQ(+rig.block.preselect(), 0);
    EXPECT_EQ(+rig.block.keyResult(), c.result);
    EXPECT_EQ(rig.u.Char(1, 0), '.');
    EXPECT_EQ(rig.reads, 0);
  }
}

TEST(PullDownMenuTest, AltLetterClosesTheListAndTheNextMenuBarOpensThatMenu) {
  MenuRig rig;
  rig.block.SetMenuMemory(0, 2);
  // Down moves off the remembered item 2, and Alt+B then closes the list like Esc, so 2 stays
  // remembered. The two reads are these two steps; MenuBar adds none.
  rig.Script({K(key::kDown), K(kAltB)});
  EXPECT_EQ(rig.menus.PullDownMenu(), 27);
  EXPECT_EQ(+rig.block.menuMemory(0), 2);
  EXPECT_TRUE(rig.menus.GetMenuJump());
  EXPECT_EQ(rig.menus.MenuBar(0), 13);
  EXPECT_EQ(+rig.block.currentMenu(), 2);
  EXPECT_EQ(rig.reads, 2);
}

TEST(PullDownMenuTest, TheOtherMenuHasNoListHere) {
  MenuRig rig;
  rig.block.SetCurrentMenu(7);
  // With no list to show, the answer is the same as for Esc and no key is read.
  EXPECT_EQ(rig.menus.PullDownMenu(), 27);
  EXPECT_EQ(rig.reads, 0);
}

TEST(EnableMenuItemTest, DisabledItemIsGreyedSkippedAndHasNoHotLetter) {
  MenuRig rig;
  rig.menus.EnableMenuItem(0, 8, false);
  // Item 8 is the last of its list. 'P' no longer chooses it, and End stops at 7, the last item
  // still enabled.
  rig.Script({K('P'), K(key::kEnd), K(13)});
  EXPECT_EQ(rig.menus.PullDownMenu(), 7);
  EXPECT_EQ(rig.u.Text(rig.Col(1), rig.Row(8), 23), "POS adapter information");
  EXPECT_EQ(rig.u.Attr(rig.Col(1), rig.Row(8)), 0x10);
  // The second letter has the same attribute as the first, so the hot letter is no longer marked.
  EXPECT_EQ(rig.u.Attr(rig.Col(2), rig.Row(8)), 0x10);

  rig.menus.EnableMenuItem(0, 8, true);
  // The last 24 characters are the 23 of the item and the closing '$', so enabling brings back the
  // plain text. 'P' alone then chooses the item, without Enter.
  EXPECT_EQ(rig.menus.PullDownItems(0).substr(rig.menus.PullDownItems(0).size() - 24),
            "POS adapter information$");
  rig.Script({K('P')});
  EXPECT_EQ(rig.menus.PullDownMenu(), 8);
}

TEST(EnableMenuItemTest, OutOfRangeMenusAndItemsChangeNothing) {
  MenuRig rig;
  // Gives menu 7 some text, so that a wrongly accepted call would have something to change.
  rig.menus.SetPullDownItems(7, "Own list$");
  std::vector<std::string> before;
  // The texts are copied into strings; a kept view could show the changed text and make the
  // comparison below worthless.
  for (int m = 0; m < kMenuBarNames; ++m) before.emplace_back(rig.menus.PullDownItems(m));
  // Menu 7 exists but lies outside the menus 0 to 6 that can be changed. {0, 9} is one past the
  // last item of menu 0.
  const struct {
    int menu, item;
  } cases[] = {{7, 0}, {-1, 0}, {8, 0}, {0, 9}, {0, 100}, {3, 2}, {1, -1}};
  for (const auto& c : cases) rig.menus.EnableMenuItem(c.menu, c.item, false);
  for (int m = 0; m < kMenuBarNames; ++m) EXPECT_EQ(rig.menus.PullDownItems(m), before[size_t(m)]) << m;
}

TEST(RedrawMenusTest, RedrawsTheOpenPullDownQuietlyWithItsRememberedItem) {
  MenuRig rig;
  WindowOptions loud = rig.u.windows.options();
  // Both effects are switched on, so that a quiet redraw has something to suppress. The same
  // options must be in force again afterwards.
  loud.explodingWindows = 1;
  loud.sound = 1;
  rig.u.windows.SetOptions(loud);
  rig.block.SetCurrentMenu(4);
  rig.block.SetMenuMemory(4, 2);
  const pc::Ticks start = rig.u.machine.clock().Now();
  rig.menus.RedrawMenus();
  // The opening tones alone would take 50 ms.
  EXPECT_LT(pc::Clock::ToMs(rig.u.machine.clock().Now() - start), 20u);
  EXPECT_EQ(rig.u.windows.options().explodingWindows, 1);
  EXPECT_EQ(rig.u.windows.options().sound, 1);
  EXPECT_EQ(rig.u.Text(rig.Col(1), rig.Row(2), 24), "Edit configuration files");
  // The marker is on the remembered item 2 and not on its neighbour, and the redraw returns
  // without waiting for a key.
  EXPECT_EQ(rig.u.Char(rig.Col(0), rig.Row(2)), 16);
  EXPECT_EQ(rig.u.Char(rig.Col(0), rig.Row(1)), ' ');
  EXPECT_EQ(rig.u.Char(36, 0), 16);  // "Files" is current on the bar
  EXPECT_EQ(rig.reads, 0);
}

}  // namespace
}  // namespace kv
