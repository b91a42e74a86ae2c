#include "output/print_job.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kernel/files/file_services_test_rig.h"
#include "pc/devices/parallel_devices.h"

namespace kv {
namespace {

using pc::DosVersion;
using pc::dos::DriveFault;
using testkit::AtProfile;
using testkit::DosMachine;

constexpr uint16_t kNameAt = 0x300;  // the job's workspace in the scratch area
constexpr uint16_t kIdleStubAt = 0x3C0;

// The Controller end, scripted: statuses to answer, what it was sent.
struct FakeController : ControllerPrinter {
  bool session = true;
  bool printers[4] = {false, true, false, false};
  int openStatus = print_status::kReady;
  std::deque<int> charStatuses;  // then kReady
  int flushStatus = print_status::kReady;
  int fileCheck = 1;
  std::string sent;
  std::vector<std::string> calls;

  bool SessionActive() override { return session; }
  bool HasPrinter(int n) override { return printers[n]; }
  int RemotePrintOpen(int printer, std::string_view name, bool append) override {
    calls.push_back("open " + std::to_string(printer) + " " + std::string(name) + (append ? " append" : ""));
    return openStatus;
  }
  int RemotePrintChar(uint8_t ch) override {
    int s = print_status::kReady;
    if (!charStatuses.empty()) {
      s = charStatuses.front();
      charStatuses.pop_front();
    }
    if (s == print_status::kReady) sent.push_back(char(ch));
    return s;
  }
  int RemotePrintFlush() override {
    calls.push_back("flush");
    return flushStatus;
  }
  int RemotePrintCancel() override {
    calls.push_back("cancel");
    return print_status::kReady;
  }
  int RemoteFileCheck(std::string_view path) override {
    calls.push_back("check " + std::string(path));
    return fileCheck;
  }
};

// A booted AT with DOS, the suite's key reader and prompt line, and a
// print job. Keys are typed when the bottom row shows a step's trigger,
// from the idle call the key reader makes while it finds no key.
class Rig {
 public:
  struct Step {
    std::string trigger;  // text on row 24
    std::string keys;
    std::function<void()> action = {};
  };

  explicit Rig(ControllerPrinter* controller = nullptr, pc::Profile profile = AtProfile(DosVersion::k330))
      : m(std::move(profile)),
        sound(m.machine().ports()),
        keys(m.screen(), sound),
        prompt(keys),
        job(keys, prompt, m.files(), m.At(kNameAt), controller) {
    ScreenHooks hooks;
    job.AttachTo(hooks);
    m.screen().SetHooks(hooks);
    pc::Cpu& cpu = m.machine().cpu();
    cpu.SetVector(0x28, cpu.InstallStub(m.At(kIdleStubAt), [this](pc::Regs&) { OnIdle(); }, cpu.NewOwner()));
  }

  pc::Printer& printer() { return *m.machine().printer(0); }
  std::string Lpt1() { return printer().CapturedText(); }

  void Script(std::vector<Step> steps) { steps_.assign(steps.begin(), steps.end()); }
  // Each idle call takes this long, as a session's link exchange does.
  int idleMs = 0;
  bool ScriptDone() const { return steps_.empty(); }
  // Row 24 as it was when each step fired.
  std::vector<std::string> shown;

  // Sets the clock chip (BCD) through the BIOS.
  void SetClock(uint16_t century_year, uint16_t month_day, uint8_t hours, uint8_t minutes, uint8_t seconds) {
    pc::Regs r;
    r.SetAh(0x05);
    r.SetCx(century_year);
    r.SetDx(month_day);
    m.machine().cpu().Int(0x1A, r);
    r = pc::Regs{};
    r.SetAh(0x03);
    r.SetCh(hours);
    r.SetCl(minutes);
    r.SetDh(seconds);
    m.machine().cpu().Int(0x1A, r);
  }

  DosMachine m;
  Sound sound;
  KeyReader keys;
  PromptLine prompt;
  PrintJob job;

 private:
  void OnIdle() {
    if (idleMs > 0) {
      m.machine().cpu().Sti();  // the exchange lets the timer tick
      sound.Delay(idleMs);
    }
    if (steps_.empty()) return;
    const std::string row = m.Row24();
    if (row.find(steps_.front().trigger) == std::string::npos) return;
    Step step = steps_.front();
    steps_.pop_front();
    shown.push_back(row);
    if (step.action) step.action();
    m.Type(step.keys);
  }
  std::deque<Step> steps_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  lines.push_back(text.substr(start));
  return lines;
}

std::string Pad(std::string s, size_t column) {
  s.resize(std::max(s.size(), column), ' ');
  return s;
}

TEST(PrintJobTest, DateAndTimeTextsFromTheClockChip) {
  Rig rig;
  rig.SetClock(0x1991, 0x1221, 0x09, 0x05, 0x07);
  EXPECT_EQ(rig.job.GetDateText(), "12-21-1991");
  EXPECT_EQ(rig.job.GetTimeText(), "09:05:07");
}

// A PC/XT has no clock chip: the texts come from the DOS date and time.
TEST(PrintJobTest, DateAndTimeTextsFromDosWithoutAClockChip) {
  std::string err;
  auto xt = pc::BuiltinProfile("xt", &err);
  ASSERT_TRUE(xt) << err;
  xt->dos.version = DosVersion::k330;
  Rig rig(nullptr, *xt);
  pc::Regs r;
  r.SetAh(0x2B);
  r.SetCx(1989);
  r.SetDh(7);
  r.SetDl(4);
  rig.m.machine().cpu().Int(0x21, r);
  ASSERT_EQ(r.Al(), 0);
  r = pc::Regs{};
  r.SetAh(0x2D);
  r.SetCh(23);
  r.SetCl(9);
  r.SetDh(55);
  rig.m.machine().cpu().Int(0x21, r);
  ASSERT_EQ(r.Al(), 0);
  EXPECT_EQ(rig.job.GetDateText(), "07-04-1989");
  // DOS counts in timer ticks: the second may read one lower.
  EXPECT_EQ(rig.job.GetTimeText().substr(0, 7), "23:09:5");
}

// A job on LPT1 chosen in the dialog: form feed, then the heading with
// date and time at column 61, the subtitle after a blank, the text.
TEST(PrintJobTest, PrinterJobWithHeadingOnANewPage) {
  Rig rig;
  rig.SetClock(0x2003, 0x0704, 0x23, 0x59, 0x30);
  rig.Script({{"Print to", "1"}});
  const std::string longTitle(100, 'T');
  ASSERT_EQ(rig.job.BeginPrint(longTitle, "Sub", true), 1);
  EXPECT_NE(rig.shown.at(0).find("Print to\263F File\2631 LPT1\263 "), std::string::npos);
  EXPECT_EQ(std::string(rig.job.state().title), std::string(60, 'T'));  // cut to its field
  EXPECT_TRUE(rig.job.PrintAt(4, "body"));
  EXPECT_TRUE(rig.job.PrintAt(2, "next"));  // left of the column: a new line first
  EXPECT_EQ(rig.job.EndPrint(), 1);

  const std::string out = rig.Lpt1();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], '\f');
  const auto lines = Lines(out.substr(1));
  const std::vector<std::string> want = {
      "",
      Pad(std::string(60, 'T'), 61) + "Date: 07-04-2003",
      std::string(61, ' ') + "Time: 23:59:30",
      "",
      " Sub",
      "    body",
      "  next",
      "",
  };
  EXPECT_EQ(lines, want);
  EXPECT_EQ(rig.job.state().handle, 0);
}

TEST(PrintJobTest, NoPrinterPortsOfferOnlyAFile) {
  Rig rig;
  for (uint16_t off = 0x08; off < 0x0E; off += 2) rig.m.mem().Write16(0x0040, off, 0);
  rig.Script({{"Print to", "1\x1b"}});  // 1 is no choice now; Esc cancels
  EXPECT_EQ(rig.job.BeginPrint("T", "", true), 0);
  ASSERT_EQ(rig.shown.size(), 1u);
  EXPECT_NE(rig.shown[0].find("Print to\263F File\263 "), std::string::npos);
  EXPECT_EQ(rig.shown[0].find("LPT"), std::string::npos);
  EXPECT_EQ(rig.job.state().device, -1);
}

// Single-line frames print as | and -, blocks as *, control cells as blanks.
TEST(PrintJobTest, PrintWindowMapsCellsToPrintableCharacters) {
  Rig rig;
  Screen& s = rig.m.screen();
  const uint8_t rows[3][5] = {
      {0xDA, 0xC4, 0xC4, 0xC4, 0xBF},
      {0xB3, 'a', 0x07, 0xFE, 0xB3},
      {0xC0, 0xDF, 0x0D, 0x1B, 0xD9},
  };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) s.WriteCell(10 + c, 5 + r, uint16_t(rows[r][c] << 8 | 0x17));
  s.SetCurrentWindow(10, 5, 14, 7);
  rig.job.state().line = 60;  // the heading starts a new page
  ASSERT_EQ(rig.job.PrintWindow("Win", false), 1);
  const auto lines = Lines(rig.Lpt1());
  ASSERT_GE(lines.size(), 5u);
  // The rows, then EndPrint's closing new line.
  const std::vector<std::string> body(lines.end() - 5, lines.end());
  const std::vector<std::string> want = {"\332---\277", "|a *|", "\300*  \331", "", ""};
  EXPECT_EQ(body, want);
}

// File jobs through the dialog: a new name is created; an existing file is
// added to (A) or emptied at once (R).
TEST(PrintJobTest, FileJobCreateAppendOrRewrite) {
  const struct {
    bool exists;
    std::string answer;
    std::string before;  // what the file holds before the job's text
  } cases[] = {{false, "", ""}, {true, "A", "OLD\r\n"}, {true, "R", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Rig rig;
    if (c.exists) rig.m.Write(rig.m.D() / "OUT.TXT", "OLD\r\n");
    std::vector<Rig::Step> steps = {{"Print to", "F"}, {"Filename to print to:", "D:\\OUT.TXT\r"}};
    uintmax_t sizeAtChoice = 99;
    if (c.exists) steps.push_back({"File already exists", c.answer});
    // Runs at the first look for Esc, before the heading's first byte.
    steps.push_back({"Printing", "", [&] { sizeAtChoice = std::filesystem::file_size(rig.m.D() / "OUT.TXT"); }});
    rig.Script(steps);
    ASSERT_EQ(rig.job.BeginPrint("Report", "", true), 1);
    EXPECT_EQ(std::string(rig.job.state().fileName), "D:\\OUT.TXT");
    EXPECT_TRUE(rig.job.PrintAt(0, "line"));
    EXPECT_EQ(rig.job.EndPrint(), 1);
    EXPECT_TRUE(rig.ScriptDone());
    EXPECT_EQ(sizeAtChoice, c.before.size());
    const std::string out = rig.m.Contents(rig.m.D() / "OUT.TXT");
    ASSERT_GT(out.size(), c.before.size());
    EXPECT_EQ(out.substr(0, c.before.size()), c.before);
    EXPECT_NE(out.find("Report"), std::string::npos);
    EXPECT_NE(out.find("\r\nline\r\n"), std::string::npos);
  }
}

// 70 lines in a file: pages of 66 lines, the next heading after line 55.
TEST(PrintJobTest, LongFileJobPadsPagesTo66Lines) {
  Rig rig;
  SetStateText(rig.job.state().fileName, "D:\\LONG.TXT");
  rig.job.state().device = 0;
  rig.job.state().line = 60;  // the heading starts a new page
  ASSERT_EQ(rig.job.BeginPrint("Title", "Sub", false), 1);
  for (int i = 1; i <= 70; ++i) {
    ASSERT_TRUE(rig.job.PrintAt(0, "L" + std::to_string(i)));
    ASSERT_TRUE(rig.job.NewLine());
  }
  ASSERT_EQ(rig.job.EndPrint(), 1);
  const auto lines = Lines(rig.m.Contents(rig.m.D() / "LONG.TXT"));
  std::vector<size_t> titles, bodies;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Title", 0) == 0) titles.push_back(i);
    if (lines[i].rfind("L", 0) == 0) bodies.push_back(i);
  }
  ASSERT_EQ(bodies.size(), 70u);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[1] - titles[0], 66u);
  // Line 51 takes the page past 55; 52 follows the new heading.
  EXPECT_LT(bodies[50], titles[1]);
  EXPECT_GT(bodies[51], titles[1]);
  for (size_t i = bodies[50] + 1; i < titles[1]; ++i) EXPECT_EQ(lines[i], "") << i;
}

// A printer that stops taking bytes in the middle of a job: after the
// retry limit the row-24 error names the cause and shows the status bits.
// Retry once it is back prints everything; Esc aborts the job, EndPrint
// reports it, and the row comes back either way.
TEST(PrintJobTest, PrinterNotReadyMidJob) {
  const struct {
    pc::PrinterState state;
    std::string message;
    std::string bits;
    bool retry;
  } cases[] = {
      {pc::PrinterState::kOffline, "Printer may be offline", "10001000", false},
      {pc::PrinterState::kPaperOut, "Printer may be out of paper", "10111000", false},
      {pc::PrinterState::kError, "Printer error", "10011000", false},
      {pc::PrinterState::kBusy, "Printer busy timeout", "00011000", false},
      {pc::PrinterState::kOffline, "Printer may be offline", "10001000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + (c.retry ? " retry" : " abort"));
    Rig rig;
    ASSERT_EQ(rig.job.BeginPrint("T", "", false), 1);
    rig.job.state().retryLimit = 20;  // the local limit is 12 s of attempts
    rig.printer().ClearCaptured();
    for (int col = 0; col < 80; ++col) rig.m.screen().WriteCell(col, 24, uint16_t('x' << 8 | 0x17));
    rig.printer().SetState(c.state);
    rig.Script({{"PRINT ERROR", c.retry ? "y\r" : "y\x1b",  // other keys are ignored
                 [&] { rig.printer().SetState(pc::PrinterState::kReady); }}});
    EXPECT_EQ(rig.job.PrintAt(0, "abc"), c.retry);
    ASSERT_EQ(rig.shown.size(), 1u);
    std::string want(80, ' ');
    want.replace(0, 13, "\263PRINT ERROR\263");
    want.replace(16, c.message.size(), c.message);
    want.replace(45, 8, c.bits);
    want.replace(56, 23, "\263Enter Retry\263Esc Abort\263");
    EXPECT_EQ(rig.shown[0], want);
    EXPECT_EQ(rig.m.screen().ReadCell(40, 24), uint16_t('x' << 8 | 0x17));
    EXPECT_EQ(rig.job.state().aborted, c.retry ? 0 : 1);
    EXPECT_EQ(rig.job.EndPrint(), c.retry ? 1 : 0);
    EXPECT_EQ(rig.Lpt1(), c.retry ? "abc\r\n" : "");
    EXPECT_EQ(rig.job.state().handle, 0);
  }
}

// A printer whose status (02h) says ready but whose print call (00h)
// answers time-out or I/O error has not taken the byte: it is sent again,
// and a print call that never succeeds ends in the print error, never in
// a byte counted as printed.
TEST(PrintJobTest, PrintCallTimeOutOrErrorMeansTheByteWasNotPrinted) {
  const struct {
    const char* what;
    std::deque<uint8_t> printAnswers;  // then 90h
    bool endless;                      // every print call fails
  } cases[] = {
      {"time-outs then taken", {0x11, 0x11, 0x91}, false},
      {"i/o error then taken", {0x18, 0x98}, false},
      {"both bits", {0x19}, false},
      {"never taken", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    ASSERT_EQ(rig.job.BeginPrint("T", "", false), 1);
    rig.job.state().retryLimit = 20;
    std::deque<uint8_t> answers = c.printAnswers;
    std::string taken;
    pc::Cpu& cpu = rig.m.machine().cpu();
    cpu.SetVector(0x17, cpu.InstallStub(rig.m.At(0x3E0), [&](pc::Regs& r) {
      if (r.Ah() == 0x00) {
        uint8_t status = 0x90;
        if (c.endless) {
          status = 0x11;
        } else if (!answers.empty()) {
          status = answers.front();
          answers.pop_front();
        }
        if (status == 0x90) taken.push_back(char(r.Al()));
        r.SetAh(status);
      } else {
        r.SetAh(0x90);
      }
    }, cpu.NewOwner()));
    rig.Script({{"PRINT ERROR", "\x1b"}});
    EXPECT_EQ(rig.job.PrintAt(0, "abc"), !c.endless);
    EXPECT_EQ(taken, c.endless ? "" : "abc");
    EXPECT_EQ(rig.shown.size(), c.endless ? 1u : 0u);
    EXPECT_EQ(rig.job.EndPrint(), c.endless ? 0 : 1);
  }
}

// A menu jump pending while a job runs does not answer the print error:
// the row is shown and the user's own key decides. The jump still ends the
// job, without a question, where it next looks for Esc.
TEST(PrintJobTest, PrintErrorIsAnsweredByTheUserDespiteAPendingMenuJump) {
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "retry" : "abort");
    Rig rig;
    ASSERT_EQ(rig.job.BeginPrint("T", "", false), 1);
    rig.job.state().retryLimit = 20;
    rig.printer().ClearCaptured();
    rig.keys.SetHooks({.menuJumpPending = [] { return true; }});
    rig.printer().SetState(pc::PrinterState::kOffline);
    rig.Script({{"PRINT ERROR", retry ? "\r" : "\x1b",
                 [&] { rig.printer().SetState(pc::PrinterState::kReady); }}});
    EXPECT_EQ(rig.job.PrintAt(0, "abc"), retry);
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.shown[0].substr(16, 22), "Printer may be offline");
    EXPECT_EQ(rig.Lpt1(), retry ? "abc" : "");
    EXPECT_FALSE(rig.job.NewLine());
    EXPECT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.job.state().aborted, 1);
    EXPECT_EQ(rig.job.EndPrint(), 0);
    EXPECT_EQ(rig.job.state().handle, 0);
  }
}

// Opening a printer that is offline: the error comes after the full retry
// limit; Retry after it is back opens the job, Esc fails it, and an
// aborted job refuses the next start without a destination question.
TEST(PrintJobTest, PrinterOfflineAtOpen) {
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry);
    Rig rig;
    rig.printer().SetState(pc::PrinterState::kOffline);
    const pc::Ticks start = rig.m.machine().clock().Now();
    pc::Ticks shownAt = 0;
    rig.Script({{"PRINT ERROR", retry ? "\r" : "\x1b", [&] {
                   shownAt = rig.m.machine().clock().Now();
                   rig.printer().SetState(pc::PrinterState::kReady);
                 }}});
    EXPECT_EQ(rig.job.BeginPrint("T", "", false), retry ? 1 : 0);
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_NE(rig.shown[0].find("Printer may be offline"), std::string::npos);
    EXPECT_GE(shownAt - start, pc::Clock::FromMs(PrintJob::kLocalRetryLimit - 1));
    if (retry) {
      EXPECT_EQ(rig.job.EndPrint(), 1);
      EXPECT_NE(rig.Lpt1().find("T"), std::string::npos);
    } else {
      EXPECT_EQ(rig.job.state().aborted, 1);
      EXPECT_EQ(rig.Lpt1(), "");
      EXPECT_EQ(rig.job.BeginPrint("T", "", false), 0);
    }
  }
}

// In a session every look for a key is a link exchange of tens of
// milliseconds: the printer error still comes after about 12 s, not after
// 12000 of them, whether the job is being opened or is printing.
TEST(PrintJobTest, PrinterErrorComesInTwelveSecondsWhenKeyChecksAreSlow) {
  for (const bool opening : {true, false}) {
    SCOPED_TRACE(opening ? "opening" : "printing");
    Rig rig;
    rig.idleMs = 60;
    if (!opening) {
      ASSERT_EQ(rig.job.BeginPrint("T", "", false), 1);
    }
    rig.printer().SetState(pc::PrinterState::kOffline);
    const pc::Ticks start = rig.m.machine().clock().Now();
    pc::Ticks shownAt = 0;
    rig.Script({{"PRINT ERROR", "\x1b", [&] { shownAt = rig.m.machine().clock().Now(); }}});
    if (opening)
      EXPECT_EQ(rig.job.BeginPrint("T", "", false), 0);
    else
      EXPECT_FALSE(rig.job.PrintAt(0, "abc"));
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_NE(rig.shown[0].find("Printer may be offline"), std::string::npos);
    EXPECT_GE(shownAt - start, pc::Clock::FromMs(PrintJob::kLocalRetryLimit - 100));
    EXPECT_LE(shownAt - start, pc::Clock::FromMs(PrintJob::kLocalRetryLimit + 500));
  }
}

// Esc typed during a job is found at the next control code: the error says
// so, and Esc there aborts.
TEST(PrintJobTest, EscDuringAJob) {
  Rig rig;
  ASSERT_EQ(rig.job.BeginPrint("T", "", false), 1);
  ASSERT_TRUE(rig.job.PrintAt(0, "a"));
  pc::Regs r;  // Esc straight into the BIOS key buffer
  r.SetAh(0x05);
  r.SetCx(0x011B);
  rig.m.machine().cpu().Int(0x16, r);
  rig.Script({{"PRINT ERROR", "\x1b"}});
  EXPECT_FALSE(rig.job.NewLine());
  ASSERT_EQ(rig.shown.size(), 1u);
  EXPECT_EQ(rig.shown[0].substr(16, 15), "ESC was pressed");
  EXPECT_EQ(rig.shown[0].substr(45, 8), "00011011");
  EXPECT_EQ(rig.job.EndPrint(), 0);
}

TEST(PrintJobTest, DiskFullIsReportedAndEndsTheJob) {
  Rig rig;
  SetStateText(rig.job.state().fileName, "D:\\FULL.TXT");
  rig.job.state().device = 0;
  rig.m.dos().files().SetDriveFault('D', DriveFault::kDiskFull, 40);
  rig.Script({{"PRINT ERROR", " "}});
  ASSERT_EQ(rig.job.BeginPrint("T", "", false), 1);
  bool ok = true;
  for (int i = 0; i < 10 && ok; ++i) ok = rig.job.PrintAt(0, "0123456789") && rig.job.NewLine();
  EXPECT_FALSE(ok);
  ASSERT_EQ(rig.shown.size(), 1u);
  EXPECT_EQ(rig.shown[0].substr(0, 40), "\263PRINT ERROR\263   Error writing print file");
  EXPECT_EQ(rig.job.state().aborted, 1);
  EXPECT_FALSE(rig.job.PrintAt(0, "more"));  // nothing more goes out
  EXPECT_EQ(rig.job.EndPrint(), 0);
}

TEST(PrintJobTest, MissingFileCannotBeOpened) {
  Rig rig;
  SetStateText(rig.job.state().fileName, "Q:\\NONE.TXT");
  rig.job.state().device = 0;
  rig.Script({{"PRINT ERROR", " "}});
  EXPECT_EQ(rig.job.BeginPrint("T", "", false), 0);
  ASSERT_EQ(rig.shown.size(), 1u);
  EXPECT_EQ(rig.shown[0].substr(16, 24), "Error opening print file");
}

// A line printed while a job is open goes to its own device and leaves the
// job as it was; appending to a missing file creates it.
TEST(PrintJobTest, PrintLineKeepsTheOpenJob) {
  Rig rig;
  ASSERT_EQ(rig.job.BeginPrint("Main", "", false), 1);
  ASSERT_TRUE(rig.job.PrintAt(0, "one"));
  const PrintState before = rig.job.state();
  EXPECT_EQ(rig.job.PrintLine(1, false, "D:\\LOG.TXT", false, "first"), 1);
  EXPECT_EQ(rig.job.PrintLine(1, false, "D:\\LOG.TXT", false, "second"), 1);
  EXPECT_EQ(rig.m.Contents(rig.m.D() / "LOG.TXT"), "first\r\nsecond\r\n");
  EXPECT_EQ(+rig.job.state().handle, +before.handle);
  EXPECT_EQ(+rig.job.state().column, +before.column);
  EXPECT_EQ(std::string(rig.job.state().title), "Main");
  EXPECT_EQ(rig.job.state().printing, 1);
  ASSERT_TRUE(rig.job.PrintAt(5, "two"));
  EXPECT_EQ(rig.job.EndPrint(), 1);
  const auto lines = Lines(rig.Lpt1());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "one  two");
}

TEST(PrintJobTest, PrintLineHeadingRewritesTheFile) {
  Rig rig;
  rig.m.Write(rig.m.D() / "LOG.TXT", "old text");
  EXPECT_EQ(rig.job.PrintLine(1, true, "D:\\LOG.TXT", false, "Heading"), 1);
  const std::string out = rig.m.Contents(rig.m.D() / "LOG.TXT");
  EXPECT_EQ(out.find("old"), std::string::npos);
  EXPECT_NE(out.find("Heading"), std::string::npos);
  EXPECT_EQ(rig.job.PrintLine(0, false, "D:\\LOG.TXT", false, "x"), 0);  // no such device
}

// A file at the Controller: nothing is created on the local disk, and the
// Controller's open gets the name and the append choice.
TEST(PrintJobTest, ControllerFileDestinationLeavesTheLocalDiskAlone) {
  FakeController ctl;
  ctl.fileCheck = 2;  // it exists there
  Rig rig(&ctl);
  rig.Script({{"Send to", "C"}, {"Print to", "F"}, {"Filename to print to:", "D:\\CTL.TXT\r"},
              {"File already exists", "A"}});
  ASSERT_EQ(rig.job.BeginPrint("T", "", true), 1);
  EXPECT_NE(rig.shown.at(1).find("Print to\263F File\2631 LPT1\263 "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(rig.m.D() / "CTL.TXT"));
  EXPECT_EQ(ctl.calls.at(0), "check D:\\CTL.TXT");
  EXPECT_EQ(ctl.calls.at(1), "open 0 D:\\CTL.TXT append");
  EXPECT_TRUE(rig.job.PrintAt(0, "hi"));
  EXPECT_EQ(rig.job.EndPrint(), 1);
  EXPECT_NE(ctl.sent.find("hi\r\n"), std::string::npos);
  EXPECT_EQ(ctl.calls.back(), "flush");
}

// Only 90h is success from the Controller: a refused character on a file
// is a write error; a failed flush makes EndPrint fail; an aborted job is
// cancelled, not flushed.
TEST(PrintJobTest, ControllerFailuresAreNotSuccess) {
  {
    FakeController ctl;
    Rig rig(&ctl);
    ASSERT_EQ(rig.job.PrintLine(1, false, "X.TXT", true, "ab"), 1);
    ctl.charStatuses = {print_status::kReady, 0x00};
    rig.Script({{"PRINT ERROR", " "}});
    EXPECT_EQ(rig.job.PrintLine(1, false, "X.TXT", true, "ab"), 0);
    EXPECT_NE(rig.shown.at(0).find("Error writing print file"), std::string::npos);
    EXPECT_EQ(ctl.calls.back(), "cancel");
  }
  {
    // A window job that fails part-way is still ended (cancelled).
    FakeController ctl;
    Rig rig(&ctl);
    rig.job.state().atController = 1;
    rig.job.state().device = 0;
    ctl.charStatuses.assign(30, print_status::kReady);
    ctl.charStatuses.push_back(0x10);
    rig.Script({{"PRINT ERROR", " "}});
    EXPECT_EQ(rig.job.PrintWindow("W", false), 0);
    EXPECT_EQ(ctl.calls.back(), "cancel");
    EXPECT_EQ(rig.job.state().handle, 0);
    EXPECT_LT(ctl.sent.size(), 40u);
  }
  {
    FakeController ctl;
    ctl.flushStatus = 0x18;
    Rig rig(&ctl);
    EXPECT_EQ(rig.job.PrintLine(1, false, "X.TXT", true, "ab"), 0);
    EXPECT_EQ(ctl.calls.back(), "flush");
  }
  {
    FakeController ctl;
    ctl.openStatus = 0x00;
    Rig rig(&ctl);
    rig.Script({{"PRINT ERROR", " "}});
    EXPECT_EQ(rig.job.PrintLine(1, false, "X.TXT", true, "ab"), 0);
    EXPECT_NE(rig.shown.at(0).find("Error opening print file"), std::string::npos);
  }
}

// A Controller printer that stays busy: after 100 attempts Retry/Abort.
TEST(PrintJobTest, ControllerPrinterBusyGivesRetryAbort) {
  FakeController ctl;
  Rig rig(&ctl);
  ctl.charStatuses.assign(100, 0x18);
  rig.Script({{"PRINT ERROR", "\r"}});
  EXPECT_EQ(rig.job.PrintLine(2, false, "", true, "z"), 1);
  ASSERT_EQ(rig.shown.size(), 1u);
  EXPECT_EQ(rig.shown[0].substr(16, 20), "Printer busy timeout");
  EXPECT_EQ(rig.shown[0].substr(45, 8), "00011000");
  EXPECT_EQ(ctl.sent, "z\r\n");
}

}  // namespace
}  // namespace kv
