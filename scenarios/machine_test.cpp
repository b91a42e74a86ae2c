// Whole machines in one process: built from real profiles, run headless in
// virtual time, checked through their ports, memory and screen.
#include <gtest/gtest.h>

#include "scenarios/scenario_rig.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "pc/bios/bios.h"
#include "pc/core/machine_events.h"
#include "pc/core/ports.h"
#include "pc/devices/cmos_rtc.h"
#include "host/cp437.h"
#include "host/headless_front_end.h"
#include "host/script.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "testkit/profile_facts.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const std::string& name) { return scenario::FreshDir("rkv-machine-test", name); }

using scenario::Builtin;

using scenario::RunScript;

TEST(MachineTest, TwoMachinesInOneProcessBootIndependently) {
  MachineOptions o;
  o.boot = BootMode::kNone;
  o.machineDir = FreshDir("xt").string();
  Machine xt(Builtin("xt"), o);
  o.machineDir = FreshDir("at").string();
  Machine at(Builtin("at"), o);
  std::string err;
  ASSERT_TRUE(xt.Prepare(&err)) << err;
  ASSERT_TRUE(at.Prepare(&err)) << err;
  EXPECT_EQ(RunScript(xt, "wait \"No system disk\" 30000\nexpect 2 0 \"8088\""), 0);
  EXPECT_EQ(RunScript(at, "wait \"No system disk\" 30000\nexpect 2 0 \"80286\""), 0);
  // POST left each machine's own data area: memory size and equipment word.
  EXPECT_EQ(xt.memory().Read16(0x40, 0x13), 640);
  EXPECT_EQ(at.memory().Read16(0x40, 0x13), 640);
  EXPECT_EQ(xt.memory().Read16(0x40, 0x00), 0x3F8);
  EXPECT_EQ(at.memory().Read16(0x40, 0x02), 0x2F8);
  EXPECT_EQ(xt.memory().Read16(0x40, 0x02), 0);
}

TEST(MachineTest, CmosContentsSurviveAPowerCycle) {
  fs::path dir = FreshDir("cmos");
  MachineOptions o;
  o.machineDir = dir.string();
  {
    Machine m(Builtin("at"), o);
    std::string err;
    ASSERT_TRUE(m.Prepare(&err)) << err;
    m.PowerOn();
    m.ports().Out(0x70, 0x34);
    m.ports().Out(0x71, 0xA5);
  }  // powered off: contents saved
  Machine m(Builtin("at"), o);
  m.PowerOn();
  m.ports().Out(0x70, 0x34);
  EXPECT_EQ(m.ports().In(0x71), 0xA5);
  // The first power-on wrote a valid setup: diskette types 1.2 MB and 360 KB.
  m.ports().Out(0x70, 0x10);
  EXPECT_EQ(m.ports().In(0x71), 0x21);
}

TEST(MachineTest, ProfileHardwareAsProgramsSeeIt) {
  struct Case {
    const char* profile;
    uint8_t port64;   // keyboard status: XT mirrors the 8255, AT has the 8042
    bool a20Opens;
  } cases[] = {
      {"xt", 0x00, false},
      {"at", 0x1C, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    MachineOptions o;
    o.machineDir = FreshDir(std::string("hw-") + c.profile).string();
    Machine m(Builtin(c.profile), o);
    m.PowerOn();
    m.ports().Out(0xA1, 0x00);
    m.ports().Out(0x8A, 0x00);
    EXPECT_EQ(m.ports().In(0x64) & 0xFE, c.port64 & 0xFE);
    // The slave PIC's mask and the second DMA's page register hold what
    // was written; an XT has neither and the bus reads FFh.
    const testkit::ProfileFacts& f = testkit::FactsOf(c.profile);
    EXPECT_EQ(m.ports().In(0xA1), f.slavePic ? 0x00 : 0xFF);
    EXPECT_EQ(m.ports().In(0x8A), f.secondDma ? 0x00 : 0xFF);
    // Open A20 through the 8042 output port where there is one.
    m.ports().Out(0x64, 0xD1);
    m.ports().Out(0x60, 0xDF);
    m.memory().Write8(0x0000, 0x0000, 0x11);
    m.memory().Write8(0xFFFF, 0x0010, 0x22);
    EXPECT_EQ(m.memory().Read8(0x0000, 0x0000) == 0x11, c.a20Opens);
  }
}

TEST(MachineTest, FaultsFromTheCommandLineReachTheHardware) {
  MachineOptions o;
  o.machineDir = FreshDir("faults").string();
  o.faults = {"memory:stuck1:0x12345:0x01", "cmos:absent", "video:retrace-stuck"};
  Machine m(Builtin("at"), o);
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  m.PowerOn();
  m.memory().Write8(0x1234, 0x0005, 0x00);
  EXPECT_EQ(m.memory().Read8(0x1234, 0x0005), 0x01);
  m.ports().Out(0x70, 0x10);
  EXPECT_EQ(m.ports().In(0x71), 0xFF);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(m.ports().In(0x3DA) & 0x09, 0);
}

TEST(MachineTest, BadFaultsAreRefusedBeforePowerOn) {
  const struct {
    const char* profile;
    const char* fault;
    const char* message;
  } cases[] = {
      {"at", "memory:stuck1:0x12345", "fault \"memory:stuck1:0x12345\""},
      {"xt", "cmos:absent", "this machine has no CMOS"},
      {"at", "memory:dead:0x4000000", "beyond the machine's memory"},
      {"at", "parallel:status-zero:3", "no such parallel port"},
      {"xt", "pic:no-slave", "only one interrupt controller"},
      {"xt", "memory:a20-stuck", "no address line 20"},
      {"xt", "bios:no-config-table", "no configuration table already"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    MachineOptions o;
    o.machineDir = FreshDir("bad").string();
    o.faults = {c.fault};
    Machine m(Builtin(c.profile), o);
    std::string err;
    EXPECT_FALSE(m.Prepare(&err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST(MachineTest, FaultsThatRemoveHardwareAreAcceptedWhereItExists) {
  // The check sees the machine before the fault takes the part away.
  for (const char* fault : {"pic:no-slave", "memory:a20-stuck", "bios:no-config-table"}) {
    SCOPED_TRACE(fault);
    MachineOptions o;
    o.machineDir = FreshDir("removes").string();
    o.faults = {fault};
    Machine m(Builtin("at"), o);
    std::string err;
    EXPECT_TRUE(m.Prepare(&err)) << err;
  }
}

TEST(MachineTest, DriveCIsRefusedWithTheReason) {
  MachineOptions o;
  o.machineDir = FreshDir("drive-c").string();
  o.drives = {{'C', FreshDir("drive-c-host").string()}};
  Machine m(Builtin("at"), o);
  std::string err;
  EXPECT_FALSE(m.Prepare(&err));
  EXPECT_NE(err.find("C: is this machine's own drive"), std::string::npos) << err;
}

TEST(MachineTest, AStartUpProgramThatCannotRunSaysWhy) {
  // No program modules at all: neither the suite nor the shell is there.
  MachineOptions o;
  o.machineDir = FreshDir("no-modules").string();
  o.moduleDir = FreshDir("no-modules-bin").string();
  Machine m(Builtin("at"), o);
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  testing::internal::CaptureStderr();
  int status = RunScript(m, "");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("cannot start C:\\RKV\\RKV.EXE (DOS error 2: file not found) nor C:\\COMMAND.COM"),
            std::string::npos) << said;
  EXPECT_NE(said.find("file not found"), std::string::npos) << said;
}

TEST(MachineTest, CtrlCAtThePromptGivesANewPromptAndTheMachineRunsOn) {
  MachineOptions o;
  o.machineDir = FreshDir("ctrl-c").string();
  o.shell = true;
  Machine m(Builtin("at"), o);
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  EXPECT_EQ(RunScript(m, "wait \"C:\\\\>\" 20000\ntype \"CLS\\r\"\nkey Ctrl+C\n"
                         "type \"ECHO still here\\r\"\nadvance 500\nquit\n"),
            0);
  host::ScreenView v = m.Screen();
  std::string rows;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < v.cols; ++c) rows.push_back(char(v.cells[size_t(r * v.cols + c)] & 0xFF));
    rows.push_back('\n');
  }
  EXPECT_EQ(rows.substr(0, 6), "C:\\>^C") << rows;
  EXPECT_NE(rows.find("C:\\>ECHO still here"), std::string::npos) << rows;
  EXPECT_NE(rows.find("\nstill here"), std::string::npos) << rows;
}

TEST(MachineTest, ResetFromThePanelRunsPostAgain) {
  MachineOptions o;
  o.boot = BootMode::kNone;
  o.machineDir = FreshDir("reset").string();
  Machine m(Builtin("386"), o);
  EXPECT_EQ(RunScript(m, "wait \"No system disk\" 30000\npanel reset\nadvance 10\n"
                         "wait \"No system disk\" 30000\nquit 7"),
            7);
  EXPECT_EQ(m.resets(), 1u);
  // The battery-backed setup survived the reset: base memory 640 KB.
  ASSERT_NE(m.cmos(), nullptr);
  EXPECT_EQ(m.cmos()->Register(0x15), 0x80);
  EXPECT_EQ(m.cmos()->Register(0x16), 0x02);
}

TEST(MachineTest, TimedBiosWaitEndsOnTime) {
  // INT 15h 86h on a running machine, where the BIOS also has the machine's
  // idle routine: the wait must not run on to the next timer tick.
  MachineOptions o;
  o.boot = BootMode::kNone;
  o.machineDir = FreshDir("wait").string();
  Machine m(Builtin("at"), o);
  m.PowerOn();
  struct Quiet : PostScreen {
    void Line(std::string_view) override {}
  } quiet;
  m.bios().Post(quiet);
  for (uint32_t us : {1000u, 25000u, 100000u}) {
    SCOPED_TRACE(us);
    Regs r;
    r.SetAh(0x86);
    r.SetCx(uint16_t(us >> 16));
    r.SetDx(uint16_t(us));
    Ticks before = m.clock().Now();
    m.cpu().Int(0x15, r);
    uint64_t took = Clock::ToUs(m.clock().Now() - before);
    EXPECT_GE(took, us);
    EXPECT_LT(took, us + 1000);
  }
}

}  // namespace
}  // namespace pc
