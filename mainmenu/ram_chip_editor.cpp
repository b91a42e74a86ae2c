/*
 * Loads the RAM chip map, lets the user edit it one board at a time, and finds the chips behind a
 * given address. EditRamChipMap keeps one map for the whole session; Editor::Board changes it in
 * place and hands back the key that ended the screen, which decides between turning the board,
 * saving and leaving. The banks are laid out again after each field, since the screen and the
 * lookup both read the computed sizes and starts. File data passes through a block from
 * AllocateMemory, because the file calls take far pointers.
 */
#include "mainmenu/ram_chip_editor.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

// Bounds the turns of the key loops below, so that they end even if no leaving key ever arrives.
constexpr int kKeyLimit = 100000;
constexpr int kBankColumn0 = 12;
// Exclusive: a bank whose right edge would reach this column is not drawn. With kBankColumn0 at 12
// this leaves 64 columns, enough for six banks of width 10 or three of width 20.
constexpr int kBankColumnLimit = 76;
constexpr uint8_t kLineChar = 0xC4;

// Adds the backslash only when it is lacking, and none for an empty directory, which leaves a bare
// file name. "c:\rkv" and "c:\rkv\" both give "C:\RKV\RAMCHIP.SPL".
std::string FileName(std::string_view directory) {
  std::string name(directory);
  if (!name.empty() && name.back() != '\\') name.push_back('\\');
  name += kRamChipFileName;
  for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

// The first bank shown so that `bank` fits left of column 76.
int FirstBankShown(const RamChipMap& map, int board, int bank) {
  // With 8-bit or 16-bit words a bank is 10 wide and six fit: bank 5 still shows from bank 0, bank
  // 6 shows from bank 1. The wanted bank then stands rightmost. DrawBanks stops at the same limit,
  // so the wanted bank is among those drawn.
  const int w = BankWidth(map, board);
  const int fit = std::max(1, (kBankColumnLimit - kBankColumn0) / w);
  return bank < fit ? 0 : bank - fit + 1;
}

// Bank numbers on `numberRow`, then the drawings from `pictureRow`.
void DrawBanks(ServiceClient& c, const RamChipMap& map, int board, int first, int numberRow, int pictureRow,
               int found = -1, std::string_view bad = {}, int lane = -1) {
  // Neighbouring banks share a frame column: the rows are w + 1 wide but the banks stand w apart,
  // so each bank's left edge overwrites the right edge of the one before.
  const int w = BankWidth(map, board), banks = map.banksMinus1[board] + 1;
  // The last bank shown must be known before any drawing starts, because it gets right-hand
  // corners where the others get joins.
  int lastShown = first;
  for (int k = first; k < banks; ++k) {
    if (kBankColumn0 + w * (k - first) + w >= kBankColumnLimit) break;
    lastShown = k;
  }
  for (int k = first; k <= lastShown; ++k) {
    const int column = kBankColumn0 + w * (k - first);
    UseInfoColor1(c);
    PutText(c, column + w / 2, numberRow, c.Text(std::to_string(k)));
    UseFrameColor(c);
    const auto rows = DrawBank(map, board, k, k == first, k == lastShown, false);
    for (size_t r = 0; r < rows.size(); ++r) PutText(c, column, pictureRow + int(r), c.Text(rows[r]));
  }
  // Drawn a second time, after all the plain banks, so that the next bank's left edge cannot cut
  // into the double frame. A found bank outside the shown range, or the default -1, draws nothing.
  if (found >= first && found <= lastShown) {
    UseOptionKeyColor(c);
    const auto rows = DrawBank(map, board, found, true, true, true, bad, lane);
    const int column = kBankColumn0 + w * (found - first);
    for (size_t r = 0; r < rows.size(); ++r) PutText(c, column, pictureRow + int(r), c.Text(rows[r]));
  }
}

// Stops at the NUL or after `limit` characters, so a buffer without a NUL still ends. The offset
// wraps within the segment.
std::string ReadText(ServiceClient& c, pc::FarPtr at, size_t limit) {
  std::string s;
  for (size_t i = 0; i < limit; ++i) {
    const uint8_t ch = c.memory().Read8(at.seg, uint16_t(at.off + i));
    if (ch == 0) break;
    s.push_back(char(ch));
  }
  return s;
}

}  // namespace

// Every failure gives the default map: no memory, a wrong file size, a failed read or a record
// that ParseRamChipMap refuses. Callers therefore need no error path.
RamChipMap LoadRamChipMap(ServiceClient& c, std::string_view programDirectory) {
  const uint16_t seg = AllocateMemory(c, kRamChipMapBytes);
  if (seg == 0) return DefaultRamChipMap();
  const pc::FarPtr name = c.Text(FileName(programDirectory), 1);
  std::optional<RamChipMap> map;
  // Only a file of exactly the record's size is read at all.
  if (GetFileSize(c, name) == kRamChipMapBytes && ReadWholeFile(c, name, pc::FarPtr{0, seg}, kRamChipMapBytes)) {
    std::vector<uint8_t> bytes(kRamChipMapBytes);
    c.memory().ReadFar(seg, 0, bytes.data(), bytes.size());
    map = ParseRamChipMap(bytes);
  }
  // Released before the result is looked at, so a failed read or a refused record gives the block
  // back too.
  FreeMemory(c, seg);
  return map ? *map : DefaultRamChipMap();
}

// A negative address makes the dialog ask; any other skips the key loop and goes straight to the
// search. The map's bank starts must be laid out already, since FindRamChip reads them.
void RamChipLookup(ServiceClient& c, const RamChipMap& map, int64_t address, std::string bits) {
  OpenWindow(c, 0, 1, 76, 21, c.Text(kRamChipLookupTitle), false);
  // The select loop indexes positions 0 to 8, and DrawBank marks nothing for a shorter pattern, so
  // any other length is replaced by the all-good pattern.
  if (bits.size() != 9) bits = kAllBitsGood;
  uint32_t value = address < 0 ? 0 : uint32_t(address);
  bool ask = address < 0;
  // Step 2 edits the address, step 3 the bad bits. `bit` is a position in the pattern from the
  // left: 0 is bit 7 and 8 is parity.
  int step = 2, bit = 0;
  for (int turn = 0; turn < kKeyLimit && ask; ++turn) {
    // Painted anew on each turn, so a changed display format or a toggled bit shows at once.
    PutLabel(c, 30, 1, "Memory address(DEC)");
    if (GetDisplayFormat(c) == 0) PutText(c, 24, 1, c.Text("(HEX):"));
    PutLabel(c, 30, 2, "Bad bits");
    UseInfoColor1(c);
    PutText(c, 31, 2, c.Text(bits));
    if (step == 2) {
      SetPromptLine(c, c.Text("\263F2 Format\263  Type in chip's memory address"));
      const uint16_t k = EditHex32(c, 31, 1, &value);
      if (k == key::kEsc) return;
      if (k == key::kF2) {
        ChooseDisplayFormat(c);
        continue;
      }
      step = 3;
      continue;
    }
    SetPromptLine(c, c.Text("\263F2 Format\263Left/Right arrows Select bit\263Space Bad bit on/off"));
    // The pattern is printed from column 31, so its position `bit` is under the cursor at 31 +
    // bit.
    SetCursor(c, 31 + bit, 2);
    const uint16_t k = GetKeyUpper(c);
    if (k == key::kEsc) return;
    if (k == key::kUp || k == key::kF2) step = 2;
    else if (k == key::kLeft) bit = (bit + 8) % 9;
    else if (k == key::kRight) bit = (bit + 1) % 9;
    else if (k == ' ') bits[size_t(bit)] = bits[size_t(bit)] == '*' ? kAllBitsGood[bit] : '*';
    else if (k == key::kEnter) ask = false;
  }
  // An address given by the caller never entered the loop, so its fields are painted here for the
  // first time; a typed one is shown again in its final form.
  if (!ask) {
    PutLabel(c, 30, 1, "Memory address(DEC)");
    if (GetDisplayFormat(c) == 0) PutText(c, 24, 1, c.Text("(HEX):"));
    PutLabel(c, 30, 2, "Bad bits");
    UseInfoColor1(c);
    PutText(c, 31, 2, c.Text(bits));
    if (GetDisplayFormat(c) == 0) PutHex32(c, 31, 1, value);
    else PutText(c, 31, 1, c.Text(std::to_string(value)));
  }
  const RamChipHit hit = FindRamChip(map, value);
  // Two different misses: no board's memory covers the address, or a board does but its placed
  // banks do not reach it. The second can name the board.
  if (hit.board < 0 || hit.bank < 0) {
    UseOptionKeyColor(c);
    const std::string text = hit.board < 0 ? std::string(kNotOnAnyBoard)
                                           : "This memory address is on board " + std::to_string(hit.board + 1) +
                                                 " but is not represented in any of the banks.";
    PutTextCentred(c, 38, 10, text);
    WaitDone(c, false);
    return;
  }
  PutLabel(c, 15, 6, "Board number");
  UseInfoColor1(c);
  PutText(c, 16, 6, c.Text(std::to_string(hit.board + 1)));
  PutLabel(c, 40, 6, "Description");
  UseInfoColor1(c);
  PutText(c, 41, 6, c.Text(FieldText(map.description[hit.board])));
  PutLabel(c, 12, 8, "Bank");
  UseFrameColor(c);
  RepeatCharAcross(c, 0, 4, kLineChar, 77);
  // Starting from FirstBankShown keeps the hit on screen even with ten banks. The lane goes along
  // so that the "*" marks fall on one byte's chips and not on the whole bank.
  DrawBanks(c, map, hit.board, FirstBankShown(map, hit.board, hit.bank), 8, 9, hit.bank, bits, hit.lane);
  WaitDone(c, false);
}

namespace {

// Board indexes kHints with these values, so the two must keep the same order.
enum Field { kDescription, kBanks, kWord, kParity, kBase, kBaseStart, kExt, kExtStart, kChipSize, kChipType };

// One stop of the cursor. `bank` stays 0 for fields of the whole board, so moving to one of those
// scrolls the bank view back to the start.
struct Cell {
  Field field;
  int bank = 0;
};

// Works directly on the caller's map and keeps no copy. An edit holds as soon as its field is
// left, and also on other boards' screens; dropping the changes is up to the caller, who then does
// not write the file.
class Editor {
 public:
  Editor(ServiceClient& c, RamChipMap& map) : c_(c), map_(map) {}
  // The key that ended the board screen.
  uint16_t Board(int board);

 private:
  void Draw(int board, int bank);
  std::vector<Cell> Cells(int board);
  ServiceClient& c_;
  RamChipMap& map_;
};

// The cursor order for the board as it is now. Start fields exist only while their memory size is
// not zero: a default board has 8 stops, and entering 640 as base memory makes it 9. Callers must
// build the list again after an edit.
std::vector<Cell> Editor::Cells(int board) {
  std::vector<Cell> cells = {{kDescription}, {kBanks}, {kWord}, {kParity}, {kBase}};
  if (map_.baseMemory[board] != 0) cells.push_back({kBaseStart});
  cells.push_back({kExt});
  if (map_.extendedMemory[board] != 0) cells.push_back({kExtStart});
  for (int k = 0; k <= map_.banksMinus1[board]; ++k) {
    cells.push_back({kChipSize, k});
    cells.push_back({kChipType, k});
  }
  return cells;
}

// Paints the whole window for one board, scrolled so that `bank` is visible. The codes index the
// text tables unchecked, which relies on ParseRamChipMap's range checks and on the wrapping in
// Board.
void Editor::Draw(int board, int bank) {
  OpenWindow(c_, 1, 1, 76, 21, c_.Text(kRamChipEditTitle), false);
  PutLabel(c_, 20, 0, "Board number");
  PutLabel(c_, 45, 0, "Board description");
  PutLabel(c_, 20, 1, "Number of banks");
  PutLabel(c_, 45, 1, "Word size");
  PutLabel(c_, 65, 1, "Parity bit");
  PutLabel(c_, 20, 2, "Base memory");
  PutLabel(c_, 20, 3, "Extended memory");
  PutLabel(c_, 12, 5, "Bank");
  PutLabel(c_, 12, 6, "Chip size");
  PutLabel(c_, 12, 7, "Chip type");
  PutLabel(c_, 12, 8, "Bank size");
  PutLabel(c_, 12, 9, "Starts at");
  UseFrameColor(c_);
  RepeatCharAcross(c_, 0, 4, kLineChar, 77);
  UseHeadingColor(c_);
  PutTextCentred(c_, 38, 21, "\263PgUp Last Board\263PgDn Next Board\263Up arrow Last field\263Down arrow Next field\263");
  UseInfoColor1(c_);
  PutText(c_, 21, 0, c_.Text(std::to_string(board + 1)));
  PutText(c_, 46, 0, c_.Text(FieldText(map_.description[board])));
  PutText(c_, 21, 1, c_.Text(std::to_string(map_.banksMinus1[board] + 1)));
  PutText(c_, 46, 1, c_.Text(std::to_string(kWordBits[map_.wordSize[board]])));
  PutText(c_, 66, 1, c_.Text(kParityText[map_.parity[board]]));
  // Base and extended memory use the same layout one row apart, so index 0 goes to row 2 and index
  // 1 to row 3.
  const int32_t sizes[2] = {map_.baseMemory[board], map_.extendedMemory[board]};
  const int32_t starts[2] = {map_.baseStart[board], map_.extendedStart[board]};
  for (int i = 0; i < 2; ++i) {
    UseInfoColor1(c_);
    if (sizes[i] == 0) {
      PutText(c_, 21, 2 + i, c_.Text("None"));
      continue;
    }
    PutText(c_, 21, 2 + i, c_.Text(std::to_string(sizes[i])));
    PutLabel(c_, 45, 2 + i, "Start Kbyte");
    PutLabel(c_, 65, 2 + i, "End Kbyte");
    UseInfoColor1(c_);
    PutText(c_, 46, 2 + i, c_.Text(std::to_string(starts[i])));
    // The end is inclusive: 640 KB from 0 ends at 639.
    PutText(c_, 66, 2 + i, c_.Text(std::to_string(int64_t(starts[i]) + sizes[i] - 1)));
  }
  const int first = FirstBankShown(map_, board, bank);
  const int w = BankWidth(map_, board);
  for (int k = first; k <= map_.banksMinus1[board]; ++k) {
    const int column = kBankColumn0 + w * (k - first);
    // The same cut-off as in DrawBanks, so the values stand above exactly the banks that are
    // drawn.
    if (column + w >= kBankColumnLimit) break;
    UseInfoColor1(c_);
    PutText(c_, column + 1, 6, c_.Text(kChipSizeText[map_.chipSize[board][k]]));
    PutText(c_, column + 1, 7, c_.Text(kChipTypeText[map_.chipType[board][k]]));
    PutText(c_, column + 1, 8, c_.Text(std::to_string(map_.bankSize[board][k])));
    PutText(c_, column + 1, 9, c_.Text(map_.bankStart[board][k] < 0 ? std::string("    ????")
                                                                     : std::to_string(map_.bankStart[board][k])));
  }
  DrawBanks(c_, map_, board, first, 5, 10);
}

// Each turn finds the field under the cursor, edits it, lays out the banks again and then acts on
// the key. Leaving comes last, so the field just typed is already in the map when the key is
// returned.
uint16_t Editor::Board(int board) {
  SetHelpTopic(c_, c_.Text(kRamChipHelpName), kRamChipHelpItem);
  size_t at = 0;
  bool redraw = true;
  for (int turn = 0; turn < kKeyLimit; ++turn) {
    const std::vector<Cell> cells = Cells(board);
    // An edit can shorten the list, for example by lowering the number of banks, so the position
    // is held to the last cell. The list always has the fixed fields, so size() - 1 cannot wrap.
    if (at >= cells.size()) at = cells.size() - 1;
    const Cell cell = cells[at];
    if (redraw) Draw(board, cell.bank);
    redraw = false;
    static constexpr const char* kHints[] = {"Type board description", "Left/Right arrow Change banks",
                                             "Left/Right Change word size", "Left/Right Change parity",
                                             "Type in base memory on this board", "Type in base memory start address",
                                             "Type in extended memory on this board",
                                             "Type in extended memory start address", "Left/Right Change chip size",
                                             "Left/Right Change chip type"};
    SetPromptLine(c_, c_.Text(std::string("\263End Save\263F7 Chip lookup\263") + kHints[cell.field]));
    const int first = FirstBankShown(map_, board, cell.bank);
    // Chip fields move with the scrolled view, so their column counts from the first bank shown
    // and not from bank 0.
    const int bankColumn = kBankColumn0 + BankWidth(map_, board) * (cell.bank - first);
    int column = 21, row = 0, width = 8;
    switch (cell.field) {
      case kDescription: column = 46; row = 0; width = 26; break;
      case kBanks: row = 1; width = 3; break;
      case kWord: column = 46; row = 1; width = 3; break;
      case kParity: column = 66; row = 1; width = 10; break;
      case kBase: row = 2; width = 6; break;
      case kBaseStart: column = 46; row = 2; width = 6; break;
      case kExt: row = 3; width = 6; break;
      case kExtStart: column = 46; row = 3; width = 6; break;
      case kChipSize: column = bankColumn + 1; row = 6; width = 5; break;
      case kChipType: column = bankColumn + 1; row = 7; width = 5; break;
    }
    UseInfoColor1(c_);
    // Octal 020 and 021 are the right and left triangles of code page 437. They bracket the active
    // field and are wiped when the cursor moves on.
    PutText(c_, column - 1, row, c_.Text("\020"));
    PutText(c_, std::min(column + width, 75), row, c_.Text("\021"));
    uint16_t k = 0;
    // Points into the map for the four number fields, so one path edits them all; null means the
    // field is the description or is changed with the arrows.
    int32_t* number = cell.field == kBase ? &map_.baseMemory[board]
                      : cell.field == kBaseStart ? &map_.baseStart[board]
                      : cell.field == kExt ? &map_.extendedMemory[board]
                      : cell.field == kExtStart ? &map_.extendedStart[board]
                                                : nullptr;
    if (cell.field == kDescription || number) {
      const size_t limit = number ? 5 : 25;
      const std::string now = number ? std::to_string(*number) : std::string(FieldText(map_.description[board]));
      const pc::FarPtr buffer = c_.Text(now, 1);
      k = EditText(c_, column, row, uint16_t(limit), buffer);
      // Esc drops what was typed in this field; any other key that ends the edit stores it first.
      if (k != key::kEsc) {
        std::string text = ReadText(c_, buffer, limit);
        if (number) {
          // Spaces are skipped and an empty field counts as 0. Any other non-digit leaves the old
          // value alone. At most five characters are read, so v cannot pass 99999 or overflow.
          int32_t v = 0;
          bool ok = true;
          for (char ch : text) {
            if (ch == ' ') continue;
            if (!std::isdigit(static_cast<unsigned char>(ch))) ok = false;
            else v = v * 10 + (ch - '0');
          }
          if (ok && v <= kRamKbLimit) {
            *number = v;
            // No memory on the board: no start either.
            if (v == 0 && cell.field == kBase) map_.baseStart[board] = 0;
            if (v == 0 && cell.field == kExt) map_.extendedStart[board] = 0;
          }
        } else {
          SetFieldText(map_.description[board], TrimRight(text));
        }
        redraw = (number ? std::to_string(*number) : std::string(FieldText(map_.description[board]))) != now;
      }
    } else {
      k = GetKeyUpper(c_);
      if (k == key::kLeft || k == key::kRight) {
        const int d = k == key::kLeft ? -1 : 1;
        // Adding n before the remainder keeps the result from going negative: Left on one bank,
        // stored as 0, gives (0 - 1 + 10) % 10 = 9, which is ten banks.
        auto wrap = [d](int16_t& v, int n) { v = int16_t((v + d + n) % n); };
        if (cell.field == kBanks) wrap(map_.banksMinus1[board], kRamBanks);
        if (cell.field == kWord) wrap(map_.wordSize[board], 3);
        if (cell.field == kParity) wrap(map_.parity[board], 3);
        if (cell.field == kChipSize) wrap(map_.chipSize[board][cell.bank], 5);
        if (cell.field == kChipType) wrap(map_.chipType[board][cell.bank], 3);
        redraw = true;
      }
    }
    // Must come before the returns and before F7: End saves these computed fields with the rest,
    // and the lookup searches by them.
    LayOutBanks(map_, board);
    if (k == key::kPgUp || k == key::kPgDn || k == key::kEnd || k == key::kEsc) return k;
    if (k == key::kF7) {
      RamChipLookup(c_, map_, -1, kAllBitsGood);
      // The lookup opened its own window over the board, so everything has to be painted again.
      redraw = true;
    } else if (k == key::kDown || k == key::kEnter || k == key::kUp) {
      // A move only takes the marks along, unless the banks shown change.
      PutText(c_, column - 1, row, c_.Text(" "));
      PutText(c_, std::min(column + width, 75), row, c_.Text(" "));
      if (k == key::kUp) {
        if (at > 0) --at;
      } else if (at + 1 < Cells(board).size()) {
        ++at;
      }
      const std::vector<Cell> now = Cells(board);
      const int bank = now[std::min(at, now.size() - 1)].bank;
      // Moving from bank 5 to bank 6 with 10-wide banks shifts the first bank shown from 0 to 1,
      // and all the columns with it.
      if (FirstBankShown(map_, board, bank) != first) redraw = true;
    }
  }
  // Running out of turns counts as Esc, so nothing is saved.
  return key::kEsc;
}

}  // namespace

// Turning boards does not save anything: changes to all the boards gather in one map, and End
// writes them together.
void EditRamChipMap(ServiceClient& c, std::string_view programDirectory) {
  RamChipMap map = LoadRamChipMap(c, programDirectory);
  Editor editor(c, map);
  int board = 0;
  for (int turn = 0; turn < kKeyLimit; ++turn) {
    const uint16_t k = editor.Board(board);
    // Adding kRamBoards - 1 steps back without going negative: from board 0 to (0 + 5) % 6 = 5.
    if (k == key::kPgUp) board = (board + kRamBoards - 1) % kRamBoards;
    else if (k == key::kPgDn) board = (board + 1) % kRamBoards;
    else if (k == key::kEnd) {
      const uint16_t seg = AllocateMemory(c, kRamChipMapBytes);
      if (seg == 0) return;
      const auto bytes = FormatRamChipMap(map);
      c.memory().WriteFar(seg, 0, bytes.data(), bytes.size());
      WriteWholeFile(c, c.Text(FileName(programDirectory), 1), pc::FarPtr{0, seg}, kRamChipMapBytes);
      FreeMemory(c, seg);
      return;
    } else {
      return;
    }
  }
}

}  // namespace kv
