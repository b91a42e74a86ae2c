// The start-up gathering: the inventory and the memory map, in instant
// time, on every built-in profile. Each machine boots to the DOS prompt;
// there, at a frame, the probes run against the live machine as KVOVL0
// runs them, once per iteration, and host time is what is measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "inventory/inventory.h"
#include "inventory/memory_analysis.h"
#include "overlay/records/memory_map.h"
#include "overlay/records/overlay_block.h"
#include "pc/dos/dos.h"
#include "pc/dos/program.h"
#include "host/front_end.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "probe/live_machine.h"
#include "probe/probe_services.h"

namespace {

namespace fs = std::filesystem;

// Runs the benchmark loop once the prompt is up, then stops the machine.
class GatherAtPrompt : public host::FrontEnd {
 public:
  GatherAtPrompt(pc::Machine& m, benchmark::State& state) : m_(m), state_(state) {}
  void Frame(host::View& view) override {
    if (done_ || !AtPrompt(view.Screen())) return;
    done_ = true;
    pc::dos::Dos* dos = m_.dos();
    if (!dos) throw host::Stop{"no DOS", 1};
    const uint16_t psp = dos->state().currentPsp;
    pc::ProgramEnv env{m_.memory(), m_.ports(), m_.cpu(), psp};
    kv::LiveMachine machine(env);
    kv::SilentProbeServices services;
    kv::NoLibrary library;
    kv::OverlayBlock block{};
    kv::MemoryMap map{};
    kv::EmsInfo ems{};
    kv::XmsInfo xms{};
    double inventoryMs = 0;
    int firstEntries = -1;
    for (auto _ : state_) {
      block = {};
      map = {};
      ems = {};
      xms = {};
      map.mainProgramPsp = psp;
      // The last 64 bytes of the PSP's default transfer area hold the NCB.
      const auto start = std::chrono::steady_clock::now();
      kv::GatherInventory(machine, services, library, block, kv::InventoryPlaces{{0xC0, psp}});
      inventoryMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      kv::MemoryAnalysisInput in;
      in.videoType[0] = block.videoType[0];
      in.videoType[1] = block.videoType[1];
      in.mainProgramPsp = psp;
      in.ownPsp = psp;
      kv::AnalyseMemory(machine, services, in, map, ems, xms);
      if (firstEntries < 0) firstEntries = map.entryCount;
      benchmark::DoNotOptimize(map);
    }
    // The inventory's share of each run; the rest is the memory map.
    state_.counters["inventoryMs"] = benchmark::Counter(inventoryMs, benchmark::Counter::kAvgIterations);
    state_.counters["mapEntries"] = map.entryCount;
    // A run must not change what the next one finds.
    state_.counters["firstMapEntries"] = firstEntries;
    state_.counters["cpuType"] = block.cpuType;
    throw host::Stop{"done", 0};
  }
  bool ran() const { return done_; }

 private:
  static bool AtPrompt(const host::ScreenView& s) {
    if (!s.text) return false;
    for (int row = 0; row < s.rows; ++row) {
      std::string line;
      for (int c = 0; c < s.cols; ++c) line.push_back(char(s.cells[size_t(row * s.cols + c)] & 0xFF));
      if (line.find("C:\\>") != std::string::npos) return true;
    }
    return false;
  }
  pc::Machine& m_;
  benchmark::State& state_;
  bool done_ = false;
};

void BM_InventoryAndMemoryMap(benchmark::State& state, std::string profileName) {
  std::string err;
  auto profile = pc::BuiltinProfile(profileName, &err);
  if (!profile) {
    state.SkipWithError(err.c_str());
    return;
  }
  const fs::path dir = fs::temp_directory_path() /
                       ("rkv-inventory-bench-" + std::to_string(::getpid())) / profileName;
  fs::remove_all(dir);
  fs::create_directories(dir / "C");
  {
    pc::MachineOptions o;
    o.machineDir = dir.string();
    o.shell = true;
    o.lines.modemListen = "127.0.0.1:0";
    pc::Machine m(*profile, o);
    if (!m.Prepare(&err)) {
      state.SkipWithError(err.c_str());
      return;
    }
    GatherAtPrompt front(m, state);
    m.Run(front);
    if (!front.ran()) state.SkipWithError("the DOS prompt never showed");
  }
  // The machine keeps its CMOS until it is gone.
  fs::remove_all(dir.parent_path());
}

const int kRegistered = [] {
  for (const std::string& name : pc::BuiltinProfileNames())
    benchmark::RegisterBenchmark(("BM_InventoryAndMemoryMap/" + name).c_str(), BM_InventoryAndMemoryMap,
                                 name)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
