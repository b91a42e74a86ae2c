/*
 * Times fixed loops and memory reads with timer channel 2 and turns the counts into speeds,
 * running averages and text. A run saves the channel's count, opens its gate, turns interrupts
 * off, loads a start value, does the work and reads what is left; the channel counts down, so the
 * difference is the time. The measuring functions keep the best of several runs, and the two index
 * measurements pass theirs to BenchResults::Record.
 */
#include "utilities/bench_timing.h"

#include <algorithm>

#include "dosapi/io_ports.h"

namespace kv {
namespace {

constexpr uint16_t kCpuPasses = 2048, kFpuPasses = 1792;
constexpr int kCpuRuns = 32, kFpuRuns = 512;
constexpr int32_t kIndexScale = 25350;
constexpr uint16_t kMemoryCount = 0xE90B;  // 59659
constexpr uint32_t kMemoryReads = 512;
constexpr int32_t kFormulaHz = 1193180;

void NmiOff(BenchMachine& m) {
  // Types below 7, the 8088 to 80186, use the XT mask port; from the 80286 on the mask is set
  // through the CMOS index port.
  if (m.cpuType < 7) {
    m.machine.Out(nmi::kXtMask, nmi::kXtMaskOff);
  } else {
    m.machine.Out(cmos::kIndex, cmos::kNmiOff);
    // Selecting a CMOS index is followed by a data access to complete the pair; the value isn't
    // needed.
    m.machine.In(cmos::kData);
  }
}

void NmiOn(BenchMachine& m) {
  if (m.cpuType < 7) {
    m.machine.Out(nmi::kXtMask, nmi::kXtMaskOn);
  } else {
    m.machine.Out(cmos::kIndex, 0x00);
    m.machine.In(cmos::kData);
  }
}

uint16_t ReadChannel2(MachineAccess& mc) {
  // Both bytes come from the same port, low one first, so the two reads must stay in this order.
  const uint8_t lo = mc.In(pit::kChannel2);
  return uint16_t(lo | (mc.In(pit::kChannel2) << 8));
}

void LoadChannel2(MachineAccess& mc, uint16_t count) {
  mc.Out(pit::kControl, pit::kChannel2SquareWave);
  mc.Out(pit::kChannel2, uint8_t(count));
  mc.Out(pit::kChannel2, uint8_t(count >> 8));
}

// Saves channel 2's count and opens its gate (the speaker bit stays).
uint16_t OpenChannel2(MachineAccess& mc) {
  mc.Out(pit::kControl, pit::kChannel2SquareWave);
  const uint16_t saved = ReadChannel2(mc);
  mc.Out(pit::kPortB, uint8_t(mc.In(pit::kPortB) | pit::kPortBGate2));
  return saved;
}

int32_t IndexOf(int32_t t, int32_t fallback) {
  // Rounded to tens: a time of 7450 gives 745, and 25350 / 745 is an index of 34, or 3.4. Times
  // below 5 round to 0 and take the fallback, which avoids dividing by zero.
  const int32_t d = (t + 5) / 10;
  return d == 0 ? fallback : kIndexScale / d;
}

bool CoprocessorReported(MachineAccess& mc) {
  pc::Regs r;
  mc.Int(0x11, r);
  // Bit 1 of the BIOS equipment word reports a coprocessor.
  return (r.Ax() & 0x0002) != 0;
}

}  // namespace

void BenchResults::Reset() {
  // -1 marks an item as unmeasured; aux and lastShown are left alone.
  std::fill(std::begin(result), std::end(result), -1);
  cycles = 0;
}

void BenchResults::Record(int item, int32_t value) {
  if (item < 0 || item >= kBenchItems) return;
  // Raised to 1 so that a measured item can't be taken for an unmeasured one.
  if (value < 1) value = 1;
  int32_t& v = result[item];
  if (v < 0) v = value;
  // The newest value weighs half: 34 followed by 30 gives 32. A first value is averaged with
  // itself.
  v = int32_t((int64_t(v) + value) / 2);
  if (v < 1) v = 1;
}

std::string FormatBenchValue(int32_t value, BenchFormat format) {
  if (value < 1) value = 1;
  std::string text;
  const char* unit = " KPS";
  switch (format) {
    case BenchFormat::kIndex:
    case BenchFormat::kKps:
      text = std::to_string(value / 10) + "." + std::to_string(value % 10);
      unit = format == BenchFormat::kIndex ? " Index" : " KPS";
      break;
    case BenchFormat::kMs: {
      const int32_t hundredths = value % 100;
      // The zero keeps two decimals: 705 becomes 7.05, not 7.5.
      text = std::to_string(value / 100) + "." + (hundredths < 10 ? "0" : "") + std::to_string(hundredths);
      unit = " MS";
      break;
    }
    case BenchFormat::kCps:
      text = std::to_string(value);
      unit = " CPS";
      break;
  }
  // Padded on the left so that a shorter value overwrites a longer one in place.
  const size_t width = format == BenchFormat::kIndex ? 5 : 7;
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text + unit;
}

uint16_t TimedLoopRun(BenchMachine& m, pc::LoopKind kind, uint16_t passes) {
  MachineAccess& mc = m.machine;
  NmiOff(m);
  const uint16_t saved = OpenChannel2(mc);
  mc.DisableInterrupts();
  LoadChannel2(mc, 0xFFFF);
  mc.TimedLoop(kind, passes);
  const uint16_t count = ReadChannel2(mc);
  mc.EnableInterrupts();
  // The caller's count goes back only after the result has been read from the same channel.
  LoadChannel2(mc, saved);
  NmiOn(m);
  return uint16_t(0xFFFF - count);
}

int32_t MeasureCpu(BenchMachine& m, BenchResults& r) {
  int32_t best = 0xFFFF;
  // The shortest run counts, since disturbances can only lengthen one.
  for (int i = 0; i < kCpuRuns; ++i) best = std::min<int32_t>(best, TimedLoopRun(m, pc::LoopKind::kCpu, kCpuPasses));
  const int32_t index = IndexOf(best, 1);
  r.Record(1, index);
  return index;
}

int32_t MeasureFpu(BenchMachine& m, BenchResults& r) {
  // Without a coprocessor the time stays 0, so IndexOf returns the fallback 0, which Record stores
  // as 1.
  int32_t best = 0;
  if (CoprocessorReported(m.machine)) {
    best = 0xFFFF;
    for (int i = 0; i < kFpuRuns; ++i)
      best = std::min<int32_t>(best, TimedLoopRun(m, pc::LoopKind::kFpu, kFpuPasses));
  }
  const int32_t index = IndexOf(best, 0);
  r.Record(3, index);
  return index;
}

namespace {
int32_t MemoryRun(BenchMachine& m, uint16_t seg) {
  MachineAccess& mc = m.machine;
  const uint16_t saved = OpenChannel2(mc);
  mc.DisableInterrupts();
  LoadChannel2(mc, kMemoryCount);
  mc.TimedReads(seg, 0, kMemoryReads);
  const uint16_t count = ReadChannel2(mc);
  mc.EnableInterrupts();
  LoadChannel2(mc, saved);
  const int32_t elapsed = int32_t(kMemoryCount) - count;
  // No measurable time gives 0, which also keeps the division valid.
  return elapsed <= 0 ? 0 : kFormulaHz / elapsed;
}
}  // namespace

int32_t MemorySpeed(BenchMachine& m, uint16_t seg) {
  int32_t best = 0, latest = 0;
  for (int i = 0; i < 4; ++i) {
    latest = MemoryRun(m, seg);
    best = std::max(best, latest);
  }
  // Up to seven more runs, ending as soon as one equals or beats the best so far.
  for (int i = 0; i < 7 && latest < best; ++i) {
    latest = MemoryRun(m, seg);
    best = std::max(best, latest);
  }
  return best;
}

}  // namespace kv
