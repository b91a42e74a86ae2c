/*
 * Gives typed access to the menu fields of an OverlayBlock held in machine memory, and prepares
 * the item strings and help topics of the lists. Each field accessor turns its field into an
 * offset and goes through the Get and Put helpers, which ask address() again on every access, so a
 * block that has moved is followed at once. The free functions keep no state; SetHelpTopic joins
 * the two halves by storing what HelpTopicFor builds.
 */
#include "ui/menus.h"

#include <algorithm>
#include <cstddef>

#include "overlay/records/overlay_block.h"

namespace kv {

// The sum is cut to 16 bits, so an access wraps within its segment: off 0xFFFE plus offset 4 reads
// at 0x0002.
uint8_t OverlayFields::Get8(size_t offset) const {
  return memory_.Read8(address().seg, uint16_t(address().off + offset));
}
void OverlayFields::Put8(size_t offset, uint8_t v) {
  memory_.Write8(address().seg, uint16_t(address().off + offset), v);
}
uint16_t OverlayFields::Get16(size_t offset) const {
  return memory_.Read16(address().seg, uint16_t(address().off + offset));
}
void OverlayFields::Put16(size_t offset, uint16_t v) {
  memory_.Write16(address().seg, uint16_t(address().off + offset), v);
}

uint8_t OverlayFields::currentMenu() const { return Get8(offsetof(OverlayBlock, currentMenu)); }
void OverlayFields::SetCurrentMenu(uint8_t menu) { Put8(offsetof(OverlayBlock, currentMenu), menu); }
uint16_t OverlayFields::preselect() const { return Get16(offsetof(OverlayBlock, preselect)); }
void OverlayFields::SetPreselect(uint16_t v) { Put16(offsetof(OverlayBlock, preselect), v); }
uint16_t OverlayFields::keyResult() const { return Get16(offsetof(OverlayBlock, keyResult)); }
void OverlayFields::SetKeyResult(uint16_t v) { Put16(offsetof(OverlayBlock, keyResult), v); }

uint8_t OverlayFields::menuColumn(int i) const {
  if (i < 0 || i >= kMenuColumns) return kNoMenuColumn;
  return Get8(offsetof(OverlayBlock, menuColumns) + size_t(i));
}
void OverlayFields::SetMenuColumn(int i, uint8_t column) {
  if (i < 0 || i >= kMenuColumns) return;
  Put8(offsetof(OverlayBlock, menuColumns) + size_t(i), column);
}

// Slots lie 10 bytes apart, so slot 3 is read 30 bytes into the table. A slot out of range gives
// 0, just like a stored 0.
uint8_t OverlayFields::menuMemory(int slot) const {
  if (slot < 0 || slot >= kMenuSlots) return 0;
  return Get8(offsetof(OverlayBlock, menuMemory) + size_t(slot) * 10);
}
void OverlayFields::SetMenuMemory(int slot, uint8_t item) {
  if (slot < 0 || slot >= kMenuSlots) return;
  Put8(offsetof(OverlayBlock, menuMemory) + size_t(slot) * 10, item);
}

std::string OverlayFields::helpTopic() const {
  std::string s;
  for (size_t i = 0; i < sizeof(OverlayBlock::helpTopic); ++i) {
    const char c = char(Get8(offsetof(OverlayBlock, helpTopic) + i));
    if (c == '\0') break;
    s += c;
  }
  return s;
}

// Writes the whole field, zeros included, so nothing of an earlier, longer topic remains; the last
// byte is 0 even when the topic is cut.
void OverlayFields::SetHelpTopicText(std::string_view topic) {
  constexpr size_t kSize = sizeof(OverlayBlock::helpTopic);
  for (size_t i = 0; i < kSize; ++i)
    Put8(offsetof(OverlayBlock, helpTopic) + i, i < topic.size() && i < kSize - 1 ? uint8_t(topic[i]) : 0);
}

uint8_t OverlayFields::mouseWindowColumn() const {
  return Get8(offsetof(OverlayBlock, mouseWindowColumn));
}
uint8_t OverlayFields::mouseWindowRow() const { return Get8(offsetof(OverlayBlock, mouseWindowRow)); }

// The views point into `items`, whose characters must outlive the result. "$$" gives two empty
// items, so callers must check before reading a first character.
std::vector<std::string_view> SplitItems(std::string_view items, size_t maxItems) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (out.size() < maxItems) {
    const size_t end = items.find('$', start);
    if (end == std::string_view::npos) break;
    out.push_back(items.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// "Ab" and "Longer" give max(2, 6 + 1) + 1 = 8; an empty list gives 1.
int PickListWidth(const std::vector<std::string_view>& items) {
  int longest = 0;
  for (size_t k = 0; k < items.size(); ++k)
    longest = std::max(longest, int(items[k].size()) + (k == 0 ? 0 : 1));
  return longest + 1;
}

std::string HelpTopicFor(std::string_view name, int index) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string topic(name.substr(0, 4));
  topic.resize(4, '0');
  // Only 16 digits: an item index of 16 or more takes its low nibble.
  topic += kHex[unsigned(index) & 15];
  // The cast to uint8_t keeps characters above 127 from turning negative; UpperKey leaves them
  // unchanged.
  for (char& c : topic) c = char(UpperKey(uint8_t(c)));
  return topic;
}

void SetHelpTopic(OverlayFields& block, std::string_view name, int index) {
  block.SetHelpTopicText(HelpTopicFor(name, index));
}

}  // namespace kv
