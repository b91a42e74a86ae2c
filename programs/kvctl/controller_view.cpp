#include "programs/kvctl/controller_view.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "controller/bios_keys.h"
#include "pc/core/clock.h"
#include "host/keymap.h"

namespace ctl {
namespace {

constexpr uint8_t kStatusAttribute = 0x70;   // black on grey
constexpr uint8_t kPlainAttribute = 0x07;    // for a screen sent without colours
constexpr uint16_t kKeyCtrlR = 0x1312;       // the Remote's reboot question
// The dialogs' fields: directories 30 wide, the file name 12.
constexpr size_t kDirField = 30;
constexpr size_t kNameField = 12;

// The row the text starts on, or -1.
int RowOf(const ScreenModel& m, const std::string& text) {
  // Empty text is refused because find would report it on row 0. Each row is searched by itself,
  // so text running over a row's end is not found.
  if (!m.Valid() || text.empty()) return -1;
  for (int row = 0; row < kScreenRows; ++row) {
    std::string line;
    for (int x = 0; x < kScreenColumns; ++x) line.push_back(char(m.Char(row * kScreenColumns + x)));
    if (line.find(text) != std::string::npos) return row;
  }
  return -1;
}

// The Online menu's pick list is up, no dialog over it: the heading stays
// on row 0 under the dialogs, the pick list's prompt line does not.
bool AtOnlineMenu(const ScreenModel& m) {
  return RowOf(m, kOnlineMenuTitle) == 0 && RowOf(m, kPickListPrompt) == kScreenRows - 1 &&
         RowOf(m, kFetchTitle) < 0 && RowOf(m, kSendTitle) < 0;
}

// Blanks are refused as well, since the range starts at 33. An empty string passes.
bool Printable(const std::string& s) {
  for (char ch : s)
    if (ch < 33 || ch > 126) return false;
  return true;
}

}  // namespace

std::string StatusLine(const std::string& status, int columns) {
  const size_t width = size_t(std::max(columns, 0));
  // A blank at each end and at least one between.
  std::string keys = kHotkeysShortest;
  for (const char* k : {kHotkeys, kHotkeysShort})
    if (status.size() + std::strlen(k) + 3 <= width) {
      keys = k;
      break;
    }
  if (keys.size() + 3 > width) keys.clear();
  std::string line = " " + status.substr(0, width - std::min(width, keys.size() + 3));
  line.append(width - std::min(width, line.size() + keys.size() + 1), ' ');
  line += keys;
  line.resize(width, ' ');
  return line;
}

host::PanelMenu ControllerMenu() {
  return host::PanelMenu(kControllerMenuTitle, {{"Hang up", "hangup"},
                                              {"Refresh the screen", "refresh"},
                                              {"Reboot the Remote (it asks)", "reboot"},
                                              {"Fetch: Controller send files", "fetch"},
                                              {"Send: Remote send files", "send"},
                                              {"Quit (hangs up first)", "quit"}});
}

ControllerView::ControllerView(Engine& engine, Transport& transport, std::function<Millis()> now)
    : engine_(engine), transport_(transport), now_(std::move(now)) {}

host::Ticks ControllerView::Now() const { return host::TicksFromMs(now_()); }

std::string ControllerView::StatusText(bool brief) const {
  if (engine_.ended()) return engine_.endReason();
  if (transport_.state() != Transport::State::kOpen) return transport_.Describe();
  switch (engine_.phase()) {
    case Engine::Phase::kWaitingHello:
      return "Waiting for the Remote";
    case Engine::Phase::kHandshake:
    case Engine::Phase::kStarting:
      return "Handshake";
    case Engine::Phase::kSession:
      break;
    case Engine::Phase::kEnded:
      return engine_.endReason();
  }
  std::string site = engine_.remoteHello() ? engine_.remoteHello()->siteName : std::string();
  if (engine_.paused()) return "Paused: any key refreshes";
  std::vector<std::string> parts;
  if (!engine_.serviceEvent().empty()) parts.push_back(engine_.serviceEvent());
  if (!note_.empty()) parts.push_back(note_);
  // Brief, the news alone: "Connected" is plain from the screen.
  if (!brief || parts.empty()) parts.insert(parts.begin(), site.empty() ? "Connected" : "Connected to " + site);
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : " | ") + p;
  return text;
}

host::ScreenView ControllerView::Screen() {
  host::ScreenView v;
  v.cols = kScreenColumns;
  v.rows = kScreenRows + 1;
  v.cells.assign(size_t(v.cols * v.rows), uint16_t(' ' | kPlainAttribute << 8));
  const ScreenModel& m = engine_.screen();
  const bool colours = engine_.settings().colours;
  if (m.Valid()) {
    for (int c = 0; c < kScreenCells; ++c) {
      const uint8_t attr = colours ? m.Attribute(c) : kPlainAttribute;
      v.cells[size_t(c)] = uint16_t(m.Char(c) | attr << 8);
    }
  }
  v.cursorRow = m.State().cursorRow;
  v.cursorCol = m.State().cursorColumn;
  v.cursorVisible = m.Valid() && v.cursorRow < kScreenRows && v.cursorCol < kScreenColumns;
  std::string status = StatusText();
  if (status.size() + std::strlen(kHotkeysShortest) + 3 > size_t(v.cols)) status = StatusText(true);
  const std::string line = StatusLine(status, v.cols);
  for (int x = 0; x < v.cols; ++x) {
    const uint8_t ch = x < int(line.size()) ? uint8_t(line[size_t(x)]) : ' ';
    v.cells[size_t(kStatusRow * v.cols + x)] = uint16_t(ch | kStatusAttribute << 8);
  }
  // Redraw when the model or the status line changed.
  v.generation = m.Version() * 1000003u ^ std::hash<std::string>{}(line);
  return v;
}

void ControllerView::Key(const host::KeyStroke& key) {
  for (uint16_t code : BiosKeysFor(key.scanCodes))
    if (!engine_.QueueKey(code)) ++droppedKeys_;
}

bool ControllerView::QueueText(const std::string& text) {
  for (char ch : text)
    for (uint16_t code : BiosKeysFor(host::KeyForChar(ch).scanCodes))
      if (!engine_.QueueKey(code)) {
        ++droppedKeys_;
        return false;
      }
  return true;
}

bool ControllerView::StartTransfer(bool fetch, const std::vector<std::string>& args, std::string* message) {
  const char* item = fetch ? "Controller send files" : "Remote send files";
  // The checks all come before the first key is queued, so a refused request types nothing into
  // whatever the Remote is showing.
  if (engine_.phase() != Engine::Phase::kSession || !AtOnlineMenu(engine_.screen())) {
    *message = std::string("\"") + item + "\" needs the Remote at its Online menu";
    return false;
  }
  if (typing_) {
    *message = "a transfer dialog is still being filled in";
    return false;
  }
  if (!args.empty() && args.size() != 3) {
    *message = fetch ? "fetch CONTROLLERDIR PATTERN REMOTEDIR, or fetch alone to open the dialog"
                     : "send REMOTEDIR PATTERN CONTROLLERDIR, or send alone to open the dialog";
    return false;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    // The middle argument is the file name; the first and third are directories.
    const size_t width = i == 1 ? kNameField : kDirField;
    if (args[i].size() > width || !Printable(args[i])) {
      *message = "\"" + args[i] + "\": at most " + std::to_string(width) + " printable characters";
      return false;
    }
  }
  // The item's hot letter opens the dialog.
  if (!QueueText(fetch ? "C" : "R")) {
    *message = "the key queue is full";
    return false;
  }
  // Without arguments the dialog is only opened, and the user fills it in.
  if (!args.empty()) typing_ = Typing{fetch ? kFetchTitle : kSendTitle, args, 0, now_()};
  return true;
}

void ControllerView::Pump() {
  if (!typing_) return;
  Typing& t = *typing_;
  // The time runs from the last field entered, so each field gets the full kDialogTypingMs.
  if (engine_.ended() || now_() - t.since > kDialogTypingMs) {
    if (!engine_.ended()) note_ = "The dialog stopped asking: typing given up";
    typing_.reset();
    return;
  }
  // Earlier keys must have left the queue first, or the cursor row could still belong to the
  // previous field.
  if (engine_.queuedKeys() != 0) return;
  // The title is on the window's frame; field k is edited k+1 rows below.
  const int title = RowOf(engine_.screen(), t.title);
  // With the title on row 5, field 0 is due when the cursor is on row 6 and field 2 when it is on
  // row 8. Otherwise nothing is typed and a later call looks again.
  if (title < 0 || engine_.screen().State().cursorRow != title + 1 + int(t.next)) return;
  if (!QueueText(t.fields[t.next] + "\r")) {
    typing_.reset();
    return;
  }
  t.since = now_();
  if (++t.next == t.fields.size()) typing_.reset();
}

bool ControllerView::PanelAction(const std::string& line, std::string* message) {
  note_.clear();
  std::istringstream words(line);
  std::string action, word;
  // Up to four words are kept, one more than a transfer takes, so a surplus argument fails the
  // count check instead of being dropped unnoticed.
  std::vector<std::string> args;
  words >> action;
  while (args.size() < 4 && words >> word) args.push_back(word);
  if (action == "fetch" || action == "send") return StartTransfer(action == "fetch", args, message);
  if (!args.empty()) {
    *message = "\"" + action + "\" takes no arguments";
    return false;
  }
  if (action == "reboot") {
    if (engine_.phase() != Engine::Phase::kSession) {
      *message = "no session: nothing to reboot";
      return false;
    }
    // Ctrl-R typed at the Remote: it asks its own question.
    if (!engine_.QueueKey(kKeyCtrlR)) {
      ++droppedKeys_;
      *message = "the key queue is full";
      return false;
    }
    return true;
  }
  if (action == "quit") {
    quit_ = true;
    return true;
  }
  if (action == "hangup") {
    if (engine_.ended()) {
      *message = "the session has ended";
      return false;
    }
    // Drops a half-filled dialog so that Pump types nothing more while the session is ending.
    typing_.reset();
    engine_.RequestHangup();
    return true;
  }
  if (action == "refresh") {
    engine_.RequestRefresh();
    return true;
  }
  *message = "the Controller has no \"" + action + "\" (hangup, refresh, reboot, fetch, send, quit)";
  return false;
}

}  // namespace ctl
