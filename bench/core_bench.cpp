// Throughput of the core paths everything else runs on: bulk RAM through
// Memory, port dispatch, and interrupt dispatch to a native stub.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"

namespace {

constexpr size_t kBlock = 64 * 1024;
// Bytes/s of each copy flavour, for the closing ratio line.
double gMemcpyRate = 0, gReadBlockRate = 0, gWriteBlockRate = 0, gWordRate = 0;

// Page-aligned host buffers. Some hosts' memcpy (REP MOVSB) slows down ten
// times when the destination sits a few bytes past the source modulo 4 KB;
// aligned buffers keep that quirk out of the comparison.
struct HostBuffer {
  explicit HostBuffer(size_t n, uint8_t fill)
      : data_(static_cast<uint8_t*>(std::aligned_alloc(4096, n))) {
    std::memset(data_, fill, n);
  }
  ~HostBuffer() { std::free(data_); }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;
  uint8_t* data() { return data_; }
  uint8_t* data_;
};

double Rate(benchmark::State& state, size_t bytesPerIter) {
  return double(state.iterations()) * double(bytesPerIter);
}

void BM_Memcpy(benchmark::State& state) {
  HostBuffer src(kBlock, 0x5A), dst(kBlock, 0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBlock);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(Rate(state, kBlock)));
}

void BM_ReadBlock(benchmark::State& state) {
  pc::Memory mem(640, 0);
  HostBuffer dst(kBlock, 0);
  // One 64 KB segment, as memcpy copies one buffer: the same working set.
  const uint32_t addr = 0x10000;
  for (auto _ : state) {
    mem.ReadBlock(addr, dst.data(), kBlock);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(Rate(state, kBlock)));
}

void BM_WriteBlock(benchmark::State& state) {
  pc::Memory mem(640, 0);
  HostBuffer src(kBlock, 0xA5);
  // One 64 KB segment, as memcpy copies one buffer: the same working set.
  const uint32_t addr = 0x10000;
  for (auto _ : state) {
    mem.WriteBlock(addr, src.data(), kBlock);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(Rate(state, kBlock)));
}

// A program copying a 64 KB segment a word at a time through far accesses.
void BM_FarWordCopy(benchmark::State& state) {
  pc::Memory mem(640, 0);
  for (auto _ : state) {
    for (uint32_t off = 0; off < kBlock; off += 2)
      mem.Write16(0x3000, uint16_t(off), mem.Read16(0x2000, uint16_t(off)));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(Rate(state, kBlock)));
}

void BM_PortInOut(benchmark::State& state) {
  pc::Clock clock;
  pc::Ports ports(clock);
  uint8_t reg = 0;
  pc::PortRange r = ports.Claim(
      "bench device", 0x3F8, 8, [&](uint16_t) { return reg; }, [&](uint16_t, uint8_t v) { reg = v; });
  // The machine's safe point with nothing pending: the common case.
  ports.SetSafePoint([] {});
  uint8_t v = 0;
  for (auto _ : state) {
    ports.Out(0x3FF, v);
    v = uint8_t(ports.In(0x3FF) + 1);
  }
  benchmark::DoNotOptimize(v);
  state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}

// No pending interrupt: IntrAsserted is asked at every safe point.
class IdleSource : public pc::InterruptSource {
 public:
  bool IntrAsserted() const override { return false; }
  int Acknowledge() override { return -1; }
};

void BM_IntDispatch(benchmark::State& state) {
  pc::Memory mem(640, 0);
  pc::Clock clock;
  pc::Cpu cpu(mem, clock, pc::CpuType::k80286);
  IdleSource idle;
  cpu.SetInterruptSource(&idle);
  cpu.Sti();
  uint64_t calls = 0;
  pc::FarPtr at = cpu.InstallStub(pc::FarPtr{.off = 0, .seg = 0x0050},
                                  [&](pc::Regs&) { ++calls; }, cpu.NewOwner());
  cpu.SetVector(0x61, at);
  pc::Regs r;
  for (auto _ : state) cpu.Int(0x61, r);
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_ReadBlock);
BENCHMARK(BM_WriteBlock);
BENCHMARK(BM_FarWordCopy);
BENCHMARK(BM_PortInOut);
BENCHMARK(BM_IntDispatch);

namespace {
// Collects bytes/s per benchmark so the run can end with the ratio to memcpy.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      double rate = it->second.value;
      std::string name = run.benchmark_name();
      if (name == "BM_Memcpy") gMemcpyRate = rate;
      if (name == "BM_ReadBlock") gReadBlockRate = rate;
      if (name == "BM_WriteBlock") gWriteBlockRate = rate;
      if (name == "BM_FarWordCopy") gWordRate = rate;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (gMemcpyRate > 0 && gReadBlockRate > 0 && gWriteBlockRate > 0) {
    auto pct = [](double r) { return 100.0 * r / gMemcpyRate; };
    std::printf("RAM throughput: %.0f%% of memcpy (ReadBlock %.0f%%, WriteBlock %.0f%%",
                pct(std::min(gReadBlockRate, gWriteBlockRate)), pct(gReadBlockRate),
                pct(gWriteBlockRate));
    if (gWordRate > 0) std::printf(", far word copy %.1f%%", pct(gWordRate));
    std::printf(")\n");
  }
  return 0;
}
