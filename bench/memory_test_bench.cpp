// Host time of the eight memory test routines, run as the Memory group runs
// them (each 1 KB chunk twice), over 640 KB of base memory and over 16 MB of
// extended memory; and, with --detection-table, which injectable fault
// class each routine finds, beside a March C- sweep over the same cells.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "tests/memory_diag.h"

namespace {

struct Rig {
  Rig(uint32_t baseKb, uint32_t extKb) : memory(baseKb, extKb), ports(clock), cpu(memory, clock, pc::CpuType::k80386) {}
  pc::Clock clock;
  pc::Memory memory;
  pc::Ports ports;
  pc::Cpu cpu;
};

void RunAll(Rig& rig, uint32_t startKb, uint32_t kb) {
  kv::ChunkMachine m{rig.memory, rig.ports, rig.cpu, true};
  kv::ErrorMap errors{};
  for (int test = 1; test <= 8; ++test)
    for (uint32_t k = 0; k < kb; ++k)
      for (int run = 0; run < 2; ++run) {
        kv::RunChunkRoutine(test, m, (startKb + k) * 1024u, errors);
        benchmark::DoNotOptimize(errors.data());
      }
}

void BM_BaseMemoryEightTests(benchmark::State& state) {
  Rig rig(640, 0);
  for (auto _ : state) RunAll(rig, 0, 640);
}
BENCHMARK(BM_BaseMemoryEightTests)->Unit(benchmark::kMillisecond);

void BM_ExtendedMemoryEightTests16Mb(benchmark::State& state) {
  Rig rig(640, 16384);
  for (auto _ : state) RunAll(rig, 1024, 16384);
}
BENCHMARK(BM_ExtendedMemoryEightTests16Mb)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- the detection table ---

constexpr uint32_t kChunk = 0x90000;       // the chunk under test
constexpr uint32_t kCell = kChunk + 0x105;  // the faulty cell
constexpr uint32_t kOther = kChunk + 0x2F0; // victim or alias target, same chunk

struct FaultClass {
  const char* name;
  pc::ByteFault fault;
  uint32_t at;
};

// March C-: {up(w0); up(r0,w1); up(r1,w0); down(r0,w1); down(r1,w0); up(r0)}
// over the chunk; the cells whose read differed from what March expected.
std::vector<uint32_t> MarchCMinus(pc::Memory& mem, uint32_t base, uint32_t n) {
  std::vector<uint32_t> bad;
  auto check = [&](uint32_t a, uint8_t want) {
    if (mem.ReadPhys(a) != want && (bad.empty() || bad.back() != a)) bad.push_back(a);
  };
  for (uint32_t i = 0; i < n; ++i) mem.WritePhys(base + i, 0x00);
  for (uint32_t i = 0; i < n; ++i) check(base + i, 0x00), mem.WritePhys(base + i, 0xFF);
  for (uint32_t i = 0; i < n; ++i) check(base + i, 0xFF), mem.WritePhys(base + i, 0x00);
  for (uint32_t i = n; i-- > 0;) check(base + i, 0x00), mem.WritePhys(base + i, 0xFF);
  for (uint32_t i = n; i-- > 0;) check(base + i, 0xFF), mem.WritePhys(base + i, 0x00);
  for (uint32_t i = 0; i < n; ++i) check(base + i, 0x00);
  return bad;
}

std::string Hex8(uint32_t v) {
  char t[12];
  std::snprintf(t, sizeof t, "%08X", v);
  return t;
}

int PrintDetectionTable() {
  const FaultClass classes[] = {
      {"stuck-at-0 (bit 3)", {.stuck0 = 0x08}, kCell},
      {"stuck-at-1 (bit 0)", {.stuck1 = 0x01}, kCell},
      {"dead byte", {.dead = true}, kCell},
      {"transition 0->1 (bit 7)", {.noRise = 0x80}, kCell},
      {"transition 1->0 (bit 1)", {.noFall = 0x02}, kCell},
      {"coupling (write inverts bit 4 of another)", {.coupleMask = 0x10, .coupleVictim = kOther}, kCell},
      {"address decoder (two addresses, one cell)", {.alias = true, .aliasOf = kOther}, kCell},
      {"parity error", {.parity = true}, kCell},
  };
  const char* names[] = {"", "Walking 1s", "Walking 0s", "Parity", "Address", "Bit stuck", "Checkerboard",
                         "Inverted checkerboard", "Pattern"};
  std::printf("| Fault class |");
  for (int t = 1; t <= 8; ++t) std::printf(" %s |", names[t]);
  std::printf(" March C- |\n|---|");
  for (int t = 0; t <= 8; ++t) std::printf("---|");
  std::printf("\n");
  for (const FaultClass& c : classes) {
    std::printf("| %s |", c.name);
    for (int test = 1; test <= 8; ++test) {
      Rig rig(640, 0);
      // Cells hold what live memory would: not all zero.
      for (uint32_t i = 0; i < 1024; ++i) rig.memory.WritePhys(kChunk + i, uint8_t(i * 37 + 11));
      rig.memory.SetFault(c.at, c.fault);
      kv::ChunkMachine m{rig.memory, rig.ports, rig.cpu, true};
      kv::ErrorMap errors{};
      std::string found;
      for (int run = 0; run < 2 && found.empty(); ++run) {
        if (test == 3) break;  // the latch needs the system board: measured by the scenario
        kv::RunChunkRoutine(test, m, kChunk, errors);
        for (uint32_t k = 0; k < 1024; ++k)
          if (errors[k]) {
            const std::string line = kv::ChunkErrorLine(kv::ChunkErrorTypeOf(test), kChunk + k, errors[k]);
            found += (found.empty() ? "" : "; ") + Hex8(kChunk + k) + " " + line.substr(line.size() - 9);
          }
      }
      const char* parity = c.fault.parity ? "yes (whole-machine run): bits 76543210*" : "no (reads only the latch)";
      std::printf(" %s |", test == 3 ? parity : found.empty() ? "no" : ("yes: " + found).c_str());
    }
    Rig rig(640, 0);
    rig.memory.SetFault(c.at, c.fault);
    const auto bad = MarchCMinus(rig.memory, kChunk, 1024);
    std::string cells;
    for (uint32_t a : bad) cells += (cells.empty() ? "" : ", ") + Hex8(a);
    std::printf(" %s |\n", bad.empty() ? "no" : ("yes: " + cells).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--detection-table") == 0) return PrintDetectionTable();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
