/*
 * Draws the menu bar and its pull-downs and turns keys and clicks into a chosen menu and item.
 * State shared with the overlays (column table, current menu, remembered items, preselect, key
 * result) lives in the overlay block, while the texts and the pending jump live in the MenuSystem.
 * InitMenuColumns has to fill the column table first, because drawing, stepping and jumping count
 * the names through it. MenuBar then settles the current menu, and PullDownMenu picks an item in
 * it.
 */
#include "ui/menu_bar.h"

#include <algorithm>
#include <utility>

#include "overlay/records/overlay_block.h"

namespace kv {
namespace {
constexpr std::string_view kBarNames[kMenuBarNames] = {
    "Config", "Tests", "Benchmarks", "Log", "Files", "Utilities", "Settings", "Other",
};
// Same order as kBarNames. Each item ends with '$', the last one too, and EnableMenuItem relies on
// that.
constexpr std::string_view kPullDowns[kMenuBarNames] = {
    "System configuration$CMOS edit$Interrupts and DMA$Memory map$DOS information$"
    "EMM information$XMM information$Network information$POS adapter information$",
    "Run tests individually$Batch testing$Test settings$",
    "System benchmark$Processor$Coprocessor$Memory$Video$Fixed disk$",
    "View/print$Initialize/settings$",
    "Find files$Remove files$Edit configuration files$",
    "Check disk allocations$Generate bad cylinder map$Park fixed disk heads$Low level format$"
    "Terminal mode$",
    "Other Programs menu edit$Computer type library$POS device library$RAM chip map$"
    "Window settings$",
    "",
};
// Alt+letter codes are 256 + scan code; the letters in scan-code order from
// 10h, blanks where the row has no letter.
constexpr std::string_view kAltLetters = "QWERTYUIOP    ASDFGHJKL     ZXCVBNM";
// One character for each code from 272 to 306, 35 in all, so JumpForAltKey can index without a
// further check.
static_assert(kAltLetters.size() == key::kAltLast - key::kAltFirst + 1);

constexpr int kScreenColumns = 80;
constexpr int kBackdropCells = 1840;  // rows 1..23
constexpr uint8_t kBackdropChar = 219;

// The first character is taken from HotLetter, not from the stored byte, since that byte is where
// an item carries its disabled bit.
std::string Shown(std::string_view name) {
  std::string s(name);
  if (!s.empty()) s[0] = char(HotLetter(name));
  return s;
}
}  // namespace

// Shares out what is left of 78 columns after the names and a start at 1. The eight bar names have
// 51 letters, so the gap is (78 - 52) / 8 = 3, and the columns run 1, 10, 18 and so on to 68, with
// the end entry at 76. One slot is kept free for that end entry.
std::array<uint8_t, OverlayFields::kMenuColumns> ComputeMenuColumns(
    std::span<const std::string_view> names) {
  std::array<uint8_t, OverlayFields::kMenuColumns> columns;
  columns.fill(kNoMenuColumn);
  const int count = int(std::min(names.size(), size_t(OverlayFields::kMenuColumns - 1)));
  if (count == 0) return columns;
  int total = 0;
  for (int j = 0; j < count; ++j) total += int(names[size_t(j)].size());
  const int gap = std::max((78 - (1 + total)) / count, 0);
  int d = 1;
  for (int j = 0; j < count; ++j) {
    const int length = int(names[size_t(j)].size());
    // Moves the name left so that its last letter falls on column 78: 40 letters start at 39.
    if (d + length >= kScreenColumns) d = std::max(kScreenColumns - 1 - length, 0);
    columns[size_t(j)] = uint8_t(d);
    d += gap + length;
  }
  // Stays below 255, which would read as no entry.
  columns[size_t(count)] = uint8_t(std::min(d, 254));
  return columns;
}

// The texts are copied because EnableMenuItem writes into them. The screen and block belong to
// lists, which must outlive this object.
MenuSystem::MenuSystem(PickLists& lists)
    : lists_(lists), screen_(lists.screen()), block_(lists.block()) {
  for (int j = 0; j < kMenuBarNames; ++j) {
    names_[size_t(j)] = std::string(kBarNames[j]);
    pullDowns_[size_t(j)] = std::string(kPullDowns[j]);
  }
}

void MenuSystem::InitMenuColumns() {
  std::array<std::string_view, kMenuBarNames> names;
  for (int j = 0; j < kMenuBarNames; ++j) names[size_t(j)] = names_[size_t(j)];
  const auto columns = ComputeMenuColumns(names);
  for (int i = 0; i < OverlayFields::kMenuColumns; ++i) block_.SetMenuColumn(i, columns[size_t(i)]);
}

std::string_view MenuSystem::BarName(int menu) const {
  if (menu < 0 || menu >= kMenuBarNames) return {};
  return names_[size_t(menu)];
}

std::string_view MenuSystem::PullDownItems(int menu) const {
  if (menu < 0 || menu >= kMenuBarNames) return {};
  return pullDowns_[size_t(menu)];
}

// Disabled marks are part of the text, so new items replace the old marks as well. Views handed
// out earlier by PullDownItems must not be used after this.
void MenuSystem::SetPullDownItems(int menu, std::string items) {
  if (menu < 0 || menu >= kMenuBarNames) return;
  pullDowns_[size_t(menu)] = std::move(items);
}

bool MenuSystem::BarEnabled(int j) const {
  return !names_[size_t(j)].empty() && !ItemDisabled(names_[size_t(j)]);
}

// The names that have a column: the entry after the last one marks the end
// of the bar and is no menu.
int MenuSystem::NamesOnBar() const {
  // After the eighth name comes the end column, 76 and not 255, so the bound on n is what stops
  // the count.
  int n = 0;
  while (n < kMenuBarNames && block_.menuColumn(n) != kNoMenuColumn) ++n;
  return n;
}

// Goes round the bar until an enabled name turns up. The added count keeps the remainder positive:
// from 0 by -1 of 8 it is -1 + 8 = 7. The last try is n itself, and with nothing enabled n comes
// back unchanged.
int MenuSystem::StepBar(int n, int step) const {
  const int count = NamesOnBar();
  for (int i = 1; i <= count; ++i) {
    const int m = ((n + step * i) % count + count) % count;
    if (BarEnabled(m)) return m;
  }
  return n;
}

void MenuSystem::DrawMenuBar() {
  screen_.ResetToFullScreen();
  screen_.UseHeadingColor();
  screen_.RepeatCharAcross(0, 0, ' ', kScreenColumns);
  const int current = block_.currentMenu();
  const uint8_t highlight = screen_.scheme().highlightColor;
  const int count = NamesOnBar();
  for (int j = 0; j < count; ++j) {
    const std::string_view name = names_[size_t(j)];
    if (name.empty()) continue;
    const int column = block_.menuColumn(j);
    const bool enabled = BarEnabled(j);
    if (enabled)
      screen_.UseHeadingColor();
    else
      screen_.UseInactiveColor();
    if (j == current) {
      screen_.SetBackground(highlight);
      screen_.PutText(column - 1, 0, "\020");
      screen_.PutText(column + int(name.size()), 0, "\021");
    }
    screen_.PutText(column, 0, Shown(name));
    if (enabled) {
      screen_.UseOptionKeyColor();
      // The option key colour brings its own background, so the highlight has to be set again.
      if (j == current) screen_.SetBackground(highlight);
      screen_.PutText(column, 0, std::string(1, char(HotLetter(name))));
    }
  }
  screen_.UseHeadingColor();
}

void MenuSystem::DrawMenuScreen() {
  DrawMenuBar();
  screen_.UseBackdropColor();
  if (!screen_.OutputSuppressed()) screen_.FillCells(0, 1, kBackdropChar, kBackdropCells);
  screen_.UseHeadingColor();
}

int MenuSystem::MenuBar(int direction) {
  block_.SetPreselect(0);
  block_.SetKeyResult(0);
  lists_.LinkRefresh();
  if (jumpPending_) {
    // Cleared before drawing, because screen output is suppressed while a jump is pending.
    jumpPending_ = false;
    block_.SetCurrentMenu(uint8_t(jumpIndex_));
    block_.SetKeyResult(key::kEnter);
    DrawMenuScreen();
    return key::kEnter;
  }
  DrawMenuScreen();
  int n = block_.currentMenu();
  if (n >= NamesOnBar()) n = 0;

  int k = key::kEnter;
  if (direction > 0) {
    n = StepBar(n, +1);
  } else if (direction < 0) {
    n = StepBar(n, -1);
  } else {
    for (;;) {
      // Stored before the redraw, which takes the name to mark from the block.
      block_.SetCurrentMenu(uint8_t(n));
      DrawMenuBar();
      SetHelpTopic(block_, "MAIN", n);
      k = lists_.ReadKey();
      if (k == key::kMouseMoved) continue;
      // The reader answers an Alt+letter or a click on the bar with Esc and
      // a pending jump: here that is a choice, not a way out.
      if (k == key::kEsc && jumpPending_) {
        jumpPending_ = false;
        n = jumpIndex_;
        k = key::kEnter;
        break;
      }
      if (k == key::kEnter || k == key::kEsc || k == key::kF9 || k == key::kF10) break;
      if (k == key::kLeft) {
        n = StepBar(n, -1);
        continue;
      }
      if (k == key::kRight) {
        n = StepBar(n, +1);
        continue;
      }
      if (k <= 0 || k > 127) continue;
      const int letter = UpperKey(k);
      int match = -1;
      for (int j = 0; j < NamesOnBar(); ++j)
        if (BarEnabled(j) && UpperKey(HotLetter(names_[size_t(j)])) == letter) match = j;
      if (match >= 0) {
        n = match;
        k = key::kEnter;
        break;
      }
    }
  }
  block_.SetCurrentMenu(uint8_t(n));
  DrawMenuScreen();
  block_.SetKeyResult(uint16_t(k));
  return k;
}

// preselect holds the item number plus one, so that 0 can mean none: 5 answers item 4 without
// drawing a list. It is cleared at the end and so answers only once.
int MenuSystem::PullDownMenu() {
  lists_.LinkRefresh();
  const int m = block_.currentMenu();
  int result = key::kEsc;
  if (block_.preselect() != 0) {
    result = block_.preselect() - 1;
  } else {
    DrawMenuScreen();
    if (m < kMenuBarNames)
      result = lists_.PickList(block_.menuColumn(m), 1, block_.menuMemory(m),
                               Shown(names_[size_t(m)]), pullDowns_[size_t(m)]);
  }
  // Items are below 10, while the keys that leave the list are 27 or more; this keeps Esc and the
  // arrows from overwriting the remembered item.
  if (result < 10) block_.SetMenuMemory(m, uint8_t(result));
  block_.SetPreselect(0);
  block_.SetKeyResult(uint16_t(result));
  return result;
}

void MenuSystem::RedrawMenus() {
  DrawMenuScreen();
  WindowManager& windows = lists_.windows();
  const WindowOptions saved = windows.options();
  WindowOptions quiet = saved;
  // Sound and the opening animation are switched off for this redraw only; the caller's options
  // come back at the end.
  quiet.sound = 0;
  quiet.explodingWindows = 0;
  windows.SetOptions(quiet);
  const int m = block_.currentMenu();
  if (m < kMenuBarNames) {
    const int last = lists_.DrawPickList(block_.menuColumn(m), 1, pullDowns_[size_t(m)]);
    const int remembered = block_.menuMemory(m);
    // The remembered item may lie past the end if the list has been replaced by a shorter one.
    if (remembered <= last) lists_.HighlightRow(remembered);
  }
  windows.SetOptions(saved);
}

// Skips one '$' for each item before the wanted one, then changes the disabled bit in that item's
// first letter. In "View/print$Initialize/settings$" item 1 starts at 11, behind the '$' at 10.
// Item 2 would start at the end of the text and is ignored.
void MenuSystem::EnableMenuItem(int menu, int item, bool enable) {
  if (menu < 0 || menu >= kEnableableMenus || item < 0) return;
  std::string& s = pullDowns_[size_t(menu)];
  size_t pos = 0;
  for (int i = 0; i < item; ++i) {
    const size_t end = s.find('$', pos);
    if (end == std::string::npos) return;
    pos = end + 1;
  }
  // An empty item has no letter to mark: its '$' must stay a '$'.
  if (pos >= s.size() || s[pos] == '$' || s.find('$', pos) == std::string::npos) return;
  if (enable)
    s[pos] = char(uint8_t(s[pos]) & ~kDisabledBit);
  else
    s[pos] = char(uint8_t(s[pos]) | kDisabledBit);
}

// 304 - 272 = 32 is B in the table. Blank entries are turned down by JumpForLetter.
bool MenuSystem::JumpForAltKey(int keyCode) {
  if (keyCode < key::kAltFirst || keyCode > key::kAltLast) return false;
  return JumpForLetter(uint8_t(kAltLetters[size_t(keyCode - key::kAltFirst)]));
}

// A letter that matches nothing leaves an earlier pending jump as it was.
bool MenuSystem::JumpForLetter(uint8_t letter) {
  if (letter == ' ' || letter == 0) return false;
  for (int j = 0; j < NamesOnBar(); ++j) {
    if (BarEnabled(j) && UpperKey(HotLetter(names_[size_t(j)])) == UpperKey(letter)) {
      jumpPending_ = true;
      jumpIndex_ = j;
      return true;
    }
  }
  return false;
}

bool MenuSystem::JumpForBarClick(int column) {
  const int count = NamesOnBar();
  // Past the end of the last name's slot there is no menu.
  if (count == 0 || column >= block_.menuColumn(count)) return false;
  // Picks the greatest start column not beyond the click: 36 belongs to Log at 31, since Files
  // starts at 37. If that name is disabled, no neighbour is tried.
  int hit = -1;
  for (int j = 0; j < count; ++j)
    if (block_.menuColumn(j) <= column && (hit < 0 || block_.menuColumn(j) >= block_.menuColumn(hit)))
      hit = j;
  if (hit < 0 || !BarEnabled(hit)) return false;
  jumpPending_ = true;
  jumpIndex_ = hit;
  return true;
}

}  // namespace kv
