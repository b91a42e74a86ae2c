// Line latency in real time over loopback TCP: RKV on a booted AT answers
// through its modem, and a Controller that answers each packet at once
// moves the Online menu's highlight. Host time, against the pure line time
// of the bytes at the baud rate (ten bits each):
// - highlight move: from our reply carrying the key being written to the
//   Remote's packet with the moved highlight being whole; every byte on
//   the line in between (our ACK and reply, the Remote's ACK, its packets)
//   is counted;
// - idle exchange: from the Remote's STX to its ACK of our reply, the bytes
//   after the STX.
// Both include the Remote's own 5 ms RTS/CTS pause before its packet and
// before its ACK.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "scenarios/realtime_rig.h"

namespace {

using namespace pc::realtime;
namespace fs = std::filesystem;

constexpr int kMoves = 12;

struct Figures {
  double highlightMs = 0, highlightPureMs = 0;
  size_t highlightBytes = 0;
  double idleMs = 0, idlePureMs = 0;
  size_t idleBytes = 0;
};
std::map<uint32_t, Figures> gFigures;

double Ms(Host::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::optional<Figures> RunSession(uint32_t baud, std::string* error) {
  const fs::path dir = fs::temp_directory_path() / ("rkv-line-latency-" + std::to_string(::getpid())) /
                       std::to_string(baud);
  auto m = RemoteMachine(dir, baud, error);
  if (!m) return std::nullopt;
  const uint16_t port = ModemPort(*m);

  std::mutex mu;
  std::vector<LineEvent> events;
  bool online = false, lastHadUpdate = false;
  int moves = 0;
  auto tap = [&](const LineEvent& e) {
    std::lock_guard<std::mutex> lock(mu);
    events.push_back(e);
    if (e.kind == LineEvent::kPacket) lastHadUpdate = !e.data.empty() && e.data[0] == ctl::code::kScreenUpdate;
  };
  // One key at a time: the next once the last one's update has come.
  auto keys = [&](const ctl::ScreenState& s) -> std::vector<uint16_t> {
    std::lock_guard<std::mutex> lock(mu);
    if (!online) {
      if (!ScreenShows(s, "Online Menu")) return {};
      online = true;
      lastHadUpdate = true;
    }
    if (!lastHadUpdate) return {};
    lastHadUpdate = false;
    if (moves++ < kMoves) return {kKeyDown};
    return moves == kMoves + 1 ? std::vector<uint16_t>{kKeyCtrlD} : std::vector<uint16_t>{};
  };
  std::atomic<bool> stop{false};
  ControllerResult result;
  std::thread controller([&] {
    WireController w(port, keys, tap);
    result = w.Run(Host::now() + std::chrono::seconds(120), stop);
  });
  std::string failure;
  RunRemote(*m, "", 110000, &failure);
  stop = true;
  controller.join();
  fs::remove_all(dir);
  if (!failure.empty()) {
    *error = failure.substr(0, failure.find('\n'));
    return std::nullopt;
  }
  if (result.resent || result.naks) {
    *error = "packets came twice or were refused";
    return std::nullopt;
  }

  const double msPerByte = 10.0 * 1000.0 / double(baud);
  std::vector<double> highlight, highlightPure, idle, idlePure;
  size_t highlightBytes = 0, idleBytes = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const LineEvent& e = events[i];
    if (e.kind == LineEvent::kAnswered && !e.data.empty() && e.data[0] == ctl::code::kKeys &&
        e.data.size() >= 3 && uint16_t(e.data[1] | e.data[2] << 8) == kKeyDown) {
      size_t bytes = e.bytes;
      for (size_t j = i + 1; j < events.size(); ++j) {
        const LineEvent& f = events[j];
        bytes += f.bytes;
        if (f.kind == LineEvent::kPacket && !f.data.empty() && f.data[0] == ctl::code::kScreenUpdate) {
          highlight.push_back(Ms(f.at - e.at));
          highlightPure.push_back(double(bytes) * msPerByte);
          highlightBytes = bytes;
          break;
        }
      }
    }
    // An idle exchange: the Remote's empty packet, our empty reply, its ACK.
    if (online && e.kind == LineEvent::kPacket && e.data.size() == 1 && i + 2 < events.size() &&
        events[i + 1].kind == LineEvent::kAnswered && events[i + 1].data.size() == 1 &&
        events[i + 2].kind == LineEvent::kAck) {
      const size_t bytes = e.bytes - 1 + events[i + 1].bytes + 1;
      idle.push_back(Ms(events[i + 2].at - e.stxAt));
      idlePure.push_back(double(bytes) * msPerByte);
      idleBytes = bytes;
    }
  }
  if (highlight.empty() || idle.empty()) {
    *error = "no highlight move or idle exchange timed";
    return std::nullopt;
  }
  Figures f;
  f.highlightMs = Median(highlight);
  f.highlightPureMs = Median(highlightPure);
  f.highlightBytes = highlightBytes;
  f.idleMs = Median(idle);
  f.idlePureMs = Median(idlePure);
  f.idleBytes = idleBytes;
  return f;
}

void BM_LineLatency(benchmark::State& state) {
  const uint32_t baud = uint32_t(state.range(0));
  std::optional<Figures> f;
  for (auto _ : state) {
    std::string error;
    f = RunSession(baud, &error);
    if (!f) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  gFigures[baud] = *f;
  state.counters["highlight_ms"] = f->highlightMs;
  state.counters["highlight_ratio"] = f->highlightMs / f->highlightPureMs;
  state.counters["idle_ms"] = f->idleMs;
  state.counters["idle_ratio"] = f->idleMs / f->idlePureMs;
}

}  // namespace

BENCHMARK(BM_LineLatency)->Arg(2400)->Arg(9600)->Arg(19200)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(fs::temp_directory_path() / ("rkv-line-latency-" + std::to_string(::getpid())));
  std::printf("\nLine latency, real time over loopback TCP (median host ms; pure: the bytes' line time)\n");
  std::printf("  %6s  %-16s %6s %10s %10s %7s\n", "baud", "what", "bytes", "measured", "pure", "ratio");
  for (const auto& [baud, f] : gFigures) {
    std::printf("  %6u  %-16s %6zu %10.1f %10.1f %7.2f\n", baud, "highlight move", f.highlightBytes,
                f.highlightMs, f.highlightPureMs, f.highlightMs / f.highlightPureMs);
    std::printf("  %6u  %-16s %6zu %10.1f %10.1f %7.2f\n", baud, "idle exchange", f.idleBytes, f.idleMs,
                f.idlePureMs, f.idleMs / f.idlePureMs);
  }
  return 0;
}
