#include "output/print_job.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "dosapi/bios_data_area.h"
#include "ui/fields.h"

namespace kv {
namespace {
constexpr int kBottomRow = PromptLine::kRow;
constexpr int kScreenColumns = 80;
constexpr int kLastWindowRow = 23;  // row 24 is the prompt line
constexpr int kFileNameColumn = 22;
constexpr int kFileNameWidth = 41;

// INT 17h status bits.
constexpr int kStatusTimeout = 0x01;
constexpr int kStatusError = 0x08;
constexpr int kStatusSelected = 0x10;
constexpr int kStatusPaperOut = 0x20;
// Clear while the printer is busy. Together with kStatusSelected it makes 90h, the value of
// print_status::kReady.
constexpr int kStatusNotBusy = 0x80;

constexpr uint8_t kFormFeed = 12;

// The bar is written in octal because an octal escape ends after three digits. In hex, the C of "C
// Controller" would be read as one more digit of the escape.
constexpr char kSendToPrompt[] = "Send to\263C Controller\263R Remote\263";
constexpr char kPrintToPrompt[] = "Print to\263F File\263";
constexpr char kFileNamePrompt[] = "Filename to print to:";
constexpr char kFileExistsPrompt[] = "File already exists\263A Add to it\263R Rewrite it\263";
constexpr char kRetryLegend[] = "\263Enter Retry\263Esc Abort\263";

// One decimal digit per nibble: 59h gives 5 * 10 + 9 = 59.
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

std::string TwoDigits(int v) {
  char buf[8];
  // The clamp keeps the result at two characters, so a bad clock value can't shift the columns of
  // the date and time.
  std::snprintf(buf, sizeof buf, "%02d", std::clamp(v, 0, 99));
  return buf;
}

// Line-drawing characters a printer may not have, and control codes that
// would act on it, go out as plain characters.
uint8_t Printable(uint8_t ch) {
  // Codes from 32 up that are not listed pass unchanged, so frame corners such as DAh reach the
  // printer as they are.
  switch (ch) {
    case 0xB3:
      return '|';
    case 0xC4:
      return '-';
    case 0xDF:
    case 0xFE:
      return '*';
    default:
      return ch < 32 ? ' ' : ch;
  }
}

// The order of the tests matters. Esc is 1Bh, which has the selected bit set and would otherwise
// read as a busy timeout. 88h lacks the selected bit and gives offline, B8h gives out of paper,
// 98h gives printer error, and 18h falls through to busy timeout.
const char* StatusMessage(int status) {
  if (status == print_status::kEsc) return "ESC was pressed";
  if (!(status & kStatusSelected)) return "Printer may be offline";
  if (status & kStatusPaperOut) return "Printer may be out of paper";
  if (status & kStatusNotBusy) return "Printer error";
  return "Printer busy timeout";
}

// The bottom row, taken and put back whole.
struct SavedRow {
  explicit SavedRow(Screen& screen) : screen_(screen) {
    for (int c = 0; c < kScreenColumns; ++c) cells_[size_t(c)] = screen_.ReadCell(c, kBottomRow);
  }
  ~SavedRow() {
    for (int c = 0; c < kScreenColumns; ++c) screen_.WriteCell(c, kBottomRow, cells_[size_t(c)]);
  }
  // A copy would write the old row back a second time when it went out of scope.
  SavedRow(const SavedRow&) = delete;
  SavedRow& operator=(const SavedRow&) = delete;
  Screen& screen_;
  std::array<uint16_t, kScreenColumns> cells_{};
};

// Whole-screen coordinates for a dialog, whatever window was current.
struct FullScreen {
  explicit FullScreen(Screen& screen) : screen_(screen) { screen_.EnterFullScreen(); }
  ~FullScreen() { screen_.LeaveFullScreen(); }
  FullScreen(const FullScreen&) = delete;
  FullScreen& operator=(const FullScreen&) = delete;
  Screen& screen_;
};
}  // namespace

void SetStateText(char (&field)[PrintState::kTextBytes], std::string_view text) {
  // At most 60 bytes are copied, and the field is cleared first, so a NUL always follows and
  // nothing is left of a longer earlier text. The text must not point into the field itself, since
  // clearing would wipe it before the copy.
  const size_t n = std::min(text.size(), PrintState::kTextBytes - 1);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), n);
}

std::string_view StateText(const char (&field)[PrintState::kTextBytes]) {
  // The length is bounded because state() lets callers write the fields directly, perhaps without
  // a NUL.
  return std::string_view(field, strnlen(field, PrintState::kTextBytes));
}

PrintJob::PrintJob(KeyReader& keys, PromptLine& prompt, FileServices& files, pc::FarPtr workspace,
                   ControllerPrinter* controller)
    : keys_(keys),
      prompt_(prompt),
      files_(files),
      screen_(keys.screen()),
      workspace_(workspace),
      controller_(controller) {
  InitKernel();
}

void PrintJob::InitKernel() {
  // The handle is forgotten here, not closed, so an open job has to be ended first.
  state_ = PrintState{};
  state_.device = 1;
}

void PrintJob::AttachTo(ScreenHooks& hooks) {
  // Both hooks keep a pointer to this job, so it must outlive them. The result of PrintAt is
  // dropped here; a failure shows later through the aborted flag and EndPrint.
  hooks.printEchoOn = [this] { return state_.printing != 0; };
  hooks.printText = [this](int column, std::string_view text) { PrintAt(column, text); };
}

// --- date and time ---

std::string PrintJob::GetDateText() {
  pc::Regs r;
  r.SetAh(0x04);
  screen_.cpu().Int(0x1A, r);
  int month, day, year;
  // Carry clear means the clock chip answered, in BCD: CX = 1991h and DX = 1221h become
  // 12-21-1991. The DOS call below returns plain binary numbers, so they are used without
  // conversion.
  if (!r.Cf()) {
    month = FromBcd(r.Dh());
    day = FromBcd(r.Dl());
    year = FromBcd(r.Ch()) * 100 + FromBcd(r.Cl());
  } else {  // no clock chip (PC/XT): DOS keeps the date
    r = pc::Regs{};
    r.SetAh(0x2A);
    screen_.cpu().Int(0x21, r);
    month = r.Dh();
    day = r.Dl();
    year = r.Cx();
  }
  // TwoDigits stops at 99, so the year goes out in two halves: 2003 becomes "20" and "03".
  return TwoDigits(month) + "-" + TwoDigits(day) + "-" + TwoDigits(year / 100) + TwoDigits(year % 100);
}

std::string PrintJob::GetTimeText() {
  pc::Regs r;
  r.SetAh(0x02);
  screen_.cpu().Int(0x1A, r);
  int hours, minutes, seconds;
  if (!r.Cf()) {
    hours = FromBcd(r.Ch());
    minutes = FromBcd(r.Cl());
    seconds = FromBcd(r.Dh());
  } else {
    r = pc::Regs{};
    r.SetAh(0x2C);
    screen_.cpu().Int(0x21, r);
    hours = r.Ch();
    minutes = r.Cl();
    seconds = r.Dh();
  }
  return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

// --- characters, lines and pages ---

int PrintJob::BiosPrinter(uint8_t function, uint8_t ch) {
  pc::Regs r;
  r.SetAh(function);
  r.SetAl(ch);
  // The BIOS counts printers from 0, so LPT1 is DX = 0. The device must be 1 to 3 here, which
  // OpenDevice checks before a job starts.
  r.SetDx(uint16_t(state_.device - 1));
  screen_.cpu().Int(0x17, r);
  return r.Ah();
}

bool PrintJob::LocalPrinterExists(int n) {
  return screen_.memory().Read16(bda::kSegment, uint16_t(bda::kLptBase + 2 * (n - 1))) != 0;
}

void PrintJob::Fail() {
  // The handle is kept, so EndJob can still close the file or cancel the job at the Controller.
  state_.aborted = 1;
  state_.printing = 0;
}

bool PrintJob::PrintChar(uint8_t ch) {
  // Aborted is tested before printing because Fail clears printing too; the other way round, a
  // dead job would report success. With echo merely off, characters are dropped and count as
  // printed.
  if (state_.aborted) return false;
  if (!state_.printing) return true;
  // Control codes are where a long job looks at the keyboard.
  if (ch < 32 && keys_.CheckEscape() && !PrintError(print_status::kEsc)) return false;
  const bool ok = state_.device == 0 ? PrintCharToFile(ch) : PrintCharToPrinter(ch);
  if (!ok) Fail();
  return ok;
}

uint32_t PrintJob::BiosTicks() {
  return screen_.memory().Read32(kBiosDataSegment, kTickCountOffset);
}

bool PrintJob::OutOfTime(uint32_t startTicks) {
  // Attempts to the Controller are paced by its answers; only a local
  // printer's are counted in milliseconds that key checks can stretch.
  if (Controller()) return false;
  uint32_t now = BiosTicks();
  if (now < startTicks) now += kTicksPerDay;  // past midnight
  return uint64_t(now - startTicks) * kTickMsNum >= uint64_t(state_.retryLimit) * kTickMsDen;
}

bool PrintJob::PrintCharToPrinter(uint8_t ch) {
  for (int retries = 0; retries < kMaxRetries; ++retries) {
    int status = 0;
    const uint32_t startTicks = BiosTicks();
    for (int attempt = 1;; ++attempt) {
      if (Controller()) {
        status = controller_->RemotePrintChar(ch);
        if (status == print_status::kReady) return true;
      } else {
        status = BiosPrinter(0x02);
        if (status == print_status::kReady) {
          // A time-out or error on the print call means the byte was not
          // taken: try again like any other not-ready status.
          status = BiosPrinter(0x00, ch);
          if (!(status & (kStatusTimeout | kStatusError))) return true;
        }
      }
      if (!state_.noEscPolling && attempt % kEscPollInterval == 0 && keys_.CheckEscape())
        status = print_status::kEsc;
      if (attempt >= state_.retryLimit || status == print_status::kEsc || OutOfTime(startTicks)) break;
      keys_.sound().Delay(1);
    }
    if (!PrintError(status)) return false;
  }
  return false;
}

bool PrintJob::PrintCharToFile(uint8_t ch) {
  for (int retries = 0; retries < kMaxRetries; ++retries) {
    int result;
    if (Controller()) {
      result = controller_->RemotePrintChar(ch);
      if (result == print_status::kReady) return true;
    } else {
      // A short write (disk full) is a failed write, not a lost byte.
      if (files_.WriteByte(state_.handle, ch) == 1) return true;
      result = print_status::kWriteError;
    }
    // An Esc reply from the Controller is the one result that can be retried here. Other failures,
    // and Esc while noEscPolling is set, end as a write error with no second try.
    if (result == print_status::kEsc && !state_.noEscPolling) {
      if (PrintError(print_status::kEsc)) continue;
      return false;
    }
    PrintError(print_status::kWriteError);
    return false;
  }
  return false;
}

bool PrintJob::RawChar(uint8_t ch) { return PrintChar(ch); }

bool PrintJob::PrintText(std::string_view text) {
  for (char c : text) {
    if (!PrintChar(uint8_t(c)) || state_.aborted) return false;
    // Counted after the character is accepted, so the column matches what went out.
    ++state_.column;
  }
  return true;
}

bool PrintJob::PrintAt(int column, std::string_view text) {
  column = std::clamp(column, 0, 255);
  // Printing can't move left, so a smaller column starts a new line. After "body" at column 4 the
  // position is 8; text for column 2 then ends the line and is preceded by two blanks.
  if (column < state_.column && !NewLine()) return false;
  while (state_.column < column)
    if (!PrintText(" ")) return false;
  return PrintText(text);
}

bool PrintJob::NewLine() {
  if (!RawChar('\r') || !RawChar('\n')) return false;
  state_.column = 0;
  ++state_.line;
  // This ends in PageHeading, which itself calls NewLine. The recursion stops because PageEnd has
  // set the line back to 1.
  if (state_.line > kLastBodyLine) return PageHeading(true);
  return true;
}

bool PrintJob::PageEnd() {
  bool ok = true;
  if (state_.device >= 1) {
    ok = RawChar(kFormFeed);
  } else {
    if (state_.line == 0) state_.line = 61;
    while (ok && state_.line < kFilePageLines) {
      ok = RawChar('\r') && RawChar('\n');
      ++state_.line;
    }
  }
  state_.column = 0;
  state_.line = 1;
  return ok && RawChar('\r') && RawChar('\n');
}

bool PrintJob::PageHeading(bool force) {
  const bool newPage = force || state_.line > kLastHeadingLine;
  // On the same page, three line ends set the new heading apart from earlier output, and no date
  // or time is printed.
  bool ok = newPage ? PageEnd() : NewLine() && NewLine() && NewLine();
  ok = ok && PrintText(StateText(state_.title));
  if (newPage) {
    // A title holds at most 60 characters, so column 61 is still to its right and the date stays
    // on the title's row.
    ok = ok && PrintAt(kDateColumn, "Date: " + GetDateText()) && NewLine() &&
         PrintAt(kDateColumn, "Time: " + GetTimeText()) && NewLine() && NewLine();
  } else {
    ok = ok && NewLine() && NewLine() && NewLine();
  }
  ok = ok && PrintText(" ") && PrintText(StateText(state_.subtitle)) && NewLine();
  state_.column = 0;
  return ok;
}

// --- the print error ---

bool PrintJob::PrintError(int status) {
  // An Esc that is a pending menu jump is the user's choice to leave: the
  // job ends without asking. Every other failure is put to the user.
  const InputHooks& input = keys_.hooks();
  if (status == print_status::kEsc && input.menuJumpPending && input.menuJumpPending()) {
    Fail();
    return false;
  }
  const uint16_t printing = state_.printing;
  // Printing goes off while the row is up, so the echo hook reports off and screen text doesn't
  // enter the job. Aborted is set as the default outcome, which Enter alone undoes below.
  state_.printing = 0;
  state_.aborted = 1;
  bool retry = false;
  {
    // The user answers this row even while a menu jump is pending.
    IgnoreMenuJump answered(keys_);
    // Taken before the first put and restored when this block ends, after the PromptHold further
    // down has been released.
    SavedRow saved(screen_);
    auto put = [&](int column, std::string_view s) {
      for (size_t i = 0; i < s.size() && column + int(i) < kScreenColumns; ++i)
        screen_.WriteCell(column + int(i), kBottomRow, uint16_t(uint8_t(s[i]) << 8 | kErrorAttribute));
    };
    put(0, std::string(kScreenColumns, ' '));
    put(0, "\263PRINT ERROR\263");
    if (status == print_status::kOpenError || status == print_status::kWriteError) {
      put(kMessageColumn,
          status == print_status::kOpenError ? "Error opening print file" : "Error writing print file");
      keys_.WaitAnyKey();
    } else {
      const std::string_view legend = kRetryLegend;
      // The legend is 23 characters long, so it starts at column 56 and ends at 78.
      put(kScreenColumns - 1 - int(legend.size()), legend);
      put(kMessageColumn, StatusMessage(status));
      std::string bits;
      // Highest bit first: Esc, 1Bh, shows as 00011011.
      for (int b = 7; b >= 0; --b) bits.push_back((status >> b) & 1 ? '1' : '0');
      put(kStatusColumn, bits);
      PromptHold hold(prompt_);
      for (int n = 0; n < kMaxKeys; ++n) {
        const int code = keys_.GetKey();
        if (code == key::kEnter) {
          retry = true;
          break;
        }
        if (code == key::kEsc) break;
      }
    }
  }
  if (retry) {
    state_.aborted = 0;
    // Back to what it was: on while characters go out, off while the
    // device is still being opened.
    state_.printing = printing;
  }
  return retry;
}

// --- destination and device ---

pc::FarPtr PrintJob::PutName(std::string_view name) {
  // Leaves room for the NUL, so at most 63 bytes are kept. Each call overwrites the name placed
  // before it.
  const size_t n = std::min(name.size(), size_t(kWorkspaceBytes - 1));
  screen_.memory().WriteFar(workspace_.seg, workspace_.off, name.data(), n);
  screen_.memory().Write8(workspace_.seg, uint16_t(workspace_.off + n), 0);
  return workspace_;
}

bool PrintJob::TestLocalFile(bool exists, bool append) {
  const pc::FarPtr name = PutName(StateText(state_.fileName));
  // Opening the file now shows a bad name while the user can still correct it. CreateFile also
  // empties an existing file, so choosing Rewrite takes effect here, before the job starts.
  const uint16_t h = exists && append ? files_.OpenFileAppend(name) : files_.CreateFile(name);
  if (h == 0) return false;
  files_.CloseFile(h);
  return true;
}

PrintJob::NameResult PrintJob::ChooseFile() {
  PromptHold hold(prompt_);
  FieldEditor editor(keys_);
  std::string name(StateText(state_.fileName));
  for (int round = 0; round < kMaxDialogRounds; ++round) {
    prompt_.SetPromptLine(kFileNamePrompt);
    const uint8_t attribute = screen_.GetAttribute();
    screen_.UsePromptColor1();
    const int code = editor.EditText(kFileNameColumn, kBottomRow, kFileNameWidth, name);
    screen_.SetAttribute(attribute);
    if (code == key::kEsc) return NameResult::kBack;

    bool exists = false;
    if (Controller()) {
      const int reply = controller_->RemoteFileCheck(name);
      if (reply == 0 || reply == print_status::kEsc) continue;  // invalid name or no answer
      exists = reply >= 2;
    } else {
      exists = files_.FileExists(PutName(name)) != 0;
    }
    bool append = false;
    if (exists) {
      // Starts as Esc, so running out of keys goes back to the name like Esc does.
      int answer = key::kEsc;
      prompt_.SetPromptLine(kFileExistsPrompt);
      for (int n = 0; n < kMaxKeys; ++n) {
        answer = keys_.GetKeyUpper();
        if (answer == key::kEsc || answer == 'A' || answer == 'R') break;
      }
      if (answer != 'A' && answer != 'R') continue;
      append = answer == 'A';
    }
    // Stored before the test because TestLocalFile reads the name from the state.
    SetStateText(state_.fileName, name);
    // A file at the Controller is the Controller's business: nothing is
    // created or emptied here.
    if (!Controller() && !TestLocalFile(exists, append)) continue;
    state_.append = append ? 1 : 0;
    state_.device = 0;
    return NameResult::kChosen;
  }
  return NameResult::kBack;
}

bool PrintJob::ChooseDestination() {
  FullScreen whole(screen_);
  // Stays -1 until a choice is complete, so a cancelled dialog leaves no device that OpenDevice
  // would accept.
  state_.device = -1;
  state_.append = 0;
  state_.atController = 0;
  const bool session = SessionActive();
  bool askSite = session;
  for (int round = 0; round < kMaxDialogRounds; ++round) {
    if (askSite) {
      prompt_.SetPromptLine(kSendToPrompt);
      const int code = keys_.GetKeyUpper();
      if (code == key::kEsc) return false;
      if (code != 'C' && code != 'R') continue;
      // Must be set before the printers are listed, since Controller() reads it to decide whose
      // printers are offered.
      state_.atController = code == 'C' ? 1 : 0;
      askSite = false;
    }
    bool exists[4] = {};
    std::string text = kPrintToPrompt;
    for (int n = 1; n <= 3; ++n) {
      exists[n] = Controller() ? controller_->HasPrinter(n) : LocalPrinterExists(n);
      if (exists[n]) text += std::string(1, char('0' + n)) + " LPT" + char('0' + n) + "\263";
    }
    prompt_.SetPromptLine(text);
    const int code = keys_.GetKeyUpper();
    if (code == key::kEsc) {
      // During a session Esc goes back one step to the site question; without one there is no
      // earlier step, so it cancels.
      if (!session) return false;
      askSite = true;
    } else if (code >= '1' && code <= '3' && exists[code - '0']) {
      state_.device = int16_t(code - '0');
      return true;
    } else if (code == 'F') {
      if (ChooseFile() == NameResult::kChosen) return true;
      askSite = session;
    }
  }
  return false;
}

bool PrintJob::OpenDevice() {
  state_.printing = 0;
  state_.aborted = 0;
  state_.noEscPolling = 0;
  state_.retryLimit = state_.atController ? kControllerRetryLimit : kLocalRetryLimit;
  if (state_.atController && controller_ == nullptr) {
    Fail();
    return false;
  }
  if (state_.device >= 1 && state_.device <= 3) {
    for (int retries = 0; retries < kMaxRetries; ++retries) {
      int status = 0;
      const uint32_t startTicks = BiosTicks();
      for (int attempt = 1;; ++attempt) {
        status = Controller() ? controller_->RemotePrintOpen(state_.device, "", false) : BiosPrinter(0x02);
        if (status == print_status::kReady) {
          state_.handle = kOpenMark;
          return true;
        }
        if (attempt >= state_.retryLimit || OutOfTime(startTicks)) break;
        if (!Controller() && !(status & kStatusSelected)) BiosPrinter(0x01);
        if (keys_.CheckEscape()) {
          Fail();
          return false;
        }
        keys_.sound().Delay(1);
      }
      if (!PrintError(status)) return false;
    }
    Fail();
    return false;
  }
  if (state_.device != 0) {
    Fail();
    return false;
  }
  const std::string_view name = StateText(state_.fileName);
  if (Controller()) {
    if (controller_->RemotePrintOpen(0, name, state_.append != 0) == print_status::kReady) {
      state_.handle = kOpenMark;
      return true;
    }
  } else {
    const pc::FarPtr at = PutName(name);
    // Appending to a file that is not there yet starts it.
    const bool append = state_.append && files_.FileExists(at);
    const uint16_t h = append ? files_.OpenFileAppend(at) : files_.CreateFile(at);
    if (h != 0) {
      state_.handle = h;
      return true;
    }
  }
  PrintError(print_status::kOpenError);
  return false;
}

bool PrintJob::EndJob() {
  // Read before the flag is cleared below, so an aborted job is reported as failed.
  bool ok = !state_.aborted;
  if (state_.handle != 0) {
    if (Controller()) {
      if (state_.aborted) {
        controller_->RemotePrintCancel();
      } else {
        ok = controller_->RemotePrintFlush() == print_status::kReady;
      }
    } else if (state_.device == 0) {
      // CloseFile stands first so that the file is closed even when the job has already failed.
      ok = files_.CloseFile(state_.handle) != 0 && ok;
    }
  } else {
    ok = false;
  }
  state_.handle = 0;
  state_.printing = 0;
  state_.aborted = 0;
  return ok;
}

// --- services ---

int PrintJob::BeginPrint(std::string_view title, std::string_view subtitle, bool ask) {
  state_.printing = 0;
  if (state_.handle != 0) EndJob();  // a job nobody ended
  if (ask) {
    if (!ChooseDestination()) return 0;
    state_.line = 0;
  } else if (state_.aborted) {
    // A failed open leaves aborted set. Further starts without the dialog are then refused until
    // EndPrint, InitKernel or a new choice of destination clears it.
    return 0;
  }
  {
    PromptHold hold(prompt_);
    prompt_.SetPromptLine("Initializing print device...");
    if (!OpenDevice()) return 0;
  }
  SetStateText(state_.title, title);
  SetStateText(state_.subtitle, subtitle);
  prompt_.SetPromptLine("Printing " + std::string(StateText(state_.title)) + "...");
  state_.printing = 1;
  // A destination just chosen gets a fresh page; otherwise the heading may continue the current
  // one.
  if (!PageHeading(ask)) {
    EndPrint();
    return 0;
  }
  return 1;
}

int PrintJob::EndPrint() {
  bool ok = true;
  if (state_.handle != 0 && !state_.aborted) {
    // The closing line goes out even when the caller turned echo off.
    state_.printing = 1;
    ok = NewLine();
  }
  SetStateText(state_.title, "");
  SetStateText(state_.subtitle, "");
  // EndJob comes first so that it runs even when the closing line failed.
  ok = EndJob() && ok;
  return ok ? 1 : 0;
}

int PrintJob::PrintWindow(std::string_view title, bool ask) {
  if (!BeginPrint(title, "", ask)) return 0;
  // Counting restarts after the heading. At most 24 rows and the closing line follow, well short
  // of 55, so no page heading can split the window.
  state_.line = 0;
  const int left = std::max(screen_.left(), 0);
  const int right = std::min(screen_.right(), screen_.columns() - 1);
  const int bottom = std::min(screen_.bottom(), kLastWindowRow);
  bool ok = true;
  for (int row = std::max(screen_.top(), 0); ok && row <= bottom; ++row) {
    for (int column = left; ok && column <= right; ++column) {
      const char ch = char(Printable(uint8_t(screen_.ReadCell(column, row) >> 8)));
      ok = PrintText(std::string_view(&ch, 1));
    }
    ok = ok && NewLine();
  }
  // The job is ended whether or not every row went out.
  return EndPrint();
}

int PrintJob::PrintLine(int devicePlusOne, bool heading, std::string_view fileName, bool atController,
                        std::string_view text) {
  if (devicePlusOne < 1 || devicePlusOne > 4) return 0;
  // A job under way (BeginPrint) gets its own state back afterwards.
  std::optional<PrintState> saved;
  if (state_.handle != 0) saved = state_;
  // Cleared so that the open job's file stays open under the saved copy while this line uses its
  // own.
  state_.handle = 0;
  state_.device = int16_t(devicePlusOne - 1);
  state_.append = heading ? 0 : 1;
  state_.atController = atController ? 1 : 0;
  SetStateText(state_.fileName, fileName);
  int result = 0;
  if (OpenDevice()) {
    // Set after OpenDevice, which clears it.
    state_.noEscPolling = state_.atController;
    state_.printing = 1;
    state_.column = 0;
    bool ok;
    if (heading) {
      SetStateText(state_.title, text);
      SetStateText(state_.subtitle, "");
      ok = PageHeading(true);
    } else {
      ok = PrintAt(0, text) && NewLine();
    }
    ok = EndJob() && ok;
    result = ok ? 1 : 0;
  }
  // Puts back the whole state, page position and flags included. With no job open, the device,
  // file name and flags set for this line remain.
  if (saved) state_ = *saved;
  return result;
}

}  // namespace kv
