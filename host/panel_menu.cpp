#include "host/panel_menu.h"

#include <cctype>

#include <curses.h>

namespace host {

PanelMenu::PanelMenu()
    : items_{{"Quit", "quit"},
             {"Reset", "reset"},
             {"Ctrl-Alt-Del", "key CtrlAltDel"},
             {"Break (Ctrl-Break)", "key CtrlBreak"},
             {"Resume", ""}} {}

PanelMenu::PanelMenu(std::string title, std::vector<Item> items)
    : title_(std::move(title)), items_(std::move(items)) {
  items_.push_back({"Resume", ""});
}

void PanelMenu::Add(std::string label, std::string action) {
  items_.insert(items_.end() - 1, Item{std::move(label), std::move(action)});
}

void PanelMenu::Open() {
  open_ = true;
  selected_ = 0;
  status_.clear();
}

std::optional<std::string> PanelMenu::Choose(int index) {
  open_ = false;
  return items_[size_t(index)].action;
}

std::optional<std::string> PanelMenu::HandleKey(const HostKey& key) {
  if (!open_) return std::nullopt;
  int count = int(items_.size());
  if (key.function) {
    switch (key.code) {
      case KEY_UP: selected_ = (selected_ + count - 1) % count; break;
      case KEY_DOWN: selected_ = (selected_ + 1) % count; break;
      case KEY_HOME: selected_ = 0; break;
      case KEY_END: selected_ = count - 1; break;
      case KEY_ENTER: return Choose(selected_);
      default: break;
    }
    return std::nullopt;
  }
  if (key.code == '\r' || key.code == '\n') return Choose(selected_);
  if (key.code == 0x1B || key.code == 0x1D) {  // Esc or Ctrl-] again: resume
    open_ = false;
    return std::string();
  }
  int c = std::tolower(key.code & 0xFF);
  for (int i = 0; i < count; ++i) {
    int pos = HotkeyPos(i);
    if (pos >= 0 && std::tolower(static_cast<unsigned char>(items_[size_t(i)].label[size_t(pos)])) == c)
      return Choose(i);
  }
  return std::nullopt;
}

int PanelMenu::HotkeyPos(int index) const {
  // Each item's hotkey is the first letter of its label that no earlier
  // item has taken.
  std::string taken;
  for (int i = 0; i <= index && i < int(items_.size()); ++i) {
    const std::string& label = items_[size_t(i)].label;
    int found = -1;
    for (size_t k = 0; k < label.size(); ++k) {
      char c = char(std::tolower(static_cast<unsigned char>(label[k])));
      if (std::isalnum(static_cast<unsigned char>(c)) && taken.find(c) == std::string::npos) {
        found = int(k);
        taken += c;
        break;
      }
    }
    if (i == index) return found;
  }
  return -1;
}

}  // namespace host
