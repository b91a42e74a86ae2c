// The main menu's own Log and Settings items in a session: the log viewer
// and its chip lookup, the RAM chip map editor on the shipped map, the
// Other-programs editor and the Other menu it feeds, and F1, which a
// session leaves to the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "controller/engine.h"
#include "pc/host/script.h"
#include "pc/lines/fake_socket.h"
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
  std::string RunInMainMenu(const char* profile, const std::string& steps) {
    MachineOptions o;
    o.machineDir = (dir_ / std::to_string(++runs_)).string();
    o.lines.network = &net_;
    o.lines.modemListen = "127.0.0.1:" + std::to_string(kModemPort);
    Machine m(scenario::Builtin(profile), o);
    ctl::EngineOptions eo;
    eo.hello.siteName = "Support Centre";
    ControllerSide controller(net_, eo);
    std::string err;
    EXPECT_TRUE(m.Prepare(&err)) << err;
    controller.Call();
    auto script = ParseScript(
        std::string(scenario::kScriptToOfflineMenu) + scenario::kScriptAnswerByHand +
        "wait \"\\x10Diagnostics Main Menu\" 30000\n"
        "key Enter\n"
        "wait \"\\x10Config\\x11\" 20000\n" +
            steps,
        "mainmenu.rkv", &err);
    EXPECT_TRUE(script) << err;
    if (!script) return "no script";
    ScriptRunner runner(std::move(*script), controller, true);
    std::ostringstream out, errs;
    runner.SetStreams(out, errs);
    m.Run(runner);
    return errs.str().empty() ? std::string() : errs.str() + out.str();
  }

  std::filesystem::path dir_;
  FakeNetwork net_;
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
                                                       "advance 2000\n"
                                                       "key Enter\n"
                                                       "wait \"Left/Right arrow Change banks\" 5000\n"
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
