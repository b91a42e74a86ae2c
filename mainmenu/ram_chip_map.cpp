/*
 * Holds the rules of the chip map: which stored records are accepted, where the banks lie, which
 * chips an address falls on and how a bank is drawn. LayOutBanks turns memory ranges and chip
 * sizes into bank sizes and starts, and FindRamChip reads those, so the layout must be run after a
 * change to a board and before a lookup. ByteLanes underlies the bank size, the lane of a hit and
 * the width of a drawing.
 */
#include "mainmenu/ram_chip_map.h"

#include <cstring>

#include "overlay/records/record_io.h"

namespace kv {

RamChipMap DefaultRamChipMap() {
  RamChipMap map{};
  SetFieldText(map.description[0], "System Board");
  for (int b = 1; b < kRamBoards; ++b) SetFieldText(map.description[b], "(Not used)");
  // Needed even for an empty map: a zeroed start would read as a bank placed at 0 KB, while the
  // layout sets it to -1.
  for (int b = 0; b < kRamBoards; ++b) LayOutBanks(map, b);
  return map;
}

std::optional<RamChipMap> ParseRamChipMap(std::span<const uint8_t> file) {
  if (file.size() != kRamChipMapBytes) return std::nullopt;
  RamChipMap map;
  std::memcpy(&map, file.data(), sizeof map);
  auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  // Checks all ten banks of a board, also those past its bank count, because the editor can raise
  // the count and would then index the text tables with their codes.
  for (int b = 0; b < kRamBoards; ++b) {
    if (!in(map.banksMinus1[b], 0, kRamBanks - 1) || !in(map.wordSize[b], 0, 2) || !in(map.parity[b], 0, 2))
      return std::nullopt;
    for (int k = 0; k < kRamBanks; ++k)
      if (!in(map.chipSize[b][k], 0, 4) || !in(map.chipType[b][k], 0, 2)) return std::nullopt;
    if (!in(map.baseMemory[b], 0, kRamKbLimit) || !in(map.baseStart[b], 0, kRamKbLimit) ||
        !in(map.extendedMemory[b], 0, kRamKbLimit) || !in(map.extendedStart[b], 0, kRamKbLimit))
      return std::nullopt;
    // Searches only the field's own 31 bytes, so a NUL in the next description does not count.
    if (std::memchr(map.description[b], 0, sizeof map.description[b]) == nullptr) return std::nullopt;
  }
  for (int b = 0; b < kRamBoards; ++b) LayOutBanks(map, b);
  return map;
}

// A byte copy of the packed record, computed fields included; ParseRamChipMap takes the same bytes
// back.
std::vector<uint8_t> FormatRamChipMap(const RamChipMap& map) {
  std::vector<uint8_t> out(sizeof map);
  std::memcpy(out.data(), &map, sizeof map);
  return out;
}

// An unknown code counts as one lane, so the result is never zero and can be divided by.
int ByteLanes(const RamChipMap& map, int board) {
  const int code = map.wordSize[board];
  return code == 2 ? 4 : code == 1 ? 2 : 1;
}

// Fills base memory first, then goes on at the start of extended memory. With 640 KB of base and
// 256 KB banks the starts are 0, 256 and 512; the next position, 768, is past the base, so the
// fourth bank goes to the extended start, or gets -1 if there is none. A bank is not split: the
// third keeps its full size although it runs past 640.
void LayOutBanks(RamChipMap& map, int board) {
  int64_t position = map.baseStart[board];
  bool base = true, placing = true;
  const int banks = map.banksMinus1[board] + 1;
  for (int k = 0; k < kRamBanks; ++k) {
    const int size = map.chipSize[board][k];
    // Kbit times lanes gives KB, as a lane is eight bits wide: 256 Kbit chips on two lanes make
    // 512 KB.
    map.bankSize[board][k] = kChipSizeKbit[size >= 0 && size <= 4 ? size : 0] * ByteLanes(map, board);
    if (k >= banks) {
      map.bankStart[board][k] = -1;
      continue;
    }
    if (base && position >= int64_t(map.baseStart[board]) + map.baseMemory[board]) {
      base = false;
      position = map.extendedStart[board];
    }
    // Once the memory is used up no later bank is placed, since `placing` is never set again.
    if (!base && position >= int64_t(map.extendedStart[board]) + map.extendedMemory[board]) placing = false;
    map.bankStart[board][k] = placing ? int32_t(position) : -1;
    if (placing) position += map.bankSize[board][k];
  }
}

// The first board whose base or extended range holds the address wins, and only its banks are
// searched. A bank reaching past its board's memory thus cannot claim an address there.
RamChipHit FindRamChip(const RamChipMap& map, uint32_t address) {
  RamChipHit hit;
  // Compares in 64-bit bytes. A size of zero or a negative start contains nothing.
  auto contains = [&](int64_t startKb, int64_t sizeKb) {
    return sizeKb > 0 && startKb >= 0 && address >= startKb * 1024 && address < (startKb + sizeKb) * 1024;
  };
  for (int b = 0; b < kRamBoards && hit.board < 0; ++b)
    if (contains(map.baseStart[b], map.baseMemory[b]) || contains(map.extendedStart[b], map.extendedMemory[b]))
      hit.board = b;
  if (hit.board < 0) return hit;
  const int banks = map.banksMinus1[hit.board] + 1;
  for (int k = 0; k < banks && k < kRamBanks; ++k) {
    const int32_t start = map.bankStart[hit.board][k];
    if (start < 0 || !contains(start, map.bankSize[hit.board][k])) continue;
    hit.bank = k;
    // Bytes are spread over the lanes in turn from the bank's start: three bytes into a two-lane
    // bank is lane 3 % 2 = 1.
    hit.lane = int((address - uint32_t(start) * 1024) % uint32_t(ByteLanes(map, hit.board)));
    break;
  }
  return hit;
}

// Five columns for a lane's four cells and the gap or frame beside them, but at least 10: one and
// two lanes give 10, four give 20.
int BankWidth(const RamChipMap& map, int board) {
  const int w = 5 * ByteLanes(map, board);
  return w < 10 ? 10 : w;
}

namespace {
constexpr char kH = char(0xC4), kV = char(0xB3), kTL = char(0xDA), kBL = char(0xC0), kTR = char(0xBF),
               kBR = char(0xD9), kTJ = char(0xC2), kBJ = char(0xC1);
constexpr char kDH = char(0xCD), kDV = char(0xBA), kDTL = char(0xC9), kDTR = char(0xBB), kDBL = char(0xC8),
               kDBR = char(0xBC);
constexpr char kUpperHalf = char(0xDF), kBlock = char(0xDB);
}  // namespace

std::vector<std::string> DrawBank(const RamChipMap& map, int board, int bank, bool first, bool last,
                                  bool doubleFrame, std::string_view bad, int lane) {
  const int w = BankWidth(map, board), lanes = ByteLanes(map, board);
  const int type = map.chipType[board][bank];
  // SIMM banks get no parity row of their own, whatever the board's parity code.
  const bool parity = map.parity[board] != 2 && type != 2;
  const bool parityTop = parity && map.parity[board] == 0;
  // The pattern runs from bit 7 on the left, so bit n is at 7 - n: in "7654*210p" the "*" at index
  // 4 is bit 3. Parity comes last, at index 8.
  auto badBit = [&](int bit) {  // bit 0..7, 8 = parity
    if (bad.size() < 9) return false;
    return bad[size_t(bit == 8 ? 8 : 7 - bit)] == '*';
  };
  std::vector<std::string> rows;
  auto frame = [&](bool top) {
    std::string r(size_t(w + 1), doubleFrame ? kDH : kH);
    if (doubleFrame) {
      r.front() = top ? kDTL : kDBL;
      r.back() = top ? kDTR : kDBR;
    } else {
      // A bank with a neighbour has joins in place of corners on that side, because the two share
      // the column. The double frame ignores `first` and `last`.
      r.front() = first ? (top ? kTL : kBL) : (top ? kTJ : kBJ);
      r.back() = last ? (top ? kTR : kBR) : (top ? kTJ : kBJ);
    }
    return r;
  };
  // One interior row: per lane 4 cells of `cell` from the lane's second
  // column, marked "*" on the bad lane.
  auto chipRow = [&](char cell, bool marked, bool simm) {
    std::string r(size_t(w + 1), ' ');
    r.front() = r.back() = doubleFrame ? kDV : kV;
    for (int l = 0; l < lanes; ++l) {
      const bool mark = marked && l == lane;
      for (int i = 0; i < 4; ++i) {
        // A SIMM fills just the middle two of the four cells.
        if (simm && (i == 0 || i == 3)) continue;
        r[size_t(1 + 5 * l + i)] = mark ? '*' : cell;
      }
    }
    return r;
  };
  rows.push_back(frame(true));
  if (parityTop) rows.push_back(chipRow('p', badBit(8), false));
  for (int row = 0; row < 8; ++row) {
    // Rows go from bit 0 down to bit 7. A 4-bit chip's row 2 is marked for a bad bit 2 or 3. For a
    // SIMM any bad bit, parity included, marks all eight rows.
    if (type == 0) {
      rows.push_back(chipRow(kUpperHalf, badBit(row), false));
    } else if (type == 1) {
      // A 4-bit chip per two bit rows, drawn on every other row.
      rows.push_back(row % 2 == 0 ? chipRow(kBlock, badBit(row) || badBit(row + 1), false) : chipRow(' ', false, false));
    } else {
      bool any = false;
      for (int bit = 0; bit < 9; ++bit) any = any || badBit(bit);
      rows.push_back(chipRow(kBlock, any, true));
    }
  }
  if (parity && !parityTop) rows.push_back(chipRow('p', badBit(8), false));
  rows.push_back(frame(false));
  return rows;
}

}  // namespace kv
