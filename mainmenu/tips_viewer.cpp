/*
 * Shows tip texts and their index in scrolling windows drawn through the main program's services.
 * ShowTips allocates the memory blocks, loads the index once and then loops, with the text screen
 * and the index screen each returning what comes next. The viewer's key carries a choice made in
 * the index over to the text screen. Both screens save the display and open the file on entry and
 * undo both before they return, so no handle stays open between them.
 */
#include "mainmenu/tips_viewer.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "inventory/help_file.h"
#include "mainmenu/tips_file.h"
#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

// Bounds the key loops and the switching between screens, so they end even if Esc does not come.
constexpr int kKeyLimit = 100000;
constexpr uint16_t kNoFormatKey = 0xFFFF;

// A code outside 1 to 5 leaves the colour in force.
void UseTipsColour(ServiceClient& c, int code) {
  switch (code) {
    case 1: UseInfoColor1(c); break;
    case 2: UseInfoColor2(c); break;
    case 3: UseFrameColor(c); break;
    case 4: UseHeadingColor(c); break;
    case 5: UseOptionKeyColor(c); break;
    default: break;
  }
}

// Holds what must outlast one screen. The index table is held by reference, so it has to live as
// long as the viewer.
class TipsViewer {
 public:
  TipsViewer(ServiceClient& c, std::string path, pc::FarPtr name, uint16_t textSeg, HelpTable& index,
             uint32_t fileSize)
      : c_(c), path_(std::move(path)), name_(name), textSeg_(textSeg), index_(index), fileSize_(fileSize) {}
  enum class Next { kLeave, kIndex, kText };
  Next Text();
  Next Index();
  // Set by ShowTips before the first screen, replaced by Index() on Enter, read by Text().
  std::string key;

 private:
  bool Open();
  void Close();
  // The entry's lines, read through the 2048-byte buffer; false on a read
  // failure.
  bool ReadLines(int entry, std::vector<std::string>& lines);
  void DrawLine(int row, const std::string& line);

  ServiceClient& c_;
  std::string path_;
  pc::FarPtr name_;
  uint16_t textSeg_;
  HelpTable& index_;
  uint32_t fileSize_;
  uint16_t saved_ = 0, handle_ = 0;
  // The cursor is a row counted from 0 within the window and the other the entry in its top row,
  // so the selected entry is their sum. As members they bring the user back to the same place in
  // the index after reading a tip.
  uint16_t indexCursor_ = 0, indexFirst_ = 0;
};

// The screen is saved before the file is opened, so a failure can show its message and then put
// the old screen back. After false there is nothing left to undo and Close must not be called;
// after true one Close is due on every way out.
bool TipsViewer::Open() {
  saved_ = SaveScreen(c_);
  handle_ = OpenFileRead(c_, name_);
  if (handle_ != 0) return true;
  MessageBox(c_, c_.Text(std::string(kTipsOpenError) + path_));
  RestoreScreen(c_, saved_);
  return false;
}

void TipsViewer::Close() {
  RestoreScreen(c_, saved_);
  if (handle_) CloseFile(c_, handle_);
  handle_ = 0;
}

bool TipsViewer::ReadLines(int entry, std::vector<std::string>& lines) {
  lines.clear();
  uint32_t pos = index_.textOffsets[entry];
  const uint16_t want = index_.lineCounts[entry];
  // Tested before the offset, because LoadTipsIndex accepts any offset for an entry without lines.
  if (want == 0) return true;
  if (pos >= fileSize_ || !SeekFile(c_, handle_, pos)) return false;
  std::vector<uint8_t> buffer;
  size_t at = 0;
  std::string line;
  while (lines.size() < want) {
    if (at >= buffer.size()) {
      // Refill, never asking past the file's end.
      if (pos >= fileSize_) break;
      // With 3000 bytes left, the first read takes 2048 and the next 952.
      const uint16_t n = uint16_t(std::min<uint32_t>(kTipsTextBuffer, fileSize_ - pos));
      // The segment is cleared before the read, so bytes that a read leaves untouched count as
      // NULs and not as text of the previous block.
      for (uint16_t i = 0; i < kTipsTextBuffer; i += 2) c_.memory().Write16(textSeg_, i, 0);
      if (!ReadFile(c_, handle_, pc::FarPtr{0, textSeg_}, n)) return false;
      buffer.assign(n, 0);
      c_.memory().ReadFar(textSeg_, 0, buffer.data(), n);
      pos += n;
      at = 0;
    }
    const uint8_t b = buffer[at++];
    // A line that reaches the limit is cut there: the byte that no longer fits starts the next
    // line, and both pieces count towards `want`. If the byte is the NUL itself, nothing is
    // carried over, so a line of exactly the limit leaves no empty line behind it.
    if (b == 0 || line.size() >= kHelpLineLimit) {
      lines.push_back(line);
      line.clear();
      if (b != 0) line.push_back(char(b));
    } else {
      line.push_back(char(b));
    }
  }
  // A text cut off by the file's end shows what there was.
  while (lines.size() < want && !line.empty()) {
    lines.push_back(line);
    line.clear();
  }
  // When the file ended early, empty lines fill up to the stored count, so callers can rely on
  // that size.
  lines.resize(want);
  return true;
}

void TipsViewer::DrawLine(int row, const std::string& line) {
  ClearToEndOfRow(c_, 0, row);
  int end = 1;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  for (const HelpLineRun& run : HelpLineRuns(bytes, end, 80, true)) {
    // A run with colour 0 names none and is written in the colour already in force.
    if (run.colour) UseTipsColour(c_, run.colour);
    if (!run.text.empty()) PutText(c_, run.column, row, c_.Text(run.text));
  }
  PutText(c_, end, row, c_.Text(" "));
}

TipsViewer::Next TipsViewer::Text() {
  // Tested before Open, so going straight to the index neither saves the screen nor opens the
  // file.
  if (key.substr(0, 5) == "INDEX") return Next::kIndex;
  if (!Open()) return Next::kLeave;
  const int entry = FindTip(index_, key);
  if (entry < 0) {
    MessageBox(c_, c_.Text(std::string(kTipsNoText) + key));
    Close();
    return Next::kIndex;
  }
  std::vector<std::string> lines;
  if (!ReadLines(entry, lines)) {
    MessageBox(c_, c_.Text(kTipsReadError));
    Close();
    return Next::kLeave;
  }
  const uint16_t total = uint16_t(lines.size());
  // Row 0 of the window holds the title, hence the extra row below: one line gives a height of 2,
  // and 25 lines show 10 at a time in a height of 11.
  const uint16_t shown = std::min<uint16_t>(total, kTipsVisibleLines);
  const std::string title(HelpTitle(index_, entry));
  uint16_t cursor = 0, first = 0;
  for (int turn = 0; turn < kKeyLimit; ++turn) {
    OpenWindow(c_, 2, 5, 72, shown + 1, c_.Text(kTipsWindowTitle), true);
    UseHeadingColor(c_);
    PutTextCentred(c_, 38, 0, title);
    UseInfoColor1(c_);
    for (int row = 1; row <= shown; ++row)
      DrawLine(row, first + row - 1 < total ? lines[size_t(first + row - 1)] : std::string());
    SetPromptLine(c_, c_.Text(kTipsTextPrompt));
    // An entry without lines still asks for one row. ScrollList gets the cursor and the first line
    // by pointer, and the next turn draws from where it left them.
    const uint16_t k = ScrollList(c_, kNoFormatKey, std::max<uint16_t>(shown, 1), total, &cursor, &first);
    if (k == key::kEsc) {
      Close();
      return Next::kLeave;
    }
    if (k == key::kF1) {
      Close();
      return Next::kIndex;
    }
    // Prints the whole text and not only the rows in view: with the echo on, the lines are drawn
    // one after another on row 0. The next turn then draws the window again.
    if (k == key::kF10 && BeginPrint(c_, c_.Text(kTipsWindowTitle), c_.Text("", 1), true)) {
      PrintEchoOn(c_);
      UseHeadingColor(c_);
      PutTextCentred(c_, 38, 0, title);
      UseInfoColor1(c_);
      for (const auto& line : lines) DrawLine(0, line);
      EndPrint(c_);
    }
  }
  Close();
  return Next::kLeave;
}

TipsViewer::Next TipsViewer::Index() {
  if (!Open()) return Next::kLeave;
  const int count = index_.count;
  const int width = index_.reserved;
  for (int turn = 0; turn < kKeyLimit; ++turn) {
    // Centred on column 40: a width of 10 gives a window of 12 columns starting at 34, and the
    // limit of 76 gives 78 columns starting at 1.
    OpenWindow(c_, 40 - (width + 2) / 2, 1, width + 2, 21, pc::FarPtr{}, true);
    UseHeadingColor(c_);
    PutTextCentred(c_, 18, 0, kTipsIndexTitle);
    UseInfoColor1(c_);
    for (int row = 1; row <= kTipsIndexRows; ++row)
      if (indexFirst_ + row - 1 < count) PutText(c_, 1, row, c_.Text(HelpTitle(index_, indexFirst_ + row - 1)));
    SetPromptLine(c_, c_.Text(kTipsIndexPrompt));
    const uint16_t k = ScrollList(c_, kNoFormatKey, kTipsIndexRows, uint16_t(count), &indexCursor_, &indexFirst_);
    // The test against the count keeps Enter from picking an entry out of an empty index.
    if (k == key::kEnter && indexFirst_ + indexCursor_ < count) {
      // The four key characters and the sub-key. A sub-key of "?" goes along as it is and still
      // matches in FindTip.
      key = std::string(HelpName(index_, indexFirst_ + indexCursor_).substr(0, 5));
      Close();
      return Next::kText;
    }
    if (k == key::kEsc) {
      Close();
      return Next::kLeave;
    }
    if (k == key::kF10 && BeginPrint(c_, c_.Text(kTipsIndexTitle), c_.Text("", 1), true)) {
      PrintEchoOn(c_);
      for (int t = 0; t < count; ++t) PutText(c_, 1, 0, c_.Text(HelpTitle(index_, t)));
      EndPrint(c_);
      continue;
    }
    // Codes of 128 and up are ruled out before toupper, so only plain characters can search the
    // titles.
    const int letter = k < 128 ? std::toupper(k) : 0;
    if (letter < 'A' || letter > 'Z') continue;
    for (int t = 0; t < count; ++t) {
      const std::string_view title = HelpTitle(index_, t);
      if (title.empty() || std::toupper(static_cast<unsigned char>(title[0])) != letter) continue;
      // The first title with the letter goes to the top row if at least 20 entries remain from
      // there. Otherwise the last 20 are shown with the cursor on it: of 30 entries, a match at 25
      // gives first 10 and cursor 15.
      if (count - t >= kTipsIndexRows) {
        indexFirst_ = uint16_t(t);
        indexCursor_ = 0;
      } else {
        indexFirst_ = uint16_t(std::max(0, count - kTipsIndexRows));
        indexCursor_ = uint16_t(t - indexFirst_);
      }
      break;
    }
  }
  Close();
  return Next::kLeave;
}

}  // namespace

void ShowTips(ServiceClient& c, std::string_view programDirectory, std::string_view key) {
  const uint16_t textSeg = AllocateMemory(c, kTipsTextBuffer);
  const uint16_t indexSeg = AllocateMemory(c, sizeof(HelpTable));
  if (textSeg == 0 || indexSeg == 0) {
    // Only one granted: it goes back.
    if (textSeg) FreeMemory(c, textSeg);
    if (indexSeg) FreeMemory(c, indexSeg);
    ShowErrorLine(c, c.Text(kTipsNoMemory));
    return;
  }
  std::string path(programDirectory);
  if (!path.empty() && path.back() != '\\') path.push_back('\\');
  path += kTipsFileName;
  for (char& ch : path) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  // The path, for the file services, in a block of its own.
  const uint16_t nameSeg = AllocateMemory(c, path.size() + 1);
  HelpTable index{};
  bool loaded = false;
  const pc::FarPtr name{0, nameSeg};
  if (nameSeg) {
    c.memory().WriteFar(nameSeg, 0, path.c_str(), path.size() + 1);
    const uint32_t size = GetFileSize(c, name);
    // A size of 0 is taken as a failure, so the file is not opened and the load error appears.
    const uint16_t handle = size ? OpenFileRead(c, name) : 0;
    if (handle) {
      // A negative ReadByte result ends the read, and LoadTipsIndex then refuses the file.
      loaded = LoadTipsIndex(
          [&](uint8_t* out, uint16_t n) {
            for (uint16_t i = 0; i < n; ++i) {
              const int16_t b = ReadByte(c, handle);
              if (b < 0) return false;
              out[i] = uint8_t(b);
            }
            return true;
          },
          size, index);
      CloseFile(c, handle);
    }
    if (loaded) {
      WriteRecord(c.memory(), pc::FarPtr{0, indexSeg}, index);
      TipsViewer viewer(c, path, name, textSeg, index, size);
      // Longer keys are cut to five characters, so "0000FFFF" looks for "0000F".
      viewer.key = std::string(key.substr(0, 5));
      TipsViewer::Next next = TipsViewer::Next::kText;
      for (int turn = 0; turn < kKeyLimit && next != TipsViewer::Next::kLeave; ++turn)
        next = next == TipsViewer::Next::kText ? viewer.Text() : viewer.Index();
    }
    // Freed only after the loop, because Open passes this block's address each time a screen
    // starts.
    FreeMemory(c, nameSeg);
  }
  // Also reached when the block for the path was not granted.
  if (!loaded) ShowErrorLine(c, c.Text(kTipsLoadError));
  FreeMemory(c, indexSeg);
  FreeMemory(c, textSeg);
}

}  // namespace kv
