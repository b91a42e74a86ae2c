#include "mainmenu/log_viewer.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "dosapi/bios_data_area.h"
#include "mainmenu/log_reader.h"
#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/log_control.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

constexpr int kLogRows = 15;
constexpr uint16_t kNoFormatKey = 0xFFFF;
constexpr int kKeyLimit = 100000;

void UseColour(ServiceClient& c, char colour) {
  switch (colour) {
    case 'h': UseHeadingColor(c); break;
    case 'o': UseOptionKeyColor(c); break;
    default: UseInfoColor1(c); break;
  }
}

// Clears the row and draws each field at its column; the blank at column
// 0 starts a new line when the row goes to a print.
void DrawLogRecord(ServiceClient& c, std::span<const uint8_t> used, int n, int row) {
  ClearToEndOfRow(c, 0, row);
  PutText(c, 0, row, c.Text(" "));
  std::string record;
  if (!ReadLogRecord(used, n, record)) return;
  for (const LogField& f : LogFields(record)) {
    const LogFieldPlace place = LogFieldPlaceOf(f.code);
    if (place.column < 0 || f.text.empty()) continue;
    UseColour(c, place.colour);
    PutText(c, place.column, row, c.Text(f.text));
  }
}

void SetKeyId(ServiceClient& c, pc::FarPtr control, const std::string& key) {
  const uint16_t at = uint16_t(control.off + offsetof(LogControl, keyId));
  for (size_t i = 0; i < sizeof(LogControl::keyId); ++i)
    c.memory().Write8(control.seg, uint16_t(at + i), i < key.size() && i < sizeof(LogControl::keyId) - 1 ? uint8_t(key[i]) : 0);
}

}  // namespace

void ViewLog(ServiceClient& c, pc::FarPtr logControl, int logColumn, const LogViewerHooks& hooks) {
  OpenWindow(c, logColumn, 3, 32, 1, pc::FarPtr{}, false);
  UseHeadingColor(c);
  PutTextCentred(c, 15, 0, kLogSearching);
  const LogControl control = ReadRecord<LogControl>(c.memory(), logControl);
  const std::vector<uint8_t> used = ReadLogBytes(c.memory(), control);
  const int lines = LogRecordCount(used) - 1;

  auto openLogWindow = [&] {
    OpenWindow(c, 0, 1, 78, 16, c.Text(kLogWindowTitle), true);
    UseHeadingColor(c);
    PutText(c, 1, 0, c.Text(kLogHeading));
  };
  openLogWindow();
  uint16_t cursor = 0, first = 0;
  for (int turn = 0; turn < kKeyLimit; ++turn) {
    for (int row = 1; row <= kLogRows; ++row) DrawLogRecord(c, used, first + row, row);
    if (lines <= 2) {
      UseOptionKeyColor(c);
      PutText(c, 1, 2, c.Text(kLogEmpty));
    }
    auto keyUnderCursor = [&] {
      const std::string key = FindRecordKey(used, first + cursor + 1);
      SetKeyId(c, logControl, key.empty() ? kTipsIndexKey : key);
      return key;
    };
    keyUnderCursor();
    const bool online = IsOnline(c);
    std::string prompt = kLogPromptChip;
    if (!online) prompt += kLogPromptTips;
    prompt += kLogPromptView;
    SetPromptLine(c, c.Text(prompt));
    const uint16_t k = ScrollList(c, kNoFormatKey, kLogRows, uint16_t(std::max(lines, 0)), &cursor, &first);
    if (k == key::kEsc) return;
    // The list moves its cursor before it hands a key back: the tips are
    // those of the record the cursor is on now.
    const std::string key = keyUnderCursor();
    if (k == key::kF7) {
      std::string record;
      ReadLogRecord(used, first + cursor + 1, record);
      const MemoryErrorRef ref = MemoryErrorOf(record);
      if (hooks.chipLookup) hooks.chipLookup(ref.address, ref.bits);
      // The lookup's window took the screen: the log's comes back.
      DrawMenuScreen(c);
      openLogWindow();
    } else if (k == key::kF8 && !online) {
      if (hooks.tips) hooks.tips(key.empty() ? kTipsIndexKey : key);
    } else if (k == key::kF9 && !online) {
      if (hooks.tips) hooks.tips(kTipsIndexKey);
    } else if (k == key::kF10) {
      if (BeginPrint(c, c.Text(kLogWindowTitle), pc::FarPtr{}, true)) {
        PrintEchoOn(c);
        for (int n = 0; n <= lines; ++n) DrawLogRecord(c, used, n, 0);
        EndPrint(c);
      }
    }
  }
}

namespace {

constexpr std::array<const char*, 5> kStoredInfoText = {"All Information", "Test Results Only",
                                                        "Benchmark Results Only", "Test Failures Only", "None"};
constexpr int kValueColumn = 21;
constexpr uint16_t kFileNameWidth = 31;

struct LogSettings {
  uint8_t storedInfo, device, site;
  std::string fileName;
};

class SettingsDialog {
 public:
  SettingsDialog(ServiceClient& c, pc::FarPtr block) : c_(c), block_(ReadRecord<OverlayBlock>(c.memory(), block)) {}

  bool Offered(int device, int site) {
    if (device < kLogToLpt1) return true;
    const int lpt = device - kLogToLpt1;
    if (site == 1) return block_.controllerPrinters[lpt] != 0;
    return c_.memory().Read16(bda::kSegment, uint16_t(bda::kLptBase + 2 * lpt)) != 0;
  }
  // The next offered device from `device` in direction `step`.
  int Step(int device, int step, int site) {
    for (int i = 0; i < 5; ++i) {
      device = (device + step + 5) % 5;
      if (Offered(device, site)) return device;
    }
    return kLogDisplayOnly;
  }
  bool linkActive() const { return block_.linkActive != 0; }

 private:
  ServiceClient& c_;
  OverlayBlock block_;
};

}  // namespace

void EditLogSettings(ServiceClient& c, pc::FarPtr logControl, pc::FarPtr block, int logColumn,
                     const std::function<void()>& restart) {
  const LogControl control = ReadRecord<LogControl>(c.memory(), logControl);
  SettingsDialog dialog(c, block);
  LogSettings s{uint8_t(std::min<int>(control.storedInfo, 4)), uint8_t(std::min<int>(control.logDevice, 4)),
                uint8_t(control.logSite ? 1 : 0), std::string(FieldText(control.fileName))};
  const bool link = dialog.linkActive();
  if (!link) s.site = 0;
  if (!dialog.Offered(s.device, s.site)) s.device = kLogDisplayOnly;
  const int lastRow = link ? 3 : 2;
  OpenWindow(c, logColumn + 2, 4, 55, lastRow + 1, pc::FarPtr{}, false);
  // The file name is edited in place in the text area's second slot.
  const pc::FarPtr nameBuffer = c.Text(s.fileName, 1);
  int row = 0;
  for (int turn = 0; turn < kKeyLimit; ++turn) {
    UseHeadingColor(c);
    for (int r = 0; r <= lastRow; ++r) ClearToEndOfRow(c, 0, r);
    PutTextRight(c, 20, 0, "Information stored:");
    PutTextRight(c, 20, 1, "Log to device:");
    if (s.device == kLogToFile) PutTextRight(c, 20, 2, "File name:");
    if (link) PutTextRight(c, 20, 3, "Log to site:");
    UseInfoColor1(c);
    PutText(c, kValueColumn, 0, c.Text(kStoredInfoText[s.storedInfo]));
    if (s.device == kLogDisplayOnly) PutText(c, kValueColumn, 1, c.Text("Display only"));
    else if (s.device == kLogToFile) PutText(c, kValueColumn, 1, c.Text("File "));
    else PutText(c, kValueColumn, 1, c.Text(std::string("LPT") + char('0' + s.device - 1) + ":"));
    if (s.device == kLogToFile) PutText(c, kValueColumn, 2, c.Text(s.fileName));
    if (link) PutText(c, kValueColumn, 3, c.Text(s.site ? "Controller" : "Remote"));
    HighlightRow(c, uint16_t(row));
    std::string prompt = "\263\030\031 Select setting";
    prompt += row == 2 ? "\263Type Filename" : "\263\033\032 Change setting";
    prompt += "\263Enter Save";
    SetPromptLine(c, c.Text(prompt));
    uint16_t k;
    if (row == 2) {
      for (size_t i = 0; i <= kFileNameWidth; ++i)
        c.memory().Write8(nameBuffer.seg, uint16_t(nameBuffer.off + i), i < s.fileName.size() ? uint8_t(s.fileName[i]) : 0);
      k = EditText(c, kValueColumn, 2, kFileNameWidth, nameBuffer);
      std::string name;
      for (size_t i = 0; i < kFileNameWidth; ++i) {
        const uint8_t ch = c.memory().Read8(nameBuffer.seg, uint16_t(nameBuffer.off + i));
        if (ch == 0) break;
        name.push_back(char(ch));
      }
      if (k != key::kEsc) s.fileName = TrimRight(name);
    } else {
      k = GetKeyUpper(c);
    }
    UnhighlightRow(c, uint16_t(row));
    const bool fileRow = s.device == kLogToFile;
    if (k == key::kEnter) {
      LogControl updated = ReadRecord<LogControl>(c.memory(), logControl);
      updated.storedInfo = s.storedInfo;
      updated.logDevice = s.device;
      updated.logSite = s.site;
      SetFieldText(updated.fileName, s.fileName);
      WriteRecord(c.memory(), logControl, updated);
      if (restart) restart();
      return;
    }
    if (k == key::kEsc) return;
    if (k == key::kUp) {
      row = row == 0 ? lastRow : row - 1;
      if (row == 2 && !fileRow) row = 1;
    } else if (k == key::kDown) {
      row = row == lastRow ? 0 : row + 1;
      if (row == 2 && !fileRow) row = link ? 3 : 0;
    } else if (k == key::kLeft || k == key::kRight) {
      const int step = k == key::kLeft ? -1 : 1;
      if (row == 0) s.storedInfo = uint8_t((s.storedInfo + step + 5) % 5);
      if (row == 1) s.device = uint8_t(dialog.Step(s.device, step, s.site));
      if (row == 3) {
        s.site ^= 1;
        // A printer the new site lacks gives way to the next it has.
        if (!dialog.Offered(s.device, s.site)) s.device = uint8_t(dialog.Step(s.device, 1, s.site));
      }
    }
  }
}

}  // namespace kv
