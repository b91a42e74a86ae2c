/*
 * Turns host keys into the action string of the chosen item. HandleKey passes each key on by mode:
 * the list moves the selection or calls Choose, which runs the item at once or switches to a
 * question or a field, whose own handler then finishes or goes back. No value means the user is
 * still choosing, while an empty string is a real result, from Resume or Esc. Open has to come
 * first, as a closed menu ignores keys.
 */
#include "host/panel_menu.h"

#include <cctype>

#include <curses.h>

namespace host {

PanelMenu::PanelMenu()
    : items_{{"Quit", "quit", "Really quit? (Y/N)", "", {}},
             {"Reset", "reset", "", "", {}},
             {"Ctrl-Alt-Del", "key CtrlAltDel", "", "", {}},
             {"Break (Ctrl-Break)", "key CtrlBreak", "", "", {}},
             {"Resume", "", "", "", {}}} {}

PanelMenu::PanelMenu(std::string title, std::vector<Item> items)
    : title_(std::move(title)), items_(std::move(items)) {
  items_.push_back({"Resume", ""});
}

void PanelMenu::Add(std::string label, std::string action) {
  // Both constructors end the list with Resume, so end() - 1 is valid and names it. Open relies on
  // that order when it selects the last item.
  items_.insert(items_.end() - 1, Item{std::move(label), std::move(action), "", "", {}});
}

// The pointer leads into items_, so a later Add may leave it dangling. With duplicate actions the
// first item wins.
PanelMenu::Item* PanelMenu::Find(const std::string& action) {
  for (Item& item : items_)
    if (item.action == action) return &item;
  return nullptr;
}

void PanelMenu::Open() {
  open_ = true;
  mode_ = Mode::kList;
  selected_ = int(items_.size()) - 1;
  status_.clear();
}

// selected_ is left alone, so the highlight stays on the item that was asked about.
void PanelMenu::BackToList() {
  mode_ = Mode::kList;
  status_.clear();
}

std::optional<std::string> PanelMenu::Choose(int index) {
  selected_ = index;
  const Item& item = items_[size_t(index)];
  // The question is tested first: an item with both a question and a field never shows its field.
  if (!item.question.empty()) {
    mode_ = Mode::kQuestion;
    status_ = item.question;
    return std::nullopt;
  }
  if (!item.field.empty()) {
    mode_ = Mode::kField;
    status_.clear();
    fieldText_.clear();
    offer_ = -1;
    return std::nullopt;
  }
  return Run(index);
}

std::optional<std::string> PanelMenu::Run(int index) {
  open_ = false;
  mode_ = Mode::kList;
  return items_[size_t(index)].action;
}

std::optional<std::string> PanelMenu::QuestionKey(const HostKey& key) {
  if (!key.function && (key.code == 'y' || key.code == 'Y')) return Run(selected_);
  // Anything else is a no, Enter included: the reflex must not quit.
  BackToList();
  return std::nullopt;
}

std::optional<std::string> PanelMenu::FieldKey(const HostKey& key) {
  const Item& item = items_[size_t(selected_)];
  const int offers = int(item.offers.size());
  if (key.function) {
    switch (key.code) {
      case KEY_UP:
      case KEY_DOWN:
        if (offers == 0) break;
        // -1 means typed text, so Down starts at the first offer and Up at the last. After that
        // the index wraps: with 2 offers, Down from 1 gives (1 + 1) % 2 = 0. Up adds offers - 1
        // rather than subtracting 1, so the result never goes negative.
        if (offer_ < 0)
          offer_ = key.code == KEY_DOWN ? 0 : offers - 1;
        else
          offer_ = (offer_ + (key.code == KEY_DOWN ? 1 : offers - 1)) % offers;
        fieldText_ = item.offers[size_t(offer_)].substr(0, kMaxFieldText);
        break;
      case KEY_BACKSPACE:
        if (!fieldText_.empty()) fieldText_.pop_back();
        // An edited offer counts as typed text, so the next Up or Down starts over.
        offer_ = -1;
        break;
      case KEY_ENTER:
        // Replayed as a carriage return, so both Enter keys share one way out.
        return FieldKey(HostKey{false, '\r'});
      default:
        break;
    }
    return std::nullopt;
  }
  const int c = key.code;
  if (c == '\r' || c == '\n') {
    open_ = false;
    mode_ = Mode::kList;
    return fieldText_.empty() ? item.action : item.action + " " + fieldText_;
  }
  if (c == 0x1B) {
    BackToList();
    return std::nullopt;
  }
  if (c == 0x7F || c == 0x08) {
    if (!fieldText_.empty()) fieldText_.pop_back();
    offer_ = -1;
  } else if (c == 0x15) {  // Ctrl-U: start again
    fieldText_.clear();
    offer_ = -1;
  } else if (c > 0x20 && c < 0x7F && fieldText_.size() < kMaxFieldText) {
    // A number or host:port has no blanks; only printable ASCII gets in.
    fieldText_ += char(c);
    offer_ = -1;
  }
  return std::nullopt;
}

std::optional<std::string> PanelMenu::HandleKey(const HostKey& key) {
  if (!open_) return std::nullopt;
  if (mode_ == Mode::kQuestion) return QuestionKey(key);
  if (mode_ == Mode::kField) return FieldKey(key);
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
  // The mask keeps the value in the range tolower accepts.
  int c = std::tolower(key.code & 0xFF);
  for (int i = 0; i < count; ++i) {
    int pos = HotkeyPos(i);
    if (pos >= 0 && std::tolower(static_cast<unsigned char>(items_[size_t(i)].label[size_t(pos)])) == c)
      return Choose(i);
  }
  return std::nullopt;
}

// Worked out afresh from item 0 on each call, since a letter depends on the labels before it. In
// the machine's menu Quit, Reset, Ctrl-Alt-Del and Break take q, r, c and b, so Resume, its r
// gone, gets e at position 1. The result is -1 when no letter or digit is free or the index is out
// of range.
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
