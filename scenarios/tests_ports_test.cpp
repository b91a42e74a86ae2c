// The Serial Port and Parallel Port groups in a session: the link's port
// is left alone, a wrap plug brings bytes back and names the IRQ line, and
// a broken wire or a dead latch fails the test that exists for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/devices/parallel_port.h"
#include "pc/machine/machine.h"
#include "scenarios/tests_menu_rig.h"

namespace pc {
namespace {

// Tests, Run tests individually, the group `downs` below CPU, all tests,
// every port.
std::string RunGroup(int downs) {
  std::string s = "key Enter\nwait \"CPU (Main System) Tests\" 5000\n";
  for (int i = 0; i < downs; ++i) s += "key Down\n";
  return s + "key Enter\n"
             "wait \"Select all tests\" 5000\n"
             "key Enter\n"
             "key Enter\n"
             "wait \"Testing Complete\" 900000\n"
             "dump\n"
             "key Enter\n";
}

class TestsPortsTest : public scenario::TestsMenuRig {};

// A wrap plug on COM2: every test passes and the IRQ line is COM2's; the
// link's COM1 is reported and not touched. Without the plug only the UART's
// own tests pass.
TEST_F(TestsPortsTest, SerialTestsWithAndWithoutAWrapPlug) {
  com_ = {"", "wrap"};
  const Outcome plug = RunInTestsMenu("at", RunGroup(4));
  EXPECT_TRUE(plug.failures.empty()) << plug.failures;
  for (const char* line : {"Register test Passed", "Loopback test Passed", "Wrap plug test Passed",
                           "IRQ level test Passed       Port is using IRQ3"})
    EXPECT_NE(plug.screen.find(line), std::string::npos) << line << "\n" << plug.screen;
  EXPECT_TRUE(Holds(plug.memory, "\x06Serial Port COM1:\x10" "\x0b" "Port is currently used for remote diagnostics\x10"));
  EXPECT_TRUE(Holds(plug.memory, "\x06Serial Port COM2:\x10"));
  EXPECT_TRUE(Holds(plug.memory, "\x07IRQ level test\x08" "Passed\x10" "\x0b" "Port is using IRQ3\x10"));
  EXPECT_EQ(plug.screen.find("Stop Bits"), std::string::npos) << "the format line is cleared";

  com_ = {"", "none"};
  const Outcome none = RunInTestsMenu("at", RunGroup(4));
  EXPECT_TRUE(none.failures.empty()) << none.failures;
  for (const char* line : {"Register test Passed", "Loopback test Passed", "Wrap plug test Failed",
                           "IRQ level test Failed       IRQ level not found (Wrap plug attached?)"})
    EXPECT_NE(none.screen.find(line), std::string::npos) << line << "\n" << none.screen;
  EXPECT_TRUE(Holds(none.memory, "\x07Wrap plug test\x08" "Failed\x10" "\x09" "Error receiving byte\x10"));
  EXPECT_TRUE(Holds(none.memory, "\x07IRQ level test\x08" "Failed\x10" "\x09" "IRQ level not found (Wrap plug attached?)\x10"));
  EXPECT_FALSE(Holds(none.memory, "\x07Loopback test\x08" "Failed"));
}

// LPT1 with its printer: the latch and status register pass, the wrap
// plug test fails at its first stage. A status register that reads 00h
// fails the Register test. (A dead latch hides the port from the inventory,
// so no test runs on it.)
TEST_F(TestsPortsTest, ParallelTestsFindTheirFaults) {
  const struct {
    const char* fault;
    const char* register_;
    const char* latch;
  } cases[] = {
      {"", "Passed", "Passed"},
      {"parallel:status-zero:1", "Failed", "Passed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> faults;
    if (*c.fault) faults.push_back(c.fault);
    const Outcome o = RunInTestsMenu("at", RunGroup(5), faults);
    EXPECT_TRUE(o.failures.empty()) << o.failures;
    EXPECT_NE(o.screen.find(std::string("Register test ") + c.register_), std::string::npos) << o.screen;
    EXPECT_NE(o.screen.find(std::string("Data read/write test ") + c.latch), std::string::npos) << o.screen;
    EXPECT_NE(o.screen.find("Wrap plug test Failed     Wrap plug may not be attached"), std::string::npos) << o.screen;
    EXPECT_TRUE(Holds(o.memory, "\x07Wrap plug test\x08" "Failed\x10" "\x09" "Wrap plug may not be attached\x10"));
  }
}

// A serial port's faults, each on COM2 with its wrap plug: the test that
// exists for it fails with its text, or names the line it is wired to.
TEST_F(TestsPortsTest, SerialFaultsFailTheirTests) {
  com_ = {"", "wrap"};
  const struct {
    const char* fault;
    std::vector<std::string> lines;
  } cases[] = {
      {"serial:irq-wired:2:5", {"Loopback test Passed", "IRQ level test Passed       Port is using IRQ5"}},
      {"serial:irq-unwired:2",
       {"Wrap plug test Passed", "IRQ level test Failed       IRQ level not found (Wrap plug attached?)"}},
      {"serial:loopback-broken:2", {"Loopback test Failed", "Wrap plug test Passed", "IRQ level test Passed"}},
      // Bytes that come back changed are caught as well as lost ones.
      {"serial:loopback-broken:2:garbled", {"Loopback test Failed", "Wrap plug test Passed"}},
      {"serial:wrap-open:2:rx", {"Loopback test Passed", "Wrap plug test Failed", "IRQ level test Failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const Outcome o = RunInTestsMenu("at", RunGroup(4), {c.fault});
    EXPECT_TRUE(o.failures.empty()) << o.failures;
    for (const std::string& line : c.lines) EXPECT_NE(o.screen.find(line), std::string::npos) << line << "\n" << o.screen;
  }
  EXPECT_FALSE(Holds(RunInTestsMenu("at", RunGroup(4), {"serial:loopback-broken:2:garbled"}).memory,
                     "\x07Loopback test\x08" "Passed"));
}

// A wrap plug on LPT1: all pass and the port is left with INIT released;
// each broken wire fails the stage that uses it, with that stage's word
// and text.
TEST_F(TestsPortsTest, ParallelWrapPlugWires) {
  profileEdit_ = [](Profile& p) { p.dos.printers = {PrinterProfile{1, "wrap"}}; };
  uint8_t control = 0;
  const Outcome good = RunInTestsMenu("at", RunGroup(5), {}, [&](Machine& m) { control = m.parallel(0)->control(); });
  EXPECT_TRUE(good.failures.empty()) << good.failures;
  EXPECT_NE(good.screen.find("Wrap plug test Passed"), std::string::npos) << good.screen;
  EXPECT_TRUE(control & 0x04) << "INIT (control bit 2) is high again";
  const struct {
    const char* fault;
    const char* line;
    const char* record;
  } cases[] = {
      {"parallel:wrap-open:1:2", "Wrap plug test Failed     Wrap plug may not be attached",
       "\x07Wrap plug test\x08" "Failed\x10" "\x09" "Wrap plug may not be attached\x10"},
      {"parallel:wrap-open:1:12", "Error between pin 14 and pin 12",
       "\x07Wrap plug test\x08" "2 (result error)\x10" "\x09" "Error between pin 14 and pin 12\x10"},
      {"parallel:wrap-open:1:16", "Error between pin 16 and pin 10",
       "\x07Wrap plug test\x08" "3 (result error)\x10" "\x09" "Error between pin 16 and pin 10\x10"},
      {"parallel:wrap-open:1:11", "Error between pin 17 and pin 11",
       "\x07Wrap plug test\x08" "4 (result error)\x10" "\x09" "Error between pin 17 and pin 11\x10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const Outcome o = RunInTestsMenu("at", RunGroup(5), {c.fault});
    EXPECT_TRUE(o.failures.empty()) << o.failures;
    EXPECT_NE(o.screen.find(c.line), std::string::npos) << o.screen;
    EXPECT_TRUE(Holds(o.memory, c.record));
  }
}

}  // namespace
}  // namespace pc
