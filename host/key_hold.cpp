#include "host/key_hold.h"

#include <vector>

#include "host/keymap.h"

namespace host {

bool KeyHold::Push(View& view, const KeyStroke& key) {
  // Ctrl-Break and the reset salute act at once, as the keyboard handler
  // takes them whatever the buffer holds; they also throw the typed-ahead
  // keys away, as a break does.
  static const std::vector<uint8_t> kBreak = KeyByName("CtrlBreak")->scanCodes,
                                    kReset = KeyByName("CtrlAltDel")->scanCodes;
  if (key.scanCodes == kBreak || key.scanCodes == kReset) {
    held_.clear();
    view.Key(key);
    return true;
  }
  if (held_.empty() && view.KeyRoom()) {
    view.Key(key);
    return true;
  }
  if (held_.size() >= kMaxHeld) return false;
  held_.push_back(key);
  return true;
}

void KeyHold::Feed(View& view) {
  for (size_t n = 0; n < kMaxHeld && !held_.empty() && view.KeyRoom(); ++n) {
    view.Key(held_.front());
    held_.pop_front();
  }
}

}  // namespace host
