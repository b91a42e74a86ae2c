/*
 * Runs the selection lists: PickList opens a window of items and returns a choice, while
 * ScrollList moves a cursor through rows that its caller draws. Both read keys through the hooks
 * and take mouse cells from the OverlayBlock. PickList works through DrawPickList and SelectRow;
 * ScrollList works through ScrollBarSelect, which turns clicks on the bar into key codes. Hot
 * letters, colours and the listReturn flag live in the shared screen state.
 */
#include "ui/pick_list.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kv {
namespace {
constexpr uint8_t kArrowRight = 16;
constexpr uint8_t kArrowLeft = 17;
constexpr uint8_t kBarUp = 30;
constexpr uint8_t kBarDown = 31;
constexpr uint8_t kBarTrack = 176;
constexpr uint8_t kBarThumb = 178;

std::string OneChar(uint8_t c) { return std::string(1, char(c)); }

// The next enabled item from n in `step` direction, wrapping; after one full
// cycle with nothing enabled, n stays.
int StepEnabled(const std::vector<std::string_view>& items, int n, int step) {
  const int count = int(items.size());
  for (int i = 1; i <= count; ++i) {
    // Adding count before the second % keeps the index from going negative: from 0 with step -1 in
    // four items, (-1 + 4) % 4 gives 3. An empty list never enters the loop, so there is no
    // division by zero.
    const int m = ((n + step * i) % count + count) % count;
    if (!ItemDisabled(items[size_t(m)])) return m;
  }
  return n;
}
}  // namespace

int PickLists::ReadKey() { return hooks_.getKey ? hooks_.getKey() : key::kEsc; }

void PickLists::LinkRefresh() {
  if (hooks_.linkRefresh) hooks_.linkRefresh();
}

// The arrows need the option key colour, so the caller's foreground is saved first and put back
// last. The background stays at the highlight colour until UnhighlightRow resets it.
void PickLists::HighlightRow(int r) {
  const uint8_t foreground = screen_.state().foreground;
  screen_.UseOptionKeyColor();
  screen_.PutText(0, r, OneChar(kArrowRight));
  screen_.PutText(LastColumn(), r, OneChar(kArrowLeft));
  screen_.SetBackground(screen_.scheme().highlightColor);
  if (!screen_.OutputSuppressed()) screen_.RecolourRow(r);
  screen_.SetForeground(foreground);
}

void PickLists::UnhighlightRow(int r) {
  screen_.PutText(0, r, " ");
  screen_.PutText(LastColumn(), r, " ");
  screen_.SetBackground(screen_.scheme().windowBackground);
  if (!screen_.OutputSuppressed()) screen_.RecolourRow(r);
}

// Mouse movement is swallowed here, so PickList sees only keys and clicks. The row is back to
// normal on return, which lets the caller move the selection without cleaning up.
int PickLists::SelectRow(int r) {
  HighlightRow(r);
  int k = ReadKey();
  while (k == key::kMouseMoved) k = ReadKey();
  UnhighlightRow(r);
  return k;
}

void PickLists::SetPickListPrompt() {
  if (hooks_.setPromptLine) hooks_.setPromptLine(kPickListPrompt);
}

int PickLists::DrawPickList(int x, int y, std::string_view itemText) {
  // The second limit keeps the item count within the kPickListHotLetters entries written below.
  const size_t capacity = std::min(size_t(Capacity(y)), kPickListHotLetters);
  const std::vector<std::string_view> items = SplitItems(itemText, capacity);
  const int count = int(items.size());

  ScreenState& s = screen_.state();
  // Clearing the whole table first removes letters left by a longer list. Bit 7 is stored along
  // with the letter, so disabled items stay marked.
  std::fill(std::begin(s.hotLetters), std::end(s.hotLetters), uint8_t(0));
  for (int k = 0; k < count; ++k)
    s.hotLetters[k] = items[size_t(k)].empty() ? 0 : uint8_t(items[size_t(k)][0]);

  windows_.OpenWindow(x, y, PickListWidth(items), count, "", false);
  for (int k = 0; k < count; ++k) {
    const std::string_view item = items[size_t(k)];
    if (item.empty()) continue;
    const bool disabled = ItemDisabled(item);
    if (disabled)
      screen_.UseInactiveColor();
    else
      screen_.UseHeadingColor();
    screen_.PutText(2, k, item.substr(1));
    if (!disabled) screen_.UseOptionKeyColor();
    screen_.PutText(1, k, OneChar(HotLetter(item)));
  }
  screen_.UseHeadingColor();
  return count - 1;
}

// Returns the item index on Enter, a click or a hot letter, and otherwise the key code that ended
// the list; the same value goes into keyResult. An index and a key code can be the same number, so
// the result alone does not always tell them apart.
int PickLists::PickList(int x, int y, int initial, std::string_view helpName,
                        std::string_view itemText) {
  LinkRefresh();
  const int last = DrawPickList(x, y, itemText);
  if (last < 0) {
    // Nothing to choose from: the list ends as if left with Esc.
    if (hooks_.setPromptLine) hooks_.setPromptLine("");
    block_.SetKeyResult(key::kEsc);
    return key::kEsc;
  }
  // Splitting again with the drawn count gives the same items as on screen, leaving out those that
  // did not fit.
  const std::vector<std::string_view> items = SplitItems(itemText, size_t(last + 1));
  auto disabled = [&](int k) { return ItemDisabled(items[size_t(k)]); };

  int n = std::clamp(initial, 0, last);
  SetPickListPrompt();
  // Pads the name to five characters, so "RKV" becomes "RKV00"; SetHelpTopic then puts the item's
  // digit in the fifth place.
  std::string help = "00000";
  help.replace(0, std::min(helpName.size(), size_t(4)), helpName.substr(0, 4));
  if (disabled(n)) n = StepEnabled(items, n, -1);

  int k = 0;
  for (;;) {
    SetHelpTopic(block_, help, n);
    k = UpperKey(SelectRow(n));
    if (k == key::kMouseClick) {
      const int row = block_.mouseWindowRow();
      // This bound also turns away row 255, the value for a mouse outside the window, before
      // disabled() uses the row as an index.
      if (row <= last && !disabled(row)) {
        n = row;
        k = key::kEnter;
        break;
      }
    } else if (k == key::kHome) {
      // StepEnabled starts with the item after its argument, so item 0 itself has to be tested
      // first. End does the same with the last item.
      const int m = disabled(0) ? StepEnabled(items, 0, +1) : 0;
      if (!disabled(m)) n = m;  // nothing enabled: stay
    } else if (k == key::kDown) {
      n = StepEnabled(items, n, +1);
    } else if (k == key::kUp) {
      n = StepEnabled(items, n, -1);
    } else if (k == key::kEnd) {
      const int m = disabled(last) ? StepEnabled(items, last, -1) : last;
      if (!disabled(m)) n = m;
    } else if (k == key::kLeft || k == key::kRight) {
      // Only a list opened at row 1 is left sideways; elsewhere these keys are ignored and the
      // loop reads on.
      if (y == 1) break;
    } else if (k == key::kEnter) {
      // Only reachable on a disabled item when every item is disabled.
      if (!disabled(n)) break;
    } else if (k == key::kEsc) {
      break;
    } else if (k > 0 && k <= 127) {
      int match = -1;
      // The search does not stop at the first hit, so when two enabled items share a letter the
      // later one is chosen.
      for (int i = 0; i <= last; ++i)
        if (!disabled(i) && UpperKey(HotLetter(items[size_t(i)])) == k) match = i;
      if (match >= 0) {
        n = match;
        k = key::kEnter;
        break;
      }
    }
  }
  SetHelpTopic(block_, help, n);

  if (k == key::kEnter) {
    block_.SetKeyResult(uint16_t(n));
    // SelectRow has already removed the highlight, so it is drawn again to leave the chosen row
    // marked.
    HighlightRow(n);
    return n;
  }
  if (k == key::kLeft || k == key::kRight) {
    block_.SetKeyResult(uint16_t(k));
    return k;
  }
  if (hooks_.setPromptLine) hooks_.setPromptLine("");
  block_.SetKeyResult(key::kEsc);
  return key::kEsc;
}

// Makes ScrollList return after its next key, even one that only moved the cursor. ScrollList
// clears the flag as it returns.
void PickLists::ForceListReturn() { screen_.state().listReturn = 1; }

void PickLists::DrawScrollBar(int rows, int firstRow, int thumb) {
  const uint8_t attribute = screen_.GetAttribute();
  // A frame in the background colour would hide the bar.
  if (screen_.scheme().frameColor == screen_.scheme().windowBackground)
    screen_.UseHeadingColor();
  else
    screen_.UseFrameColor();
  const int column = LastColumn() + 1;
  screen_.PutText(column, firstRow - 1, OneChar(kBarUp));
  for (int r = firstRow; r <= firstRow + rows - 2; ++r) screen_.PutText(column, r, OneChar(kBarTrack));
  screen_.PutText(column, firstRow + rows - 1, OneChar(kBarDown));
  // Drawn last, over the track. The limit keeps the thumb off the down arrow: with 10 rows from
  // row 1 the arrow is on row 10 and the thumb goes no lower than row 9.
  screen_.PutText(column, firstRow + std::min(thumb, rows - 2), OneChar(kBarThumb));
  screen_.SetAttribute(attribute);
}

int PickLists::ScrollBarSelect(int& cursor, int rows, int firstRow, int thumb) {
  rows = std::max(rows, 1);
  cursor = std::clamp(cursor, 0, rows - 1);
  const bool bar = thumb >= 0 && rows > 1;
  if (bar) DrawScrollBar(rows, firstRow, thumb);
  const int barColumn = LastColumn() + 1;
  // Window-relative mouse cell; 255 (outside) never falls in the list.
  auto inList = [&](int column, int row) {
    return row >= firstRow && row < firstRow + rows && column < barColumn;
  };

  int k = 0;
  for (;;) {
    HighlightRow(firstRow + cursor);
    k = ReadKey();
    if (k != key::kMouseMoved) break;
    const int column = block_.mouseWindowColumn(), row = block_.mouseWindowRow();
    // Repaints only when the mouse reaches another row, so movement within a row costs nothing.
    if (inList(column, row) && row - firstRow != cursor) {
      UnhighlightRow(firstRow + cursor);
      cursor = row - firstRow;
    }
  }
  UnhighlightRow(firstRow + cursor);
  if (k != key::kMouseClick) return k;

  const int column = block_.mouseWindowColumn(), row = block_.mouseWindowRow();
  if (bar && column == barColumn && row >= firstRow - 1) {
    const int downRow = firstRow + rows - 1;
    const int thumbRow = firstRow + std::min(thumb, rows - 2);
    if (row == firstRow - 1) return key::kUp;
    if (row == downRow) return key::kDown;
    // The first track row pages up even when the thumb stands on it, so this test must come before
    // the thumb's. With 10 rows from row 1 and thumb 4, rows 1 to 4 page up, row 5 is the thumb,
    // and 6 to 9 page down.
    if (row == firstRow || row < thumbRow) return key::kPgUp;
    if (row == thumbRow) return key::kMouseClick;
    if (row < downRow) return key::kPgDn;
    return key::kMouseClick;
  }
  if (inList(column, row)) cursor = row - firstRow;
  return key::kMouseClick;
}

// Returns whenever `top` has changed, so the caller can draw the new rows and call again with the
// same `cursor` and `top`. Moves within the visible rows are handled here without returning,
// unless listReturn is set.
int PickLists::ScrollList(int owner, int rows, int total, int& cursor, int& top) {
  rows = std::max(rows, 1);
  total = std::max(total, 0);
  // With 25 items in 10 rows this gives top 15 and cursor 9; with only 3 items, top 0 and cursor
  // 2.
  auto toEnd = [&] {
    if (total < rows) {
      cursor = std::max(total - 1, 0);
      top = 0;
    } else {
      top = total - rows;
      cursor = rows - 1;
    }
  };
  auto scroll = [&](bool up) {
    if (!screen_.OutputSuppressed()) screen_.ScrollRegion(0, 1, LastColumn(), rows, up);
  };

  for (;;) {
    // Scales the selected item to the track: item 55 of 100 in 10 rows gives 55 * 9 * 10 / 100 =
    // 49, then 4. A list that fits has -1, which means no bar.
    const int thumb = total > rows ? ((top + cursor) * (rows - 1) * 10 / total) / 10 : -1;
    const int k = ScrollBarSelect(cursor, rows, 1, thumb);
    // The mouse may rest on a row past the last item.
    if (total > 0 && top + cursor > total - 1) cursor = std::max(total - 1 - top, 0);
    bool done = false;
    switch (k) {
      case key::kF2:
        if (owner >= 0 && hooks_.chooseDisplayFormat) hooks_.chooseDisplayFormat(owner);
        done = true;
        break;
      case key::kHome:
        cursor = 0;
        if (top > 0) {
          top = 0;
          done = true;
        }
        break;
      case key::kUp:
        if (cursor > 0) {
          --cursor;
        } else if (top > 0) {
          --top;
          scroll(false);
          done = true;
        }
        break;
      case key::kPgUp:
        if (top > 0) {
          top -= rows;
          // A page that would pass the start lands on the first item: top 4 less 10 rows is
          // negative, so both become 0. Otherwise the cursor keeps its row.
          if (top < 0) top = cursor = 0;
          done = true;
        } else {
          cursor = 0;
        }
        break;
      case key::kEnd:
        toEnd();
        done = true;
        break;
      case key::kDown:
        if (top + cursor < total - 1) {
          ++cursor;
          if (cursor >= rows) {
            cursor = rows - 1;
            ++top;
            scroll(true);
            done = true;
          }
        }
        break;
      case key::kPgDn:
        // Moves a full page only if items remain beyond the new one. With 25 items in 10 rows, top
        // goes from 0 to 10, and the next press goes to the end at 15.
        if (top + 2 * rows < total)
          top += rows;
        else
          toEnd();
        done = true;
        break;
      default:
        done = true;
        break;
    }
    if (done || screen_.state().listReturn) {
      screen_.state().listReturn = 0;
      return k;
    }
  }
}

}  // namespace kv
