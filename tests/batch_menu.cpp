/*
 * Runs the two batch choices of the Tests menu over one shared record, batch_. Both first go
 * through AskBatchFileName, which completes the typed name and has LoadBatchFile fill the record
 * from the file or as a new one. A run then copies the record's settings and masks into the
 * runner's settings and starts the selected tests, while the editor changes the record itself and
 * writes it on End. The loops that wait for the user are bounded by kStepLimit or kAskLimit, so
 * they finish even on endless input.
 */
#include "tests/batch_menu.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/record_io.h"
#include "tests/batch_file_io.h"
#include "tests/test_settings_dialog.h"

namespace kv {
namespace {

// Function keys arrive as 256 plus the scan code: F3 is 256 + 61, F4 is 256 + 62.
constexpr uint16_t kF3 = 317, kF4 = 318, kSpace = ' ';
constexpr uint8_t kCheckMark = 254;
constexpr int kVisibleRows = 16;
constexpr int kNameField = 50;

}  // namespace

std::string CompleteBatchPath(std::string_view typed, char currentDrive, std::string_view programDirectory) {
  std::string t;
  for (char ch : typed) t += char(std::toupper(uint8_t(ch)));
  while (!t.empty() && uint8_t(t.back()) <= ' ') t.pop_back();
  size_t start = 0;
  while (start < t.size() && t[start] == ' ') ++start;
  t = t.substr(start);
  std::string drive;
  if (t.size() >= 2 && t[1] == ':') {
    drive = t.substr(0, 2);
    t = t.substr(2);
  } else {
    drive = std::string(1, currentDrive) + ":";
  }
  std::string dir, name = t;
  const size_t slash = t.find_last_of('\\');
  if (slash != std::string::npos) {
    dir = t.substr(0, slash + 1);
    name = t.substr(slash + 1);
  } else {
    // The program's directory, which carries its own drive.
    std::string pd(programDirectory);
    if (pd.size() >= 2 && pd[1] == ':') {
      // A drive that is still the current one gives way to the program's, so a bare name typed
      // while another drive is current lands beside the program.
      if (drive == std::string(1, currentDrive) + ":") drive = pd.substr(0, 2);
      pd = pd.substr(2);
    }
    dir = pd;
  }
  // Cut at the first dot, so MY.OLD.TXT becomes MY before the fixed extension is added.
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  std::string path = MakePath(drive, dir, name, ".KVB");
  return path.size() <= kBatchPathLimit ? path : std::string();
}

void BatchMenu::Run() {
  for (int step = 0; step < kStepLimit; ++step) {
    const uint16_t choice = PickList(client_, r_.testsColumn() + 2, 4, lastChoice_, client_.Text("TBAT"),
                                     r_.LongText("Run batch test file$Create/edit batch test file$"));
    if (choice > 1) return;
    lastChoice_ = choice;
    const uint16_t saved = SaveScreen(client_);
    if (choice == 0)
      RunBatchFile();
    else
      EditBatchFile();
    if (saved) RestoreScreen(client_, saved);
  }
}

// Asks until a name leads to a loaded or new record, or Esc ends it. A path that is too long, a
// missing file where one is required and a file that will not load each lead to another round.
bool BatchMenu::AskBatchFileName(int row, bool mustExist) {
  ServiceClient& c = client_;
  OpenWindow(c, r_.testsColumn() + 2, row, 65, 1, c.Text("Batch Test File Name"), false);
  SetPromptLine(c, c.Text(""));
  for (int ask = 0; ask < kAskLimit; ++ask) {
    const pc::FarPtr field = c.Text(FieldText(batch_.filePath), 1);
    const uint16_t key = EditText(c, 1, 0, kNameField, field);
    if (key == key::kEsc) return false;
    char typed[ServiceClient::kTextSlotSize] = {};
    // The edit happens in the overlay's memory, so the result is read back from the address handed
    // to EditText. Reading one byte less than the array keeps its last zero as the terminator.
    c.memory().ReadFar(field.seg, field.off, typed, sizeof typed - 1);
    const std::string path = CompleteBatchPath(typed, CurrentDrive(c), directory_);
    if (path.empty()) continue;
    SetFieldText(batch_.filePath, path);
    if (mustExist && !FileExists(c, c.Text(path))) {
      SetFieldText(batch_.filePath, "");
      continue;
    }
    if (LoadBatchFile()) return true;
  }
  return false;
}

bool BatchMenu::LoadBatchFile() {
  ServiceClient& c = client_;
  TestSettings& s = r_.settings();
  BuildTestList(s, r_.testsColumn());
  // The record becomes a new file first: that is the result for a path that does not exist yet,
  // and it clears what an earlier file left behind.
  NewBatchFile(batch_, s);
  const std::string path(FieldText(batch_.filePath));
  if (!FileExists(c, c.Text(path))) return true;
  const uint16_t handle = OpenFileRead(c, c.Text(path));
  if (handle == 0) return false;
  // Byte by byte up to one past the largest file, so a short file or a
  // long one shows as what it is.
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i <= kBatchMaxFileBytes; ++i) {
    const int16_t b = ReadByte(c, handle);
    if (b < 0) break;
    bytes.push_back(uint8_t(b));
  }
  CloseFile(c, handle);
  if (!ParseBatchFile(bytes, batch_)) {
    NewBatchFile(batch_, s);
    return false;
  }
  // Comes last because the ranges depend on flags just read from the file.
  ApplyMachineRanges(batch_, r_.facts());
  return true;
}

bool BatchMenu::SaveBatchFile() {
  ServiceClient& c = client_;
  const std::vector<uint8_t> bytes = SerializeBatchFile(batch_);
  // WriteWholeFile takes a far pointer, so the image is copied into fileBuffer_ first; that buffer
  // must have room for the largest file.
  c.memory().WriteFar(fileBuffer_.seg, fileBuffer_.off, bytes.data(), bytes.size());
  return WriteWholeFile(c, c.Text(FieldText(batch_.filePath)), fileBuffer_, uint16_t(bytes.size()));
}

void BatchMenu::RunBatchFile() {
  if (!AskBatchFileName(6, true)) return;
  TestSettings& s = r_.settings();
  BuildTestList(s, r_.testsColumn());
  const BatchSelection sel = SelectFromBatch(batch_, s, r_.facts());
  // Tested before `applicable`, since an empty file has nothing applicable either and would get
  // the other message.
  if (sel.present == 0) {
    MessageBox(client_, client_.Text("This Batch Test File is empty."));
    return;
  }
  if (sel.applicable == 0) {
    MessageBox(client_, client_.Text("This Batch Test File does not apply to this computer."));
    return;
  }
  CopySettingsFromBatch(batch_, s);
  s.disketteMask = batch_.disketteMask;
  s.fixedDiskMask = batch_.fixedDiskMask;
  s.serialMask = batch_.serialMask;
  s.parallelMask = batch_.parallelMask;
  // Set only around the run. The settings and masks copied above stay in the runner's settings
  // afterwards.
  s.batchMode = 1;
  RedrawMenus(client_);
  r_.RunSelection();
  s.batchMode = 0;
}

// Rows 1 to 16 show the entries from `first` on, and row 0 is left to the heading. Rows past the
// end are cleared too, so a collapsed subtree leaves nothing behind. Titles are looked up in a
// scratch record, not in the runner's settings.
void BatchMenu::DrawEntries(int first) {
  ServiceClient& c = client_;
  auto scratch = std::make_unique<TestSettings>();
  for (int row = 1; row <= kVisibleRows; ++row) {
    ClearToEndOfRow(c, 0, row);
    const int i = first + row - 1;
    if (i >= batch_.entryCount) continue;
    const uint32_t entry = batch_.entries[i];
    const uint32_t id = entry & kTestIdMask;
    DescribeTest(*scratch, id, 0);
    int column = 1;
    std::string_view title = FieldText(scratch->groupTitle);
    // The test number is looked at first because a test can have a subgroup number as well;
    // 0x90002 has none and still belongs in the test column.
    if (TestOf(id) != 0) {
      column = 11;
      title = FieldText(scratch->testTitle);
    } else if (SubgroupOf(id) != 0) {
      column = 6;
      title = FieldText(scratch->subgroupTitle);
    }
    UseInfoColor1(c);
    PutText(c, column, row, c.Text("[ ] " + std::string(title)));
    if (entry & kTestSelected) {
      UseOptionKeyColor(c);
      RepeatCharAcross(c, column + 1, row, kCheckMark, 1);
    }
  }
}

void BatchMenu::PrintBatchFile() {
  ServiceClient& c = client_;
  const std::string heading = "Batch Testing file " + std::string(FieldText(batch_.filePath));
  if (BeginPrint(c, c.Text(heading), c.Text("", 1), true)) {
    auto scratch = std::make_unique<TestSettings>();
    PrintEchoOn(c);
    // Each entry as the list shows it, "*" in the brackets when selected.
    for (int i = 0; i < batch_.entryCount; ++i) {
      const uint32_t id = batch_.entries[i] & kTestIdMask;
      DescribeTest(*scratch, id, 0);
      std::string line = (batch_.entries[i] & kTestSelected) ? "[*] " : "[ ] ";
      int column = 1;
      if (TestOf(id) != 0) {
        column = 11;
        line += FieldText(scratch->testTitle);
      } else if (SubgroupOf(id) != 0) {
        column = 6;
        line += FieldText(scratch->subgroupTitle);
      } else {
        line += FieldText(scratch->groupTitle);
      }
      // The lines are echoed to the print as they are drawn, so one screen row serves them in
      // turn; the editor's loop repaints the list afterwards.
      ClearToEndOfRow(c, 0, 1);
      PutText(c, column, 1, c.Text(line));
    }
    PrintEchoOff(c);
    EndPrint(c);
  }
  auto s = std::make_unique<TestSettings>();
  CopySettingsFromBatch(batch_, *s);
  EditTestSettings(c, r_.facts(), *s, 0, true, kAllMemoryKinds, false, true);
  EditBatchDevices(true);
}

void BatchMenu::EditBatchFile() {
  ServiceClient& c = client_;
  if (!AskBatchFileName(7, false)) return;
  OpenWindow(c, r_.testsColumn() + 2, 7, 75, kVisibleRows + 1, c.Text("Create/edit batch test file"), true);
  UseHeadingColor(c);
  PutText(c, 1, 0, c.Text("Batch Testing file " + std::string(FieldText(batch_.filePath))));
  SetPromptLine(c, r_.LongText("\263F3 Settings\263F4 Devices\263\030\031 Select test\263Space on/off\263End Save"));
  int cursor = 0, first = 0;
  for (int step = 0; step < kStepLimit; ++step) {
    const int n = batch_.entryCount;
    // Pulls the cursor back after a page jump beyond either end and after a collapse that
    // shortened the list. The window then follows: cursor 16 with first 0 gives first = 1.
    cursor = std::clamp(cursor, 0, std::max(0, n - 1));
    if (cursor < first) first = cursor;
    if (cursor >= first + kVisibleRows) first = cursor - kVisibleRows + 1;
    DrawEntries(first);
    HighlightRow(c, uint16_t(cursor - first + 1));
    const uint16_t key = GetKeyUpper(c);
    UnhighlightRow(c, uint16_t(cursor - first + 1));
    switch (key) {
      case key::kUp: cursor = cursor > 0 ? cursor - 1 : n - 1; break;
      case key::kDown: cursor = cursor + 1 < n ? cursor + 1 : 0; break;
      case key::kPgUp: cursor -= kVisibleRows; break;
      case key::kPgDn: cursor += kVisibleRows; break;
      case key::kHome: cursor = 0; break;
      // Row 1 shows entry `first`, so a click in row 5 with first = 10 is entry 14. Clicks on the
      // heading or below the last entry are ignored.
      case key::kClickNothing: {
        uint16_t column = 0, row = 0;
        GetMouseCell(c, &column, &row);
        if (row < 1 || row > kVisibleRows || first + row - 1 >= n) break;
        cursor = first + row - 1;
        BatchSelect(batch_, batch_.entries[cursor], !(batch_.entries[cursor] & kTestSelected));
        break;
      }
      case kSpace:
        if (cursor < n) BatchSelect(batch_, batch_.entries[cursor], !(batch_.entries[cursor] & kTestSelected));
        break;
      case kF3: {
        // Edited as a copy, so leaving the dialog without accepting changes nothing in the record.
        auto s = std::make_unique<TestSettings>();
        CopySettingsFromBatch(batch_, *s);
        if (EditTestSettings(c, r_.facts(), *s, 0, true, kAllMemoryKinds, false, false)) CopySettingsToBatch(*s, batch_);
        break;
      }
      case kF4: EditBatchDevices(false); break;
      case key::kF10: PrintBatchFile(); break;
      case key::kEnd:
        if (!SaveBatchFile()) ShowErrorLine(c, c.Text("Unable to write batch test file"));
        return;
      case key::kEsc: return;
      default: break;
    }
  }
}

void BatchMenu::EditBatchDevices(bool printOnly) {
  ServiceClient& c = client_;
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, 30, 4, 30, 17, c.Text("Edit Batch Test Devices"), false);
  struct Row {
    const char* text;
    uint8_t* mask;
    int bit;
  };
  // These copies take the changes and only Enter writes them back, so Esc and the print-only call
  // leave the record alone.
  uint8_t masks[4] = {batch_.disketteMask, batch_.fixedDiskMask, batch_.serialMask, batch_.parallelMask};
  // A null mask marks a heading; drawing, cursor and mouse go by that.
  const Row rows[17] = {
      {"Diskette Drives", nullptr, 0}, {"[ ] Drive 0", &masks[0], 0}, {"[ ] Drive 1", &masks[0], 1},
      {"[ ] Drive 2", &masks[0], 2},   {"[ ] Drive 3", &masks[0], 3}, {"Fixed Disk Drives", nullptr, 0},
      {"[ ] Drive 0", &masks[1], 0},   {"[ ] Drive 1", &masks[1], 1}, {"Serial Ports", nullptr, 0},
      {"[ ] COM1:", &masks[2], 0},     {"[ ] COM2:", &masks[2], 1},   {"[ ] COM3:", &masks[2], 2},
      {"[ ] COM4:", &masks[2], 3},     {"Parallel Ports", nullptr, 0}, {"[ ] LPT1:", &masks[3], 0},
      {"[ ] LPT2:", &masks[3], 1},     {"[ ] LPT3:", &masks[3], 2},
  };
  auto draw = [&] {
    for (int i = 0; i < 17; ++i) {
      if (rows[i].mask) {
        UseInfoColor1(c);
        PutText(c, 1, i, c.Text(rows[i].text));
        UseOptionKeyColor(c);
        RepeatCharAcross(c, 2, i, (*rows[i].mask >> rows[i].bit) & 1 ? kCheckMark : ' ', 1);
      } else {
        UseHeadingColor(c);
        PutText(c, 1, i, c.Text(rows[i].text));
      }
    }
  };
  draw();
  if (printOnly) {
    PrintWindow(c, c.Text("Edit Batch Test Devices"), false);
  } else {
    SetPromptLine(c, c.Text("\263\030\031 Select device\263Space Select\263Enter Save"));
    int cursor = 1;
    for (int step = 0; step < kStepLimit; ++step) {
      HighlightRow(c, uint16_t(cursor));
      const uint16_t key = GetKeyUpper(c);
      UnhighlightRow(c, uint16_t(cursor));
      if (key == key::kEsc) break;
      if (key == key::kEnter) {
        batch_.disketteMask = masks[0];
        batch_.fixedDiskMask = masks[1];
        batch_.serialMask = masks[2];
        batch_.parallelMask = masks[3];
        break;
      }
      if (key == key::kUp || key == key::kDown) {
        const int dir = key == key::kUp ? -1 : 1;
        // Steps over headings and wraps around: Up from row 1 meets heading 0, goes on to (0 - 1 +
        // 17) % 17 = 16 and stops at LPT3. The table needs at least one selectable row for this to
        // end.
        do cursor = (cursor + dir + 17) % 17;
        while (!rows[cursor].mask);
      } else if (key == kSpace && rows[cursor].mask) {
        *rows[cursor].mask = uint8_t(*rows[cursor].mask ^ (1u << rows[cursor].bit));
      } else if (key == key::kClickNothing) {
        uint16_t column = 0, row = 0;
        GetMouseCell(c, &column, &row);
        if (row < 17 && rows[row].mask) {
          cursor = row;
          *rows[cursor].mask = uint8_t(*rows[cursor].mask ^ (1u << rows[cursor].bit));
        }
      }
      draw();
    }
  }
  if (saved) RestoreScreen(c, saved);
}

}  // namespace kv
