/*
 * Runs the grid as one loop: mark a cell, let EditText change it in client memory, trim the text,
 * redraw and store it, then move by the key that ended the edit. Since cells are stored as the
 * cursor leaves them, cancelling has to put the entry values back.
 */
#include "mainmenu/other_programs_editor.h"

#include <cstring>
#include <string>

#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/options_record.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

constexpr int kRows = 4, kColumns = 3;
// One marker, 23 characters and another marker; three such cells fill the 75 columns of the
// window.
constexpr int kCellWidth = 25;
constexpr uint16_t kFieldWidth = 23;
constexpr int kKeyLimit = 100000;

char (&Field(OptionsRecord& o, int row, int column))[26] {
  if (column == 0) return o.userTitle[row];
  if (column == 1) return o.userProgram[row];
  return o.userParameters[row];
}

// Cuts blanks and control characters at both ends, not inside. The unsigned cast keeps characters
// above 127 from counting as negative and being cut.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return std::string(s.substr(a, b - a));
}

void DrawEditor(ServiceClient& c, int x, int y, OptionsRecord& o) {
  OpenWindow(c, x, y, 75, 5, pc::FarPtr{}, true);
  SetPromptLine(c, c.Text(kOtherProgramsPrompt));
  UseHeadingColor(c);
  PutText(c, 1, 0, c.Text("Menu Title"));
  PutText(c, 26, 0, c.Text("Program Name"));
  PutText(c, 51, 0, c.Text("Cmd Line Params"));
  UseInfoColor2(c);
  for (int r = 0; r < kRows; ++r)
    for (int col = 0; col < kColumns; ++col) PutText(c, 1 + kCellWidth * col, r + 1, c.Text(FieldText(Field(o, r, col))));
}

// Reads the record again and replaces just the three arrays, so other options in it keep their
// current values.
void Restore(ServiceClient& c, pc::FarPtr options, const OptionsRecord& atEntry) {
  OptionsRecord o = ReadRecord<OptionsRecord>(c.memory(), options);
  std::memcpy(o.userTitle, atEntry.userTitle, sizeof o.userTitle);
  std::memcpy(o.userProgram, atEntry.userProgram, sizeof o.userProgram);
  std::memcpy(o.userParameters, atEntry.userParameters, sizeof o.userParameters);
  WriteRecord(c.memory(), options, o);
}

}  // namespace

int EditOtherPrograms(ServiceClient& c, int x, int y, pc::FarPtr options) {
  const OptionsRecord atEntry = ReadRecord<OptionsRecord>(c.memory(), options);
  OptionsRecord o = atEntry;
  DrawEditor(c, x, y, o);
  int r = 0, col = 0;
  for (int turn = 0; turn < kKeyLimit; ++turn) {
    UseInfoColor1(c);
    PutText(c, kCellWidth * col, r + 1, c.Text("\020"));
    PutText(c, kCellWidth * col + 24, r + 1, c.Text("\021"));
    // Slot 1 keeps the text being edited apart from the labels, which use the default slot.
    const pc::FarPtr buffer = c.Text(FieldText(Field(o, r, col)), 1);
    const uint16_t k = EditText(c, kCellWidth * col + 1, r + 1, kFieldWidth, buffer);
    std::string text;
    for (uint16_t i = 0; i < kFieldWidth; ++i) {
      const uint8_t ch = c.memory().Read8(buffer.seg, uint16_t(buffer.off + i));
      if (ch == 0) break;
      text.push_back(char(ch));
    }
    text = Trim(text);
    // Clears both markers along with the field, since trimming can shift and shorten the text.
    BlankField(c, kCellWidth * col, r + 1, kCellWidth);
    UseInfoColor2(c);
    PutText(c, kCellWidth * col + 1, r + 1, c.Text(text));
    SetFieldText(Field(o, r, col), text);
    // Each field is stored as it is left, as the Other list reads it.
    WriteRecord(c.memory(), options, o);
    switch (k) {
      case key::kEnter:
        if (++col == kColumns) {
          col = 0;
          r = (r + 1) % kRows;
        }
        break;
      case key::kDown: r = (r + 1) % kRows; break;
      // Adding kRows first keeps the remainder from going negative: from row 0, (0 + 4 - 1) % 4 is
      // 3.
      case key::kUp: r = (r + kRows - 1) % kRows; break;
      case key::kLeft: col = (col + kColumns - 1) % kColumns; break;
      case key::kRight: col = (col + 1) % kColumns; break;
      // The last cell was stored above, so nothing is left to write.
      case key::kEnd: return 1;
      case key::kEsc:
        // What was cancelled must not stay behind in the copy.
        Restore(c, options, atEntry);
        return 0;
      case key::kF10:
        PrintWindow(c, c.Text(kOtherProgramsPrintTitle), true);
        DrawEditor(c, x, y, o);
        r = col = 0;
        break;
      default: break;
    }
  }
  // Running out of turns counts as cancelling.
  Restore(c, options, atEntry);
  return 0;
}

}  // namespace kv
