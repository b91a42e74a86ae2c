// The settings dialogs as RKV runs them on a booted AT, driven by scripts:
// what the Offline menu saves to RKV.OPT, and the Online menu's Settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kernel/rkv_main.h"
#include "overlay/records/options_record.h"
#include "pc/dos/module_loader.h"
#include "host/headless_front_end.h"
#include "host/script.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "testkit/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

class SettingsProgramTest : public ::testing::Test {
 protected:
  SettingsProgramTest()
      : dir_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    fs::create_directories(dir_ / "C");
  }

  // The screen rows when the machine stopped.
  std::vector<std::string> Run(const std::string& scriptText) {
    std::string err;
    auto profile = pc::BuiltinProfile("at", &err);
    EXPECT_TRUE(profile) << err;
    pc::MachineOptions o;
    o.machineDir = dir_.string();
    o.shell = shell_;
    pc::Machine machine(*profile, o);
    EXPECT_TRUE(machine.Prepare(&err)) << err;
    auto script = host::ParseScript(scriptText, "test.rkv", &err);
    EXPECT_TRUE(script) << err;
    host::HeadlessFrontEnd headless;
    host::ScriptRunner runner(std::move(*script), headless, true);
    EXPECT_EQ(machine.Run(runner), 0);
    const host::ScreenView v = machine.Screen();
    std::vector<std::string> rows;
    for (int r = 0; r < v.rows; ++r) {
      std::string row;
      for (int c = 0; c < v.cols; ++c) row.push_back(char(v.cells[size_t(r * v.cols + c)] & 0xFF));
      rows.push_back(row);
    }
    return rows;
  }
  std::optional<std::vector<uint8_t>> OptionsFile() const {
    std::ifstream in(dir_ / "C" / "RKV.OPT", std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // RKV with a Controller session open from the start, from C:\RKV.
  void RunOnline() {
    fs::create_directories(dir_ / "C" / "RKV");
    fs::create_symlink(pc::dos::ModuleLoader::ExecutableModuleDir() / "rkv_online_probe.so",
                       dir_ / "C" / "RKV" / "RKVON.EXE");
    std::ofstream(dir_ / "C" / "AUTOEXEC.BAT") << "CD \\RKV\r\nRKVON\r\n";
    shell_ = true;
  }

  ::testkit::TempDir dir_;
  bool shell_ = false;
};

// The doubled backslash leaves the escape for the script parser. Character 10h is the marker in
// front of a menu item, so the wait ends on the menu with that item marked, not on the words
// alone.
constexpr char kToTheMenu[] =
    "wait \"Press any key to begin\" 20000\n"
    "key Space\n"
    "wait \"\\x10Dial Controller\" 5000\n";
// Esc moves the Offline menu's selection to Quit and does not leave by itself; Enter then takes
// it.
constexpr char kQuit[] = "key Esc\nkey Enter\nadvance 1000\n";

// Low byte first, as the PC stores it: C0 12 reads as 12C0h, which is 4800. The caller must make
// sure that at + 1 lies inside the vector.
uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
// The low word comes first, so 4800 is stored as C0 12 00 00.
uint32_t Long(const std::vector<uint8_t>& b, size_t at) { return Word(b, at) | uint32_t(Word(b, at + 2)) << 16; }
// Reads up to the first zero byte, so the field has to be terminated within the file.
std::string Text(const std::vector<uint8_t>& b, size_t at) { return reinterpret_cast<const char*>(b.data() + at); }

TEST_F(SettingsProgramTest, ModemSettingsSavedGoToTheOptionsFile) {
  Run(std::string(kToTheMenu) +
      "key m\n"
      "wait \"Baud Rate:\" 5000\n"
      "key Right\n"               // automatic
      "wait \"Initialization command:\" 1000\n"
      "key Down\nkey Right\nkey Right\n"  // COM2 (IRQ 3), COM3
      "key Down\nkey Right\nkey Right\n"  // IRQ 3 -> 5
      "key Down\nkey Right\n"     // 4800
      "key Down\nkey Left\n"      // tone
      "key Down\n"
      "type \"ATS0=1\"\n"
      "key Enter\n"
      "wait \"\\x10Modem settings\" 5000\n" +
      std::string(kQuit));
  const auto b = OptionsFile();
  ASSERT_TRUE(b);
  // The file is the bare record with no header, which is why offsetof values serve as file offsets
  // below.
  ASSERT_EQ(b->size(), sizeof(OptionsRecord));
  EXPECT_EQ(Text(*b, 0), "2.00");
  EXPECT_EQ(Word(*b, offsetof(OptionsRecord, modemMode)), 0);
  EXPECT_EQ(Word(*b, offsetof(OptionsRecord, modemIrq)), 5);
  EXPECT_EQ(Word(*b, offsetof(OptionsRecord, dialType)), 0);
  // These three are addressed by plain byte offsets, so a change in the record's layout has to be
  // carried over here by hand.
  EXPECT_EQ(Word(*b, 419), 1);
  EXPECT_EQ(Word(*b, 421), 1);
  EXPECT_EQ(Word(*b, 423), 6);
  // Ports count from 0: two steps right from COM1 reach COM3, stored as 2.
  EXPECT_EQ(Word(*b, offsetof(OptionsRecord, modemPort)), 2);
  EXPECT_EQ(Long(*b, offsetof(OptionsRecord, modemBaud)), 4800u);
  EXPECT_EQ(Text(*b, offsetof(OptionsRecord, modemInit)), "ATS0=1");
  // A field the dialog doesn't edit is saved too, since the whole record is written.
  EXPECT_EQ(Text(*b, offsetof(OptionsRecord, siteName)), "Remote Site");
}

TEST_F(SettingsProgramTest, SiteSettingsSavedGoToTheOptionsFile) {
  Run(std::string(kToTheMenu) +
      "key r\n"
      "wait \"Type in your site name\" 5000\n"
      "type \"Depot 12\"\n"
      "key Down\n"
      "wait \"Type in support number\" 1000\n"
      "type \"555 0199\"\n"
      "key Enter\n"
      "wait \"\\x10Remote Site settings\" 5000\n" +
      std::string(kQuit));
  const auto b = OptionsFile();
  ASSERT_TRUE(b);
  ASSERT_EQ(b->size(), sizeof(OptionsRecord));
  EXPECT_EQ(Text(*b, offsetof(OptionsRecord, siteName)), "Depot 12");
  EXPECT_EQ(Text(*b, offsetof(OptionsRecord, supportPhone)), "555 0199");
  EXPECT_EQ(Word(*b, offsetof(OptionsRecord, modemMode)), 1);  // the defaults with it
  EXPECT_EQ(Long(*b, offsetof(OptionsRecord, modemBaud)), 2400u);
}

TEST_F(SettingsProgramTest, EscInEitherDialogWritesNothing) {
  Run(std::string(kToTheMenu) +
      "key m\n"
      "wait \"Baud Rate:\" 5000\n"
      "key Right\nkey Down\nkey Right\n"
      "key Esc\n"
      "wait \"\\x10Modem settings\" 5000\n"
      "key r\n"
      "wait \"Type in your site name\" 5000\n"
      "type \"Elsewhere\"\n"
      "key Esc\n"
      "wait \"\\x10Remote Site settings\" 5000\n" +
      std::string(kQuit));
  // The directory started out empty, so a missing file proves that the edits made before each Esc
  // were not saved.
  EXPECT_FALSE(OptionsFile());
}

TEST_F(SettingsProgramTest, OnlineSettingsShowTheSessionValuesAndWriteNothing) {
  // Must precede Run, which boots from the files and the flag set here.
  RunOnline();
  Run(
      "wait \"Press any key to begin\" 20000\n"
      "key Space\n"
      "wait \"Remote KV - Online Menu\" 5000\n"
      "key s\n"
      "wait \"Refresh Rate:\" 5000\n"
      "key Up\nkey Left\n"
      "wait \"2050 MS.\" 1000\n"
      "key Enter\n"
      "wait \"\\x10Settings\" 5000\n"
      "key s\n"
      "wait \"Refresh Rate:\" 5000\n"
      "wait \"2050 MS.\" 1000\n");  // kept from the save
  // Enter kept 2050 for the session, as the reopened dialog shows, yet no options file appeared.
  EXPECT_FALSE(OptionsFile());
}

}  // namespace
}  // namespace kv
