#pragma once
// RKV.HLP: a topic count, a reserved word and the topic records (text
// offset, line count, NUL-terminated name), then each topic's lines, NUL
// after each. The viewer keeps the records in one fixed table of 128 slots;
// everything here is bounded by that table and by the 16384-byte text
// buffer, whatever the file declares.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr int kHelpTopicLimit = 128;
inline constexpr int kHelpNameLimit = 60;
inline constexpr uint16_t kHelpTextBuffer = 16384;
// A line reader takes at most this many bytes: longer lines are cut there.
inline constexpr uint16_t kHelpLineLimit = 256;
inline constexpr int kHelpVisibleLines = 10;
inline constexpr int kHelpRedirectLimit = 2;
inline constexpr int kHelpKeyLength = 5;

// The viewer's topic table, byte for byte as it sits in its DOS block.
#pragma pack(push, 1)
struct HelpTable {
  uint16_t count;
  uint16_t reserved;
  uint16_t lineCounts[kHelpTopicLimit];
  uint32_t textOffsets[kHelpTopicLimit];
  char names[kHelpTopicLimit][kHelpNameLimit + 1];
};
#pragma pack(pop)
static_assert(sizeof(HelpTable) == 8580);
static_assert(offsetof(HelpTable, lineCounts) == 4);
static_assert(offsetof(HelpTable, textOffsets) == 260);
static_assert(offsetof(HelpTable, names) == 772);

// Reads `n` bytes of the file in order; false when the file ends first or
// the read fails.
using HelpByteReader = std::function<bool(uint8_t* out, uint16_t n)>;

enum class HelpLoad { kOk, kDamaged };

// Fills `table` (zeroed first) from the file: at most 128 records however
// many the count declares, names cut at 60 characters (the rest of a long
// name is read up to its NUL and dropped), then the count lowered past
// trailing "~" records, which stay in their slots. A file that ends inside
// the header or a record it declares is damaged.
HelpLoad LoadHelpTable(const HelpByteReader& read, HelpTable& table);

// Characters 5 onward of slot i's name.
std::string_view HelpTitle(const HelpTable& table, int slot);
std::string_view HelpName(const HelpTable& table, int slot);

// The first slot whose name matches `key` (4 characters equal, character
// 4 "?" or equal), following "~" redirects, at most two of them. -1 when
// nothing matches or a third redirect is asked for; `failedKey` is then
// the key that was being looked up.
int FindHelpTopic(const HelpTable& table, std::string_view key, std::string* failedKey = nullptr);

// The line at `position` in a text buffer: up to its NUL or 256 bytes,
// whichever comes first, never past the buffer; `position` moves past it
// and stays within the buffer.
std::span<const uint8_t> NextHelpLine(std::span<const uint8_t> buffer, uint16_t& position);

// One drawing step of a help line: a run of text in the current colour at a
// column, or a colour change. Colour roles are the file's codes 1..5.
struct HelpLineRun {
  int colour = 0;      // 0: no change; else the new colour code
  int column = 0;
  std::string text;    // written from `column`
};
// The runs that draw `line` from column 1 (the caller writes the blank at
// column 0) and the column after the last byte, where the row is cleared.
// Tabs become blanks to the next multiple of 8 (8 when already on one),
// bit 7 adds a blank, and codes that are neither text nor colour only move
// on. Nothing lies at or past `columnLimit`.
// The tips file draws the same bytes but writes a blank for every code it
// does not draw (`blankOthers`).
std::vector<HelpLineRun> HelpLineRuns(std::span<const uint8_t> line, int& endColumn, int columnLimit = 80,
                                      bool blankOthers = false);

// The file's builder: topics in the order given, each a name (key and
// title) and its lines.
struct HelpSourceTopic {
  std::string name;
  std::vector<std::string> lines;
};
std::vector<uint8_t> FormatHelpFile(const std::vector<HelpSourceTopic>& topics);

}  // namespace kv
