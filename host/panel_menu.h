#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/keymap.h"

namespace host {

// The host-side machine menu (opened with Ctrl-]): a list of labels, each
// naming a front-panel action. An action "key NAME" sends that key to the
// machine instead; an empty action just closes the menu.
class PanelMenu {
 public:
  struct Item {
    std::string label;
    std::string action;
  };

  // The machine's own menu: quit, reset, its keys.
  PanelMenu();
  // A menu of other actions under its own title; Resume is added last.
  PanelMenu(std::string title, std::vector<Item> items);

  const std::string& title() const { return title_; }
  const std::vector<Item>& items() const { return items_; }
  // Later items go before Resume, which stays last.
  void Add(std::string label, std::string action);

  bool open() const { return open_; }
  int selected() const { return selected_; }
  const std::string& status() const { return status_; }
  void Open();
  void Close() { open_ = false; }
  void SetStatus(std::string status) { status_ = std::move(status); }

  // One host key while the menu is open. Returns the chosen item's action
  // (the menu closes) or nothing while the user is still choosing.
  std::optional<std::string> HandleKey(const HostKey& key);
  // Where in an item's label its hotkey letter is; -1 for none.
  int HotkeyPos(int index) const;

 private:
  std::optional<std::string> Choose(int index);

  std::string title_ = "Machine";
  std::vector<Item> items_;
  bool open_ = false;
  int selected_ = 0;
  std::string status_;
};

}  // namespace host
