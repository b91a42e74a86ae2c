// RKV.EXE as DOS runs it on a booted AT, driven by scripts.
#include "kernel/rkv_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "pc/dos/module_loader.h"
#include "host/headless_front_end.h"
#include "host/script.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "testkit/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::vector<std::string> rows;  // the screen when the machine stopped
  std::vector<std::vector<uint8_t>> attributes;
  // The search stays within one row, so a text broken over two rows is not found. Rows hold raw
  // screen bytes, which lets markers such as \x10 be matched as well.
  bool Shows(const std::string& text) const {
    for (const auto& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
};

class RkvProgramTest : public ::testing::Test {
 protected:
  RkvProgramTest()
      : dir_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    fs::create_directories(dir_ / "C");
  }

  RunResult Start(const std::string& scriptText, std::vector<std::string> args = {},
            std::vector<std::string> faults = {}) {
    std::string err;
    auto profile = pc::BuiltinProfile("at", &err);
    EXPECT_TRUE(profile) << err;
    pc::MachineOptions o;
    o.machineDir = dir_.string();
    o.programArgs = std::move(args);
    o.faults = std::move(faults);
    o.shell = shell_;
    if (!without_.empty()) o.moduleDir = ModulesWithout(without_).string();
    if (path_) profile->dos.path = *path_;
    pc::Machine machine(*profile, o);
    EXPECT_TRUE(machine.Prepare(&err)) << err;
    auto script = host::ParseScript(scriptText, "test.rkv", &err);
    EXPECT_TRUE(script) << err;
    host::HeadlessFrontEnd headless;
    host::ScriptRunner runner(std::move(*script), headless, true);
    RunResult run;
    run.status = machine.Run(runner);
    const host::ScreenView v = machine.Screen();
    for (int r = 0; r < v.rows; ++r) {
      std::string row;
      std::vector<uint8_t> attrs;
      for (int c = 0; c < v.cols; ++c) {
        row.push_back(char(v.cells[size_t(r * v.cols + c)] & 0xFF));
        attrs.push_back(uint8_t(v.cells[size_t(r * v.cols + c)] >> 8));
      }
      run.rows.push_back(row);
      run.attributes.push_back(attrs);
    }
    return run;
  }

  fs::path OptionsFile() const { return dir_ / "C" / "RKV.OPT"; }
  // An absent file gives nullopt, which tests can tell from a file that is there but empty.
  std::optional<std::vector<uint8_t>> ReadOptionsFile() const {
    std::ifstream in(OptionsFile(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteOptionsFile(const std::vector<uint8_t>& bytes) const {
    std::ofstream(OptionsFile(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // Boots to the shell, which runs RKV with a Controller session open from
  // C:\RKV (where the overlays are).
  void RunOnline(const std::string& before = "") {
    fs::create_directories(dir_ / "C" / "RKV");
    // The module is linked under a DOS program name, so the shell can start it like any other EXE
    // file.
    fs::create_symlink(pc::dos::ModuleLoader::ExecutableModuleDir() / "rkv_online_probe.so",
                       dir_ / "C" / "RKV" / "RKVON.EXE");
    // The extra lines go in front, so that a PATH command is in force by the time RKV starts. CD
    // makes C:\RKV the current directory, which is also where its options file is looked for.
    std::ofstream(dir_ / "C" / "AUTOEXEC.BAT") << before << "CD \\RKV\r\nRKVON\r\n";
    shell_ = true;
  }
  // Puts a built module on drive C under a DOS name, creating the directories on the way. The path
  // `at` is relative to the root of C.
  void Link(const std::string& module, const fs::path& at) const {
    fs::create_directories((dir_ / "C" / at).parent_path());
    fs::create_symlink(pc::dos::ModuleLoader::ExecutableModuleDir() / module, dir_ / "C" / at);
  }

  ::testkit::TempDir dir_;
  bool shell_ = false;
  std::optional<std::string> path_;  // the profile's PATH instead of its own
  std::string without_;               // a module the machine's suite lacks
  // The build's modules, one left out, as the directory the suite is
  // installed from.
  fs::path ModulesWithout(const std::string& module) const {
    const fs::path dir = dir_ / "modules";
    fs::create_directories(dir);
    // Copies: drive C may only link into the directory it is installed from.
    for (const auto& e : fs::directory_iterator(pc::dos::ModuleLoader::ExecutableModuleDir())) {
      const fs::path name = e.path().filename();
      if (name == module || fs::exists(dir / name)) continue;
      if (name.extension() == ".so" || name == "data")
        fs::copy(e.path(), dir / name, fs::copy_options::recursive);
    }
    // The test's own programs on C: follow the suite into the copy.
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "C")) {
      if (!e.is_symlink()) continue;
      const fs::path target = fs::read_symlink(e.path());
      if (target.parent_path() != pc::dos::ModuleLoader::ExecutableModuleDir()) continue;
      fs::remove(e.path());
      fs::create_symlink(dir / target.filename(), e.path());
    }
    return dir;
  }
};

// Leads from power-on to the Offline menu. The \x10 is the arrow in front of the chosen item, so
// the last wait also checks that Dial Controller is the one selected.
constexpr char kToTheMenu[] =
    "wait \"Press any key to begin\" 20000\n"
    "key Space\n"
    "wait \"\\x10Dial Controller\" 5000\n";

TEST_F(RkvProgramTest, HelpSwitchShowsTheSwitchesAndEndsWithoutTheInventory) {
  // /hxyz shows that letters after the h do not matter.
  for (const char* sw : {"/?", "/hxyz"}) {
    const RunResult run = Start("", {sw});
    EXPECT_EQ(run.status, 0) << sw;
    EXPECT_TRUE(run.Shows("Command Line Help")) << sw;
    EXPECT_TRUE(run.Shows("RKV [/UD] [/MD] [/AP] [/NS] [/H] [/?]")) << sw;
    // This text belongs to the inventory, which the help path must leave out.
    EXPECT_FALSE(run.Shows("Gathering information")) << sw;
  }
}

TEST_F(RkvProgramTest, ChecksLeftWhenTheProgramEndsAreMadeOnTheLastScreen) {
  // /H ends at once: what the script still checks is checked against the
  // screen the program left, and a check that does not hold fails the run.
  const struct {
    const char* script;
    int status;
  } kCases[] = {
      {"wait \"Command Line Help\"\nexpect 3 5 \"WRONG TEXT\"\n", 1},
      {"wait \"Command Line Help\"\nwait \"Main Menu\"\n", 1},
      {"wait \"Command Line Help\"\nkey Enter\nwait \"[/UD]\"\n", 0},
      {"wait \"Command Line Help\"\nquit 9\n", 9},
  };
  for (const auto& c : kCases) EXPECT_EQ(Start(c.script, {"/H"}).status, c.status) << c.script;
}

TEST_F(RkvProgramTest, QuitPutsTheDosScreenBackAndEndsWithZero) {
  // Esc moves the selection to the Quit item and Enter then takes it.
  const RunResult run = Start(std::string(kToTheMenu) +
                        "key Esc\n"
                        "wait \"\\x10Quit, exit to DOS\" 5000\n"
                        "key Enter\n"
                        "advance 1000\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.Shows("Remote KV"));
  // Character 219 is the solid block of the PC character set; finding it in the top left corner
  // would mean that the program's screen is still up.
  EXPECT_NE(uint8_t(run.rows[0][0]), 219);
  // Without an options file the defaults are used and nothing is written.
  EXPECT_FALSE(ReadOptionsFile());
}

TEST_F(RkvProgramTest, ForeignOptionsFileIsIgnoredUntilASettingIsSaved) {
  // The file has the right length, so size alone cannot give it away; its version text and
  // contents are what differ.
  std::vector<uint8_t> foreign(554, 0x33);
  const char version[] = "2.01";
  // Five bytes, so that the closing zero of the text is copied too.
  std::copy(version, version + 5, foreign.begin());
  WriteOptionsFile(foreign);

  // Quitting leaves it alone.
  RunResult run = Start(std::string(kToTheMenu) + "key Esc\nkey Enter\nadvance 1000\n");
  EXPECT_EQ(run.status, 0);
  // The file must be the same byte for byte, which rules out a silent rewrite with the defaults.
  EXPECT_EQ(ReadOptionsFile(), foreign);

  // Window settings, Enter: the record is saved where it was looked for.
  run = Start(std::string(kToTheMenu) +
              "key w\n"
              "wait \"Window Settings\" 5000\n"
              "key Right\n"  // exploding windows off
              "key Enter\n"
              "wait \"\\x10Window settings\" 5000\n"
              "key Esc\nkey Enter\nadvance 1000\n");
  EXPECT_EQ(run.status, 0);
  const auto saved = ReadOptionsFile();
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 554u);
  // Building the string from a pointer stops at the first zero, so the field is read as a
  // zero-ended text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved->data())), "2.00");
  EXPECT_EQ((*saved)[6], 14);    // option key colour: the default
  EXPECT_EQ((*saved)[20], 0);    // exploding windows, as changed
  EXPECT_EQ((*saved)[413], 1);   // modem mode manual
  // 2400 is 0x960, which leaves 0x60 in the low byte.
  EXPECT_EQ((*saved)[427], 0x60);  // 2400 baud, low byte
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved->data() + 431)), "ATX4E0Q0");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved->data() + 472)), "Remote Site");
  EXPECT_FALSE(fs::exists(dir_ / "C" / "RKV" / "RKV.OPT"));
}

TEST_F(RkvProgramTest, InventoryOverlayThatWillNotLoadEndsWithTheErrorText) {
  // The fault makes starting KVOVL0.EXE fail, so the launcher asks for a path, and Esc there gives
  // up the search.
  const RunResult run = Start(
      "wait \"Enter path (ESC to cancel):\" 20000\n"
      "wait \"Gathering information, please wait...\" 1000\n"
      "key Esc\n"
      "advance 1000\n",
      {}, {"exec:error:KVOVL0.EXE:11"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.Shows("Error loading overlay file."));
  // The DOS screen is restored before the error text is printed, so the start-up screen must be
  // gone.
  EXPECT_FALSE(run.Shows("Gathering information"));
}

TEST_F(RkvProgramTest, OverlaysInADirectoryOnThePathAreFoundAtStartUp) {
  Link("KVOVL0.so", "DIAG/KVOVL0.EXE");
  Link("KVOVL1.so", "DIAG/KVOVL1.EXE");
  // The overlays are in the second directory, so the search has to go on past the first entry.
  path_ = "C:\\;C:\\DIAG";
  const RunResult run = Start(kToTheMenu);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.Shows("Remote KV - Remote Test Site Menu"));
  // A search that succeeds by itself must not trouble the user with the prompt.
  EXPECT_FALSE(run.Shows("Enter path"));
}

TEST_F(RkvProgramTest, WithoutThemOnThePathThePathPromptTakesTheDirectory) {
  // Start-up up to the menu needs overlay 0 only, so KVOVL1 is not linked here.
  Link("KVOVL0.so", "DIAG/KVOVL0.EXE");
  path_ = "C:\\";
  // The path is typed in lower case to show that case does not matter. Its backslashes are escaped
  // twice, once for C++ and once for the script, so the machine receives c:\diag and Enter.
  const RunResult run = Start(
      "wait \"Enter path (ESC to cancel):\" 20000\n"
      "type \"c:\\\\diag\\r\"\n" +
      std::string(kToTheMenu));
  EXPECT_TRUE(run.Shows("Remote KV - Remote Test Site Menu"));
}

// Enter on the first Online item starts the diagnostics, so the last wait is answered by overlay
// 1.
constexpr char kToTheMainMenu[] =
    "wait \"Press any key to begin\" 20000\n"
    "key Space\n"
    "wait \"Remote KV - Online Menu\" 5000\n"
    "key Enter\n"
    "wait \"Select Main Menu Option\" 5000\n";

// The path prompt's field is drawn in prompt colour 1 whatever colour was
// current before: at start-up (the start-up screen's) and when the Tests
// menu finds no overlay (the highlight bar's).
TEST_F(RkvProgramTest, PathPromptFieldIsInPromptColourOne) {
  for (const bool startUp : {true, false}) {
    SCOPED_TRACE(startUp ? "start-up" : "Tests menu");
    std::string script;
    if (startUp) {
      Link("KVOVL0.so", "DIAG/KVOVL0.EXE");
      path_ = "C:\\";
    } else {
      RunOnline();
      // The Tests menu's overlay is not there.
      without_ = "KVOVL3.so";
      script = std::string(kToTheMainMenu) +
               "key Right\n"
               "wait \"\\x10Tests\\x11\" 1000\n"
               "key Enter\n"
               "advance 500\n"
               "key Enter\n";
    }
    const RunResult run = Start(script +
                                "wait \"Enter path (ESC to cancel):\" 20000\n"
                                "type \"c:\\\\diag\"\n"
                                "advance 500\n"  // the beep comes before the field
                                "expect 24 30 \"c:\\\\diag\"\n"
                                "quit 0\n");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.attributes.size(), 25u);
    constexpr uint8_t kPromptColourOne = 0x1E;  // yellow on blue, the default scheme
    for (int x = 30; x < 30 + 24; ++x) EXPECT_EQ(run.attributes[24][size_t(x)], kPromptColourOne) << x;
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "C");
    path_.reset();
  }
}


TEST_F(RkvProgramTest, OnlineMenuRunsTheDiagnosticsMainMenuAndItsBarMoves) {
  RunOnline();
  // Two steps right go from Config to Benchmarks. Three steps left then pass Config again and wrap
  // round to Other at the far end of the bar.
  const RunResult run = Start(std::string(kToTheMainMenu) +
                              "wait \"\\x10Config\\x11\" 1000\n"
                              "key Right\n"
                              "key Right\n"
                              "wait \"\\x10Benchmarks\\x11\" 1000\n"
                              "key Left\n"
                              "key Left\n"
                              "key Left\n"
                              "wait \"\\x10Other\\x11\" 1000\n"
                              // Esc leaves the main menu at once (id RKV):
                              // the Online menu again, then the session ends.
                              "key Esc\n"
                              "wait \"Remote KV - Online Menu\" 5000\n"
                              "key Up\n"
                              "key Enter\n"
                              "wait \"Do you want to disconnect and end the session\" 5000\n"
                              "type \"Y\"\n"
                              "wait \"Remote KV - Remote Test Site Menu\" 5000\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.Shows("Remote KV - Remote Test Site Menu"));
}

TEST_F(RkvProgramTest, OsShellFromTheOtherMenuRunsComspecAndComesBackToTheMainMenu) {
  RunOnline();
  // The final expect finds Other still selected at its place on the bar, so the menu state has
  // survived both the shell and the new inventory.
  const RunResult run = Start(std::string(kToTheMainMenu) +
                              "key Left\n"
                              "wait \"\\x10Other\\x11\" 1000\n"
                              "key Enter\n"
                              "wait \"OS shell\" 1000\n"
                              "key Down\n"
                              "key Enter\n"
                              "wait \"Type 'EXIT' for Dozuva VI Vodoza Dozoda\" 5000\n"
                              "wait \"RKV>\" 5000\n"
                              "type \"EXIT\\r\"\n"
                              "wait \"Press any key for Dozuva VI Vodoza Dozoda\" 5000\n"
                              // Keys typed during the beep are discarded.
                              "advance 500\n"
                              "key Space\n"
                              // The inventory again, then the main menu
                              // afresh on the menu it was left at.
                              "wait \"Select Main Menu Option\" 5000\n"
                              "expect 0 67 \"\\x10Other\\x11\"\n");
  EXPECT_EQ(run.status, 0);
}

TEST_F(RkvProgramTest, RunAProgramFindsItAlongThePathAndAsksAgainForAMissingOne) {
  RunOnline("PATH C:\\DOS\r\n");
  // SHELL.COM is put in C:\DOS and not in the current directory C:\RKV, so it can only be found
  // through PATH.
  Link("COMMAND.so", "DOS/SHELL.COM");
  const RunResult run = Start(std::string(kToTheMainMenu) +
                              "key Left\n"
                              "key Enter\n"
                              "wait \"Run a program\" 1000\n"
                              "key Enter\n"
                              "wait \"Program Name\" 1000\n"
                              // No file of exactly that name: asked again,
                              // the text kept.
                              "type \"SHELL /C ECHO ran-it\\r\"\n"
                              "wait \"SHELL /C ECHO ran-it\" 1000\n"
                              // Typing replaces it.
                              "type \"SHELL.COM /C ECHO ran-it\\r\"\n"
                              "wait \"Press any key for Dozuva VI Vodoza Dozoda\" 5000\n");
  EXPECT_EQ(run.status, 0);
  // The DOS screen, with what the program printed.
  EXPECT_FALSE(run.Shows("Error loading program"));
  // The program ran from the DOS screen, so the name window must not show through.
  EXPECT_FALSE(run.Shows("Program Name"));
  // rfind with position 0 matches only at the start of a row. The typed command line also contains
  // ran-it, but further to the right, so it does not count as output.
  EXPECT_TRUE(std::any_of(run.rows.begin(), run.rows.end(),
                          [](const std::string& r) { return r.rfind("ran-it ", 0) == 0; }));
}

TEST_F(RkvProgramTest, RunAProgramCancelledWithEscGoesBackToTheMainMenu) {
  RunOnline();
  // The name gives a file in the root directory that does not exist, so the window must ask again.
  // Esc then cancels, and the main menu returns with Other still selected.
  const RunResult run = Start(std::string(kToTheMainMenu) +
                              "key Left\n"
                              "key Enter\n"
                              "wait \"Run a program\" 1000\n"
                              "key Enter\n"
                              "wait \"Program Name\" 1000\n"
                              "type \"\\\\NONE.COM\\r\"\n"
                              "wait \"Program Name\" 1000\n"
                              "key Esc\n"
                              // Cancelled: the main menu again.
                              "wait \"Select Main Menu Option\" 5000\n"
                              "expect 0 67 \"\\x10Other\\x11\"\n");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace kv
