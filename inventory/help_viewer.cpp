/*
 * Shows the help file on screen, alternating between a topic and the index of titles until the
 * user leaves. RunHelpViewerAction sets up a text area and reads the request from the overlay
 * block; RunHelpViewer then allocates the DOS blocks, loads the topic table once and runs the two
 * views in turn. The views hand over through the viewer's current key: the index sets it and the
 * topic view looks it up. Each view saves the screen and opens the file for itself, and has to
 * undo both before it returns.
 */
#include "inventory/help_viewer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "inventory/help_file.h"
#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

// One allocation holds these 8 zeroed bytes and, from offset 8, the file name: at most 95
// characters and a NUL.
constexpr uint16_t kStateBytes = 8;
constexpr uint16_t kNameBytes = 96;
constexpr int kPromptReleaseLimit = 256;
constexpr int kIndexRows = 16;
constexpr int kViewerTurnLimit = 100000;
// A topic's lines are drawn from this many bytes of its text at most.
constexpr uint32_t kLineCountLimit = 0xFFFF;

// Stops at the NUL or after `limit` characters, and gives an empty string for a null pointer. The
// offset wraps within the segment.
std::string TextAt(ServiceClient& c, pc::FarPtr at, size_t limit) {
  std::string s;
  for (size_t i = 0; !at.IsNull() && i < limit; ++i) {
    const char ch = char(c.memory().Read8(at.seg, uint16_t(at.off + i)));
    if (ch == '\0') break;
    s.push_back(ch);
  }
  return s;
}

void UseHelpColour(ServiceClient& c, int code) {
  switch (code) {
    case 1: UseInfoColor1(c); break;
    case 2: UseHeadingColor(c); break;
    case 3: UseFrameColor(c); break;
    case 4: UseInfoColor2(c); break;
    case 5: UseOptionKeyColor(c); break;
    default: break;
  }
}

// Holds what outlasts a single view: the loaded table, the current key and the index position, so
// the index reopens where it was left. A topic's scroll position is local to ShowTopic and starts
// at the top each time.
class HelpViewer {
 public:
  HelpViewer(ServiceClient& c, std::string fileName, pc::FarPtr name, uint16_t tableSeg, uint16_t textSeg)
      : c_(c), fileName_(std::move(fileName)), name_(name), tableSeg_(tableSeg), textSeg_(textSeg) {}

  bool Load();
  // 1: the index next, 0: the end.
  int ShowTopic();
  // 1: a topic was chosen (the current key is set), 0: the end.
  int ShowIndex();

  // The key ShowTopic looks up. Despite the same name, key::kUp and the like still resolve in the
  // methods, because a name before "::" is sought only among namespaces, types and templates.
  std::string key;

 private:
  bool OpenView();
  void CloseView();
  void DrawLine(int row, std::span<const uint8_t> line);
  std::vector<uint8_t> Text();
  HelpTable& Table() { return table_; }

  ServiceClient& c_;
  std::string fileName_;
  pc::FarPtr name_;
  uint16_t tableSeg_, textSeg_;
  HelpTable table_{};
  uint16_t saved_ = 0, handle_ = 0;
  uint16_t indexCursor_ = 0, indexFirst_ = 0;
};

bool HelpViewer::Load() {
  const uint16_t handle = OpenFileRead(c_, name_);
  if (handle == 0) return false;
  const HelpLoad load = LoadHelpTable(
      [&](uint8_t* out, uint16_t n) {
        for (uint16_t i = 0; i < n; ++i) {
          // The signed 16-bit result keeps the byte 255 apart from a negative value, which ends
          // the load.
          const int16_t b = ReadByte(c_, handle);
          if (b < 0) return false;
          out[i] = uint8_t(b);
        }
        return true;
      },
      table_);
  const bool closed = CloseFile(c_, handle);
  // The table lives in the viewer's block, where the file put it.
  WriteRecord(c_.memory(), pc::FarPtr{0, tableSeg_}, table_);
  if (load != HelpLoad::kOk) {
    // A table cut short by the file's end is not shown at all.
    MessageBox(c_, c_.Text(kHelpReadError));
    return false;
  }
  return closed;
}

// On failure it has already called CloseView, so a caller that gets false just returns.
bool HelpViewer::OpenView() {
  saved_ = SaveScreen(c_);
  HoldPrompt(c_, false);
  handle_ = OpenFileRead(c_, name_);
  if (handle_ != 0) return true;
  MessageBox(c_, c_.Text(std::string(kHelpOpenError) + fileName_));
  CloseView();
  return false;
}

// Also serves a failed open, where handle_ is 0 and there is nothing to close. The release is
// repeated until the prompt reads free, at most 256 times, so a prompt that never comes free
// cannot hang the viewer.
void HelpViewer::CloseView() {
  RestoreScreen(c_, saved_);
  saved_ = 0;
  for (int i = 0; i < kPromptReleaseLimit && !IsPromptFree(c_); ++i) HoldPrompt(c_, true);
  if (handle_ != 0) CloseFile(c_, handle_);
  handle_ = 0;
}

std::vector<uint8_t> HelpViewer::Text() {
  std::vector<uint8_t> text(kHelpTextBuffer);
  c_.memory().ReadFar(textSeg_, 0, text.data(), text.size());
  return text;
}

void HelpViewer::DrawLine(int row, std::span<const uint8_t> line) {
  PutText(c_, 0, row, c_.Text(" "));
  int end = 1;
  for (const HelpLineRun& run : HelpLineRuns(line, end)) {
    if (run.colour != 0) UseHelpColour(c_, run.colour);
    if (!run.text.empty()) PutText(c_, run.column, row, c_.Text(run.text));
  }
  ClearToEndOfRow(c_, end, row);
}

// A key with no topic shows a message and returns 1, so the user lands in the index; a file that
// cannot be opened or positioned returns 0 and ends the viewer.
int HelpViewer::ShowTopic() {
  if (!OpenView()) return 0;
  std::string failed;
  const int slot = FindHelpTopic(table_, key, &failed);
  if (slot < 0) {
    MessageBox(c_, c_.Text(std::string(kHelpKeyError) + failed));
    CloseView();
    return 1;
  }
  const uint16_t lines = table_.lineCounts[slot];
  // A topic of 25 lines shows 10 rows and scrolls; one of 3 lines gets a window sized for 3. Row 0
  // is the title, so text rows start at 1.
  const uint16_t visible = std::min<uint16_t>(lines, kHelpVisibleLines);
  const std::string title(HelpTitle(table_, slot));
  uint16_t top = 0, cursor = 0;
  for (;;) {
    OpenWindow(c_, 2, 5, 72, visible + 1, c_.Text(kHelpWindowTitle), true);
    UseHeadingColor(c_);
    PutTextCentred(c_, 38, 0, title);
    UseInfoColor1(c_);
    const uint32_t offset = table_.textOffsets[slot];
    // A topic that starts past the file's end cannot be read either.
    if (offset >= GetFileSize(c_, name_) || !SeekFile(c_, handle_, offset)) {
      MessageBox(c_, c_.Text(kHelpReadError));
      CloseView();
      return 0;
    }
    // A topic near the file's end fills only part of the buffer. Zeroing it first makes the
    // remainder read as empty lines and not as text left from an earlier topic.
    for (uint16_t at = 0; at < kHelpTextBuffer; at += 2) c_.memory().Write16(textSeg_, at, 0);
    ReadFile(c_, handle_, pc::FarPtr{0, textSeg_}, kHelpTextBuffer);
    const std::vector<uint8_t> text = Text();
    uint16_t lastKey = 0;
    bool reopen = false;
    while (!reopen) {
      uint16_t position = 0;
      // Lines vary in length and have no index, so the start of the visible part is found by
      // stepping over `top` lines from the beginning.
      for (uint16_t i = 0; i < top; ++i) NextHelpLine(text, position);
      for (int row = 1; row <= visible; ++row) {
        const auto line = NextHelpLine(text, position);
        // After Up only the first row is drawn and after Down only the last; other keys, and the
        // first pass with lastKey 0, draw them all. The line is read even when not drawn, since
        // that moves `position` to the next row's text.
        const bool draw = lastKey == key::kUp ? row == 1 : lastKey == key::kDown ? row == visible : true;
        if (draw) DrawLine(row, line);
      }
      SetPromptLine(c_, c_.Text(kHelpTopicPrompt));
      const uint16_t k = ScrollList(c_, 0xFFFF, visible, lines, &cursor, &top);
      if (k == key::kEsc) {
        CloseView();
        return 0;
      }
      if (k == key::kF1) {
        CloseView();
        return 1;
      }
      if (k == key::kF10) {
        if (BeginPrint(c_, c_.Text(kHelpWindowTitle), c_.Text("", 1), true)) {
          PrintEchoOn(c_);
          UseHeadingColor(c_);
          PutTextCentred(c_, 38, 0, title);
          PutText(c_, 1, 0, c_.Text(" "));
          UseInfoColor1(c_);
          uint16_t p = 0;
          // Starts from the topic's first line with its own position, so the whole topic is
          // printed whatever part is on screen. Each line is written at row 0.
          for (uint32_t i = 0; i < lines && i < kLineCountLimit; ++i) DrawLine(0, NextHelpLine(text, p));
          EndPrint(c_);
        }
        // Leaves the inner loop so that the window is built afresh and, with lastKey back at 0,
        // fully drawn.
        reopen = true;
      }
      lastKey = k;
    }
  }
}

int HelpViewer::ShowIndex() {
  if (!OpenView()) return 0;
  const uint16_t count = table_.count;
  for (;;) {
    OpenWindow(c_, 20, 2, 36, 17, pc::FarPtr{}, true);
    UseHeadingColor(c_);
    PutTextCentred(c_, 18, 0, kHelpIndexTitle);
    UseInfoColor1(c_);
    bool reopen = false;
    while (!reopen) {
      for (int row = 1; row <= kIndexRows; ++row) {
        ClearToEndOfRow(c_, 0, row);
        // With indexFirst_ at 5, row 1 shows topic 5 and row 16 topic 20. Rows past the last topic
        // stay cleared.
        const int topic = indexFirst_ + row - 1;
        if (topic < count) PutText(c_, 1, row, c_.Text(HelpTitle(table_, topic)));
      }
      SetPromptLine(c_, c_.Text(kHelpIndexPrompt));
      const uint16_t k = ScrollList(c_, 0xFFFF, kIndexRows, count, &indexCursor_, &indexFirst_);
      if (k == key::kEnter) {
        const int topic = indexFirst_ + indexCursor_;
        key = std::string(HelpName(table_, topic).substr(0, kHelpKeyLength));
        CloseView();
        return 1;
      }
      if (k == key::kEsc) {
        CloseView();
        return 0;
      }
      if (k == key::kF10) {
        if (BeginPrint(c_, c_.Text(kHelpIndexTitle), c_.Text("", 1), true)) {
          PrintEchoOn(c_);
          for (int t = 0; t < count; ++t) PutText(c_, 10, 1, c_.Text(HelpTitle(table_, t)));
          EndPrint(c_);
        }
        reopen = true;
        continue;
      }
      // toupper is defined only for unsigned char values and EOF, so larger key codes must not
      // reach it.
      const int letter = k < 128 ? std::toupper(k) : 0;
      if (letter >= 'A' && letter <= 'Z') {
        for (int t = 0; t < count; ++t) {
          const std::string_view title = HelpTitle(table_, t);
          if (title.empty() || std::toupper(static_cast<unsigned char>(title[0])) != letter) continue;
          // With 40 topics, a match at 20 goes to the top row. A match at 30 has only 10 topics
          // from there on, so the last full page is shown: first 24, cursor 6. With fewer than 16
          // topics the page starts at 0.
          if (count - t >= kIndexRows) {
            indexFirst_ = uint16_t(t);
            indexCursor_ = 0;
          } else {
            indexFirst_ = uint16_t(std::max(0, count - kIndexRows));
            indexCursor_ = uint16_t(t - indexFirst_);
          }
          break;
        }
      }
    }
  }
}

}  // namespace

// "C:\RKV" and "rkv" give "C:\RKV\RKV.HLP"; an empty directory adds no backslash, leaving a bare
// file name.
std::string HelpFileName(std::string_view programDirectory, std::string_view idString) {
  std::string name(programDirectory);
  if (!name.empty() && name.back() != '\\') name.push_back('\\');
  name += idString;
  name += ".HLP";
  for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

void RunHelpViewerAction(pc::ProgramEnv& env, ServiceClient& client, OverlayEntry& entry) {
  // Room for two text slots, because BeginPrint is passed two texts in one call, the second made
  // with slot number 1.
  constexpr uint32_t kTextAreaBytes = 2 * ServiceClient::kTextSlotSize;
  const uint16_t seg = AllocateMemory(client, kTextAreaBytes);
  if (seg == 0) return;
  const OverlayBlock block = entry.ReadBlock();
  ServiceClient texts(env.cpu, env.memory, pc::FarPtr{0, seg});
  RunHelpViewer(texts, FieldText(block.programDirectory), FieldText(block.helpTopic));
  FreeMemory(client, seg);
}

void RunHelpViewer(ServiceClient& c, std::string_view programDirectory, std::string_view helpTopic) {
  HoldPrompt(c, false);
  const std::string id = TextAt(c, GetIdString(c), 8);
  const std::string fileName = HelpFileName(programDirectory, id);
  const uint16_t state = AllocateMemory(c, kStateBytes + kNameBytes);
  const uint16_t table = AllocateMemory(c, sizeof(HelpTable));
  const uint16_t text = AllocateMemory(c, kHelpTextBuffer);
  // The strict comparison leaves room for the NUL written with the name.
  if (state != 0 && table != 0 && text != 0 && fileName.size() < kNameBytes) {
    for (uint16_t i = 0; i < kStateBytes; ++i) c.memory().Write8(state, i, 0);
    const pc::FarPtr name{kStateBytes, state};
    c.memory().WriteFar(name.seg, name.off, fileName.c_str(), fileName.size() + 1);
    HelpViewer viewer(c, fileName, name, table, text);
    if (viewer.Load()) {
      viewer.key = std::string(helpTopic.substr(0, kHelpKeyLength));
      // Each turn takes at least one key; the bound only matters to a key
      // source that never runs dry.
      for (int turn = 0; turn < kViewerTurnLimit && viewer.ShowTopic() == 1 && viewer.ShowIndex() == 1; ++turn) {
      }
    }
  }
  // Reached whether or not the viewer ran, so a partly failed allocation gives back just the
  // blocks it obtained.
  if (text) FreeMemory(c, text);
  if (table) FreeMemory(c, table);
  if (state) FreeMemory(c, state);
  HoldPrompt(c, true);
}

}  // namespace kv
