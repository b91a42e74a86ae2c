#pragma once
// A settings dialog on a booted AT: the BIOS keyboard gets the next key of
// a script whenever the key reader waits (at its idle call), so lists and
// field edits read the same keyboard.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>

#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "ui/fields.h"
#include "ui/keys_test_rig.h"
#include "ui/pick_list.h"
#include "ui/prompt_line.h"

namespace kv::testkit {

namespace word {
inline constexpr uint16_t kDown = 0x5000, kRight = 0x4D00;
}  // namespace word

struct DialogRig : InputMachine {
  static constexpr pc::FarPtr kBlockAt{0x0000, 0x4000};

  DialogRig() : block(machine.memory(), kBlockAt), lists(screen, windows, block), prompt(keys), fields(keys) {
    WriteRecord(machine.memory(), kBlockAt, OverlayBlock{});
    WindowOptions plain;
    plain.explodingWindows = 0;
    plain.sound = 0;
    windows.SetOptions(plain);
    MenuHooks hooks;
    hooks.getKey = [this] { return keys.GetKey(); };
    lists.SetHooks(hooks);
    onIdle = [this] {
      if (script.empty() || KeyWaiting()) return;
      Type(script.front());
      script.pop_front();
    };
  }
  bool KeyWaiting() {
    pc::Regs r;
    r.SetAh(0x01);
    machine.cpu().Int(0x16, r);
    return !r.Zf();
  }
  void Script(std::initializer_list<uint16_t> words) { script.insert(script.end(), words); }
  void ScriptText(std::string_view text) {
    for (char c : text) script.push_back(word::Char(c));
  }
  // Interior cell (c, r) of the current window, wherever the window
  // manager placed it.
  std::string Cells(int c, int r, int n) { return Text(screen.left() + c, screen.top() + r, n); }

  OverlayFields block;
  PickLists lists;
  PromptLine prompt;
  FieldEditor fields;
  std::deque<uint16_t> script;
};

}  // namespace kv::testkit
