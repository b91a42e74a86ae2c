// KVOVL4's file utilities in a session: RKV on a booted machine answers
// the Controller, the main menu opens Files or Utilities, and the utility
// works on the host directory that is drive C:.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "scenarios/controller_side.h"
#include "scenarios/scenario_rig.h"

namespace pc {
namespace {

using scenario::ControllerSide;
using scenario::kModemPort;
namespace fs = std::filesystem;

// From the main menu to the Files pull-down, and to Utilities.
constexpr char kToFiles[] =
    "key Right\n"
    "key Right\n"
    "key Right\n"
    "key Right\n"
    "wait \"\\x10Files\\x11\" 5000\n"
    "key Enter\n"
    "wait \"Find files\" 5000\n";
// Main-menu steps reach the test with Config pulled down: four Rights lead to Files, three Lefts
// the other way round to Utilities. The doubled backslashes leave \x10 and \x11 for the script
// parser; with a single one C++ itself would take the F in the Files step as a third hex digit of
// the escape.
constexpr char kToUtilities[] =
    "key Left\n"
    "key Left\n"
    "key Left\n"
    "wait \"\\x10Utilities\\x11\" 5000\n"
    "key Enter\n"
    "wait \"Terminal mode\" 5000\n";

// Parent directories are made first, so a test can name a nested file directly. Binary mode keeps
// CR LF and lone LF exactly as given on any host, and the temporary stream closes at the end of
// the statement, so the bytes are on disk before the machine starts.
void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Each test gets a fresh directory named after itself, and each run inside it a numbered
// subdirectory. drive_ is set by RunInMainMenu and points at the C folder of the latest run, so it
// may be inspected only after that call.
class UtilitiesTest : public ::testing::Test {
 protected:
  // The test's name is available here because GoogleTest constructs the fixture while that test is
  // already the current one.
  UtilitiesTest()
      : dir_(scenario::FreshDir("rkv-utilities-test",
                                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  // `setup` fills drive C: (the machine's C folder) before the run.
  std::string RunInMainMenu(const char* profile, const std::string& steps,
                            const std::function<void(const fs::path& c)>& setup = {},
                            std::vector<std::string> faults = {}, const std::string& com2 = "") {
    MachineOptions o;
    // The counter is raised before use: the first run lives in "1" and its drive C: in "1/C". A
    // second run in the same test would get "2" and not see the files of the first.
    o.machineDir = (dir_ / std::to_string(++runs_)).string();
    drive_ = fs::path(o.machineDir) / "C";
    fs::create_directories(drive_);
    // The files must be in place before the machine is built and booted, so that the guest finds
    // them on C: from the start. An empty function, the default, leaves the drive as it is.
    if (setup) setup(drive_);
    // The first entry stays blank because only the second port is chosen by the test; without a
    // com2 text the port options keep their defaults.
    if (!com2.empty()) o.com = {"", com2};
    // The machine's modem line and the Controller below share this one fake network, which is how
    // the call made by one side reaches the other.
    o.lines.network = &net_;
    o.lines.modemListen = "127.0.0.1:" + std::to_string(kModemPort);
    Profile p = scenario::Builtin(profile);
    // The profile is a local copy, so injected faults last for this run only and do not leak into
    // another test.
    p.faults = std::move(faults);
    Machine m(p, o);
    ctl::EngineOptions eo;
    eo.hello.siteName = "Support Centre";
    ControllerSide controller(net_, eo);
    std::string err;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A failure is recorded and the run goes on.
    EXPECT_TRUE(m.Prepare(&err)) << err;
    // The call is placed before the script runs, since the script's own steps answer it by hand
    // and then wait for the main menu.
    controller.Call();
    // The prefix is the same for every test: reach the offline menu, answer, wait up to 30000 for
    // the main menu, open it with Enter and see Config selected. The caller's steps are appended
    // after that, so they can count arrow presses from a known title.
    auto script = host::ParseScript(std::string(scenario::kScriptToOfflineMenu) + scenario::kScriptAnswerByHand +
                                  "wait \"\\x10Diagnostics Main Menu\" 30000\n"
                                  "key Enter\n"
                                  "wait \"\\x10Config\\x11\" 20000\n" +
                                  steps,
                              "utilities.rkv", &err);
    EXPECT_TRUE(script) << err;
    // A non-empty text makes the caller's check for an empty result fail as well, so a script that
    // does not parse cannot pass for a run without failures.
    if (!script) return "no script";
    host::ScriptRunner runner(std::move(*script), controller, true);
    std::ostringstream out, errs;
    runner.SetStreams(out, errs);
    m.Run(runner);
    // Success is the empty string. With anything on the error stream the ordinary output is added
    // behind it, so the assertion message shows what led up to the failed step.
    return errs.str().empty() ? std::string() : errs.str() + out.str();
  }

  fs::path dir_, drive_;
  host::FakeNetwork net_;
  int runs_ = 0;
};

void BakTree(const fs::path& c) {
  WriteFile(c / "OLD.BAK", "12345");
  WriteFile(c / "KEEP.TXT", "keep");
  WriteFile(c / "DOCS" / "NOTES.BAK", "1234567890");
  WriteFile(c / "DOCS" / "DEEP" / "LAST.BAK", "abc");
  WriteFile(c / "DOCS" / "DEEP" / "AUTOEXEC.OLD", "x");
  WriteFile(c / "AUTOEXEC.BAT", "PROMPT $P$G\r\n");
  fs::create_directories(c / "AUTOEXEC");
}

// An empty specification removes every .BAK on the drive, in every
// directory; the counters say what was deleted.
TEST_F(UtilitiesTest, RemoveWithAnEmptySpecRemovesBakFilesEverywhere) {
  // Down moves from Find to Remove in the pull-down. Enter on the blank field must be shown as
  // *.BAK before anything is deleted, and the "n" that follows declines to be asked file by file.
  // The two counters match the three files and 18 bytes of BakTree.
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToFiles) +
                                                 "key Down\n"
                                                 "key Enter\n"
                                                 "wait \"Select DOS Drive Letter\" 20000\n"
                                                 "key c\n"
                                                 "wait \"Enter remove file spec:\" 5000\n"
                                                 "key Enter\n"
                                                 "wait \"Remove Files on Drive C: *.BAK\" 5000\n"
                                                 "key n\n"
                                                 "wait \"Files removed:       3\" 20000\n"
                                                 "wait \"Bytes:      18\" 1000\n"
                                                 "key Esc\n"
                                                 "advance 500\n"
                                                 "quit\n",
                                             BakTree);
  EXPECT_TRUE(failures.empty()) << failures;
  // The counters on the screen do not say which files went, so the host directory is checked too:
  // one .BAK per level must be gone, while a file with another extension stays both in the root
  // and in the deepest directory.
  EXPECT_FALSE(fs::exists(drive_ / "OLD.BAK"));
  EXPECT_FALSE(fs::exists(drive_ / "DOCS" / "NOTES.BAK"));
  EXPECT_FALSE(fs::exists(drive_ / "DOCS" / "DEEP" / "LAST.BAK"));
  EXPECT_TRUE(fs::exists(drive_ / "KEEP.TXT"));
  EXPECT_TRUE(fs::exists(drive_ / "DOCS" / "DEEP" / "AUTOEXEC.OLD"));
}

// A read-only file is asked for even when no asking was chosen; "no"
// keeps it and the counters do not count it.
TEST_F(UtilitiesTest, RemoveAsksForReadOnlyFilesAndCountsOnlyDeletes) {
  // The four sizes are 1, 2, 3 and 4 bytes, 10 in all, so the byte counter tells which file was
  // kept. Without RO.TMP it shows 8; keeping A.TMP, B.TMP or RO2.TMP instead would give 9, 7 or 6.
  auto setup = [](const fs::path& c) {
    WriteFile(c / "A.TMP", "1");
    WriteFile(c / "RO.TMP", "22");
    // permissions() replaces the whole mode by default. Listing only read bits therefore drops the
    // write bits, and the guest is expected to see the file as read-only.
    fs::permissions(c / "RO.TMP", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteFile(c / "SUB" / "B.TMP", "333");
    WriteFile(c / "SUB" / "RO2.TMP", "4444");
    fs::permissions(c / "SUB" / "RO2.TMP", fs::perms::owner_read);
  };
  // The first "n" answers the question about asking for each file; the next "n" and the "y" answer
  // for one read-only file each. A.TMP and B.TMP must go without a question, because a further
  // prompt would take one of these keys. The waits also fix the order: the root's RO.TMP is asked
  // for before RO2.TMP in SUB.
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToFiles) +
                                                 "key Down\n"
                                                 "key Enter\n"
                                                 "wait \"Select DOS Drive Letter\" 20000\n"
                                                 "key c\n"
                                                 "wait \"Enter remove file spec:\" 5000\n"
                                                 "type \"*.tmp\"\n"
                                                 "key Enter\n"
                                                 "wait \"Remove Files on Drive C: *.TMP\" 5000\n"
                                                 "key n\n"
                                                 "wait \"Remove read-only file RO.TMP\" 20000\n"
                                                 "key n\n"
                                                 "wait \"Remove read-only file RO2.TMP\" 20000\n"
                                                 "key y\n"
                                                 "wait \"Files removed:       3\" 20000\n"
                                                 "wait \"Bytes:       8\" 1000\n"
                                                 "key Esc\n"
                                                 "advance 500\n"
                                                 "quit\n",
                                             setup);
  EXPECT_TRUE(failures.empty()) << failures;
  // RO.TMP is the one refused, so it alone survives. RO2.TMP shows that "y" really deletes a
  // read-only file and does not merely count it.
  EXPECT_TRUE(fs::exists(drive_ / "RO.TMP"));
  EXPECT_FALSE(fs::exists(drive_ / "A.TMP"));
  EXPECT_FALSE(fs::exists(drive_ / "SUB" / "B.TMP"));
  EXPECT_FALSE(fs::exists(drive_ / "SUB" / "RO2.TMP"));
}

// AUTOEXEC without an extension finds every AUTOEXEC in every directory,
// the directory named so with a trailing backslash.
TEST_F(UtilitiesTest, FindWithoutExtensionFindsEveryExtensionAndDirectories) {
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToFiles) +
                                                 "key Enter\n"
                                                 "wait \"Select DOS Drive Letter\" 20000\n"
                                                 "key c\n"
                                                 "wait \"Enter search file spec:\" 5000\n"
                                                 "type \"autoexec\"\n"
                                                 "key Enter\n"
                                                 "wait \"Print Files\" 5000\n"
                                                 "key n\n"
                                                 "wait \"Find Files on Drive C: AUTOEXEC.*\" 20000\n"
                                                 "wait \"Files Found:     3\" 20000\n"
                                                 "wait \"AUTOEXEC.BAT\" 1000\n"
                                                 "wait \"AUTOEXEC\\\\\" 1000\n"
                                                 "wait \"C:\\\\DOCS\\\\DEEP\\\\\" 1000\n"
                                                 "wait \"AUTOEXEC.OLD\" 1000\n"
                                                 "wait \"Done\" 1000\n"
                                                 "key Esc\n"
                                                 "advance 500\n"
                                                 "quit\n",
                                             BakTree);
  // Finding changes nothing on the drive, so the texts awaited on the screen are the whole check.
  EXPECT_TRUE(failures.empty()) << failures;
}

// Check disk: the figures of the files on C:, in hex and, after F2, in
// decimal.
TEST_F(UtilitiesTest, CheckDiskCountsFilesAndDirectories) {
  // One file lies in the root and one in a subdirectory. With units of 2048 bytes the 5000-byte
  // file needs three of them, the 100-byte file one.
  auto setup = [](const fs::path& c) {
    WriteFile(c / "ONE.TXT", std::string(100, 'x'));
    WriteFile(c / "SUB" / "TWO.TXT", std::string(5000, 'y'));
  };
  // Down, Up and Home move about in the pull-down and end on its first entry, Check Disk. The unit
  // size is awaited in both forms: 00000800 in hex is 2048 in decimal, which appears after F2 and
  // "d", padded with blanks on the left.
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToUtilities) +
                                                 "key Down\n"
                                                 "key Up\n"
                                                 "key Home\n"
                                                 "key Enter\n"
                                                 "wait \"Select DOS Drive Letter\" 20000\n"
                                                 "key c\n"
                                                 "wait \"Check Disk Allocation\" 20000\n"
                                                 // C:\\RKV holds the suite, C:\\SUB the test's file.
                                                 "wait \"bytes in 2 directories\" 20000\n"
                                                 "wait \"bytes in 0 hidden files\" 1000\n"
                                                 "wait \"00000800 bytes in each allocation unit\" 1000\n"
                                                 "key F2\n"
                                                 "advance 200\n"
                                                 "key d\n"
                                                 "wait \"      2048 bytes in each allocation unit\" 5000\n"
                                                 "key Esc\n"
                                                 "advance 500\n"
                                                 "quit\n",
                                             setup);
  EXPECT_TRUE(failures.empty()) << failures;
}

// Binary mode returns the bytes as stored, so line ends can be compared. A file that cannot be
// opened reads as an empty string, which fails against any non-empty expectation.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 300 lines, line 150 of 400 characters, LF-only line 200, no CR LF
// after the last line.
std::string BigConfig() {
  // The text comes to 6869 bytes. An editor that cut long lines, turned the lone LF into CR LF or
  // closed the last line would change some byte, and a comparison of the whole file would show it.
  std::string text;
  for (int i = 1; i <= 300; ++i) {
    if (i == 150) {
      text += std::string(400, 'L') + "\r\n";
    } else if (i == 200) {
      text += "REM only a line feed\n";
    } else {
      // The first line is DEVICE=C:\DRV1.SYS. Numbering the lines makes each of them unique, so a
      // test can search for one and know which line it has found.
      text += "DEVICE=C:\\DRV" + std::to_string(i) + ".SYS" + (i == 300 ? "" : "\r\n");
    }
  }
  return text;
}

// From the Files pull-down to the listing of C:\CONFIG.SYS.
constexpr char kToConfigSys[] =
    "key Down\n"
    "key Down\n"
    "key Enter\n"
    "wait \"Other configuration files\" 20000\n"
    "key Enter\n"
    "wait \"Select DOS Drive Letter\" 5000\n"
    "key c\n"
    "wait \"C:\\\\CONFIG.SYS\" 20000\n"
    "wait \"Bytes\" 20000\n";

// One line changed in a long file: every other byte stays as it was.
TEST_F(UtilitiesTest, EditingOneLineChangesOnlyThatLine) {
  // The lambda takes this string by reference. That holds because the setup function is called
  // inside RunInMainMenu, while the string is still alive.
  const std::string original = BigConfig();
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToFiles) + kToConfigSys +
                                                 "wait \" 301\" 5000\n"
                                                 "key Down\n"
                                                 "key Down\n"
                                                 "key Enter\n"
                                                 "wait \"Edit Line 3\" 5000\n"
                                                 "type \"REM \"\n"
                                                 "key Enter\n"
                                                 "wait \"REM DEVICE=C:\\\\DRV3.SYS\" 20000\n"
                                                 "key Esc\n"
                                                 "advance 500\n"
                                                 "quit\n",
                                             [&](const fs::path& c) { WriteFile(c / "CONFIG.SYS", original); });
  EXPECT_TRUE(failures.empty()) << failures;
  std::string want = original;
  // The search text occurs once. DRV13.SYS does not match, as it has a 1 after DRV, and DRV30.SYS
  // does not, as it has a 0 before the dot.
  const size_t at = want.find("DEVICE=C:\\DRV3.SYS");
  want.insert(at, "REM ");
  EXPECT_EQ(ReadAll(drive_ / "CONFIG.SYS"), want);
  // Nothing is left beside it.
  EXPECT_FALSE(fs::exists(drive_ / "CONFIG.SN$"));
  EXPECT_FALSE(fs::exists(drive_ / "CONFIG.SN%"));
}

// The disk fills during the rewrite: the original stays whole, and the
// screen says so.
TEST_F(UtilitiesTest, DiskFullDuringASaveKeepsTheOriginal) {
  const std::string original = BigConfig();
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToFiles) + kToConfigSys +
                                                 "key Down\n"
                                                 "key Enter\n"
                                                 "wait \"Edit Line 2\" 5000\n"
                                                 "type \"REM \"\n"
                                                 "key Enter\n"
                                                 "wait \"CONFIG.SYS is unchanged\" 20000\n"
                                                 "key Esc\n"
                                                 "advance 500\n"
                                                 "quit\n",
                                             [&](const fs::path& c) { WriteFile(c / "CONFIG.SYS", original); },
                                             {"drive:disk-full:C:4000"});
  EXPECT_TRUE(failures.empty()) << failures;
  // The message alone would not prove it: the file on the host must still equal the original byte
  // for byte, and the half-written copy must be gone.
  EXPECT_EQ(ReadAll(drive_ / "CONFIG.SYS"), original);
  EXPECT_FALSE(fs::exists(drive_ / "CONFIG.SN$"));
}

// Del removes a line; Ins on the empty entry after the last line adds one
// at the end, after a CR LF the last line did not have.
TEST_F(UtilitiesTest, DeleteALineAndAppendOne) {
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToFiles) + kToConfigSys +
                                                 "wait \"   4 \" 5000\n"
                                                 "key Down\n"
                                                 "key Del\n"
                                                 "wait \"Delete this line\" 5000\n"
                                                 "key y\n"
                                                 "wait \"   3      17 Bytes\" 20000\n"
                                                 "key Down\n"
                                                 "key Down\n"
                                                 "key Ins\n"
                                                 "wait \"Insert Line 3\" 5000\n"
                                                 "type \"STACKS=9\"\n"
                                                 "key Enter\n"
                                                 "wait \"STACKS=9\" 20000\n"
                                                 "key Esc\n"
                                                 "advance 500\n"
                                                 "quit\n",
                                             [&](const fs::path& c) {
                                               // The sizes are 10 + 10 + 7 bytes; the last line has
                                               // no CR LF, which is the case the append has to
                                               // handle.
                                               WriteFile(c / "CONFIG.SYS", "FILES=20\r\nBREAK=ON\r\nSHELL=X");
                                             });
  EXPECT_TRUE(failures.empty()) << failures;
  // SHELL=X has gained the CR LF it lacked; without it the result would read SHELL=XSTACKS=9. The
  // new line is closed with a CR LF as well.
  EXPECT_EQ(ReadAll(drive_ / "CONFIG.SYS"), "FILES=20\r\nSHELL=X\r\nSTACKS=9\r\n");
}

// A directory whose name holds a dot: the rewrite goes beside the file.
TEST_F(UtilitiesTest, EditsAFileInADirectoryWithADotInItsName) {
  // Two Downs in the list of configuration files lead to the entry that asks for a name. The path
  // is 9 + 10 = 19 characters, more than the keyboard buffer takes at once, so it is typed in two
  // parts with time between them to drain. Later five Dels remove FILES, and BUFFERS typed before
  // the remaining "=20" gives BUFFERS=20.
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToFiles) +
                                                 "key Down\n"
                                                 "key Down\n"
                                                 "key Enter\n"
                                                 "wait \"Other configuration files\" 20000\n"
                                                 "key Down\n"
                                                 "key Down\n"
                                                 "key Enter\n"
                                                 "wait \"Configuration File Name\" 5000\n"
                                                 "type \"c:\\\\dos.d\\\\\"\n"
                                                 "advance 3000\n"  // the BIOS holds 15 keys
                                                 "type \"config.sys\"\n"
                                                 "key Enter\n"
                                                 "wait \"C:\\\\DOS.D\\\\CONFIG.SYS\" 20000\n"
                                                 "wait \"FILES=20\" 5000\n"
                                                 "key Enter\n"
                                                 "wait \"Edit Line 1\" 5000\n"
                                                 "key Del\n"
                                                 "key Del\n"
                                                 "key Del\n"
                                                 "key Del\n"
                                                 "key Del\n"
                                                 "type \"BUFFERS\"\n"
                                                 "key Enter\n"
                                                 "wait \"BUFFERS=20\" 20000\n"
                                                 "key Esc\n"
                                                 "advance 500\n"
                                                 "quit\n",
                                             [&](const fs::path& c) {
                                               WriteFile(c / "DOS.D" / "CONFIG.SYS", "FILES=20\r\nSHELL=X\r\n");
                                               // DOS stands beside DOS.D, so the two names differ
                                               // only in what follows the dot.
                                               fs::create_directories(c / "DOS");
                                             });
  EXPECT_TRUE(failures.empty()) << failures;
  EXPECT_EQ(ReadAll(drive_ / "DOS.D" / "CONFIG.SYS"), "BUFFERS=20\r\nSHELL=X\r\n");
  // Exactly one entry means that the edited file is there and no work file was left next to it.
  // Cutting the path at its first dot would have produced C:\DOS.SN$ in the root, which the next
  // line rules out.
  EXPECT_EQ(std::distance(fs::directory_iterator(drive_ / "DOS.D"), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(drive_ / "DOS.SN$"));
}

// Terminal mode on COM2 with a loop-back plug: what is typed goes out and
// comes back (shown twice with echo on); F3 shows the line settings, and
// the ASCII display with echo off shows only what came back. Keys come at
// a typist's pace: the port is polled, without a FIFO.
TEST_F(UtilitiesTest, TerminalModeSendsAndReceivesOnASparePort) {
  // Up goes to the last entry, Terminal mode. With echo on each key shows once when typed and once
  // when it returns; the pauses let "h" come back before "i" is sent, hence "hhii". In the
  // settings line four Rights lead from B to E, where Space turns echo off; one more Right and
  // four Spaces set F to ASCII. After that "A" and Enter appear once each, as A and CR.
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToUtilities) +
                                                 "key Up\n"
                                                 "key Enter\n"
                                                 "wait \"Select Serial Port (1, 2)\" 20000\n"
                                                 "key 2\n"
                                                 "wait \"F3 View/Change settings\" 5000\n"
                                                 "advance 500\n"
                                                 "type \"h\"\n"
                                                 "advance 500\n"
                                                 "type \"i\"\n"
                                                 "wait \"hhii\" 5000\n"
                                                 "key F3\n"
                                                 "wait \"COM2:\\xB3B  2400\\xB3D 8\\xB3P None \\xB3S 1\\xB3E On \" 5000\n"
                                                 "wait \"to select settings\" 1000\n"
                                                 "key Right\n"
                                                 "key Right\n"
                                                 "key Right\n"
                                                 "key Right\n"
                                                 "key Space\n"
                                                 "key Right\n"
                                                 "key Space\n"
                                                 "key Space\n"
                                                 "key Space\n"
                                                 "key Space\n"
                                                 "wait \"E Off\\xB3F ASCII \" 5000\n"
                                                 "key Enter\n"
                                                 "advance 200\n"
                                                 "type \"A\"\n"
                                                 "advance 200\n"
                                                 "key Enter\n"
                                                 "wait \"A   CR\" 5000\n"
                                                 "key Esc\n"
                                                 "wait \"Terminal mode\" 5000\n"
                                                 "quit\n",
                                             {}, {}, "wrap");
  EXPECT_TRUE(failures.empty()) << failures;
}

// The session's own port is refused, and not touched.
TEST_F(UtilitiesTest, TerminalModeRefusesTheLinkPort) {
  // The same path as above, but with port 1, which carries the session. The refusal must appear
  // instead of the terminal's key line. No second port is configured, since the test never gets as
  // far as opening one.
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToUtilities) +
                                                 "key Up\n"
                                                 "key Enter\n"
                                                 "wait \"Select Serial Port (1, 2)\" 20000\n"
                                                 "key 1\n"
                                                 "wait \"Port is currently used for remote diagnostics\" 5000\n"
                                                 "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace
}  // namespace pc
