// The Config menu in a session: RKV on a booted machine answers the
// Controller, the main menu opens Config, and KVOVL2 shows the System
// Configuration window from the start-up inventory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "pc/machine/machine_dir.h"
#include "scenarios/controller_side.h"
#include "scenarios/scenario_rig.h"
#include "testkit/booted_machine.h"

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
  // `com`, when given, wires the COM ports; `during` sets the
  // Controller's own steps before the run and `after` looks at the
  // machine and the Controller once it has ended.
  using Hook = std::function<void(Machine&, ControllerSide&)>;
  std::string RunInMainMenu(const char* profile, const std::string& steps, const std::string& mlib = "",
                            std::vector<std::string> com = {}, const Hook& during = {}, const Hook& after = {}) {
    MachineOptions o;
    o.com = std::move(com);
    // The same machine again when asked: what the last run left is there.
    if (!sameMachine_) ++runs_;
    o.machineDir = (dir_ / std::to_string(runs_)).string();
    if (!mlib.empty()) {
      std::filesystem::create_directories(std::filesystem::path(o.machineDir) / "C" / "RKV");
      std::ofstream(std::filesystem::path(o.machineDir) / "C" / "RKV" / "MLIB.SPL", std::ios::binary) << mlib;
    }
    o.lines.network = &net_;
    o.lines.modemListen = "127.0.0.1:" + std::to_string(kModemPort);
    Profile prof = scenario::Builtin(profile);
    prof.faults.insert(prof.faults.end(), faults_.begin(), faults_.end());
    Machine m(std::move(prof), o);
    ctl::EngineOptions eo;
    eo.hello.siteName = "Support Centre";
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
        "sysinfo.rkv", &err);
    EXPECT_TRUE(script) << err;
    if (!script) return "no script";
    host::ScriptRunner runner(std::move(*script), controller, true);
    std::ostringstream out, errs;
    runner.SetStreams(out, errs);
    if (during) during(m, controller);
    m.Run(runner);
    if (after) after(m, controller);
    return errs.str().empty() ? std::string() : errs.str() + out.str();
  }

  std::filesystem::path dir_;
  host::FakeNetwork net_;
  int runs_ = 0;
  bool sameMachine_ = false;
  std::vector<std::string> faults_;  // added to the profile's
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

// What the 386's DOS views show: the device chain with CONFIG.SYS's
// drivers, the overview and the master environment, and the EMM and XMM
// windows from the profile's EMS 4.0 and XMS 3.00 drivers.
TEST_F(SysinfoConfigTest, DosAndMemoryManagerViewsOnThe386) {
  const std::string failures = RunInMainMenu("386",
                                             "key Enter\n"
                                             "wait \"DOS information\" 5000\n"
                                             "key Down\nkey Down\nkey Down\nkey Down\n"
                                             "key Enter\n"
                                             "wait \"Device drivers\" 5000\n"
                                             "key Down\n"
                                             "key Enter\n"
                                             "wait \"DOS Device Drivers\" 20000\n"
                                             // DOS puts each driver it loads right after NUL.
                                             "expect 8 3 \"001148   NUL         DOS\"\n"
                                             "expect 9 3 \"001BE0   EMMXXXX0    EMM386            C000\"\n"
                                             "expect 10 3 \"001770   XMMXXXX0    HIMEM             A000\"\n"
                                             "expect 11 3 \"000723   CON         IO\"\n"
                                             "key Down\n"
                                             "key F3\n"
                                             "wait \"DOS Device Driver Details\" 5000\n"
                                             "wait \"Name: EMMXXXX0\" 1000\n"
                                             "wait \"15: Character Device\" 1000\n"
                                             "wait \"14: IOCTL Supported\" 1000\n"
                                             "wait \"Next driver at: 0177:0000\" 1000\n"
                                             "key Esc\n"
                                             "wait \"001BE0   EMMXXXX0\" 5000\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "key Up\n"
                                             "key Enter\n"
                                             "wait \"DOS Version: 5.00\" 5000\n"
                                             "wait \"Buffers: 20\" 1000\n"
                                             "wait \"Files: 30\" 1000\n"
                                             "wait \"Last drive: E:\" 1000\n"
                                             "wait \"Stacks: 9, 256\" 1000\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "key Down\nkey Down\n"
                                             "key Enter\n"
                                             "wait \"Master Environment Table at\" 5000\n"
                                             "wait \"COMSPEC=C:\\\\COMMAND.COM\" 1000\n"
                                             "wait \"Size:   512\" 1000\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "key Down\n"
                                             "key Enter\n"
                                             "wait \"EMM Information\" 5000\n"
                                             "wait \"EMS Version: 4.0\" 1000\n"
                                             "wait \"Page Frame: D000\" 1000\n"
                                             "wait \"Handles:    64   Free:    61\" 1000\n"
                                             "wait \"Expanded Memory:  2048K  Free:  1920K\" 1000\n"
                                             "wait \"Allocation type: DOS 5.x UMBs\" 1000\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "key Down\n"
                                             "key Enter\n"
                                             "wait \"XMS Version:  3.00\" 5000\n"
                                             "wait \"Internal revision:  2.60\" 1000\n"
                                             "wait \"High Memory Area: Currently used\" 1000\n"
                                             "wait \"Extended Memory:  3072K\" 1000\n"
                                             "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
}

// Cells of the Remote's text page that differ from the Controller's model;
// cell (1,24) shows the packet indicator, which is never sent.
int DifferingCells(Machine& m, const ctl::Engine& e) {
  std::vector<uint8_t> video(4000);
  m.memory().ReadFar(0xB800, 0, video.data(), video.size());
  int differ = 0;
  for (int i = 0; i < 2000; ++i)
    if (i != 24 * 80 + 1 &&
        (video[size_t(2 * i)] != e.screen().Char(i) || video[size_t(2 * i + 1)] != e.screen().Attribute(i)))
      ++differ;
  return differ;
}

bool ModelShowsText(const ctl::Engine& e, const std::string& text) {
  for (int r = 0; r < 25; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) row.push_back(char(e.screen().Char(r * 80 + c)));
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// The interrupt view in a session on an AT: the link's COM1 is listed on
// the link's line without a trial; COM2 has a loop-back plug, which the
// trial finds on line 3. The link carries on through it all: the
// Controller's screen ends equal to the Remote's, without a NAK.
TEST_F(SysinfoConfigTest, InterruptViewLeavesTheLinkAlone) {
  int differAtEnd = -1;
  bool sawTrial = false;
  uint64_t naks = 1;
  bool ended = true;
  const std::string failures = RunInMainMenu(
      "at",
      "key Enter\n"
      "wait \"Interrupts and DMA\" 5000\n"
      "key Down\nkey Down\n"
      "key Enter\n"
      "wait \"Interrupts and DMA Assignments\" 20000\n"
      "wait \"Gathering information, please wait...\" 5000\n"
      "wait \"IRQ  3   ----   COM2:\" 20000\n"
      "wait \"IRQ  4  Active  COM1:\" 1000\n"
      "wait \"IRQ  0  Active  Timer output 0\" 1000\n"
      "wait \"IRQ  2  Active  Cascade to 2nd 8259\" 1000\n"
      "wait \"IRQ 13  Active  Coprocessor\" 1000\n"
      "wait \"IRQ  7   ----   LPT1:\" 1000\n"
      "wait \"DMA 4 Cascade 2nd 8237A\" 1000\n"
      "wait \"Done, press ESC\" 30000\n"
      "advance 3000\n"
      "quit\n",
      "", {"", "wrap"},
      [&](Machine&, ControllerSide& controller) {
        // The link carries the screen while the trial runs.
        controller.Then([&] { return ModelShowsText(controller.engine(), "Gathering information"); },
                        [&] { sawTrial = true; });
      },
      [&](Machine& m, ControllerSide& controller) {
        differAtEnd = DifferingCells(m, controller.engine());
        naks = controller.engine().stats().naks;
        ended = controller.engine().ended();
      });
  EXPECT_TRUE(failures.empty()) << failures;
  EXPECT_TRUE(sawTrial);
  EXPECT_EQ(differAtEnd, 0);
  EXPECT_EQ(naks, 0u);
  EXPECT_FALSE(ended);
}

// The PS/2's Micro Channel slots with the shipped POS library's names.
TEST_F(SysinfoConfigTest, PosSlotsOnThePs2) {
  const std::string failures = RunInMainMenu("ps2",
                                             "key Enter\n"
                                             "wait \"POS adapter information\" 5000\n"
                                             "key Up\n"
                                             "key Enter\n"
                                             "wait \"Slot   POS I.D.   Description\" 20000\n"
                                             "wait \" 1     DDFF       ESDI Fixed Disk Adapter\" 1000\n"
                                             "wait \"  2     E001       Token-Ring Network Adapter\" 1000\n"
                                             "wait \"  3     0000       No Adapter\" 1000\n"
                                             "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
}

// The CMOS editor on an AT in a session: a new date and extended memory,
// End and yes. The session ends in order, the Controller told, before the
// machine resets; the CMOS in the machine directory has the new values
// with a correct checksum, and the next start-up's inventory shows them.
TEST_F(SysinfoConfigTest, CmosEditorStoresEndsTheSessionAndReboots) {
  std::string endReason;
  uint64_t resets = 0;
  const std::string failures = RunInMainMenu(
      "at",
      "key Enter\n"
      "wait \"CMOS edit\" 5000\n"
      "key Down\n"
      "key Enter\n"
      "wait \"Time(hh:mm:ss):\" 20000\n"
      "wait \"Diskette Drive 0: 1.2M\" 1000\n"
      "key Up\n"
      "wait \"Type in new date\" 5000\n"
      "type \"06151992\"\n"
      "key Enter\n"
      "wait \"Date(mm-dd-yyyy): 06-15-1992\" 5000\n"
      "key Down\nkey Down\nkey Down\nkey Down\nkey Down\n"
      "wait \"Type in extended memory\" 5000\n"
      "type \"1024\"\n"
      "key End\n"
      "wait \"Store new configuration and reboot\" 5000\n"
      "wait \"WARNING: Some computers do not use standard\" 1000\n"
      "key y\n"
      "wait \"Press any key to begin\" 60000\n"
      "quit\n",
      "", {}, {},
      [&](Machine& m, ControllerSide& controller) {
        endReason = controller.engine().endReason();
        resets = m.resets();
      });
  EXPECT_TRUE(failures.empty()) << failures;
  // The Remote ended the session in order: the Controller's words for it.
  EXPECT_EQ(endReason, "The Remote hung up");
  EXPECT_EQ(resets, 1u);
  const auto cmos = MachineDir(dir_ / std::to_string(runs_)).LoadCmos();
  ASSERT_TRUE(cmos && cmos->size() >= 12 + 64);
  // The image: a 12-byte header (magic, version, kind, cell count, extended
  // size), then the registers.
  const std::vector<uint8_t> r(cmos->begin() + 12, cmos->end());
  EXPECT_EQ(r[0x17] | r[0x18] << 8, 1024);
  EXPECT_EQ(r[0x15] | r[0x16] << 8, 640);  // what was there stays
  int sum = 0;
  for (int i = 0x10; i <= 0x2D; ++i) sum += r[size_t(i)];
  EXPECT_EQ(r[0x2E] << 8 | r[0x2F], sum & 0xFFFF);
  EXPECT_EQ(r[0x07], 0x15);  // day, month, year, century in BCD
  EXPECT_EQ(r[0x08], 0x06);
  EXPECT_EQ(r[0x09], 0x92);
  EXPECT_EQ(r[0x32], 0x19);

  sameMachine_ = true;
  const std::string again = RunInMainMenu("at",
                                          "key Enter\n"
                                          "wait \"CMOS edit\" 5000\n"
                                          "key Down\n"
                                          "key Enter\n"
                                          "wait \"Date(mm-dd-yyyy): 06-15-1992\" 20000\n"
                                          "wait \"Extended Memory:  1024\" 1000\n"
                                          "key Esc\n"
                                          "advance 500\n"
                                          "key Up\n"
                                          "key Enter\n"
                                          "wait \"System Configuration\" 20000\n"
                                          "wait \"Extended memory:  1024K\" 5000\n"
                                          "quit\n");
  EXPECT_TRUE(again.empty()) << again;
}

// On the PS/2, whose Micro Channel keeps POS ids in CMOS 19h and 1Ah, a
// stored setup leaves those two as the machine had them.
TEST_F(SysinfoConfigTest, CmosEditorOnThePs2LeavesThePosBytes) {
  uint8_t before19 = 0, before1A = 0;
  {
    testkit::BootedMachine fresh(testkit::BuiltinProfile("ps2"));
    Ports& ports = fresh.machine().ports();
    ports.Out(0x70, 0x19);
    before19 = ports.In(0x71);
    ports.Out(0x70, 0x1A);
    before1A = ports.In(0x71);
  }
  const std::string failures = RunInMainMenu("ps2",
                                             "key Enter\n"
                                             "wait \"CMOS edit\" 5000\n"
                                             "key Down\n"
                                             "key Enter\n"
                                             "wait \"Diskette Drive 0: 1.44M\" 20000\n"
                                             "key Left\n"
                                             "wait \"Diskette Drive 0: 720K\" 5000\n"
                                             "key Down\n"
                                             "key Down\n"
                                             "key Right\n"
                                             "key End\n"
                                             "wait \"Store new configuration and reboot\" 5000\n"
                                             "key y\n"
                                             "wait \"Press any key to begin\" 60000\n"
                                             "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;
  const auto cmos = MachineDir(dir_ / std::to_string(runs_)).LoadCmos();
  ASSERT_TRUE(cmos && cmos->size() >= 12 + 64);
  const std::vector<uint8_t> r(cmos->begin() + 12, cmos->end());
  EXPECT_EQ(r[0x10] >> 4, 3);  // the change went in
  EXPECT_EQ(r[0x19], before19);
  EXPECT_EQ(r[0x1A], before1A);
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
// with the chosen item; the benchmarks say they are not available, and
// the file utilities ask for a drive.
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
                                             "wait \"Select DOS Drive Letter\" 20000\n"
                                             "key Esc\n"
                                             "advance 500\n"
                                             "wait \"Find files\" 5000\n"
                                             "key Right\n"
                                             "wait \"\\x10Utilities\\x11\" 5000\n"
                                             "key Enter\n"
                                             "wait \"Terminal mode\" 5000\n"
                                             "key Enter\n"
                                             "wait \"Check disk allocations\" 5000\n"
                                             "wait \"Select DOS Drive Letter\" 20000\n"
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
      {"KVOVL4's System benchmark",
       "key Right\nkey Right\nwait \"\\x10Benchmarks\\x11\" 5000\nkey Enter\n"
       "wait \"System benchmark\" 5000\nkey Enter\n",
       "expect 2 20 \"\\xDB\\xDB\\xDB\\xDB\"\n"},
      {"KVOVL4's Generate bad cylinder map",
       "key Left\nkey Left\nkey Left\nwait \"\\x10Utilities\\x11\" 5000\nkey Enter\n"
       "wait \"Check disk allocations\" 5000\nkey Down\nkey Enter\n",
       "expect 2 48 \"\\xDB\\xDB\\xDB\\xDB\"\n"},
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

namespace pc {
namespace {

// The net profile's IPX views: the component list, each view under the
// shell's header, and the faults that keep the connection from opening.
TEST_F(SysinfoConfigTest, NetworkViewsOnTheNetProfile) {
  const std::string open =
      "key Enter\n"
      "wait \"Network information\" 5000\n"
      "key n\n";
  const std::string header =
      "wait \"Name: KVADMIN\" 5000\n"
      "wait \"Network: ABCD\" 1000\n"
      "wait \"Address: 00001B02C3D4\" 1000\n"
      "wait \"Login time: 1:05 pm - Monday March 15, 1993\" 1000\n";
  std::string failures = RunInMainMenu(
      "net", open +
                 "wait \"Checking network connection, please wait...\" 5000\n"
                 "wait \"Workstation shell\" 20000\n"
                 "wait \"Net BIOS\" 1000\n"
                 "key Enter\n"
                 "wait \"IPX SPX Information\" 5000\n" +
                 header +
                 "wait \"IPX version:   3.30\" 1000\n"
                 "wait \"SPX version:   3.02\" 1000\n"
                 "key Esc\n"
                 "key Down\nkey Enter\n"
                 "wait \"Shell Driver Information\" 5000\n"
                 "wait \"Node address assignment: Hard coded\" 1000\n"
                 "wait \"No. 1\" 1000\n"
                 "wait \"IRQ 05 Exclusive\" 1000\n"
                 "key Esc\n"
                 "key Down\nkey Enter\n"
                 "wait \"Workstation Shell Information\" 5000\n" +
                 header +
                 "wait \"FS1\" 1000\n"
                 "wait \"MS-DOS V3.30\" 1000\n"
                 "key Esc\n"
                 "key Down\nkey Enter\n"
                 "wait \"NetBIOS Driver is installed and active.\" 5000\n"
                 "key Esc\n"
                 "key Esc\n"
                 "wait \"\\x10Config\\x11\" 5000\n"
                 "quit\n");
  EXPECT_TRUE(failures.empty()) << failures;

  const struct {
    const char* fault;
    const char* message;
  } faults[] = {
      {"network:responder-silent", "Workstation is not currently connected to a network"},
      {"network:spx-refused", "Workstation is not currently connected to a network"},
      {"network:completion:0xFC", "Workstation is not currently connected to a network"},
      {"network:not-logged-in", "Workstation is not currently connected to a network"},
      {"network:ipx-unloaded", "IPX not found"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.fault);
    faults_ = {f.fault};
    failures = RunInMainMenu("net", open + "wait \"" + f.message + "\" 10000\nkey Enter\n"
                                         "wait \"\\x10Config\\x11\" 5000\nquit\n");
    EXPECT_TRUE(failures.empty()) << failures;
  }
}

}  // namespace
}  // namespace pc
