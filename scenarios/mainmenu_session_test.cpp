// The main menu's own Log and Settings items in a session: the log viewer
// and its chip lookup, the RAM chip map editor on the shipped map, the
// Other-programs editor and the Other menu it feeds, and F1, which a
// session leaves to the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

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

class MainMenuSessionTest : public ::testing::Test {
 protected:
  MainMenuSessionTest()
      : dir_(scenario::FreshDir("rkv-mainmenu-test",
                                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(dir_ / "C");
  }

  // Runs `steps` once the Remote's main menu is up; the failures of its
  // waits and checks come back as text.
  // `files`: name and bytes put into C:\RKV before the run, in place of
  // the shipped ones.
  std::string RunInMainMenu(const char* profile, const std::string& steps,
                            const std::map<std::string, std::string>& files = {},
                            std::vector<std::string> faults = {}) {
    MachineOptions o;
    o.faults = std::move(faults);
    o.machineDir = (dir_ / std::to_string(++runs_)).string();
    for (const auto& [name, bytes] : files) {
      std::filesystem::create_directories(std::filesystem::path(o.machineDir) / "C" / "RKV");
      std::ofstream(std::filesystem::path(o.machineDir) / "C" / "RKV" / name, std::ios::binary) << bytes;
    }
    o.lines.network = &net_;
    o.lines.modemListen = "127.0.0.1:" + std::to_string(kModemPort);
    Machine m(scenario::Builtin(profile), o);
    ctl::EngineOptions eo;
    eo.hello.siteName = "Support Centre";
    // The screen follows twice a second while tests run, as a Controller's
    // --refresh asks, so polls for Esc are not each an exchange.
    eo.hello.refreshTicks = 9;
    ControllerSide controller(net_, eo);
    std::string err;
    EXPECT_TRUE(m.Prepare(&err)) << err;
    controller.Call();
    auto script = host::ParseScript(
        std::string(scenario::kScriptToOfflineMenu) + scenario::kScriptAnswerByHand +
        "wait \"\\x10Diagnostics Main Menu\" 30000\n"
        "key Enter\n"
        "wait \"\\x10Config\\x11\" 20000\n" +
            steps,
        "mainmenu.rkv", &err);
    EXPECT_TRUE(script) << err;
    if (!script) return "no script";
    host::ScriptRunner runner(std::move(*script), controller, true);
    std::ostringstream out, errs;
    runner.SetStreams(out, errs);
    m.Run(runner);
    return errs.str().empty() ? std::string() : errs.str() + out.str();
  }

  std::filesystem::path dir_;
  host::FakeNetwork net_;
  int runs_ = 0;
};

// From Config on the bar: Left twice is Settings, Right three times Log.
constexpr char kToSettings[] = "key Left\nkey Left\nwait \"\\x10Settings\\x11\" 5000\nkey Enter\n"
                               "wait \"Other Programs menu edit\" 5000\n";
constexpr char kToLog[] = "key Right\nkey Right\nkey Right\nwait \"\\x10Log\\x11\" 5000\nkey Enter\n"
                          "wait \"View/print\" 5000\n";

TEST_F(MainMenuSessionTest, LogViewerShowsTheFreshLogAndF7OpensTheChipLookup) {
  const std::string failures = RunInMainMenu("at", std::string(kToLog) +
                                                       "key Enter\n"
                                                       "wait \"Remote KV Internal Testing Log\" 20000\n"
                                                       "wait \"Log is empty\" 1000\n"
                                                       "wait \"F7 Ram chip lookup\" 1000\n"
                                                       "key F7\n"
                                                       "wait \"RAM Chip Lookup\" 20000\n"
                                                       "wait \"Memory address\" 1000\n"
                                                       "type \"100\"\n"
                                                       "key Enter\n"
                                                       "wait \"Left/Right arrows Select bit\" 5000\n"
                                                       "key Space\n"
                                                       "key Enter\n"
                                                       "wait \"System Board\" 5000\n"
                                                       "wait \"Board number: 1\" 1000\n"
                                                       "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
}

TEST_F(MainMenuSessionTest, RamChipMapEditorOpensTheShippedMap) {
  const std::string failures = RunInMainMenu("at", std::string(kToSettings) +
                                                       "key Up\n"
                                                       "key Up\n"
                                                       "key Enter\n"
                                                       "wait \"Edit RAM Chip Map\" 20000\n"
                                                       "wait \"System Board\" 1000\n"
                                                       "wait \"Word size: 16\" 1000\n"
                                                       // The map is drawn whole before the first field.
                                                       "wait \"Type board description\" 20000\n"
                                                       "advance 2000\n"
                                                       "key Enter\n"
                                                       "wait \"Left/Right arrow Change banks\" 30000\n"
                                                       "key PgDn\n"
                                                       "wait \"32-bit memory board\" 5000\n"
                                                       "key Esc\n"
                                                       "wait \"RAM chip map\" 5000\n"
                                                       "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
}

// A program added in the editor appears in the Other menu and runs; one
// typed and then cancelled with Esc does not appear.
TEST_F(MainMenuSessionTest, OtherProgramsEditorFeedsTheOtherMenu) {
  const std::string failures = RunInMainMenu("at", std::string(kToSettings) +
                                                       "key Enter\n"
                                                       "wait \"Cmd Line Params\" 20000\n"
                                                       "advance 1000\n"
                                                       "type \"Version\"\n"
                                                       "key Enter\n"
                                                       "advance 500\n"
                                                       "type \"C:\\\\COMMAND.COM\"\n"
                                                       "key Enter\n"
                                                       "advance 500\n"
                                                       "type \"/C VER\"\n"
                                                       "key End\n"
                                                       // The pull-down comes back on the item.
                                                       "wait \"\\x10Other Programs menu edit\" 20000\n"
                                                       "key Enter\n"
                                                       "wait \"Cmd Line Params\" 20000\n"
                                                       "advance 1000\n"
                                                       "key Down\n"
                                                       "advance 500\n"
                                                       "type \"Cancelled\"\n"
                                                       "key Right\n"
                                                       "advance 500\n"
                                                       "type \"GONE.EXE\"\n"
                                                       "key Escape\n"
                                                       "wait \"\\x10Other Programs menu edit\" 20000\n"
                                                       "key Escape\n"
                                                       "wait \"Select Main Menu Option\" 20000\n"
                                                       "key Right\n"
                                                       "wait \"\\x10Other\\x11\" 5000\n"
                                                       "key Enter\n"
                                                       "wait \"Version\" 5000\n"
                                                       "expect 3 59 \"OS shell\"\n"
                                                       "expect 4 59 \"Version\"\n"
                                                       // No fourth item: the cancelled one is gone.
                                                       "expect 5 57 \"\\xc8\"\n"
                                                       "key Down\n"
                                                       "key Down\n"
                                                       "key Enter\n"
                                                       // It ran: DOS says its version, the runner waits.
                                                       "wait \"MS-DOS Version 3.30\" 60000\n"
                                                       "wait \"Press any key for\" 5000\n"
                                                       // The wait flushes keys that come before it.
                                                       "advance 2000\n"
                                                       "key Space\n"
                                                       "wait \"Select Main Menu Option\" 60000\n"
                                                       "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// F10 in the log viewer prints the log to a file at the Remote: after the
// job's heading, each record as the viewer draws it, blank records blank.
TEST_F(MainMenuSessionTest, LogPrintsToAFileAsTheViewerShowsIt) {
  const std::string failures = RunInMainMenu("at", std::string(kToLog) +
                                                       "key Enter\n"
                                                       "wait \"Log is empty\" 20000\n"
                                                       "key F10\n"
                                                       "wait \"Send to\" 5000\n"
                                                       "key r\n"
                                                       "wait \"Print to\" 5000\n"
                                                       "key f\n"
                                                       "wait \"Filename to print to:\" 5000\n"
                                                       "advance 500\n"
                                                       "type \"C:\\\\LOG.TXT\"\n"
                                                       "key Enter\n"
                                                       "advance 3000\n"
                                                       "wait \"View log\" 20000\n"
                                                       "key Escape\n"
                                                       "wait \"\\x10View/print\" 5000\n"
                                                       "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
  const std::string printed = ReadAll(dir_ / std::to_string(runs_) / "C" / "LOG.TXT");
  // The title record, the blank after it and the empty one at the end.
  EXPECT_NE(printed.find("\r\n Remote KV Testing Log\r\n \r\n \r\n"), std::string::npos) << printed;
}

// A bit stuck at 1 fails Walking 1s; the log viewer shows its error line,
// F7 on it names board 1, bank 1 and marks the bit's chip row in the odd
// byte lane, and the log printed to a file holds the line as shown.
TEST_F(MainMenuSessionTest, MemoryErrorLineLeadsToTheChip) {
  const std::string failures = RunInMainMenu(
      "at",
      "key Right\n"
      "key Enter\n"
      "wait \"Run tests individually\" 5000\n"
      "key Enter\n"
      "wait \"CPU (Main System) Tests\" 5000\n"
      "key Down\n"
      "key Enter\n"
      "wait \"Base Memory tests\" 5000\n"
      "key Enter\n"
      "wait \"Select all tests\" 5000\n"
      "key Down\n"
      "key Space\n"
      "key Enter\n"
      "wait \"Testing Complete\" 600000\n"
      "key Enter\n"
      "advance 2000\n"
      "key Esc\n"
      "advance 2000\n"
      "key Esc\n"
      "advance 2000\n"
      "key Esc\n"
      "wait \"Select Main Menu Option\" 20000\n"
      "key Right\n"
      "key Right\n"
      "wait \"\\x10Log\\x11\" 5000\n"
      "key Enter\n"
      "wait \"View/print\" 5000\n"
      "key Enter\n"
      "wait \"Remote KV Internal Testing Log\" 20000\n"
      "wait \"Memory error        Address 00090005, Error bits 7654*210p\" 5000\n"
      "expect 6 8 \"Walking 1s test\"\n"
      "expect 6 61 \"Failed\"\n"
      "expect 7 10 \"Memory error        Address 00090005, Error bits 7654*210p\"\n"
      "key Down\n"
      "key Down\n"
      "key Down\n"
      "key Down\n"
      "advance 1000\n"
      "key F7\n"
      "wait \"RAM Chip Lookup\" 20000\n"
      "wait \"Board number: 1\" 5000\n"
      "wait \"Description: System Board\" 1000\n"
      // Bank 1 framed double; bit 3 is the fourth chip row, lane 1 marked.
      "wait \"\\xba\\xdf\\xdf\\xdf\\xdf ****\\xba\" 1000\n"
      "expect 16 23 \"\\xba\\xdf\\xdf\\xdf\\xdf ****\\xba\"\n"
      "expect 13 23 \"\\xba\\xdf\\xdf\\xdf\\xdf \\xdf\\xdf\\xdf\\xdf\\xba\"\n"
      "advance 1000\n"
      "key Esc\n"
      "wait \"View log\" 20000\n"
      "key F10\n"
      "wait \"Send to\" 5000\n"
      "key r\n"
      "wait \"Print to\" 5000\n"
      "key f\n"
      "wait \"Filename to print to:\" 5000\n"
      "advance 500\n"
      "type \"C:\\\\MEM.LOG\"\n"
      "advance 1000\n"
      "key Enter\n"
      "advance 3000\n"
      "wait \"View log\" 20000\n"
      "quit\n",
      {}, {"memory:stuck1:0x90005:0x08"});
  EXPECT_TRUE(failures.empty()) << failures;
  const std::string printed = ReadAll(dir_ / std::to_string(runs_) / "C" / "MEM.LOG");
  EXPECT_NE(printed.find("\r\n         Memory error        Address 00090005, Error bits 7654*210p\r\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("\r\n       Walking 1s test                                      Failed\r\n"), std::string::npos)
      << printed;
}

// Log settings: the file device, a name typed on its row and Enter; the
// restart's title record goes to that file at once, at the Remote.
TEST_F(MainMenuSessionTest, LogSettingsSendTheRecordsToAFile) {
  const std::string failures = RunInMainMenu("at", std::string(kToLog) +
                                                       "key Down\n"
                                                       "key Enter\n"
                                                       "wait \"Information stored:\" 20000\n"
                                                       "wait \"All Information\" 1000\n"
                                                       "wait \"Log to site:\" 1000\n"
                                                       "wait \"Remote\" 1000\n"
                                                       "key Down\n"
                                                       "key Right\n"
                                                       "wait \"File name:\" 5000\n"
                                                       "key Down\n"
                                                       "wait \"Type Filename\" 5000\n"
                                                       "advance 500\n"
                                                       "type \"C:\\\\TESTS.LOG\"\n"
                                                       "wait \"C:\\\\TESTS.LOG\" 5000\n"
                                                       "advance 1000\n"
                                                       "key Enter\n"
                                                       "wait \"Select option and press Enter\" 20000\n"
                                                       "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
  const std::string log = ReadAll(dir_ / std::to_string(runs_) / "C" / "TESTS.LOG");
  std::string listing;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / std::to_string(runs_) / "C"))
    listing += e.path().string() + "\n";
  EXPECT_NE(log.find(" Remote KV Testing Log"), std::string::npos) << log << listing;
}

// A damaged chip map is refused whole, hangs nothing and is left as it
// was. (The tips keys are not offered in a session, the only place the
// log viewer runs; the tips viewer's own tests cover a damaged TIPS.SPL.)
TEST_F(MainMenuSessionTest, DamagedChipMapIsRefused) {
  const std::map<std::string, std::string> files = {{"RAMCHIP.SPL", std::string(1037, '\x01')}};
  const std::string failures = RunInMainMenu("at",
                                             std::string(kToLog) +
                                                 "key Enter\n"
                                                 "wait \"Log is empty\" 20000\n"
                                                 "key F7\n"
                                                 "wait \"RAM Chip Lookup\" 20000\n"
                                                 "advance 500\n"
                                                 "type \"100\"\n"
                                                 "key Enter\n"
                                                 "advance 500\n"
                                                 "key Enter\n"
                                                 // The default map has no memory on its boards.
                                                 "wait \"not on any boards\" 5000\n"
                                                 "quit\n",
                                             files);
  EXPECT_TRUE(failures.empty()) << failures;
  const auto dir = dir_ / std::to_string(runs_) / "C" / "RKV";
  EXPECT_EQ(ReadAll(dir / "RAMCHIP.SPL"), files.at("RAMCHIP.SPL"));
}

// At the Remote, F1 with a help file cut short inside its topic table
// says it cannot be read and goes back to the menu; the file stays.
TEST_F(MainMenuSessionTest, DamagedHelpFileGivesTheReadError) {
  MachineOptions o;
  o.machineDir = (dir_ / "help").string();
  const std::string damaged("\x50\x00\x00\x00\x20\x00\x00\x00\x02\x00RKV00Dial", 19);
  std::filesystem::create_directories(dir_ / "help" / "C" / "RKV");
  std::ofstream(dir_ / "help" / "C" / "RKV" / "RKV.HLP", std::ios::binary) << damaged;
  Machine m(scenario::Builtin("at"), o);
  const int status = scenario::RunScript(m, std::string(scenario::kScriptToOfflineMenu) +
                                                "key F1\n"
                                                "wait \"Error reading Help file\" 20000\n"
                                                "advance 500\n"
                                                "key Enter\n"
                                                "wait \"Select option\" 5000\n"
                                                "expect 2 28 \"\\x10Dial Controller\"\n"
                                                "quit 0\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadAll(dir_ / "help" / "C" / "RKV" / "RKV.HLP"), damaged);
}

TEST_F(MainMenuSessionTest, F1InASessionOpensNoHelp) {
  const std::string failures = RunInMainMenu("at",
                                             "key F1\n"
                                             "advance 2000\n"
                                             "expect 24 0 \"\\xb3\"\n"
                                             "key Enter\n"
                                             "wait \"System configuration\" 5000\n"
                                             "key F1\n"
                                             "advance 2000\n"
                                             "wait \"\\x10System configuration\" 1000\n"
                                             "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace
}  // namespace pc
