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
// before its ACK. And a 64 KB fetch through kvctl's loop and file service,
// against the line's rate.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "controller/file_service.h"
#include "scenarios/realtime_rig.h"

namespace {

using namespace pc::realtime;
namespace fs = std::filesystem;

// Number of Down keys sent, and so the most highlight samples a session can yield; the medians are
// taken over them.
constexpr int kMoves = 12;

// The millisecond values are medians over the session, while the byte counts come from the last
// sample taken.
struct Figures {
  double highlightMs = 0, highlightPureMs = 0;
  size_t highlightBytes = 0;
  double idleMs = 0, idlePureMs = 0;
  size_t idleBytes = 0;
};
std::map<uint32_t, Figures> gFigures;

double Ms(Host::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// Takes the vector by value because it sorts it. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 yields 3.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs the Remote on this thread and the Controller on a second one, only recording events while
// the line is live. The figures are worked out after the join, so the analysis adds nothing to the
// measured times and needs no lock.
std::optional<Figures> RunSession(uint32_t baud, std::string* error) {
  const fs::path dir = fs::temp_directory_path() / ("rkv-line-latency-" + std::to_string(::getpid())) /
                       std::to_string(baud);
  auto m = RemoteMachine(dir, baud, error);
  if (!m) return std::nullopt;
  const uint16_t port = ModemPort(*m);

  // Guards the events and key state that tap and keys share; once the controller thread is joined
  // they are read without it.
  std::mutex mu;
  std::vector<LineEvent> events;
  bool online = false, lastHadUpdate = false;
  int moves = 0;
  auto tap = [&](const LineEvent& e) {
    std::lock_guard<std::mutex> lock(mu);
    events.push_back(e);
    // Only packet events change the flag, so the Remote's ACKs and our own answers leave it as it
    // was.
    if (e.kind == LineEvent::kPacket) lastHadUpdate = !e.data.empty() && e.data[0] == ctl::code::kScreenUpdate;
  };
  // One key at a time: the next once the last one's update has come.
  auto keys = [&](const ctl::ScreenState& s) -> std::vector<uint16_t> {
    std::lock_guard<std::mutex> lock(mu);
    if (!online) {
      if (!ScreenShows(s, "Online Menu")) return {};
      online = true;
      // The screen that brought up the menu counts as the update the first key waits for.
      lastHadUpdate = true;
    }
    if (!lastHadUpdate) return {};
    lastHadUpdate = false;
    // Calls that get this far count up: the first 12 return Down, the 13th finds moves at 12,
    // raises it to 13 and returns Ctrl-D once, and later ones return nothing.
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
  // Must come before the join, or the join could wait for the Controller's own 120 second deadline
  // after the Remote has finished.
  stop = true;
  controller.join();
  fs::remove_all(dir);
  if (!failure.empty()) {
    *error = failure.substr(0, failure.find('\n'));
    return std::nullopt;
  }
  // Repeated or refused packets would add bytes and waiting that are not latency, so the whole
  // session is given up instead of being averaged in.
  if (result.resent || result.naks) {
    *error = "packets came twice or were refused";
    return std::nullopt;
  }

  // Ten bits per byte: 4.17 ms at 2400 baud, 1.04 ms at 9600.
  const double msPerByte = 10.0 * 1000.0 / double(baud);
  std::vector<double> highlight, highlightPure, idle, idlePure;
  size_t highlightBytes = 0, idleBytes = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const LineEvent& e = events[i];
    // The key code follows the command byte, low byte first: bytes 00 and 50 hex make 5000 hex.
    // The size test precedes the indexing.
    if (e.kind == LineEvent::kAnswered && !e.data.empty() && e.data[0] == ctl::code::kKeys &&
        e.data.size() >= 3 && uint16_t(e.data[1] | e.data[2] << 8) == kKeyDown) {
      size_t bytes = e.bytes;
      // Packets without an update are passed over but their bytes are added, since they held the
      // line too. If no update follows, the move leaves no sample.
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
      // The STX is taken off because the clock starts once it is in, and 1 is added for the
      // closing ACK. A 6-byte packet with 7 bytes of answer gives 5 + 7 + 1 = 13 bytes, 13.5 ms at
      // 9600 baud.
      const size_t bytes = e.bytes - 1 + events[i + 1].bytes + 1;
      idle.push_back(Ms(events[i + 2].at - e.stxAt));
      idlePure.push_back(double(bytes) * msPerByte);
      idleBytes = bytes;
    }
  }
  // Past this point both medians have samples, so the ratios computed later do not divide by an
  // empty median's zero.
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

// A 64 KB file fetched from kvctl's file service ("Controller send files"
// from the Online menu), kvctl's own loop and engine: host seconds from the
// panel action to "File Transfer Complete" at the Controller.
struct Transfer {
  double seconds = 0, payloadRate = 0, lineRate = 0;
};
std::map<uint32_t, Transfer> gTransfers;
constexpr size_t kFileBytes = 65536;

// Steps through the fetch from both Frame and Idle. The two optional times double as its progress:
// neither set means waiting for the menu, started alone means the transfer is running, both mean
// it is over and only the hang-up remains.
class FetchDriver : public host::FrontEnd {
 public:
  FetchDriver(ctl::Engine& e, Host::time_point deadline) : e_(e), deadline_(deadline) {}
  void Frame(host::View& v) override { Step(v); }
  void Idle(host::View& v) override { Step(v); }
  std::optional<Host::time_point> started, completed;

 private:
  void Step(host::View& v) {
    // Tested before the phase, so a call that never reaches the session runs out of time as well.
    if (Host::now() > deadline_) throw pc::MachineHalt{"out of time", 1};
    if (e_.phase() != ctl::Engine::Phase::kSession) return;
    const ctl::ScreenState& s = e_.screen().State();
    if (!started && ScreenShows(s, "Online Menu") &&
        ScreenShows(s, "Select option and press Enter or type first letter")) {
      std::string message;
      // The start is noted only when the action is accepted; a refused one is tried again at the
      // next step.
      if (v.PanelAction("fetch C:\\ *.BIN C:\\", &message)) started = Host::now();
    } else if (started && !completed && ScreenShows(s, "File Transfer Complete")) {
      // Taken before Enter is queued, so closing the message and the two seconds before hanging up
      // stay out of the transfer time.
      completed = Host::now();
      e_.QueueKey(ctl::kKeyEnter);
    } else if (completed && !hungUp_ && Host::now() - *completed > std::chrono::seconds(2)) {
      hungUp_ = true;
      e_.QueueKey(kKeyCtrlD);
    }
  }
  ctl::Engine& e_;
  Host::time_point deadline_;
  bool hungUp_ = false;
};

std::optional<Transfer> RunFetch(uint32_t baud, std::string* error) {
  const fs::path dir = fs::temp_directory_path() / ("rkv-line-latency-" + std::to_string(::getpid())) /
                       ("fetch-" + std::to_string(baud));
  auto m = RemoteMachine(dir / "remote", baud, error);
  if (!m) return std::nullopt;
  fs::create_directories(dir / "ctl");
  {
    Bytes file(kFileBytes);
    uint32_t x = 12345;
    // A fixed seed gives the same contents on every run. The product wraps at 32 bits and bits 16
    // to 23 are used, as the low bits of such a generator repeat after short periods; the first
    // byte is DC hex.
    for (auto& b : file) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the Controller thread can serve it.
    std::ofstream(dir / "ctl" / "DATA.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  const uint16_t port = ModemPort(*m);
  // Copies that outlive the driver, which is local to the thread. They stay empty if the dial
  // fails, and that is then reported as an incomplete fetch.
  std::optional<Host::time_point> started, completed;
  std::thread controller([&] {
    host::PosixNetwork net;
    std::string err;
    auto transport = ctl::DialTransport(net, "127.0.0.1:" + std::to_string(port), &err);
    if (!transport) return;
    ctl::FileServiceOptions fo;
    fo.root = (dir / "ctl").string();
    ctl::FileService files(fo);
    ctl::EngineOptions eo;
    eo.files = &files;
    ctl::Engine engine(eo);
    const auto start = Host::now();
    auto now = [start] {
      return ctl::Millis(std::chrono::duration_cast<std::chrono::milliseconds>(Host::now() - start).count());
    };
    ctl::ControllerView view(engine, *transport, now);
    FetchDriver driver(engine, Host::now() + std::chrono::seconds(200));
    ctl::RunSession(engine, *transport, view, driver, now, ctl::LoopOptions{}, [] { ::usleep(1000); });
    started = driver.started;
    completed = driver.completed;
  });
  std::string failure;
  RunRemote(*m, "", 190000, &failure);
  controller.join();
  // Existence is tested first because file_size throws for a missing file. Only the length is
  // compared, and it must happen before the directory is removed.
  const bool same = fs::exists(dir / "remote" / "C" / "DATA.BIN") &&
                    fs::file_size(dir / "remote" / "C" / "DATA.BIN") == kFileBytes;
  fs::remove_all(dir);
  if (!started || !completed || !same) {
    *error = "the fetch did not complete" + (failure.empty() ? "" : ": " + failure.substr(0, failure.find('\n')));
    return std::nullopt;
  }
  Transfer t;
  t.seconds = std::chrono::duration<double>(*completed - *started).count();
  t.payloadRate = double(kFileBytes) / t.seconds;
  // 9600 baud carries 960 bytes a second, so the 65536 bytes need at least 68.3 seconds.
  t.lineRate = double(baud) / 10;
  return t;
}

void BM_FetchRealtime(benchmark::State& state) {
  const uint32_t baud = uint32_t(state.range(0));
  std::optional<Transfer> t;
  for (auto _ : state) {
    std::string error;
    t = RunFetch(baud, &error);
    if (!t) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  gTransfers[baud] = *t;
  state.counters["payload_Bps"] = t->payloadRate;
  state.counters["of_line"] = t->payloadRate / t->lineRate;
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
  // A ratio of 1 would mean that the line time of the bytes accounts for the whole delay.
  state.counters["highlight_ratio"] = f->highlightMs / f->highlightPureMs;
  state.counters["idle_ms"] = f->idleMs;
  state.counters["idle_ratio"] = f->idleMs / f->idlePureMs;
}

}  // namespace

// One iteration, because each is a complete session in real time and yields its own medians.
BENCHMARK(BM_LineLatency)->Arg(2400)->Arg(9600)->Arg(19200)->Iterations(1)->Unit(benchmark::kSecond);
// 2400 baud is not run here: the payload alone would take 273 seconds, beyond the driver's 200.
BENCHMARK(BM_FetchRealtime)->Arg(9600)->Arg(19200)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Clears what sessions that returned early left behind; the path is built from the same process
  // id.
  fs::remove_all(fs::temp_directory_path() / ("rkv-line-latency-" + std::to_string(::getpid())));
  std::printf("\nLine latency, real time over loopback TCP (median host ms; pure: the bytes' line time)\n");
  std::printf("  %6s  %-16s %6s %10s %10s %7s\n", "baud", "what", "bytes", "measured", "pure", "ratio");
  // The map is ordered by baud, so rows come out in rising speed whatever order the benchmarks ran
  // in. Skipped runs store nothing and have no row.
  for (const auto& [baud, f] : gFigures) {
    std::printf("  %6u  %-16s %6zu %10.1f %10.1f %7.2f\n", baud, "highlight move", f.highlightBytes,
                f.highlightMs, f.highlightPureMs, f.highlightMs / f.highlightPureMs);
    std::printf("  %6u  %-16s %6zu %10.1f %10.1f %7.2f\n", baud, "idle exchange", f.idleBytes, f.idleMs,
                f.idlePureMs, f.idleMs / f.idlePureMs);
  }
  if (!gTransfers.empty()) {
    std::printf("\nFetch of one %zu-byte file, real time, kvctl's file service (the panel action to\n"
                "\"File Transfer Complete\" at the Controller)\n", kFileBytes);
    std::printf("  %6s %9s %12s %9s %8s\n", "baud", "seconds", "payload B/s", "line B/s", "of line");
    for (const auto& [baud, t] : gTransfers)
      std::printf("  %6u %9.1f %12.1f %9.0f %7.1f%%\n", baud, t.seconds, t.payloadRate, t.lineRate,
                  100 * t.payloadRate / t.lineRate);
  }
  return 0;
}
