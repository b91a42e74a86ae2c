#include "utilities/bench_timing.h"

#include <gtest/gtest.h>

#include "pc/devices/pit.h"
#include "pc/dos/program.h"
#include "probe/live_machine.h"
#include "testkit/booted_machine.h"

namespace kv {
namespace {

TEST(BenchFormatTest, ValuesAndUnits) {
  const struct {
    int32_t value;
    BenchFormat format;
    const char* text;
  } cases[] = {
      {34, BenchFormat::kIndex, "  3.4 Index"}, {1234, BenchFormat::kMs, "  12.34 MS"},
      {5, BenchFormat::kMs, "   0.05 MS"},    {0, BenchFormat::kKps, "    0.1 KPS"},
      {4400, BenchFormat::kKps, "  440.0 KPS"}, {250, BenchFormat::kCps, "    250 CPS"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatBenchValue(c.value, c.format), c.text) << c.value;
}

TEST(BenchResultsTest, FirstValueStandsThenHalves) {
  BenchResults r;
  EXPECT_EQ(r.result[1], -1);
  r.Record(1, 100);
  EXPECT_EQ(r.result[1], 100);
  r.Record(1, 50);
  EXPECT_EQ(r.result[1], 75);
  r.Record(1, 75);
  EXPECT_EQ(r.result[1], 75);
  r.Record(2, 0);
  EXPECT_EQ(r.result[2], 1);
  r.Record(16, 5);  // out of the table: ignored
  r.Reset();
  EXPECT_EQ(r.result[1], -1);
}

// The benchmarks' loops measured on booted machines, through the ports.
class BenchOnMachine {
 public:
  explicit BenchOnMachine(const std::string& profile)
      : booted_(testkit::BuiltinProfile(profile)),
        env_{m().memory(), m().ports(), m().cpu(), 0x1000},
        live_(env_),
        bench_{live_, uint8_t(m().profile().cpu)} {}
  pc::Machine& m() { return booted_.machine(); }
  BenchMachine& bench() { return bench_; }

 private:
  testkit::BootedMachine booted_;
  pc::ProgramEnv env_;
  LiveMachine live_;
  BenchMachine bench_;
};

TEST(BenchTimingTest, ReferenceMachinesGiveTheirIndexes) {
  const struct {
    const char* profile;
    int32_t cpu, fpu, ram;
  } cases[] = {
      {"xt", 10, 1, 110},  // no coprocessor: index 0 is recorded as 1
      {"at", 34, 30, 434},
  };
  for (const auto& c : cases) {
    BenchOnMachine b(c.profile);
    BenchResults r;
    EXPECT_EQ(MeasureCpu(b.bench(), r), c.cpu) << c.profile;
    EXPECT_EQ(r.result[1], c.cpu);
    MeasureFpu(b.bench(), r);
    EXPECT_EQ(r.result[3], c.fpu) << c.profile;
    EXPECT_NEAR(MemorySpeed(b.bench(), 0x1000), c.ram, 1) << c.profile;
  }
}

TEST(BenchTimingTest, FasterMachinesScoreHigher) {
  BenchOnMachine xt("xt"), m386("386");
  BenchResults a, b;
  EXPECT_GT(MeasureCpu(m386.bench(), b), MeasureCpu(xt.bench(), a) * 5);
  EXPECT_GT(MemorySpeed(m386.bench(), 0x1000), MemorySpeed(xt.bench(), 0x1000));
}

// Each kind of memory reads at its own speed: RAM, system ROM, 8-bit ISA
// space with nothing in it, display memory with its wait states.
TEST(BenchTimingTest, SpeedFollowsTheKindOfMemory) {
  const struct {
    const char* profile;
    uint16_t seg;
    int32_t speed;
  } cases[] = {
      {"xt", 0xB800, 93}, {"xt", 0xF000, 110}, {"xt", 0xE000, 110},
      {"at", 0xB800, 251}, {"at", 0xF000, 434}, {"at", 0xE000, 289},
  };
  for (const auto& c : cases) {
    BenchOnMachine b(c.profile);
    EXPECT_NEAR(MemorySpeed(b.bench(), c.seg), c.speed, 1) << c.profile << " " << std::hex << c.seg;
  }
}

TEST(BenchTimingTest, LoopPutsChannel2BackAndKeepsTheSpeakerBit) {
  BenchOnMachine at("at");
  auto& ports = at.m().ports();
  ports.Out(0x61, uint8_t((ports.In(0x61) & ~0x03) | 0x01));  // gate on, speaker off
  ports.Out(0x43, 0xB6);
  ports.Out(0x42, 0x34);
  ports.Out(0x42, 0x12);
  at.m().clock().Advance(100 * 12);
  TimedLoopRun(at.bench(), pc::LoopKind::kCpu, 2048);
  // The loop saves the running count and writes it back as the new count.
  EXPECT_GT(at.m().pit().Divisor(2), 0x1000);
  EXPECT_LE(at.m().pit().Divisor(2), 0x1234);
  EXPECT_EQ(ports.In(0x61) & 0x03, 0x01);
  EXPECT_TRUE(at.m().cpu().InterruptsEnabled());
}

}  // namespace
}  // namespace kv
