#pragma once
// RAMCHIP.SPL: how the machine's memory is built from boards, banks and
// chips, exactly the 1038-byte record below (no header). The bank sizes
// and starts are computed from the rest, so a loaded map has them laid out
// again rather than trusted.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr int kRamBoards = 6;
inline constexpr int kRamBanks = 10;
inline constexpr uint16_t kRamChipMapBytes = 1038;
inline constexpr char kRamChipFileName[] = "RAMCHIP.SPL";
// The editor's decimal fields take five digits.
inline constexpr int32_t kRamKbLimit = 99999;

#pragma pack(push, 1)
struct RamChipMap {
  int16_t banksMinus1[kRamBoards];
  int16_t wordSize[kRamBoards];  // 0 8 bits, 1 16 bits, 2 32 bits
  int16_t parity[kRamBoards];    // 0 on top, 1 on bottom, 2 none
  int16_t chipSize[kRamBoards][kRamBanks];  // 0 16K .. 4 4M (Kbit)
  int16_t chipType[kRamBoards][kRamBanks];  // 0 1bit, 1 4bit, 2 SIMM
  int32_t bankSize[kRamBoards][kRamBanks];  // KB
  int32_t bankStart[kRamBoards][kRamBanks]; // KB, -1 not placed
  int32_t baseMemory[kRamBoards];
  int32_t baseStart[kRamBoards];
  int32_t extendedMemory[kRamBoards];
  int32_t extendedStart[kRamBoards];
  char description[kRamBoards][31];
};
#pragma pack(pop)
static_assert(sizeof(RamChipMap) == kRamChipMapBytes);
static_assert(offsetof(RamChipMap, wordSize) == 12);
static_assert(offsetof(RamChipMap, parity) == 24);
static_assert(offsetof(RamChipMap, chipSize) == 36);
static_assert(offsetof(RamChipMap, chipType) == 156);
static_assert(offsetof(RamChipMap, bankSize) == 276);
static_assert(offsetof(RamChipMap, bankStart) == 516);
static_assert(offsetof(RamChipMap, baseMemory) == 756);
static_assert(offsetof(RamChipMap, baseStart) == 780);
static_assert(offsetof(RamChipMap, extendedMemory) == 804);
static_assert(offsetof(RamChipMap, extendedStart) == 828);
static_assert(offsetof(RamChipMap, description) == 852);

inline constexpr const char* kChipSizeText[5] = {" 16K", " 64K", "256K", " 1M", " 4M"};
inline constexpr int32_t kChipSizeKbit[5] = {16, 64, 256, 1024, 4096};
inline constexpr const char* kChipTypeText[3] = {"1bit", "4bit", "SIMM"};
inline constexpr const char* kParityText[3] = {"On top", "On bottom", "None"};
inline constexpr int kWordBits[3] = {8, 16, 32};

// All zero, board 1 "System Board", the others "(Not used)".
RamChipMap DefaultRamChipMap();

// The map in a file, or nothing when the file is not exactly 1038 bytes,
// a code or count is out of its range, a size or start is out of what the
// editor can enter, or a description lacks its NUL: a damaged map is
// refused whole. The bank layout is computed again.
std::optional<RamChipMap> ParseRamChipMap(std::span<const uint8_t> file);
std::vector<uint8_t> FormatRamChipMap(const RamChipMap& map);

int ByteLanes(const RamChipMap& map, int board);
// Bank sizes and starts of one board from its memory ranges and chips.
void LayOutBanks(RamChipMap& map, int board);

// The board and bank an address is on. Ranges are half-open, so an address
// on a boundary belongs to the range that starts there.
struct RamChipHit {
  int board = -1;  // -1: on no board
  int bank = -1;   // -1: on the board but in no bank
  int lane = 0;
};
RamChipHit FindRamChip(const RamChipMap& map, uint32_t address);

// A bank's drawing as rows of code-page-437 text, each `BankWidth` + 1
// wide (both frame columns). `bad`: the 9-character pattern, "*" where a
// bit is bad, marked on lane `lane` (-1: nothing marked). `first`/`last`
// choose corners or joins; `doubleFrame` the found bank's frame.
int BankWidth(const RamChipMap& map, int board);
std::vector<std::string> DrawBank(const RamChipMap& map, int board, int bank, bool first, bool last,
                                  bool doubleFrame, std::string_view bad = {}, int lane = -1);

}  // namespace kv
