#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/keymap.h"

namespace host {

// The modem's online button: it answers a ringing call, or dials the number
// given after it.
inline constexpr char kModemOnlineAction[] = "modem online";

// The host-side machine menu (opened with Ctrl-]): a list of labels, each
// naming a front-panel action. An action "key NAME" sends that key to the
// machine instead; an empty action just closes the menu.
//
// An item may ask first: a question (answered Y or N) or a field (a line of
// text, with choices offered by Up and Down) whose text is added to the
// action after a space.
class PanelMenu {
 public:
  struct Item {
    std::string label;
    std::string action;
    std::string question = {};          // asked before the action; empty: none
    std::string field = {};             // the field's prompt; empty: no field
    std::vector<std::string> offers = {};  // what Up and Down put in the field
  };
  enum class Mode { kList, kQuestion, kField };

  static constexpr size_t kMaxFieldText = 40;

  // The machine's own menu: quit, reset, its keys.
  PanelMenu();
  // A menu of other actions under its own title; Resume is added last.
  PanelMenu(std::string title, std::vector<Item> items);

  const std::string& title() const { return title_; }
  const std::vector<Item>& items() const { return items_; }
  // Later items go before Resume, which stays last.
  void Add(std::string label, std::string action);
  // The item with this action, to change its label, question or field.
  Item* Find(const std::string& action);

  bool open() const { return open_; }
  Mode mode() const { return mode_; }
  int selected() const { return selected_; }
  const std::string& status() const { return status_; }
  // The field being filled in (mode kField).
  const std::string& fieldText() const { return fieldText_; }
  // Opens on Resume, so Enter at once changes nothing.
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
  std::optional<std::string> Run(int index);
  std::optional<std::string> QuestionKey(const HostKey& key);
  std::optional<std::string> FieldKey(const HostKey& key);
  void BackToList();

  std::string title_ = "Machine";
  std::vector<Item> items_;
  bool open_ = false;
  Mode mode_ = Mode::kList;
  int selected_ = 0;
  std::string status_;
  std::string fieldText_;
  int offer_ = -1;  // the offer in the field; -1: typed text
};

}  // namespace host
