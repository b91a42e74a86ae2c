#pragma once
// Pieces the pick lists and the menu bar share: the hooks through which they
// reach the rest of the interface, the OverlayBlock fields they keep in
// machine memory, item strings ("text$text$", first character the hot
// letter, bit 7 on it = disabled) and the help topic.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/memory.h"
#include "pc/core/regs.h"
#include "ui/keys.h"

namespace kv {

// Key codes the lists act on: the key reader's, and a click on nothing.
namespace key {
inline constexpr int kMouseClick = kClickNothing;
}  // namespace key

// What the lists need from other parts of the interface. An empty hook does
// nothing; an empty key source reads as Esc, so no list can wait on nothing.
struct MenuHooks {
  std::function<int()> getKey;  // blocking read; may give 24 (mouse moved) and 25 (click)
  std::function<void(std::string_view)> setPromptLine;
  std::function<void()> linkRefresh;  // the link's screen refresh at the configured rate
  std::function<void(int owner)> chooseDisplayFormat;
};

// The OverlayBlock fields of the menus, read and written where the block
// lives in machine memory (it may move: MoveTo).
class OverlayFields {
 public:
  static constexpr int kMenuColumns = 12;
  static constexpr int kMenuSlots = 12;

  OverlayFields(pc::Memory& memory, pc::FarPtr at) : memory_(memory), at_(at) {}
  void MoveTo(pc::FarPtr at) { at_ = at; }
  // Reads and writes go wherever `*live` points from now on: the live
  // block moves to a child's copy while the child runs.
  void Follow(const pc::FarPtr* live) { live_ = live; }
  pc::FarPtr address() const { return live_ ? *live_ : at_; }

  uint8_t currentMenu() const;
  void SetCurrentMenu(uint8_t menu);
  uint16_t preselect() const;
  void SetPreselect(uint16_t value);
  uint16_t keyResult() const;
  void SetKeyResult(uint16_t value);
  uint8_t menuColumn(int i) const;  // 255 past the table
  void SetMenuColumn(int i, uint8_t column);
  uint8_t menuMemory(int slot) const;  // first byte of the slot
  void SetMenuMemory(int slot, uint8_t item);
  std::string helpTopic() const;
  void SetHelpTopicText(std::string_view topic);  // at most 5 characters, NUL after
  uint8_t mouseWindowColumn() const;
  uint8_t mouseWindowRow() const;

 private:
  uint8_t Get8(size_t offset) const;
  const pc::FarPtr* live_ = nullptr;
  void Put8(size_t offset, uint8_t v);
  uint16_t Get16(size_t offset) const;
  void Put16(size_t offset, uint16_t v);

  pc::Memory& memory_;
  pc::FarPtr at_;
};

inline constexpr uint8_t kDisabledBit = 0x80;

inline bool ItemDisabled(std::string_view item) {
  return !item.empty() && (uint8_t(item[0]) & kDisabledBit);
}
// The hot letter as shown (bit 7 removed); 0 for an empty item.
inline uint8_t HotLetter(std::string_view item) {
  return item.empty() ? 0 : uint8_t(uint8_t(item[0]) & ~kDisabledBit);
}
inline int UpperKey(int k) { return k >= 'a' && k <= 'z' ? k - 'a' + 'A' : k; }

// The texts of the items, each ended by '$' (text after the last '$' is no
// item), at most `maxItems` of them.
std::vector<std::string_view> SplitItems(std::string_view items, size_t maxItems);

// Interior width of the window of a pick list: one more than the longest
// item, where every item after the first counts one character more.
int PickListWidth(const std::vector<std::string_view>& items);

// The topic the help viewer opens: the first 5 characters of `name`, padded
// with "0" to 4, the hex digit of index & 15 as the fifth, upper case.
std::string HelpTopicFor(std::string_view name, int index);
void SetHelpTopic(OverlayFields& block, std::string_view name, int index);

}  // namespace kv
