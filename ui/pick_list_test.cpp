/*
 * Drives the pick lists and the scrolling list with scripted keys and mouse steps, then checks
 * return values, screen cells and the fields left in the overlay block. Tests build a fresh
 * MenuRig, load its script and call one list function, which pulls steps through the getKey hook
 * until it returns. The rig counts reads and records prompts, so a test can also tell how many
 * steps were consumed and what was announced. Scroll tests use a derived rig that opens its own
 * window first, because ScrollList and ScrollBarSelect work in the current window.
 */
#include "ui/pick_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/menus_test_rig.h"

namespace kv {
namespace {

using testkit::Click;
using testkit::K;
using testkit::MenuRig;
using testkit::Move;
using testkit::Step;

// Default colours: heading 11, option key 14, inactive 0 on 1, window
// background 1, highlight background 5.
constexpr uint8_t kHeading = 0x1B;
// An attribute holds the background in the high four bits and the foreground in the low four: 1
// and 14 give 0x1E.
constexpr uint8_t kOptionKey = 0x1E;
constexpr uint8_t kInactive = 0x10;

// The frame sits at x, y, so the interior starts one cell further in both directions. Width
// follows the PickListWidth rule: Alphabet has 8 characters, Beta counts 5, and 8 + 1 = 9.
TEST(DrawPickListTest, DrawsItemsWithHotLettersInTheirColours) {
  struct Case {
    std::string items;
    int x, y;
    int last;
    int width;                       // right - left of the list window
    std::vector<std::string> shown;  // as drawn from column 1
    std::vector<bool> disabled;
  } cases[] = {
      {"Alphabet$Beta$", 10, 5, 1, 9, {"Alphabet", "Beta"}, {false, false}},
      {"Ab$Longer$", 10, 5, 1, 8, {"Ab", "Longer"}, {false, false}},
      {"\xC4isabled$Enabled$", 10, 5, 1, 9, {"Disabled", "Enabled"}, {true, false}},
      {"Dial Controller$Answer Controller$Modem settings$Remote Site settings$"
       "Window settings$Quit, exit to DOS$",
       27, 1, 5, 22,
       {"Dial Controller", "Answer Controller", "Modem settings", "Remote Site settings",
        "Window settings", "Quit, exit to DOS"},
       {false, false, false, false, false, false}},
      {"Only one$rest", 3, 3, 0, 9, {"Only one"}, {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    MenuRig rig;
    rig.u.Paint('.', 0x07);
    EXPECT_EQ(rig.lists.DrawPickList(c.x, c.y, c.items), c.last);
    EXPECT_EQ(rig.u.screen.left(), c.x + 1);
    EXPECT_EQ(rig.u.screen.top(), c.y + 1);
    EXPECT_EQ(rig.u.screen.right() - rig.u.screen.left(), c.width);
    EXPECT_EQ(rig.u.screen.bottom() - rig.u.screen.top(), c.last);
    for (size_t k = 0; k < c.shown.size(); ++k) {
      const int row = rig.Row(int(k));
      const int n = int(c.shown[k].size());
      EXPECT_EQ(rig.u.Text(rig.Col(1), row, n), c.shown[k]) << "row " << k;
      // Column 0 stays blank because HighlightRow puts its left marker there.
      EXPECT_EQ(rig.u.Char(rig.Col(0), row), ' ');
      EXPECT_EQ(rig.u.Attr(rig.Col(1), row), c.disabled[k] ? kInactive : kOptionKey);
      EXPECT_EQ(rig.u.Attr(rig.Col(2), row), c.disabled[k] ? kInactive : kHeading);
      // The hot letter table in the screen state keeps bit 7, so a disabled item can still be told
      // apart after drawing, while the screen shows the plain letter.
      const uint8_t hot = rig.u.screen.state().hotLetters[k];
      EXPECT_EQ(hot & 0x7F, uint8_t(c.shown[k][0]));
      EXPECT_EQ((hot & 0x80) != 0, c.disabled[k]);
    }
    // A zero after the last letter ends the table.
    EXPECT_EQ(rig.u.screen.state().hotLetters[c.shown.size()], 0);
  }
}

// Both expected values are Capacity(y) - 1, as the function returns the last index and not a
// count: row 5 allows 21 items, row 1 allows 22.
TEST(DrawPickListTest, ItemCountIsCappedAtWhatFitsOnScreen) {
  std::string many;
  for (int i = 0; i < 40; ++i) many += "Item$";
  struct Case {
    int y, last;
  } cases[] = {{5, 20}, {1, 21}};
  for (const auto& c : cases) {
    MenuRig rig;
    EXPECT_EQ(rig.lists.DrawPickList(10, c.y, many), c.last) << "row " << c.y;
    EXPECT_EQ(rig.u.screen.bottom() - rig.u.screen.top(), c.last);
  }
}

TEST(HighlightRowTest, MarksTheRowAndKeepsItsTextAndForegrounds) {
  MenuRig rig;
  rig.lists.DrawPickList(10, 5, "Alpha$Beta$Gamma$");
  // right() is the last interior column, where the right marker goes; the frame lies one column
  // beyond it.
  const int last = rig.u.screen.right();
  rig.lists.HighlightRow(1);
  EXPECT_EQ(rig.u.Char(rig.Col(0), rig.Row(1)), 16);
  EXPECT_EQ(rig.u.Char(last, rig.Row(1)), 17);
  EXPECT_EQ(rig.u.Text(rig.Col(1), rig.Row(1), 4), "Beta");
  // Highlighting swaps the background from 1 to 5 and leaves the foreground alone, so 0x1E becomes
  // 0x5E and 0x1B becomes 0x5B. That is what allows UnhighlightRow to bring back the old colours.
  EXPECT_EQ(rig.u.Attr(rig.Col(0), rig.Row(1)), 0x5E);
  EXPECT_EQ(rig.u.Attr(rig.Col(1), rig.Row(1)), 0x5E);
  EXPECT_EQ(rig.u.Attr(rig.Col(2), rig.Row(1)), 0x5B);
  EXPECT_EQ(rig.u.Attr(last, rig.Row(1)), 0x5E);
  EXPECT_EQ(rig.u.Attr(rig.Col(2), rig.Row(0)), kHeading);  // other rows untouched
  EXPECT_EQ(rig.u.Attr(rig.Col(2), rig.Row(2)), kHeading);

  rig.lists.UnhighlightRow(1);
  EXPECT_EQ(rig.u.Char(rig.Col(0), rig.Row(1)), ' ');
  EXPECT_EQ(rig.u.Char(last, rig.Row(1)), ' ');
  EXPECT_EQ(rig.u.Attr(rig.Col(1), rig.Row(1)), kOptionKey);
  EXPECT_EQ(rig.u.Attr(rig.Col(2), rig.Row(1)), kHeading);
}

TEST(SelectRowTest, IgnoresMouseMovesAndReturnsTheKey) {
  MenuRig rig;
  rig.lists.DrawPickList(10, 5, "Alpha$Beta$");
  rig.Script({Move(1, 1), Move(2, 0), K('x')});
  EXPECT_EQ(rig.lists.SelectRow(0), 'x');
  // Both mouse moves were consumed inside the call before the 'x' ended it.
  EXPECT_EQ(rig.reads, 3);
  EXPECT_EQ(rig.u.Char(rig.Col(0), rig.Row(0)), ' ');  // unhighlighted again
}

// Beta is disabled; Gamma and Golf share their hot letter.
constexpr const char* kItems = "Alpha$\xC2" "eta$Gamma$Delta$Golf$";

// Indices are 0 Alpha, 1 Beta, 2 Gamma, 3 Delta, 4 Golf. Down from 0 lands on the disabled 1 and
// goes on to 2, while a disabled starting item is left upwards, from 1 to 0. Left and Right end
// the list just at row 1, where it hangs under the menu bar; at row 2 they are swallowed and Enter
// still returns 2.
TEST(PickListTest, NavigationAndHotLetters) {
  struct Case {
    const char* what;
    int y, initial;
    std::vector<Step> keys;
    int result;
  } cases[] = {
      {"down skips the disabled item", 5, 0, {K(key::kDown), K(13)}, 2},
      {"up wraps to the last", 5, 0, {K(key::kUp), K(13)}, 4},
      {"down wraps to the first", 5, 4, {K(key::kDown), K(13)}, 0},
      {"disabled initial moves up", 5, 1, {K(13)}, 0},
      {"initial past the end is the last", 5, 9, {K(13)}, 4},
      {"end then home", 5, 2, {K(key::kEnd), K(key::kHome), K(13)}, 0},
      {"shared letter: the later item wins", 5, 0, {K('g')}, 4},
      {"upper-case letter", 5, 0, {K('D')}, 3},
      {"disabled item's letter never matches", 5, 0, {K('b'), K(13)}, 0},
      {"unknown letter and other keys ignored", 5, 3, {K('z'), K(316), K(13)}, 3},
      {"left is ignored below row 1", 2, 2, {K(key::kLeft), K(key::kRight), K(13)}, 2},
      {"left ends a pull-down", 1, 2, {K(key::kLeft)}, 331},
      {"right ends a pull-down", 1, 2, {K(key::kRight)}, 333},
      {"esc", 5, 2, {K(27)}, 27},
      {"click on an item chooses it", 5, 0, {Click(5, 3)}, 3},
      {"click on a disabled item or outside is ignored", 5, 0,
       {Click(5, 1), Click(255, 255), Click(5, 7), K(13)}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRig rig;
    rig.Script(c.keys);
    EXPECT_EQ(rig.lists.PickList(10, c.y, c.initial, "Conf", kItems), c.result);
    EXPECT_EQ(+rig.block.keyResult(), c.result);
    // An empty script proves that the list did not return before the last step, for instance on a
    // key it should have ignored.
    EXPECT_TRUE(rig.script.empty());
    ASSERT_FALSE(rig.prompts.empty());
    EXPECT_EQ(rig.prompts.front(), kPickListPrompt);
    // The link is refreshed once per call, however many keys are read.
    EXPECT_EQ(rig.refreshes, 1);
    // Results below 10 are item indices here; 27, 331 and 333 are key codes, for which no row is
    // highlighted under that number.
    if (c.result < 10) {
      EXPECT_EQ(rig.block.helpTopic(), "CONF" + std::to_string(c.result));
      // The choice stays highlighted.
      EXPECT_EQ(rig.u.Char(rig.Col(0), rig.Row(c.result)), 16);
      EXPECT_EQ(rig.u.Attr(rig.Col(2), rig.Row(c.result)) >> 4, 5);
    }
    if (c.result == 27) {
      // Esc clears the prompt line that the list set when it opened.
      EXPECT_EQ(rig.prompts.back(), "");
    }
  }
}

// Moving up from the disabled item 0 wraps to item 3, which is disabled too, and stops at 2. The
// empty help name is padded to "0000" before the digit is added.
TEST(PickListTest, DisabledFirstItemStartsOnTheLastEnabled) {
  MenuRig rig;
  rig.Script({K(13)});
  EXPECT_EQ(rig.lists.PickList(10, 5, 0, "", "\xC1lpha$Beta$Gamma$\xC4" "elta$"), 2);
  EXPECT_EQ(rig.block.helpTopic(), "00002");
}

// The search for an enabled item has to give up after one round, or this list would hang. The item
// stays at 1, Enter and the letter of a disabled item choose nothing, and Esc, the seventh read,
// is the way out.
TEST(PickListTest, AllDisabledListKeepsItsItemAndEndsOnEsc) {
  MenuRig rig;
  rig.Script({K(key::kDown), K(key::kUp), K(key::kHome), K(key::kEnd), K('A'), K(13), K(27)});
  EXPECT_EQ(rig.lists.PickList(10, 5, 1, "RKV", "\xC1$\xC2$\xC3$"), 27);
  EXPECT_EQ(rig.reads, 7);
  EXPECT_EQ(rig.block.helpTopic(), "RKV01");
}

// Text without a '$' yields no items, so both calls count as empty. The result is still stored in
// keyResult, as after a real Esc.
TEST(PickListTest, EmptyListReturnsEscWithoutReadingKeys) {
  MenuRig rig;
  EXPECT_EQ(rig.lists.PickList(10, 5, 0, "RKV", ""), 27);
  EXPECT_EQ(rig.lists.PickList(10, 5, 0, "RKV", "no dollar"), 27);
  EXPECT_EQ(rig.reads, 0);
  EXPECT_EQ(+rig.block.keyResult(), 27);
}

TEST(PickListTest, NoKeySourceReadsAsEsc) {
  MenuRig rig;
  // Replacing the hooks drops the rig's scripted key source along with the others.
  rig.lists.SetHooks({});
  EXPECT_EQ(rig.lists.PickList(10, 5, 0, "RKV", kItems), 27);
}

// A list window of 10 visible item rows (window rows 1..10, row 0 for a
// heading) with the bar on the right frame.
struct ListRig : MenuRig {
  static constexpr int kRows = 10;
  ListRig() { u.windows.OpenWindow(5, 2, 40, 12, "", false); }
  // The bar is drawn on the frame, one column right of the interior.
  int BarColumn() const { return u.screen.right() + 1; }
  uint8_t Bar(int row) { return u.Char(BarColumn(), Row(row)); }
};

// The cursor is a row within the page and top is the first item shown, so the selected item is top
// + cursor. With 100 items and 10 rows top can reach 90: PgDn from 85 would need 95 and therefore
// acts like End, giving 9 and 90. A change of top returns the key so the caller can redraw; a
// change of cursor alone usually stays in the loop, though End returns even on a short or empty
// list, where the cursor is kept at 0 or above.
TEST(ScrollListTest, KeysMoveCursorAndTopAndReturnWhenTheCallerMustRedraw) {
  struct Case {
    const char* what;
    int total, cursor, top;
    std::vector<Step> keys;  // the last one is returned
    int result, cursorAfter, topAfter;
  } cases[] = {
      {"down inside the page stays", 100, 3, 0, {K(key::kDown), K(27)}, 27, 4, 0},
      {"down off the page scrolls", 100, 9, 0, {K(key::kDown)}, key::kDown, 9, 1},
      {"down at the last item stays", 100, 9, 90, {K(key::kDown), K(27)}, 27, 9, 90},
      {"up inside the page stays", 100, 4, 7, {K(key::kUp), K(27)}, 27, 3, 7},
      {"up off the page scrolls", 100, 0, 5, {K(key::kUp)}, key::kUp, 0, 4},
      {"up at the first item stays", 100, 0, 0, {K(key::kUp), K(27)}, 27, 0, 0},
      {"home with top 0 stays", 100, 5, 0, {K(key::kHome), K(27)}, 27, 0, 0},
      {"home returns to the start", 100, 5, 20, {K(key::kHome)}, key::kHome, 0, 0},
      {"pgup a page", 100, 3, 30, {K(key::kPgUp)}, key::kPgUp, 3, 20},
      {"pgup past the start", 100, 3, 5, {K(key::kPgUp)}, key::kPgUp, 0, 0},
      {"pgup at the start stays", 100, 4, 0, {K(key::kPgUp), K(27)}, 27, 0, 0},
      {"pgdn a page", 100, 2, 0, {K(key::kPgDn)}, key::kPgDn, 2, 10},
      {"pgdn near the end is end", 100, 2, 85, {K(key::kPgDn)}, key::kPgDn, 9, 90},
      {"end", 100, 0, 0, {K(key::kEnd)}, key::kEnd, 9, 90},
      {"end of a short list", 5, 0, 0, {K(key::kEnd)}, key::kEnd, 4, 0},
      {"end of an empty list", 0, 0, 0, {K(key::kEnd)}, key::kEnd, 0, 0},
      {"other keys return", 100, 1, 2, {K(13)}, 13, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListRig rig;
    rig.Script(c.keys);
    // ScrollList updates both through references, so it gets copies of the table values.
    int cursor = c.cursor, top = c.top;
    EXPECT_EQ(rig.lists.ScrollList(-1, ListRig::kRows, c.total, cursor, top), c.result);
    EXPECT_EQ(cursor, c.cursorAfter);
    EXPECT_EQ(top, c.topAfter);
    EXPECT_TRUE(rig.script.empty());
  }
}

// ScrollList shifts the rows already on screen and leaves the freed row 10 blank for the caller to
// fill with the new item. The heading in row 0 must not move along.
TEST(ScrollListTest, ScrollingMovesTheItemRowsByOneLine) {
  ListRig rig;
  for (int r = 1; r <= ListRig::kRows; ++r) rig.u.screen.PutText(3, r, "item" + std::to_string(r));
  rig.Script({K(key::kDown)});
  int cursor = 9, top = 0;
  rig.lists.ScrollList(-1, ListRig::kRows, 100, cursor, top);
  EXPECT_EQ(rig.u.Text(rig.Col(3), rig.Row(1), 5), "item2");
  EXPECT_EQ(rig.u.Text(rig.Col(3), rig.Row(9), 6), "item10");
  EXPECT_EQ(rig.u.Text(rig.Col(3), rig.Row(10), 6), "      ");
  EXPECT_EQ(rig.u.Text(rig.Col(3), rig.Row(0), 5), "     ");  // the heading row stays
}

// The thumb follows the selected item, top + cursor, along track rows 1 to 9: item 0 gives row 1,
// item 50 row 5 and item 99 row 9. A list that fits its rows, such as 5 or 10 items in 10 rows,
// gets no bar.
TEST(ScrollListTest, ScrollBarAndThumbPosition) {
  struct Case {
    int total, cursor, top;
    int thumbRow;  // window row, 0 = no bar
  } cases[] = {{100, 0, 0, 1}, {100, 9, 90, 9}, {100, 5, 45, 5}, {5, 0, 0, 0}, {10, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.top + c.cursor));
    ListRig rig;
    // The frame character is taken before the call, as the bar overwrites it.
    const uint8_t frame = rig.Bar(1);
    rig.Script({K(27)});
    int cursor = c.cursor, top = c.top;
    rig.lists.ScrollList(-1, ListRig::kRows, c.total, cursor, top);
    if (c.thumbRow == 0) {
      for (int r = 0; r <= ListRig::kRows; ++r) EXPECT_EQ(rig.Bar(r), frame) << r;
      continue;
    }
    // The triangles take rows 0 and 10, which leaves rows 1 to 9 as the track.
    EXPECT_EQ(rig.Bar(0), 30);
    EXPECT_EQ(rig.Bar(ListRig::kRows), 31);
    for (int r = 1; r < ListRig::kRows; ++r) EXPECT_EQ(rig.Bar(r), r == c.thumbRow ? 178 : 176) << r;
    EXPECT_EQ(rig.u.Attr(rig.BarColumn(), rig.Row(1)), 0x1E);  // frame colour
  }
}

// Owner 0 is a valid owner; a negative one means that there is no format to choose. F2 is returned
// either way, so the caller can redraw.
TEST(ScrollListTest, F2ChoosesTheDisplayFormatOnlyForAnOwner) {
  for (int owner : {0, 1, -1}) {
    ListRig rig;
    rig.Script({K(key::kF2)});
    int cursor = 0, top = 0;
    EXPECT_EQ(rig.lists.ScrollList(owner, ListRig::kRows, 100, cursor, top), key::kF2);
    EXPECT_EQ(rig.formatOwners, owner >= 0 ? std::vector<int>{owner} : std::vector<int>{});
  }
}

// Up at the first item moves nothing and would normally be swallowed. The forced return lets the
// first Up out, and the second call then reads past its Up to the Esc because the flag worked
// once.
TEST(ScrollListTest, ForcedReturnEndsOnAKeyThatMovesNothingOnce) {
  ListRig rig;
  rig.lists.ForceListReturn();
  rig.Script({K(key::kUp), K(key::kUp), K(27)});
  int cursor = 0, top = 0;
  EXPECT_EQ(rig.lists.ScrollList(-1, ListRig::kRows, 100, cursor, top), key::kUp);
  EXPECT_EQ(rig.lists.ScrollList(-1, ListRig::kRows, 100, cursor, top), 27);  // flag cleared
}

// The list covers window rows 1 to 10, so a mouse row maps to cursor = row - 1: moving to row 6
// gives 5. Thumb 4 sits on row 1 + 4 = 5, so a bar click on rows 1 to 4 pages up and one on rows 6
// to 9 pages down. A click on the thumb itself comes back as the plain click code 25 with the
// cursor unchanged.
TEST(ScrollBarSelectTest, MouseMovesTheCursorAndClicksOnTheBarAreKeys) {
  const int bar = 41;  // the right frame of the list window
  struct Case {
    const char* what;
    std::vector<Step> keys;
    int result, cursorAfter;
  } cases[] = {
      {"move over the list then enter", {Move(3, 4), Move(3, 6), K(13)}, 13, 5},
      {"move off the list is ignored", {Move(3, 11), Move(bar, 4), Move(255, 255), K(13)}, 13, 2},
      {"click on a list row", {Click(3, 7)}, 25, 6},
      {"click outside", {Click(255, 255)}, 25, 2},
      {"up triangle", {Click(bar, 0)}, key::kUp, 2},
      {"down triangle", {Click(bar, 10)}, key::kDown, 2},
      {"first track row", {Click(bar, 1)}, key::kPgUp, 2},
      {"above the thumb", {Click(bar, 3)}, key::kPgUp, 2},
      {"on the thumb", {Click(bar, 5)}, 25, 2},
      {"below the thumb", {Click(bar, 8)}, key::kPgDn, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListRig rig;
    // The scripted clicks use a fixed column; if the window layout changed, they would miss the
    // bar and the cases would fail for a misleading reason.
    ASSERT_EQ(rig.BarColumn() - rig.u.screen.left(), bar);
    rig.Script(c.keys);
    int cursor = 2;
    EXPECT_EQ(rig.lists.ScrollBarSelect(cursor, ListRig::kRows, 1, 4), c.result);
    EXPECT_EQ(cursor, c.cursorAfter);
    // The bar stays on screen after the return, unlike the row highlight.
    EXPECT_EQ(rig.Bar(5), 178);
    // Nothing stays highlighted.
    for (int r = 1; r <= ListRig::kRows; ++r) EXPECT_EQ(rig.u.Attr(rig.Col(3), rig.Row(r)) >> 4, 1) << r;
  }
}

}  // namespace
}  // namespace kv
