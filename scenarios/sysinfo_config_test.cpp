// The Config menu in a session: RKV on a booted machine answers the
// Controller, the main menu opens Config, and KVOVL2 shows the System
// Configuration window from the start-up inventory.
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

class SysinfoConfigTest : public ::testing::Test {
 protected:
  SysinfoConfigTest()
      : dir_(scenario::FreshDir("rkv-sysinfo-test",
                                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(dir_ / "C");
  }

  // Runs `steps` once the Remote's main menu is up; the failures of its
  // waits and checks come back as text.
  // `mlib`, when set, is the machine's C:\RKV\MLIB.SPL in place of the
  // shipped one.
  std::string RunInMainMenu(const char* profile, const std::string& steps, const std::string& mlib = "") {
    MachineOptions o;
    o.machineDir = (dir_ / std::to_string(++runs_)).string();
    if (!mlib.empty()) {
      std::filesystem::create_directories(std::filesystem::path(o.machineDir) / "C" / "RKV");
      std::ofstream(std::filesystem::path(o.machineDir) / "C" / "RKV" / "MLIB.SPL", std::ios::binary) << mlib;
    }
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
        "sysinfo.rkv", &err);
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

// Each case opens the Config pull-down from the menu bar, picks its item
// and waits for what the view shows.
TEST_F(SysinfoConfigTest, ConfigViewsShowTheStartUpInventory) {
  // A library record for the at profile's ROM date and model bytes.
  const std::string atRecord = std::string("Vexa Model 3 Advanced\0" "11/15/85\0" "\0\xFC\0\x01\0\0\0", 38);
  const struct {
    const char* what;
    const char* profile;
    std::string steps;
    std::string mlib;
  } cases[] = {
      {"System Configuration on an AT", "at",
       "key Enter\n"
       "wait \"System configuration\" 5000\n"
       "key Enter\n"
       "wait \"System Configuration\" 20000\n"
       "wait \"Processor: 80286\" 5000\n"
       "wait \"Coprocessor: 80287\" 1000\n"
       "wait \"Bus type: ISA\" 1000\n"
       "wait \"AT COMPATIBLE (M=FCH, S=01H, R=00H)\" 1000\n"
       "wait \"Fixed disk 0:\" 1000\n"
       "wait \" MB \" 1000\n"
       "wait \"COM1: at 03F8\" 1000\n"
       "key Esc\n"
       "wait \"Memory map\" 5000\n",
       ""},
      {"System Configuration on a PS/2", "ps2",
       "key Enter\n"
       "wait \"System configuration\" 5000\n"
       "key Enter\n"
       "wait \"System Configuration\" 20000\n"
       "wait \"Bus type: Micro Channel,\" 5000\n"
       "wait \"Slots\" 1000\n"
       "wait \"Mouse:\" 1000\n",
       ""},
      {"the upper memory area of an AT", "at",
       "key Enter\n"
       "wait \"Memory map\" 5000\n"
       "key Down\n"
       "key Down\n"
       "key Down\n"
       "key Enter\n"
       "wait \"Upper memory area\" 20000\n"
       "key u\n"
       "wait \"0A0000  0AFFFF  Graphics VRAM\" 5000\n"
       "wait \"0B0000  0B7FFF  Not Used\" 1000\n"
       "wait \"0B8000  0BFFFF  Text VRAM\" 1000\n"
       "wait \"0C0000  0C3FFF  Video BIOS\" 1000\n"
       "wait \"0C4000  0EFFFF  Not Used\" 1000\n"
       "wait \"0F0000  0FFFFF  System ROM\" 1000\n",
       ""},
      {"a library match names the AT", "at",
       "key Enter\n"
       "wait \"System configuration\" 5000\n"
       "key Enter\n"
       "wait \"Type: Vexa Model 3 Advanced\" 20000\n"
       "wait \"BIOS Date: 11/15/85\" 1000\n",
       atRecord},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string failures = RunInMainMenu(tc.profile, tc.steps + "quit\n", tc.mlib);
    EXPECT_TRUE(failures.empty()) << failures;
  }
}

// Settings, "POS device library": the editor opens on the shipped file,
// installed with the suite, with the PS/2's adapters in it.
TEST_F(SysinfoConfigTest, PosLibraryEditorOpensTheShippedLibrary) {
  const std::string failures = RunInMainMenu("ps2",
                                             "key Left\n"
                                             "key Left\n"
                                             "wait \"\\x10Settings\\x11\" 5000\n"
                                             "key Enter\n"
                                             "wait \"POS device library\" 5000\n"
                                             "key Down\n"
                                             "key Down\n"
                                             "key Enter\n"
                                             "wait \"I.D.   Description\" 20000\n"
                                             "wait \"DDFF   ESDI Fixed Disk Adapter\" 1000\n"
                                             "wait \"E001   Token-Ring Network Adapter\" 1000\n"
                                             "key Esc\n"
                                             "wait \"Computer type library\" 5000\n"
                                             "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
}

// Benchmarks, Files and Utilities are KVOVL4's: the main menu starts it
// with the chosen item, and each of its functions says it is not available.
TEST_F(SysinfoConfigTest, Kvovl4PullDownsReachTheOverlay) {
  const std::string failures = RunInMainMenu("at",
                                             "key Right\n"
                                             "key Right\n"
                                             "wait \"\\x10Benchmarks\\x11\" 5000\n"
                                             "key Enter\n"
                                             "wait \"System benchmark\" 5000\n"
                                             "key Down\n"
                                             "key Enter\n"
                                             "wait \"This function is not available\" 20000\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "wait \"Select Main Menu Option\" 5000\n"
                                             "key Right\n"
                                             "key Right\n"
                                             "wait \"\\x10Files\\x11\" 5000\n"
                                             "key Enter\n"
                                             "wait \"Find files\" 5000\n"
                                             "key Enter\n"
                                             "wait \"This function is not available\" 20000\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "key Right\n"
                                             "wait \"\\x10Utilities\\x11\" 5000\n"
                                             "key Enter\n"
                                             "wait \"Terminal mode\" 5000\n"
                                             "key Up\n"
                                             "key Enter\n"
                                             "wait \"This function is not available\" 20000\n"
                                             "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
}

// An overlay's error line takes the first key after its beep (keys typed
// during the beep are discarded, as the error wants a fresh key). Then one
// Esc leaves the overlay's pull-down for the menu bar and one more leaves
// the main menu, even typed back to back.
TEST_F(SysinfoConfigTest, EscAfterAnOverlaysErrorLeavesAtOnce) {
  const struct {
    const char* what;
    std::string toItem;
    std::string closed;  // where the pull-down's first item was
  } cases[] = {
      {"KVOVL2's CMOS edit", "key Enter\nwait \"CMOS edit\" 5000\nkey Down\nkey Enter\n",
       "expect 2 3 \"\\xDB\\xDB\\xDB\\xDB\"\n"},
      {"KVOVL4's Find files",
       "key Right\nkey Right\nkey Right\nkey Right\nwait \"\\x10Files\\x11\" 5000\nkey Enter\n"
       "wait \"Find files\" 5000\nkey Enter\n",
       "expect 2 40 \"\\xDB\\xDB\\xDB\\xDB\"\n"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string failures = RunInMainMenu("at", tc.toItem +
                                                         "wait \"This function is not available\" 20000\n"
                                                         "advance 1000\n"
                                                         "key Esc\n"
                                                         "key Esc\n"
                                                         "wait \"Select Main Menu Option\" 20000\n"
                                                         "advance 5000\n" +
                                                         tc.closed +
                                                         "key Esc\n"
                                                         "wait \"Remote KV - Online Menu\" 20000\n"
                                                         "quit\n");
    EXPECT_TRUE(failures.empty()) << failures;
  }
}

}  // namespace
}  // namespace pc
