/*
 * Lists a text file line by line and rewrites it on disk after an edit, insertion or deletion.
 * Run's choices lead, through a drive prompt or a typed name, to Listing, which works from the
 * byte offsets Load puts in table_ and reads line text from disk when it is needed. EditLine
 * changes a copy in memory; SaveLineChange joins the untouched byte ranges and the new text in a
 * second file and then swaps the names. The DOS calls share one data buffer in the work block, so
 * bytes read have to be taken out before the next transfer.
 */
#include "utilities/config_editor.h"

#include <algorithm>
#include <cctype>

#include "dosapi/dos_codes.h"
#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

// Bounds the key loops, so they end even if no key that leaves them ever arrives.
constexpr int kKeyLimit = 100000;
constexpr size_t kEditChars = 240;  // four rows of 60
// The listing window is 76 columns wide and text starts in column 1, which leaves 75.
constexpr size_t kShownChars = 75;
// With the heading row these fill the 14 rows of the listing window.
constexpr uint16_t kListRows = 13;
constexpr size_t kNameMax = 60;
// The right arrow and the end-of-file mark share the value 1Ah: one is drawn on the screen, the
// other is looked for in file bytes.
constexpr uint8_t kArrowRight = 0x1A, kArrowLeft = 0x1B, kEndOfFile = 0x1A;
constexpr uint8_t kMenuByte = 1;  // the pick list's item in this menu's memory slot

// Areas of the shared work block.
constexpr uint16_t kFileName = FileWork::kName;
// The temporary and backup names borrow the search and walk areas, so nothing a search or walk
// left there survives a save. The typed name starts one slot further on, clear of the backup name.
constexpr uint16_t kTempName = FileWork::kSearch;
constexpr uint16_t kBackupName = FileWork::kWalk;
constexpr uint16_t kNameEdit = FileWork::kWalk + DirectoryWalk::kSlotBytes;
constexpr uint16_t kBuffer = FileWork::kSector;
constexpr uint16_t kBufferBytes = FileWork::kSectorBytes;

std::string Upper(std::string s) {
  // toupper is undefined for negative values, so bytes from 80h up have to pass through unsigned
  // char.
  for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

void Put(ServiceClient& c, int column, int row, const std::string& text) { PutText(c, column, row, c.Text(text)); }

// Writes cells by screen position instead of window position, which lets EditLine put text on the
// window's frame. Text past column 79 is dropped.
void PutOnScreen(ServiceClient& c, int column, int row, const std::string& text) {
  const uint8_t attribute = GetAttribute(c);
  for (size_t i = 0; i < text.size() && column + int(i) < 80; ++i)
    WriteCell(c, column + int(i), row, uint16_t(uint8_t(text[i]) << 8 | attribute));
}

// DOS file calls on names and buffers in the work block.
class DosFiles {
 public:
  DosFiles(ServiceClient& c, const FileWork& w) : c_(c), w_(w) {}
  // Copies the text with its closing zero into the area and returns where it lies. The pointer is
  // good until the same area gets another name, so names needed together must use different areas.
  pc::FarPtr Name(uint16_t area, const std::string& text) {
    const pc::FarPtr at = w_.At(area);
    c_.memory().WriteFar(at.seg, at.off, text.c_str(), text.size() + 1);
    return at;
  }
  // Access mode 0 opens for reading. A failure is -1, because 0 is a valid handle.
  int Open(pc::FarPtr name) { return Call(dosapi::kDosOpen, 0, name); }
  int Create(pc::FarPtr name) { return Call(dosapi::kDosCreate, 0, name, 0); }
  bool Close(int h) {
    pc::Regs r;
    r.SetAh(dosapi::kDosClose);
    r.SetBx(uint16_t(h));
    return !Dos(r).Cf();
  }
  // Moves to an offset from the start of the file, split over CX:DX: 12345h goes out as CX = 1 and
  // DX = 2345h.
  bool Seek(int h, uint32_t at) {
    pc::Regs r;
    r.SetAx(uint16_t(dosapi::kDosSeek << 8));
    r.SetBx(uint16_t(h));
    r.SetCx(uint16_t(at >> 16));
    r.SetDx(uint16_t(at));
    return !Dos(r).Cf();
  }
  // Bytes read into the buffer, -1 on an error.
  int Read(int h, uint16_t count) {
    pc::Regs r;
    r.SetAh(dosapi::kDosRead);
    r.SetBx(uint16_t(h));
    r.SetCx(count);
    r.ds = w_.At(kBuffer).seg;
    r.SetDx(w_.At(kBuffer).off);
    r = Dos(r);
    return r.Cf() ? -1 : r.Ax();
  }
  // True when all `count` bytes of the buffer went out.
  bool Write(int h, uint16_t count) {
    // To DOS a write of zero bytes sets the file's length to the current position, so that call
    // must not be made for an empty piece.
    if (count == 0) return true;
    pc::Regs r;
    r.SetAh(dosapi::kDosWrite);
    r.SetBx(uint16_t(h));
    r.SetCx(count);
    r.ds = w_.At(kBuffer).seg;
    r.SetDx(w_.At(kBuffer).off);
    r = Dos(r);
    // On a full disk DOS can write fewer bytes without setting carry, so the count is compared
    // too.
    return !r.Cf() && r.Ax() == count;
  }
  // Text longer than the buffer goes out in pieces. This overwrites whatever the last Read left in
  // the buffer.
  bool WriteText(int h, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
      const size_t n = std::min<size_t>(text.size() - done, kBufferBytes);
      c_.memory().WriteFar(w_.At(kBuffer).seg, w_.At(kBuffer).off, text.data() + done, n);
      if (!Write(h, uint16_t(n))) return false;
      done += n;
    }
    return true;
  }
  // Copies bytes [from, to) of `in` to `out`.
  bool Copy(int in, int out, uint32_t from, uint32_t to) {
    if (from >= to) return true;
    if (!Seek(in, from)) return false;
    // A short read is accepted and the loop asks for the rest. Reaching the end of the input
    // before `to` is a failure, since the copy would lack bytes.
    for (uint32_t left = to - from; left > 0;) {
      const uint16_t want = uint16_t(std::min<uint32_t>(left, kBufferBytes));
      const int got = Read(in, want);
      if (got <= 0 || !Write(out, uint16_t(got))) return false;
      left -= uint32_t(got);
    }
    return true;
  }
  std::string Bytes(uint16_t n) {
    std::string s(n, '\0');
    c_.memory().ReadFar(w_.At(kBuffer).seg, w_.At(kBuffer).off, s.data(), n);
    return s;
  }
  bool Rename(pc::FarPtr from, pc::FarPtr to) {
    pc::Regs r;
    r.SetAh(dosapi::kDosRename);
    r.ds = from.seg;
    r.SetDx(from.off);
    r.es = to.seg;
    r.SetDi(to.off);
    return !Dos(r).Cf();
  }
  bool Delete(pc::FarPtr name) { return DeleteFile(c_, name); }

 private:
  pc::Regs Dos(pc::Regs r) {
    c_.cpu().Int(0x21, r);
    return r;
  }
  // A negative cx leaves CX at its default; Create passes 0 for plain file attributes.
  int Call(uint8_t function, uint8_t al, pc::FarPtr name, int cx = -1) {
    pc::Regs r;
    r.SetAx(uint16_t(function << 8 | al));
    if (cx >= 0) r.SetCx(uint16_t(cx));
    r.ds = name.seg;
    r.SetDx(name.off);
    r = Dos(r);
    return r.Cf() ? -1 : r.Ax();
  }
  ServiceClient& c_;
  FileWork w_;
};

// Listing form of a line: control characters as blanks, no trailing blanks.
std::string Shown(std::string s) {
  for (char& ch : s)
    if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  return TrimRight(s);
}

}  // namespace

std::string IntermediateName(const std::string& path, const std::string& extension) {
  // The dot is searched for only behind the last backslash or colon, so a dot in a directory name
  // is not taken for the extension.
  const size_t nameStart = path.find_last_of("\\:") == std::string::npos ? 0 : path.find_last_of("\\:") + 1;
  const size_t dot = path.find('.', nameStart);
  std::string out = (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
  // DOS names ignore case, so the comparison has to as well.
  if (Upper(out) == Upper(path)) out = (dot == std::string::npos ? path : path.substr(0, dot)) + ".SN%";
  return out;
}

void ConfigEditor::Error(const std::string& text) { ShowErrorLine(c_, c_.Text(text)); }

bool ConfigEditor::Load() {
  DosFiles dos(c_, work_);
  // Cleared first, so that a failed open leaves exists false and no lines of an earlier file.
  table_ = LineTable{};
  const int h = dos.Open(dos.Name(kFileName, fileName_));
  if (h < 0) return false;
  table_.exists = true;
  uint32_t position = 0;
  // lineOpen lives outside the chunk loop so that a line crossing two buffers is entered once. For
  // "A", CR, LF, "B" the starts are 0 and 3, the size is 4 and endsOpen is true.
  bool lineOpen = false;
  uint8_t last = 0;
  for (int chunk = 0; chunk < 0x10000; ++chunk) {
    const int got = dos.Read(h, kBufferBytes);
    if (got <= 0) break;
    const std::string bytes = dos.Bytes(uint16_t(got));
    for (size_t i = 0; i < bytes.size(); ++i, ++position) {
      // One past the listed lines keeps where the last listed one ends.
      if (!lineOpen && table_.starts.size() <= LineTable::kMaxLines) table_.starts.push_back(position);
      lineOpen = bytes[i] != '\n';
      last = uint8_t(bytes[i]);
    }
  }
  dos.Close(h);
  table_.fileSize = position;
  // A closing end-of-file mark stays where it is: lines go before it.
  if (last == kEndOfFile && !table_.starts.empty() && table_.starts.back() == position - 1 && !lineOpen)
    table_.starts.pop_back();
  // With a mark as the last byte the text ends one byte earlier: "A", CR, LF and the mark give
  // fileSize 4 and textEnd 3.
  table_.textEnd = last == kEndOfFile ? position - 1 : position;
  table_.endsOpen = lineOpen && last != kEndOfFile;
  return true;
}

// Opens the file for this one line and relies on the offsets in table_, so Load must have run
// since the file last changed. A missing line, a failed open and an empty line all give an empty
// string.
std::string ConfigEditor::ReadLineText(size_t index, size_t max) {
  if (index >= table_.starts.size()) return "";
  DosFiles dos(c_, work_);
  const int h = dos.Open(dos.Name(kFileName, fileName_));
  if (h < 0) return "";
  const uint32_t from = table_.Start(index);
  // The line's own length, `max` and the buffer size all limit the read; a longer line is cut
  // here.
  const uint32_t n = std::min<uint32_t>(table_.End(index) - from, uint32_t(std::min<size_t>(max, kBufferBytes)));
  std::string s;
  if (dos.Seek(h, from)) {
    const int got = dos.Read(h, uint16_t(n));
    if (got > 0) s = dos.Bytes(uint16_t(got));
  }
  dos.Close(h);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || uint8_t(s.back()) == kEndOfFile)) s.pop_back();
  return s;
}

bool ConfigEditor::SaveLineChange(size_t index, LineChange mode, const std::string& edited) {
  // Blank text adds no bytes: a replacement with it removes the line. A deletion depends on this,
  // since with text it would act as a replacement.
  const std::string text = TrimRight(edited);
  DosFiles dos(c_, work_);
  // Load puts the same name into the same area, so this pointer still holds after the call below.
  const pc::FarPtr name = dos.Name(kFileName, fileName_);
  // The offsets are taken afresh from disk before they are used as copy ranges. Without a file,
  // the text becomes the first line of a new one.
  if (!Load()) {
    if (mode == LineChange::kDelete || text.empty()) return true;
    const int h = dos.Create(name);
    if (h < 0) {
      Error("Cannot create " + fileName_);
      return false;
    }
    const bool ok = dos.WriteText(h, text + "\r\n");
    dos.Close(h);
    if (!ok) Error("Error writing " + fileName_);
    return ok;
  }
  const size_t lines = table_.starts.size();
  // The position just past the last line is valid for an insertion, which then appends. Other
  // positions out of range change nothing and count as success.
  if (index > lines || (mode != LineChange::kInsert && index >= lines)) return true;
  // The bytes [start, end) are the ones replaced. An insertion makes the range empty, so no old
  // byte is lost.
  const uint32_t start = index < lines ? table_.Start(index) : table_.textEnd;
  const uint32_t end = mode == LineChange::kInsert ? start : table_.End(index);
  std::string line;
  if (!text.empty()) {
    // A last line without its CR LF gets one before a line added after it.
    if (index == lines && table_.endsOpen) line = "\r\n";
    line += text + "\r\n";
  }
  const uint32_t expected = table_.fileSize - (end - start) + uint32_t(line.size());

  const std::string tempName = IntermediateName(fileName_);
  std::string backupName = IntermediateName(fileName_, ".SN%");
  // For X.SN$ the temporary name is already X.SN%, so the backup becomes X.SN&.
  if (Upper(backupName) == Upper(tempName)) backupName = IntermediateName(fileName_, ".SN&");
  const pc::FarPtr temp = dos.Name(kTempName, tempName);
  const pc::FarPtr backup = dos.Name(kBackupName, backupName);
  const int in = dos.Open(name);
  if (in < 0) {
    Error("Cannot read " + fileName_);
    return false;
  }
  const int out = dos.Create(temp);
  if (out < 0) {
    dos.Close(in);
    Error("Cannot create " + tempName + ": " + fileName_ + " is unchanged");
    return false;
  }
  bool ok = dos.Copy(in, out, 0, start) && dos.WriteText(out, line) && dos.Copy(in, out, end, table_.fileSize);
  dos.Close(in);
  // Close stands first in the expression so that it runs after a failed copy too. It must also
  // come before the size check, as DOS updates the directory entry on closing.
  ok = dos.Close(out) && ok;
  // The copy counts only when DOS holds all of it.
  ok = ok && GetFileSize(c_, temp) == expected;
  if (!ok) {
    dos.Delete(temp);
    Error("Cannot write " + tempName + ": " + fileName_ + " is unchanged");
    return false;
  }
  // Original aside, copy in its place, then the original goes: one of
  // the two complete files has the name at every step.
  if (!dos.Rename(name, backup)) {
    dos.Delete(temp);
    Error("Cannot rename " + fileName_ + ": it is unchanged");
    return false;
  }
  if (!dos.Rename(temp, name)) {
    // The original gets its name back before the finished copy is thrown away.
    dos.Rename(backup, name);
    dos.Delete(temp);
    Error("Cannot rename " + tempName + ": " + fileName_ + " is unchanged");
    return false;
  }
  dos.Delete(backup);
  return true;
}

// Edits a copy of up to 240 characters; *text is set on Enter, while Esc or the key limit returns
// false and leaves it as it was.
bool ConfigEditor::EditLine(size_t index, const std::string& title, std::string* text) {
  const std::string fullTitle = title + " " + std::to_string(index + 1);
  OpenWindow(c_, 5, 10, 61, 4, c_.Text(fullTitle), false);
  SetPromptLine(c_, c_.Text(fullTitle));
  std::string buf = text->substr(0, std::min(text->size(), kEditChars));
  for (char& ch : buf)
    if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  // The buffer is kept at exactly 240 characters: an insertion drops the last one and a removal
  // adds a blank. The row slices and the cursor arithmetic depend on that length.
  buf = PadTo(buf, kEditChars, ' ');
  int pos = 0;
  for (int i = 0; i < kKeyLimit; ++i) {
    UseInfoColor1(c_);
    for (int r = 0; r < 4; ++r) Put(c_, 1, r, buf.substr(size_t(r) * 60, 60));
    // The bottom frame line: screen row 10 + 1 + 4, window column 2 at 8.
    UseHeadingColor(c_);
    PutOnScreen(c_, 8, 15, " Insert ");
    UseInfoColor1(c_);
    PutOnScreen(c_, 16, 15, insertMode_ ? " ON  " : " OFF ");
    // Position 125 is shown in row 2, column 1 + 5 = 6.
    SetCursor(c_, 1 + pos % 60, pos / 60);
    const uint16_t key = GetKey(c_);
    if (key == key::kEsc) return false;
    if (key == key::kEnter) {
      *text = TrimRight(buf);
      return true;
    }
    if (key >= 0x20 && key <= 0xFF) {
      if (insertMode_) {
        // A character in the last cell would be pushed out and lost, so the key is refused until
        // there is room.
        if (buf[kEditChars - 1] != ' ') {
          Beep(c_);
          continue;
        }
        buf.insert(size_t(pos), 1, char(key));
        buf.pop_back();
      } else {
        buf[size_t(pos)] = char(key);
      }
      pos = std::min(pos + 1, int(kEditChars) - 1);
    } else if (key == key::kBackspace) {
      if (pos == 0) continue;
      buf.erase(size_t(pos - 1), 1);
      buf.push_back(' ');
      --pos;
    } else if (key == key::kDel) {
      buf.erase(size_t(pos), 1);
      buf.push_back(' ');
    } else if (key == key::kIns) {
      insertMode_ = !insertMode_;
    } else if (key == key::kLeft) {
      // Adding 239 instead of subtracting 1 keeps the value from going negative: from 0 the cursor
      // wraps to 239.
      pos = (pos + int(kEditChars) - 1) % int(kEditChars);
    } else if (key == key::kRight) {
      pos = (pos + 1) % int(kEditChars);
    } else if (key == key::kUp) {
      // From position 10 this gives 190, the same column in the bottom row; Down from 190 leads
      // back to 10.
      pos = (pos + int(kEditChars) - 60) % int(kEditChars);
    } else if (key == key::kDown) {
      pos = (pos + 60) % int(kEditChars);
    }
  }
  return false;
}

void ConfigEditor::Listing(int row, const std::string& path) {
  fileName_ = path;
  uint16_t top = 0, cursor = 0;
  insertMode_ = true;
  const uint16_t saved = SaveScreen(c_);
  // reload asks for the file to be read again and brings a redraw with it; redraw alone repaints
  // the window from the present table.
  bool reload = true, redraw = true;
  std::string current;
  size_t shift = 0;
  for (int step = 0; step < kKeyLimit; ++step) {
    if (reload) {
      SetPromptLine(c_, c_.Text("\263 Loading " + fileName_ + "..."));
      Load();
      FlushKeys(c_);
      reload = false;
      redraw = true;
    }
    // The count includes one extra row behind the last line, where Ins can append. An empty or
    // missing file therefore still has one row to stand on.
    const uint16_t lineCount = uint16_t(std::min(table_.starts.size(), LineTable::kMaxLines) + 1);
    if (top + cursor >= lineCount) top = cursor = 0;
    if (redraw) {
      OpenWindow(c_, 3, row, 76, 14, c_.Text(fileName_), true);
      SetPromptLine(c_, c_.Text("\263\031\030 Select line\263Enter Modify line\263Ins line\263Del line\263"));
      UseHeadingColor(c_);
      PutTextRight(c_, 51, 0, "Line");
      PutTextRight(c_, 58, 0, "of");
      Put(c_, 71, 0, "Bytes");
      UseInfoColor1(c_);
      PutUint32(c_, 58, 0, lineCount, 4);
      PutUint32(c_, 64, 0, table_.fileSize, 6);
      for (uint16_t r = 1; r <= kListRows; ++r) {
        BlankField(c_, 0, r, 76);
        std::string s = Shown(ReadLineText(top + r - 1u, 255));
        // A cut line shows 74 characters and the arrow in the 75th place.
        if (s.size() > kShownChars) s = s.substr(0, kShownChars - 1) + char(kArrowRight);
        Put(c_, 1, r, s);
      }
      current = Shown(ReadLineText(top + cursor, kEditChars + 16));
      shift = 0;
      redraw = false;
    }
    UseInfoColor1(c_);
    PutUint32(c_, 51, 0, uint32_t(top + cursor + 1), 4);
    {
      // For 100 characters and a shift of 10, arrows cover both ends of the shown part. At the
      // largest shift, 25, exactly 75 characters remain and the right arrow disappears.
      std::string s = current.size() > shift ? current.substr(shift) : "";
      if (current.size() > kShownChars) {
        if (s.size() > kShownChars) s[kShownChars - 1] = char(kArrowRight);
        if (shift > 0 && !s.empty()) s[0] = char(kArrowLeft);
      }
      BlankField(c_, 0, cursor + 1, 76);
      Put(c_, 1, cursor + 1, s.substr(0, std::min(s.size(), kShownChars)));
    }
    const uint16_t oldTop = top, oldCursor = cursor;
    ForceListReturn(c_);
    const uint16_t key = ScrollList(c_, 0xFFFF, kListRows, lineCount, &cursor, &top);
    // A moved page needs all rows read again; a moved cursor needs just the new line, shown from
    // its beginning.
    if (top != oldTop) {
      redraw = true;
    } else if (cursor != oldCursor) {
      current = Shown(ReadLineText(top + cursor, kEditChars + 16));
      shift = 0;
    }
    const size_t index = size_t(top) + cursor;
    if (key == key::kEsc) break;
    if (key == key::kEnter || key == key::kIns) {
      const bool insert = key == key::kIns;
      // The comparison below puts the old line through the editor's changes: 240 characters,
      // control characters as blanks, no trailing blanks. Compared raw, a line with a tab would be
      // rewritten just for having been opened.
      const std::string before = insert ? "" : ReadLineText(index, kEditChars + 16);
      std::string text = insert ? "" : before;
      if (EditLine(index, insert ? "Insert Line" : "Edit Line", &text)) {
        // An unchanged line is not rewritten, and a line too long for the
        // editor is not cut by just looking at it.
        if (insert || text != TrimRight(Shown(before.substr(0, std::min(before.size(), kEditChars)))))
          SaveLineChange(index, insert ? LineChange::kInsert : LineChange::kReplace, text);
        // After a save table_ still holds the offsets from before the rewrite, so it must be
        // loaded again before another line is read.
        reload = true;
      }
      redraw = true;
    } else if (key == key::kDel) {
      // Row 0 of the window is the heading, so list row 0 is window row 1.
      HighlightRow(c_, uint16_t(cursor + 1));
      EnterFullScreen(c_);
      UseHeadingColor(c_);
      BlankField(c_, 0, 24, 70);
      const uint16_t answer = AskYesNo(c_, 1, 24, c_.Text("Delete this line"));
      if (answer == 1) {
        SetPromptLine(c_, c_.Text("Deleting..."));
        SaveLineChange(index, LineChange::kDelete, "");
        reload = true;
      }
      redraw = true;
    } else if (key == key::kLeft) {
      if (shift > 0) --shift;
    } else if (key == key::kRight) {
      // The shift stops once the last character held in `current` is visible.
      if (current.size() > kShownChars && shift < current.size() - kShownChars) ++shift;
    } else if (key == key::kF10) {
      if (BeginPrint(c_, c_.Text("Listing of file " + path), c_.Text("", 1), true)) {
        PrintEchoOn(c_);
        // Prints up to 1022 lines, read from disk one at a time and cut at 255 bytes.
        for (size_t i = 0; i < table_.starts.size() && i < LineTable::kMaxLines; ++i)
          Put(c_, 0, 0, Shown(ReadLineText(i, 255)));
        PrintEchoOff(c_);
        EndPrint(c_);
      }
      redraw = true;
    }
  }
  if (saved) RestoreScreen(c_, saved);
}

void ConfigEditor::EditNamed(int column, int row, const char* name) {
  const uint16_t saved = SaveScreen(c_);
  const int drive = SelectDosDrive(c_, column, row, false);
  // The drive window goes before Listing saves the screen, or it would come back when the listing
  // closes.
  if (saved) RestoreScreen(c_, saved);
  if (drive < 0) return;
  Listing(7, std::string(1, char('A' + drive)) + ":\\" + name);
}

void ConfigEditor::AskFileName(int column, int row) {
  const uint16_t saved = SaveScreen(c_);
  OpenWindow(c_, column, row, 45, 1, c_.Text("Configuration File Name"), false);
  SetPromptLine(c_, c_.Text(""));
  const pc::FarPtr buffer = work_.At(kNameEdit);
  std::string path;
  for (int i = 0; i < kKeyLimit && path.empty(); ++i) {
    UseInfoColor1(c_);
    // Emptied for each attempt, so a refused name is not offered again.
    c_.memory().Write8(buffer.seg, buffer.off, 0);
    BlankField(c_, 0, 0, 45);
    if (EditText(c_, 1, 0, 40, buffer) == key::kEsc) break;
    std::string text;
    // Reads up to 40 characters, the limit given to EditText, and a closing zero.
    for (uint16_t k = 0; k < 41; ++k) {
      const uint8_t ch = c_.memory().Read8(buffer.seg, uint16_t(buffer.off + k));
      if (ch == 0) break;
      text.push_back(char(ch));
    }
    text = Upper(TrimRight(text));
    // A leading colon names no drive; clearing the text leads to the empty-name check and a new
    // prompt.
    if (!text.empty() && text[0] == ':') text.clear();
    std::string drive, dir;
    if (text.size() >= 2 && text[1] == ':') {
      drive = text.substr(0, 2);
      text = text.substr(2);
    }
    const size_t slash = text.find_last_of('\\');
    if (slash != std::string::npos) {
      dir = text.substr(0, slash + 1);
      text = text.substr(slash + 1);
    }
    std::string name, extension;
    const size_t dot = text.find('.');
    name = text.substr(0, dot);
    if (dot != std::string::npos) extension = text.substr(dot);
    if (extension == ".") extension.clear();
    if (name.empty()) continue;
    // A bare name is looked for in the current directory. The temporary-name area can hold the
    // answer, as no save is running here.
    if (drive.empty() && dir.empty()) {
      const pc::FarPtr out = work_.At(kTempName);
      if (GetCurrentDirectory(c_, c_.Text(""), out)) {
        std::string current;
        for (uint16_t k = 0; k < DirectoryWalk::kSlotBytes; ++k) {
          const uint8_t ch = c_.memory().Read8(out.seg, uint16_t(out.off + k));
          if (ch == 0) break;
          current.push_back(char(ch));
        }
        drive = current.substr(0, 2);
        dir = current.substr(2);
      }
    } else if (!drive.empty() && dir.empty()) {
      // A drive without a directory means its root: B:NOTES.TXT is not looked for in the current
      // directory of B:.
      dir = "\\";
    }
    std::string joined = MakePath(drive, dir, name, extension);
    if (joined.size() < 2 || joined[1] != ':') joined = std::string(1, CurrentDrive(c_)) + ":" + joined;
    // A name that does not fit is asked for again, never cut.
    if (joined.size() > kNameMax) {
      Error("Name too long");
      continue;
    }
    path = joined;
  }
  if (saved) RestoreScreen(c_, saved);
  if (!path.empty()) Listing(7, path);
}

void ConfigEditor::Run(int menuColumn) {
  pc::Memory& m = c_.memory();
  for (int step = 0; step < kKeyLimit; ++step) {
    OverlayBlock block = ReadRecord<OverlayBlock>(m, block_);
    const uint8_t menu = block.currentMenu % 12;
    // A remembered value beyond the three items starts the list at the first one.
    const uint16_t initial = block.menuMemory[menu][kMenuByte] <= 2 ? block.menuMemory[menu][kMenuByte] : 0;
    const uint16_t choice = PickList(c_, menuColumn + 2, 5, initial, c_.Text("ECON"),
                                     c_.Text("CONFIG.SYS$AUTOEXEC.BAT$Other configuration files$", 1));
    // The record is read again after PickList so that writing it back does not undo changes made
    // to the block meanwhile.
    block = ReadRecord<OverlayBlock>(m, block_);
    block.keyResult = choice;
    if (choice < 10) block.menuMemory[menu][kMenuByte] = uint8_t(choice);
    WriteRecord(m, block_, block);
    if (choice == 0) {
      EditNamed(menuColumn + 4, 7, "CONFIG.SYS");
    } else if (choice == 1) {
      EditNamed(menuColumn + 4, 8, "AUTOEXEC.BAT");
    } else if (choice == 2) {
      AskFileName(menuColumn + 4, 9);
    } else {
      return;
    }
    RedrawMenus(c_);
  }
}

}  // namespace kv
