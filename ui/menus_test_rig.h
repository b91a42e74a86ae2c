#pragma once
// A booted machine with the menus wired as the main program wires them, an
// OverlayBlock in machine memory and a scripted key source that behaves like
// the key reader: a pending menu-bar jump answers Esc, and Alt+letters and
// clicks on row 0 set the jump.
#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "ui/menu_bar.h"
#include "ui/menus.h"
#include "ui/pick_list.h"
#include "ui/test_machine.h"

namespace kv::testkit {

struct Step {
  int code;
  int column = -1;  // mouse cell, window-relative; -1: no mouse
  int row = -1;
  bool onBar = false;  // a left click on screen row 0 at `column`
};
inline Step K(int code) { return {code}; }
inline Step Click(int column, int row) { return {key::kMouseClick, column, row}; }
inline Step Move(int column, int row) { return {key::kMouseMoved, column, row}; }
inline Step BarClick(int column) { return {key::kMouseClick, column, 0, true}; }
inline constexpr int kAltB = 256 + 0x30;
inline constexpr int kAltQ = 256 + 0x10;

struct MenuRig {
  static constexpr pc::FarPtr kBlockAt{0x0000, 0x4000};
  // Reads past the end of a script before the rig gives up on a loop.
  static constexpr int kSpareReads = 50;

  MenuRig() : block(u.machine.memory(), kBlockAt), lists(u.screen, u.windows, block), menus(lists) {
    const OverlayBlock zero{};
    WriteRecord(u.machine.memory(), kBlockAt, zero);
    WindowOptions plain;
    plain.explodingWindows = 0;
    plain.sound = 0;
    u.windows.SetOptions(plain);
    MenuHooks hooks;
    hooks.getKey = [this] { return NextKey(); };
    hooks.setPromptLine = [this](std::string_view t) { prompts.emplace_back(t); };
    hooks.linkRefresh = [this] { ++refreshes; };
    hooks.chooseDisplayFormat = [this](int owner) { formatOwners.push_back(owner); };
    lists.SetHooks(hooks);
    ScreenHooks screenHooks;
    screenHooks.menuJumpPending = [this] { return menus.GetMenuJump(); };
    u.screen.SetHooks(screenHooks);
    menus.InitMenuColumns();
  }

  void Script(std::vector<Step> steps) { script.assign(steps.begin(), steps.end()); }

  int NextKey() {
    if (menus.GetMenuJump()) return key::kEsc;
    if (script.empty()) {
      if (++overruns > kSpareReads) throw std::runtime_error("list never ended");
      ADD_FAILURE() << "key script ran out";
      return key::kEsc;
    }
    ++reads;
    const Step s = script.front();
    script.pop_front();
    if (s.column >= 0) {
      u.machine.memory().Write8(kBlockAt.seg, uint16_t(offsetof(OverlayBlock, mouseWindowColumn)),
                                uint8_t(s.column));
      u.machine.memory().Write8(kBlockAt.seg, uint16_t(offsetof(OverlayBlock, mouseWindowRow)),
                                uint8_t(s.row));
    }
    if (s.onBar) return menus.JumpForBarClick(s.column) ? key::kEsc : key::kMouseClick;
    if (menus.JumpForAltKey(s.code)) return key::kEsc;
    return s.code;
  }

  // Whole-screen column and row of a window-relative cell of the current window.
  int Col(int c) const { return u.screen.left() + c; }
  int Row(int r) const { return u.screen.top() + r; }

  UiMachine u;
  OverlayFields block;
  PickLists lists;
  MenuSystem menus;
  std::deque<Step> script;
  int reads = 0;
  int overruns = 0;
  int refreshes = 0;
  std::vector<std::string> prompts;
  std::vector<int> formatOwners;
};

}  // namespace kv::testkit
