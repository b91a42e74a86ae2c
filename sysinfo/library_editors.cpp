/*
 * Runs a full-window table editor over one of two libraries. RunEditor allocates one block for
 * texts, file work and the edit buffer, puts a second ServiceClient on it, loads the library into
 * a block of its own and hands both to Editor. Editor::Run then loops: EditField edits the field
 * under the cursor and returns the key that ended it, AfterField drops an emptied entry or redraws
 * the row, and the key moves the cursor or changes the table. The cursor may stand one past the
 * last entry, on an empty slot where new entries are typed. Changes stay in memory until End
 * writes them to the file.
 */
#include "sysinfo/library_editors.h"

#include <algorithm>
#include <string>

#include "overlay/client/client_routines.h"
#include "overlay/records/record_io.h"
#include "sysinfo/libraries.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

namespace k = viewkey;

// The editor's own memory: the text slots, the load/save area and the
// edit buffer.
constexpr uint16_t kTextAreaSize = 2 * ServiceClient::kTextSlotSize;
// The three parts lie back to back from offset 0, so a change to one size moves the parts behind
// it. There are two text slots because Print passes a title and a heading in the same call.
constexpr uint16_t kLibraryWorkAt = kTextAreaSize;
constexpr uint16_t kEditBufferAt = kLibraryWorkAt + kLibraryWorkSize;
constexpr uint16_t kEditBufferSize = 64;
constexpr uint32_t kEditorWorkSize = kEditBufferAt + kEditBufferSize;

// Fills the digits from the right and drops bits that don't fit: Hex(0x1FC, 2) gives "FC".
std::string Hex(unsigned v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[size_t(i)] = kDigits[v & 15];
  return s;
}

// What differs between the two libraries.
struct EditorKind {
  LibraryKind library;
  int width, height;
  int visible;       // entry rows below the heading
  int page;          // PgUp/PgDn step
  // Less than visible, so that the empty slot after the last entry also shows: 14 of 15 rows for
  // computer types, 12 of 14 for POS.
  int lastAtEnd;     // entries PgDn leaves in view at the end
  int fields;
  const char* heading;
  const char* title;
  const char* noMemory;
};

// The height counts the heading plus the visible rows, 1 + 15 here and 1 + 14 below.
constexpr EditorKind kComputerKind{LibraryKind::kComputerType, 69, 16, 15, 14, 14, 5, kComputerLibraryHeading,
                                   kComputerLibraryTitle, kComputerLibraryNoMemory};
constexpr EditorKind kPosKind{LibraryKind::kPos, 60, 15, 14, 13, 12, 2, kPosLibraryHeading, kPosLibraryTitle,
                              kPosLibraryNoMemory};

// Works on memory it doesn't own: RunEditor frees block and work after Run returns. The kind is
// held by reference and must outlive the editor.
class Editor {
 public:
  Editor(ServiceClient& c, const EditorKind& kind, uint16_t block, pc::FarPtr work)
      : c_(c), kind_(kind), block_(block), work_(work), computers_(c.memory(), block), pos_(c.memory(), block) {}

  // True when End saved the library.
  bool Run(std::string_view programDirectory, int column, int row);

 private:
  bool Computer() const { return kind_.library == LibraryKind::kComputerType; }
  int Count() const { return Computer() ? computers_.Count() : pos_.Count(); }
  // Tests the key field: the first character of the description, or the POS id.
  bool Empty(int index) const {
    return Computer() ? computers_.Get(index).description[0] == 0 : pos_.Get(index).id == 0;
  }
  pc::FarPtr EditBuffer() const { return {uint16_t(work_.off + kEditBufferAt), work_.seg}; }
  void Put(int column, int row, std::string_view text) { PutText(c_, column, row, c_.Text(text)); }

  void DrawRow(int index);
  void DrawAll();
  std::string Line(int index) const;
  int EditField(int index);
  // The entry is kept only while its key field is set.
  void AfterField(int index, int key);
  void Down();
  void Up();
  void Print();

  ServiceClient& c_;
  const EditorKind& kind_;
  uint16_t block_;
  pc::FarPtr work_;
  // Both tables are laid over the same block, so just the one that matches kind_.library may be
  // used. Computer() makes that choice throughout.
  ComputerTypeTable computers_;
  PosTable pos_;
  // top_ is the entry shown on row 1. cursor_ runs from 0 to Count() inclusive, and field_ from 0
  // to kind_.fields - 1.
  int top_ = 0, cursor_ = 0, field_ = 0;
  bool wasEntry_ = false;  // the field edited belonged to an existing entry
};

// Builds a row as text for Print. The leading space and the pad widths put the values in the same
// columns DrawRow uses, so a change to one needs the other.
std::string Editor::Line(int index) const {
  if (Computer()) {
    const ComputerTypeEntry e = computers_.Get(index);
    auto number = [](int16_t v) { return v < 0 ? std::string("--") : Hex(unsigned(v) & 0xFF, 2); };
    std::string line = PadTo(" " + std::string(FieldText(e.description)), 32, ' ') + std::string(FieldText(e.biosDate));
    line = PadTo(line, 45, ' ') + number(e.model);
    line = PadTo(line, 54, ' ') + number(e.submodel);
    return PadTo(line, 64, ' ') + number(e.revision);
  }
  const PosEntry e = pos_.Get(index);
  return PadTo(" " + Hex(e.id, 4), 8, ' ') + std::string(FieldText(e.description));
}

void Editor::DrawRow(int index) {
  // Row 0 holds the heading, so entry top_ lands on row 1.
  const int row = index - top_ + 1;
  if (row < 1 || row > kind_.visible) return;
  UseInfoColor1(c_);
  // Blanked before the Count() check, so a row whose entry has gone is cleared as well.
  BlankField(c_, 0, row, kind_.width);
  if (index >= Count()) return;
  if (Computer()) {
    const ComputerTypeEntry e = computers_.Get(index);
    Put(1, row, FieldText(e.description));
    Put(32, row, FieldText(e.biosDate));
    const int columns[] = {45, 54, 64};
    const int16_t values[] = {e.model, e.submodel, e.revision};
    for (int i = 0; i < 3; ++i) {
      if (values[i] < 0)
        Put(columns[i], row, "--");
      else
        PutHex8(c_, columns[i], row, uint8_t(values[i]));
    }
  } else {
    const PosEntry e = pos_.Get(index);
    PutHex16(c_, 1, row, e.id);
    Put(8, row, FieldText(e.description));
  }
}

void Editor::DrawAll() {
  for (int i = 0; i < kind_.visible; ++i) DrawRow(top_ + i);
}

// Edits field_ of one entry in place and returns the key that ended the edit. Esc returns before
// the Put, so that last change is dropped. An existing entry is written back even if its key field
// is now empty, and AfterField then deletes it; a new one is stored only once its key field is
// set.
int Editor::EditField(int index) {
  const int row = index - top_ + 1;
  pc::Memory& m = c_.memory();
  const pc::FarPtr buffer = EditBuffer();
  auto load = [&](std::string_view text) {
    // Clearing the whole buffer and writing at most 63 of its 64 bytes keeps a zero at the end,
    // which text() relies on to find the length.
    m.FillFar(buffer.seg, buffer.off, 0, kEditBufferSize);
    m.WriteFar(buffer.seg, buffer.off, text.data(), std::min<size_t>(text.size(), kEditBufferSize - 1));
  };
  auto text = [&] {
    char raw[kEditBufferSize] = {};
    m.ReadFar(buffer.seg, buffer.off, raw, kEditBufferSize - 1);
    return std::string(raw);
  };
  int key = k::kEsc;
  // Noted before the Put below, which can turn the empty slot into an entry and so raise Count().
  wasEntry_ = index < Count();
  if (Computer()) {
    ComputerTypeEntry e = computers_.Get(index);
    switch (field_) {
      case 0:
        load(FieldText(e.description));
        key = EditText(c_, 1, row, kComputerTypeDescriptionMax, buffer);
        e = MakeComputerType(text(), FieldText(e.biosDate), e.model, e.submodel, e.revision);
        break;
      case 1:
        load(FieldText(e.biosDate));
        key = EditText(c_, 32, row, 9, buffer);
        e = MakeComputerType(FieldText(e.description), text(), e.model, e.submodel, e.revision);
        break;
      default: {
        // Packed fields: edited through a copy.
        int16_t values[] = {e.model, e.submodel, e.revision};
        const int columns[] = {45, 54, 64};
        // Fields 0 and 1 are text, so fields 2 to 4 map to values 0 to 2.
        int16_t v = values[field_ - 2];
        key = EditHex8(c_, columns[field_ - 2], row, &v);
        // Any negative number becomes -1, the unknown value shown as "--"; others keep their low
        // byte, so 0xFC stays 252.
        values[field_ - 2] = v < 0 ? int16_t(-1) : int16_t(v & 0xFF);
        e.model = values[0];
        e.submodel = values[1];
        e.revision = values[2];
        break;
      }
    }
    if (key == k::kEsc) return key;
    if (wasEntry_) {
      computers_.Put(index, e);
    } else if (e.description[0] != 0 && !computers_.Put(index, e)) {
      Beep(c_);  // the table is full
    }
  } else {
    PosEntry e = pos_.Get(index);
    if (field_ == 0) {
      uint16_t id = e.id;
      key = EditHex16(c_, 1, row, &id);
      e.id = id;
    } else {
      load(FieldText(e.description));
      key = EditText(c_, 8, row, kPosDescriptionMax, buffer);
      e = MakePosEntry(e.id, text());
    }
    if (key == k::kEsc) return key;
    if (wasEntry_) {
      pos_.Put(index, e);
    } else if (e.id != 0 && !pos_.Put(index, e)) {
      Beep(c_);
    }
  }
  return key;
}

void Editor::AfterField(int index, int key) {
  // An entry whose description (or id) was just cleared goes at once; Del
  // deletes it itself.
  if (key != k::kDel && wasEntry_ && Empty(index)) {
    if (Computer())
      computers_.Delete(index);
    else
      pos_.Delete(index);
    // The entries below have moved up, so one row isn't enough.
    DrawAll();
    return;
  }
  DrawRow(index);
}

// Moves one entry down and scrolls by one when the cursor leaves the window: with 15 visible rows
// and top_ 0, reaching entry 15 makes top_ 1.
void Editor::Down() {
  if (cursor_ >= Count()) return;  // not past the slot after the last entry
  ++cursor_;
  if (cursor_ - top_ > kind_.visible - 1) {
    ++top_;
    DrawAll();
  }
}

void Editor::Up() {
  if (cursor_ == 0) return;
  --cursor_;
  if (cursor_ < top_) {
    top_ = cursor_;
    DrawAll();
  }
}

void Editor::Print() {
  // The heading goes into slot 1 so that it doesn't overwrite the title, since both must be
  // readable during the call.
  if (!BeginPrint(c_, c_.Text(kind_.title), c_.Text(kind_.heading, 1), true)) return;
  PrintEchoOn(c_);
  const int n = Count();
  for (int i = 0; i < n; ++i) Put(0, i, Line(i));
  PrintEchoOff(c_);
  EndPrint(c_);
}

bool Editor::Run(std::string_view programDirectory, int column, int row) {
  OpenWindow(c_, column, row, kind_.width, kind_.height, {}, true);
  UseHeadingColor(c_);
  Put(1, 0, kind_.heading);
  DrawAll();
  SetPromptLine(c_, c_.Text(kLibraryPrompt));
  SetCancelPrompt(c_);
  // The loop is bounded; running out of steps returns false without saving, just as Esc does.
  for (int step = 0; step < k::kViewKeyLimit; ++step) {
    // The other fields can't create an entry, as EditField stores a new one only with its key
    // field set.
    if (cursor_ >= Count()) field_ = 0;  // an empty entry starts at its key field
    const int key = EditField(cursor_);
    if (key == k::kEsc) return false;
    AfterField(cursor_, key);
    // AfterField may have deleted the last entry, and the cursor must not pass the empty slot.
    cursor_ = std::min(cursor_, Count());
    switch (key) {
      case k::kEnter:
      case k::kRight:
        // After the last field the cursor goes on to the first field of the next entry. A key
        // field just typed into the empty slot has already made an entry, so Enter moves to its
        // second field.
        if (++field_ >= kind_.fields) {
          field_ = 0;
          Down();
        }
        break;
      case k::kLeft:
        if (field_ > 0) {
          --field_;
        } else if (cursor_ > 0) {
          // Left from the first field wraps to the last field of the entry above.
          field_ = kind_.fields - 1;
          Up();
        }
        break;
      case k::kDown: Down(); break;
      case k::kUp: Up(); break;
      case k::kPgUp:
        cursor_ = std::max(0, cursor_ - kind_.page);
        top_ = std::max(0, top_ - kind_.page);
        if (cursor_ < top_) top_ = cursor_;
        DrawAll();
        break;
      case k::kPgDn:
        cursor_ += kind_.page;
        // With 20 computer types, a first PgDn puts cursor_ and top_ at 14. A second would give
        // 28, so cursor_ becomes 20, the empty slot, and top_ 20 - 14 = 6.
        if (cursor_ >= Count()) {
          cursor_ = Count();
          top_ = std::max(0, Count() - kind_.lastAtEnd);
        } else {
          top_ = std::min(top_ + kind_.page, cursor_);
          if (cursor_ - top_ > kind_.visible - 1) top_ = cursor_ - kind_.visible + 1;
        }
        DrawAll();
        break;
      case k::kIns: {
        const bool done = Computer() ? computers_.Insert(cursor_) : pos_.Insert(cursor_);
        // No beep on the slot past the last entry, which is already an empty line to type into.
        if (!done && cursor_ < Count()) Beep(c_);  // full
        // The new entry has an empty key field and counts as existing, so leaving it without
        // typing one makes AfterField remove it.
        field_ = 0;
        DrawAll();
        break;
      }
      case k::kDel:
        if (Computer())
          computers_.Delete(cursor_);
        else
          pos_.Delete(cursor_);
        cursor_ = std::min(cursor_, Count());
        field_ = 0;
        DrawAll();
        break;
      case k::kF10: Print(); break;
      case k::kEnd:
        // EditField has already stored the field that End was pressed in, so it is saved too. The
        // work area is the one LoadLibrary used, free again since loading finished.
        if (SaveLibrary(c_, kind_.library, programDirectory, block_,
                        {uint16_t(work_.off + kLibraryWorkAt), work_.seg}))
          return true;
        // Stay with the edits, so nothing is lost.
        ShowErrorLine(c_, c_.Text(kLibraryWriteError));
        break;
      default: break;
    }
  }
  return false;
}

void RunEditor(ServiceClient& outer, const EditorKind& kind, std::string_view programDirectory, int column,
               int row) {
  const uint16_t workSeg = AllocateMemory(outer, kEditorWorkSize);
  if (workSeg == 0) {
    // No room for the editor's texts: the library's own message, from the
    // caller's text area when it has one.
    const pc::FarPtr text = outer.Text(kind.noMemory);
    if (!text.IsNull()) ShowErrorLine(outer, text);
    return;
  }
  // This client keeps its texts at offset 0 of the new block, so the outer client's text area
  // isn't touched.
  ServiceClient c(outer.cpu(), outer.memory(), pc::FarPtr{0, workSeg});
  const pc::FarPtr libraryWork{kLibraryWorkAt, workSeg};
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, column, row, 35, 1, {}, false);
  PutText(c, 0, 0, c.Text(kLoadingLibrary));
  // Zero means nothing was loaded: the editor is skipped, but the screen and the work block are
  // still given back.
  const uint16_t block = LoadLibrary(c, kind.library, programDirectory, libraryWork);
  if (block != 0) {
    Editor editor(c, kind, block, pc::FarPtr{0, workSeg});
    editor.Run(programDirectory, column, row);
    FreeLibrary(c, block);
  }
  // A zero handle means there is no saved screen to restore. The work block must be freed last,
  // because c keeps its texts in it.
  if (saved) RestoreScreen(c, saved);
  FreeMemory(c, workSeg);
}

}  // namespace

void EditComputerTypeLibrary(ServiceClient& c, std::string_view programDirectory, int column, int row) {
  RunEditor(c, kComputerKind, programDirectory, column, row);
}

void EditPosLibrary(ServiceClient& c, std::string_view programDirectory, int column, int row) {
  RunEditor(c, kPosKind, programDirectory, column, row);
}

}  // namespace kv
