#pragma once
// Pick lists and the list navigator: the highlight bar on a window row, a
// framed list of items with hot letters, the interactive choice in it, and
// the scrolling list with its scroll bar that the information screens use.
#include <string_view>
#include <utility>

#include "ui/menus.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace kv {

inline constexpr std::string_view kPickListPrompt =
    "\263\030\031 Select option and press Enter or type first letter\263";

class PickLists {
 public:
  PickLists(Screen& screen, WindowManager& windows, OverlayFields& block, MenuHooks hooks = {})
      : screen_(screen), windows_(windows), block_(block), hooks_(std::move(hooks)) {}

  void SetHooks(MenuHooks hooks) { hooks_ = std::move(hooks); }
  const MenuHooks& hooks() const { return hooks_; }
  Screen& screen() { return screen_; }
  WindowManager& windows() { return windows_; }
  OverlayFields& block() { return block_; }

  // One key from the key source (Esc when there is none).
  int ReadKey();
  void LinkRefresh();

  // Most items a list opened at row y can show: the window may grow down
  // to row 22 from rows 0 and 1, to row 21 otherwise, and up to row 1.
  static int Capacity(int y) { return y <= 1 ? 22 : 21; }

  // Window rows of the current window.
  void HighlightRow(int r);
  void UnhighlightRow(int r);
  // Highlights row r until a key other than a mouse move arrives.
  int SelectRow(int r);

  void SetPickListPrompt();

  // Opens the list window at (x, y) and draws the items; index of the last
  // item (-1 when there is none).
  int DrawPickList(int x, int y, std::string_view items);
  // The chosen index, 27, or 331/333 (Left/Right, only at row 1: a
  // pull-down under the menu bar). Also left in keyResult.
  int PickList(int x, int y, int initial, std::string_view helpName, std::string_view items);

  // The next ScrollList also returns on keys that move nothing.
  void ForceListReturn();
  // Row selection on window rows firstRow .. firstRow + rows - 1 with a
  // scroll bar on the right frame when thumb >= 0 and rows > 1.
  int ScrollBarSelect(int& cursor, int rows, int firstRow, int thumb);
  // Items top .. top + rows - 1 on window rows 1..rows; returns when the
  // caller has to redraw or act, with cursor and top updated.
  int ScrollList(int owner, int rows, int total, int& cursor, int& top);

 private:
  int LastColumn() const { return screen_.right() - screen_.left(); }
  void DrawScrollBar(int rows, int firstRow, int thumb);

  Screen& screen_;
  WindowManager& windows_;
  OverlayFields& block_;
  MenuHooks hooks_;
};

}  // namespace kv
