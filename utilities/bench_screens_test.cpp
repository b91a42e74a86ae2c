/*
 * Runs the benchmark screens against a fake main program, which records what is drawn, while the
 * timings come from a booted machine of a chosen profile. Use() must be called before Screens(),
 * which dereferences the live machine.
 */
#include "utilities/bench_screens.h"

#include <gtest/gtest.h>

#include <optional>

#include "pc/dos/program.h"
#include "probe/live_machine.h"
#include "sysinfo/fake_main_program.h"
#include "testkit/booted_machine.h"

namespace kv {
namespace {

// The screens drawn by the fake main program, measuring a booted machine.
class BenchScreensTest : public ::testing::Test {
 protected:
  // The order matters: env_ is made from the booted machine's memory, ports and CPU, and live_ is
  // built on env_.
  void Use(const std::string& profile) {
    booted_.emplace(::testkit::BuiltinProfile(profile));
    pc::Machine& m = booted_->machine();
    env_.emplace(pc::ProgramEnv{m.memory(), m.ports(), m.cpu(), 0x1000});
    live_.emplace(*env_);
  }
  BenchScreens Screens(uint8_t cpuType, uint8_t fpuType) {
    return BenchScreens(client, *live_, cpuType, fpuType, nullptr);
  }
  testkit::FakeMainProgram rig;
  ServiceClient client{rig.cpu, rig.mem, {0, 0x2000}};
  std::optional<::testkit::BootedMachine> booted_;
  std::optional<pc::ProgramEnv> env_;
  std::optional<LiveMachine> live_;
};

TEST_F(BenchScreensTest, ProcessorScreenShowsTheIndexBesideTheAt) {
  const struct {
    const char* profile;
    uint8_t cpu;
    const char* label;
    const char* value;
    // The expected result in tenths, 10 for 1.0; the bar's length in cells is derived from it
    // below.
    int bar;
  } cases[] = {
      {"xt", 1, "This processor (8088)", "  1.0 Index", 10},  // scale 35: 10 * 36 / 35
      {"at", 7, "This processor (80286)", "  3.4 Index", 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    Use(c.profile);
    // The rig is shared by both cases, so the count starts again.
    rig.escapeChecks = 0;
    rig.escapeAfter = 2;
    BenchScreens s = Screens(c.cpu, 0);
    s.Processor(2);
    // Two checks pass without Escape and the third ends the loop, so three cycles were measured.
    EXPECT_EQ(rig.escapeChecks, 3);
    EXPECT_EQ(s.results().result[1], c.bar);
    EXPECT_TRUE(rig.ScreenHas("Processor Benchmark"));
    EXPECT_TRUE(rig.ScreenHas("Standard AT (8 Mhz 80286)    3.4 Index"));
    EXPECT_TRUE(rig.ScreenHas(std::string(c.label) + "  " + c.value));
    EXPECT_TRUE(rig.ScreenHas("Relative XT Index"));
    // The window is at row 4: its interior starts on screen row 5; bars on
    // rows 3 and 4 of the layout, from column 41.
    const int barRow = 5 + 4, barColumn = 3 + 41;
    // Reads one cell more than the longest bar of 36, so the search below finds an end even for a
    // full one.
    const std::string bar = rig.At(barColumn, barRow, 37);
    EXPECT_EQ(bar.find_first_not_of('\xDF'), size_t(c.bar * 36 / 35)) << bar;
  }
}

TEST_F(BenchScreensTest, CoprocessorScreenOnTheAt) {
  Use("at");
  // The first check already ends the loop, after one cycle.
  rig.escapeAfter = 0;
  BenchScreens s = Screens(7, 3);
  s.Coprocessor(2);
  EXPECT_EQ(s.results().result[3], 30);
  EXPECT_TRUE(rig.ScreenHas("Standard AT (8 Mhz 80287)    3.0 Index"));
  EXPECT_TRUE(rig.ScreenHas("This processor (80287)    3.0 Index"));
}

TEST_F(BenchScreensTest, NoCoprocessorSaysSo) {
  Use("xt");
  BenchScreens s = Screens(1, 0);
  s.Coprocessor(2);
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_EQ(rig.messages[0], "This computer has no math coprocessor");
  // Still unmeasured: the screen returned before any timing.
  EXPECT_EQ(s.results().result[3], -1);
}

TEST(BenchLabelsTest, ProcessorAndCoprocessorNames) {
  EXPECT_EQ(ProcessorName(3), "NEC V20");
  EXPECT_EQ(ProcessorName(9), "80486");
  EXPECT_EQ(ProcessorName(0), "Unknown");
  // One past the last entry; together with 0 it tests both ends of the table.
  EXPECT_EQ(ProcessorName(10), "Unknown");
  EXPECT_EQ(CoprocessorName(1), "Weitek");
  EXPECT_EQ(CoprocessorName(6), "Unknown");
}

}  // namespace
}  // namespace kv
