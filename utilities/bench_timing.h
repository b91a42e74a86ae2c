#pragma once
// The benchmarks' measurements: the timed loops on timer channel 2 and the
// results they feed, with running averages. Everything goes through the
// machine's ports, memory and interrupts.
#include <cstdint>
#include <string>

#include "probe/machine_access.h"

namespace kv {

inline constexpr int kBenchItems = 16;
inline constexpr int32_t kAtProcessorIndex = 25350 / 737;    // 34
inline constexpr int32_t kAtCoprocessorIndex = 25350 / 819;  // 30

enum class BenchFormat : uint8_t { kKps = 0, kCps = 1, kMs = 2, kIndex = 3 };

struct BenchResults {
  int32_t result[kBenchItems];
  int32_t aux[kBenchItems] = {};
  int32_t cycles = 0;
  int lastShown = 0;
  BenchResults() { Reset(); }
  void Reset();  // every result unmeasured (-1), cycle count 0
  // The first value stands alone; later ones are averaged in by halves.
  void Record(int item, int32_t value);
};

// "  3.4 Index", "  12.34 MS": the value and its unit, right-aligned.
std::string FormatBenchValue(int32_t value, BenchFormat format);

// cpuType decides how non-maskable interrupts are masked around the loops.
struct BenchMachine {
  MachineAccess& machine;
  uint8_t cpuType = 1;
};

// One run of the processor (or coprocessor) loop: FFFFh minus the count.
uint16_t TimedLoopRun(BenchMachine& m, pc::LoopKind kind, uint16_t passes);
// 32 runs, the fastest kept: index 25350 / ((t + 5) / 10) into item 1.
int32_t MeasureCpu(BenchMachine& m, BenchResults& r);
// 512 runs when INT 11h reports a coprocessor: item 3 (0 without one).
int32_t MeasureFpu(BenchMachine& m, BenchResults& r);
// Reads per second of the word at seg:0, the best of up to 11 runs.
int32_t MemorySpeed(BenchMachine& m, uint16_t seg);

}  // namespace kv
