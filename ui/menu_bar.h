#pragma once
// The menu bar on screen row 0, its pull-downs, item enabling, and the
// menu-bar jump (Alt+letter or a click on the bar leaves any open list and
// opens another menu at the next MenuBar). The texts live here for the whole
// run of the main program, so enabling and disabling outlast the overlays.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/menus.h"
#include "ui/pick_list.h"

namespace kv {

inline constexpr int kMenuBarNames = 8;
inline constexpr int kEnableableMenus = 7;  // "Other" builds its own list

// Where each name starts on row 0: names spread with equal gaps from column
// 1, one more entry for the column after the last name, 255 in the rest.
std::array<uint8_t, OverlayFields::kMenuColumns> ComputeMenuColumns(
    std::span<const std::string_view> names);

class MenuSystem {
 public:
  MenuSystem(PickLists& lists);

  // menuColumns from the bar names (done at every kernel start).
  void InitMenuColumns();

  void DrawMenuBar();
  void DrawMenuScreen();
  void RedrawMenus();
  // direction 0: interactive; 1/-1: the next/previous enabled menu at once.
  // 13, 27, 323 (F9) or 370 (F10); the menu in currentMenu.
  int MenuBar(int direction);
  // The chosen item of the current menu, 27, 331 or 333.
  int PullDownMenu();
  // Menus 0..6; anything else is ignored.
  void EnableMenuItem(int menu, int item, bool enable);

  // --- the menu-bar jump, set by the key and mouse readers ---
  bool GetMenuJump() const { return jumpPending_; }
  int menuJumpIndex() const { return jumpIndex_; }
  void ClearMenuJump() { jumpPending_ = false; }
  // Alt+letter (272..306) naming an enabled menu: sets the jump.
  bool JumpForAltKey(int keyCode);
  // The same for a letter already taken from the Alt code.
  bool JumpForLetter(uint8_t letter);
  // A left click on row 0 at `column`: the menu starting at or before it.
  bool JumpForBarClick(int column);

  std::string_view BarName(int menu) const;
  std::string_view PullDownItems(int menu) const;
  void SetPullDownItems(int menu, std::string items);

 private:
  bool BarEnabled(int j) const;
  int StepBar(int n, int step) const;
  int NamesOnBar() const;

  PickLists& lists_;
  Screen& screen_;
  OverlayFields& block_;
  std::array<std::string, kMenuBarNames> names_;
  std::array<std::string, kMenuBarNames> pullDowns_;
  bool jumpPending_ = false;
  int jumpIndex_ = 0;
};

}  // namespace kv
