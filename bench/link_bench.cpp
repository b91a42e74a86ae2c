// The link's figures. The Controller's protocol engine unpaced: fed by the
// real RKV on a booted AT through the modem on COM1 and the in-memory line
// (host time of the whole session), and alone, fed packets built with the
// Remote's screen encoder. The screen-update sizes of a real session. And
// at 2400 and 9600 baud paced, the virtual line time of an exchange against
// the line time of its bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "link/protocol/packet.h"
#include "kernel/options.h"
#include "link/protocol/screen_encoder.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "scenarios/controller_side.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using pc::Ticks;
using pc::scenario::ControllerSide;

constexpr uint16_t kKeyDown = 0x5000;

// One exchange as the Controller sees it: from the moment it has the
// Remote's STX to the moment it has the Remote's ACK of its reply.
struct Exchange {
  size_t remoteBytes = 0;  // the Remote's packet, STX to checksum
  size_t sentBytes = 0;    // our ACK and reply packet
  size_t data = 0;         // the Remote's packet data
  bool update = false;     // the Remote's packet carries a ScreenUpdate
  Ticks start = 0, end = 0;
  // Every byte of the exchange: the Remote's packet, our ACK and reply,
  // the Remote's ACK.
  size_t LineBytes() const { return remoteBytes + sentBytes + 1; }
};

// Cuts the traffic into exchanges. An exchange with a NAK, a missing
// reply or an interruption is dropped.
class ExchangeClock {
 public:
  void Received(std::span<const uint8_t> bytes, Ticks t) {
    for (uint8_t b : bytes) {
      if (state_ == State::kPacket) {
        ++cur_.remoteBytes;
        const auto r = parser_.Feed(b);
        if (r == ctl::PacketParser::Result::kPacket) {
          cur_.data = parser_.Data().size();
          cur_.update = cur_.data > 0 && parser_.Data()[0] == ctl::code::kScreenUpdate;
          state_ = State::kAnswer;
        } else if (r != ctl::PacketParser::Result::kNeedMore) {
          state_ = State::kIdle;
        }
        continue;
      }
      if (state_ == State::kAnswer && b == ctl::kAck && cur_.sentBytes > 1) {
        cur_.end = t;
        done_.push_back(cur_);
        state_ = State::kIdle;
        continue;
      }
      state_ = State::kIdle;
      if (b == ctl::kStx) {
        cur_ = {};
        cur_.start = t;
        parser_.Reset();
        parser_.Feed(b);
        cur_.remoteBytes = 1;
        state_ = State::kPacket;
      }
    }
  }
  void Sent(std::span<const uint8_t> bytes, Ticks) {
    if (state_ != State::kAnswer) return;
    if (cur_.sentBytes == 0 && bytes[0] != ctl::kAck) {
      state_ = State::kIdle;
      return;
    }
    cur_.sentBytes += bytes.size();
  }
  const std::vector<Exchange>& done() const { return done_; }

 private:
  enum class State { kIdle, kPacket, kAnswer };
  State state_ = State::kIdle;
  ctl::PacketParser parser_;
  Exchange cur_;
  std::vector<Exchange> done_;
};

double TicksToMs(Ticks t) { return double(t) * 1000.0 / double(pc::kOscHz); }

struct SessionResult {
  std::string error;  // empty: the session reached its figures
  std::vector<Exchange> exchanges;
  size_t fullScreenBytes = 0, highlightBytes = 0;
  std::optional<Exchange> fullRefresh;  // the exchange carrying the first full screen
  double hostSeconds = 0;               // from the Remote's first byte to the end
  uint64_t lineBytes = 0, packets = 0, updates = 0;
};

// A whole session: RKV answers the Controller's call, the Online menu
// comes up, the highlight moves `moves` times, then `linger` ms of idle
// exchanges. `baud` is both the Remote's modem speed and the modem's rate.
SessionResult RunSession(bool paced, uint32_t baud, int moves, int lingerMs) {
  SessionResult result;
  const auto Failed = [](const std::string& why) {
    SessionResult r;
    r.error = why;
    return r;
  };
  const fs::path dir = fs::temp_directory_path() / ("rkv-link-bench-" + std::to_string(::getpid())) /
                       (std::to_string(baud) + (paced ? "-paced" : "-unpaced"));
  fs::remove_all(dir);
  fs::create_directories(dir / "C");
  kv::OptionsRecord opt = kv::DefaultOptions();
  opt.modemBaud = baud;
  const Bytes file = kv::SaveOptions(opt);
  std::ofstream(dir / "C" / kv::kOptionsFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

  std::string err;
  auto profile = pc::BuiltinProfile("at", &err);
  if (!profile) return Failed(err);
  host::FakeNetwork net;
  pc::MachineOptions o;
  o.machineDir = dir.string();
  o.lines.network = &net;
  o.lines.paced = paced;
  o.lines.modemRate = baud;
  o.lines.modemListen = "127.0.0.1:" + std::to_string(pc::scenario::kModemPort);
  pc::Machine m(*profile, o);
  if (!m.Prepare(&err)) return Failed(err);

  ctl::EngineOptions eo;
  eo.hello.siteName = "Support Centre";
  ControllerSide controller(net, eo);
  ctl::Engine& e = controller.engine();
  ExchangeClock clock;
  using Host = std::chrono::steady_clock;
  std::optional<Host::time_point> firstByte;
  Host::time_point lastPump{};
  controller.TapReceived([&](std::span<const uint8_t> b, Ticks t) {
    if (!firstByte) firstByte = Host::now();
    clock.Received(b, t);
  });
  controller.TapSent([&](std::span<const uint8_t> b, Ticks t) { clock.Sent(b, t); });

  // Updates in the order they came: (count at the time, bytes).
  uint64_t seenUpdates = 0;
  uint64_t updatesAtKey = 0;
  int movesLeft = moves;
  bool online = false;
  size_t fullAt = 0;  // exchanges done when the full screen arrived
  controller.EachPump([&] {
    if (firstByte) lastPump = Host::now();
    const auto& s = e.stats();
    if (s.updates == seenUpdates) return;
    seenUpdates = s.updates;
    if (!online && e.phase() == ctl::Engine::Phase::kSession) {
      // The start key's full screen: the Online menu.
      online = true;
      result.fullScreenBytes = s.lastUpdateBytes;
      fullAt = clock.done().size();
    } else if (online && movesLeft > 0 && e.queuedKeys() == 0 && s.updates > updatesAtKey) {
      if (movesLeft < moves && result.highlightBytes == 0) result.highlightBytes = s.lastUpdateBytes;
      --movesLeft;
      e.QueueKey(kKeyDown);
      updatesAtKey = s.updates;
      return;
    }
    if (online && movesLeft == 0 && result.highlightBytes == 0 && s.updates > updatesAtKey)
      result.highlightBytes = s.lastUpdateBytes;
  });

  const std::string scriptText =
      "wait \"Press any key to begin\" 20000\n"
      "key Space\n"
      "wait \"\\x10Dial Controller\" 5000\n"
      "key a\n"
      "wait \"Press Enter when modems are connected\" 5000\n"
      "modem online\n"
      "key Enter\n"
      "wait \"Online Menu\" 20000\n"
      "advance " + std::to_string(moves * (paced ? 3000 : 200) + lingerMs) + "\n";
  auto script = host::ParseScript(scriptText, "link_bench.rkv", &err);
  if (!script) return Failed(err);
  host::ScriptRunner runner(std::move(*script), controller, true);
  std::ostringstream out, errs;
  runner.SetStreams(out, errs);
  controller.Call();
  m.Run(runner);

  if (!errs.str().empty())
    result.error = errs.str().substr(0, errs.str().find('\n')) + "; engine: packets " +
                   std::to_string(e.stats().packets) + ", naks " + std::to_string(e.stats().naks) +
                   ", junk " + std::to_string(e.stats().junk) + ", late " +
                   std::to_string(e.stats().lateAnswers) + ", unanswered " +
                   std::to_string(e.stats().repliesUnanswered) + ", phase " + std::to_string(int(e.phase()));
  else if (!online) result.error = "no full screen: " + e.endReason();
  else if (result.highlightBytes == 0) result.error = "no highlight move seen";
  if (firstByte) result.hostSeconds = std::chrono::duration<double>(lastPump - *firstByte).count();
  result.lineBytes = controller.bytesIn() + controller.bytesOut();
  result.packets = e.stats().packets;
  result.updates = e.stats().updates;
  result.exchanges = clock.done();
  // The full screen was applied on its packet's ACK, before that exchange
  // ended: it is the first one with an update from then on.
  for (size_t i = fullAt; i < result.exchanges.size(); ++i)
    if (result.exchanges[i].update) {
      result.fullRefresh = result.exchanges[i];
      break;
    }
  return result;
}

// Figures for the closing table.
struct Throughput {
  double bytesPerSecond = 0, packetsPerSecond = 0;
};
std::map<std::string, Throughput> gThroughput;
size_t gFullScreenBytes = 0, gHighlightBytes = 0;
struct LineFigure {
  double ms = 0, pureMs = 0;
  size_t bytes = 0;
};
struct LineFigures {
  LineFigure idle, full;
};
std::map<uint32_t, LineFigures> gLine;


// The real RKV: host time of the session from the Remote's first byte, per
// byte and packet through the engine (both directions), on an unpaced line.
constexpr bool kSessionPaced = false;
constexpr uint32_t kSessionBaud = 38400;
void BM_RkvSession(benchmark::State& state) {
  uint64_t bytes = 0, packets = 0;
  double seconds = 0;
  for (auto _ : state) {
    SessionResult r = RunSession(kSessionPaced, kSessionBaud, 20, 2000);
    if (!r.error.empty()) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    state.SetIterationTime(r.hostSeconds);
    bytes += r.lineBytes;
    packets += r.packets;
    seconds += r.hostSeconds;
    gFullScreenBytes = r.fullScreenBytes;
    gHighlightBytes = r.highlightBytes;
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.SetItemsProcessed(int64_t(packets));
  state.counters["full_screen_bytes"] = double(gFullScreenBytes);
  state.counters["highlight_bytes"] = double(gHighlightBytes);
  gThroughput["RKV session, unpaced"] = {double(bytes) / seconds, double(packets) / seconds};
}

// The paced line: virtual time of exchanges at the Remote's speed.
void BM_PacedExchanges(benchmark::State& state) {
  const uint32_t baud = uint32_t(state.range(0));
  SessionResult r;
  for (auto _ : state) {
    r = RunSession(true, baud, 1, 3000);
    if (!r.error.empty()) {
      state.SkipWithError(r.error.c_str());
      return;
    }
  }
  const double msPerByte = 10.0 * 1000.0 / double(baud);
  auto figure = [&](const Exchange& x) {
    // The clock starts once the STX is in: the bytes after it are timed.
    return LineFigure{TicksToMs(x.end - x.start), double(x.LineBytes() - 1) * msPerByte, x.LineBytes()};
  };
  // Idle: the Remote's packet holds only the end of commands; the median.
  std::vector<double> idle;
  LineFigures f;
  for (const Exchange& x : r.exchanges)
    if (x.data == 1) {
      idle.push_back(TicksToMs(x.end - x.start));
      f.idle = figure(x);
    }
  if (idle.empty() || !r.fullRefresh) {
    state.SkipWithError("no idle exchange or full screen timed");
    return;
  }
  std::sort(idle.begin(), idle.end());
  f.idle.ms = idle[idle.size() / 2];
  f.full = figure(*r.fullRefresh);
  gLine[baud] = f;
  state.counters["idle_ms"] = f.idle.ms;
  state.counters["idle_ratio"] = f.idle.ms / f.idle.pureMs;
  state.counters["full_ms"] = f.full.ms;
  state.counters["full_ratio"] = f.full.ms / f.full.pureMs;
  state.counters["full_screen_bytes"] = double(r.fullScreenBytes);
}

// ---- The engine alone, fed packets built with the Remote's encoder.

Bytes RemoteHelloData() {
  Bytes d{protocol::code::kHello};
  d.insert(d.end(), ctl::kHelloTag.begin(), ctl::kHelloTag.end());
  Bytes name(ctl::kSiteNameBytes, 0);
  const std::string site = "Remote Site";
  std::copy(site.begin(), site.end(), name.begin());
  d.insert(d.end(), name.begin(), name.end());
  d.insert(d.end(), ctl::kOwnerBytes, 0);
  d.push_back(0x10);
  d.push_back(ctl::code::kEndOfCommands);
  return d;
}

// A menu screen: a shaded backdrop, a framed window of text lines, one of
// them highlighted.
Bytes MenuScreen(int highlightRow) {
  Bytes s(protocol::kScreenBytes);
  for (int i = 0; i < protocol::kScreenCells; ++i) {
    s[size_t(2 * i)] = 0xB0;
    s[size_t(2 * i + 1)] = 0x07;
  }
  const char* items[] = {"Diagnostics Main Menu", "Chat with Controller", "Hang up", "Reboot",
                         "Screen settings", "Controller files", "Quit"};
  for (int r = 5; r <= 15; ++r)
    for (int c = 20; c < 60; ++c) {
      const bool edge = r == 5 || r == 15 || c == 20 || c == 59;
      uint8_t ch = edge ? (r == 5 || r == 15 ? 0xCD : 0xBA) : ' ';
      const int item = r - 7;
      if (!edge && item >= 0 && item < 7 && c >= 24 && size_t(c - 24) < std::strlen(items[item]))
        ch = uint8_t(items[item][c - 24]);
      s[size_t(2 * (r * 80 + c))] = ch;
      s[size_t(2 * (r * 80 + c) + 1)] = !edge && r == 7 + highlightRow ? 0x5F : 0x1F;
    }
  return s;
}

Bytes RemotePacket(const Bytes& commands) {
  Bytes d = commands;
  d.push_back(ctl::code::kEndOfCommands);
  return ctl::FramePacket(d);
}

class EngineRig {
 public:
  EngineRig() : engine_(ctl::EngineOptions{}) {}
  // Hello, the empty exchange and the start key.
  bool Connect() {
    const Bytes hello = ctl::FramePacket(RemoteHelloData());
    const Bytes idle = RemotePacket({});
    for (const Bytes* p : {&hello, &idle, &idle, &idle}) {
      Exchange(*p);
      if (engine_.phase() == ctl::Engine::Phase::kSession) return true;
    }
    return false;
  }
  // One exchange; the bytes in and out.
  size_t Exchange(const Bytes& packet) {
    engine_.Receive(packet, now_);
    size_t n = packet.size() + engine_.TakeOutput(now_).size();
    now_ += 2;
    engine_.Receive(ack_, now_);
    n += 1 + engine_.TakeOutput(now_).size();
    now_ += 2;
    return n;
  }
  const ctl::Engine& engine() const { return engine_; }

 private:
  ctl::Engine engine_;
  ctl::Millis now_ = 1000;
  const Bytes ack_{ctl::kAck};
};

// range(0): 0 idle, 1 highlight move, 2 full screen.
void BM_EngineAlone(benchmark::State& state) {
  const Bytes zeros(protocol::kScreenBytes, 0), a = MenuScreen(0), b = MenuScreen(1);
  const auto view = [](const Bytes& s) { return std::span<const uint8_t, protocol::kScreenBytes>(s.data(), s.size()); };
  Bytes commands;
  if (state.range(0) == 1) commands = protocol::EncodeScreenUpdate(view(b), view(a), true, std::nullopt);
  if (state.range(0) == 2) commands = protocol::EncodeScreenUpdate(view(a), view(zeros), true, protocol::CursorCell{24, 7});
  const Bytes packet = RemotePacket(commands);
  EngineRig rig;
  if (!rig.Connect()) {
    state.SkipWithError("engine did not reach the session");
    return;
  }
  uint64_t bytes = 0;
  for (auto _ : state) bytes += rig.Exchange(packet);
  const uint64_t acked = rig.engine().stats().repliesAcked;
  if (rig.engine().ended() || acked < uint64_t(state.iterations())) {
    state.SkipWithError("exchanges were not all acknowledged");
    return;
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["packet_bytes"] = double(packet.size());
}

}  // namespace

BENCHMARK(BM_EngineAlone)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_RkvSession)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacedExchanges)->Arg(2400)->Arg(9600)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {
// Takes the engine-alone rates from the runs the console shows.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    static const std::map<std::string, std::string> kNames = {
        {"BM_EngineAlone/0", "engine alone, idle packets"},
        {"BM_EngineAlone/1", "engine alone, highlight moves"},
        {"BM_EngineAlone/2", "engine alone, full screens"}};
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto name = kNames.find(run.benchmark_name());
      if (name == kNames.end()) continue;
      auto bytes = run.counters.find("bytes_per_second");
      auto items = run.counters.find("items_per_second");
      if (bytes != run.counters.end() && items != run.counters.end())
        gThroughput[name->second] = {bytes->second.value, items->second.value};
    }
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(fs::temp_directory_path() / ("rkv-link-bench-" + std::to_string(::getpid())));

  std::printf("\nLink figures\n");
  std::printf("  Engine throughput over the in-memory pair (bytes both ways, per host second):\n");
  for (const auto& [name, t] : gThroughput)
    if (t.bytesPerSecond > 0)
      std::printf("    %-32s %12.1f kB/s %12.0f packets/s\n", name.c_str(), t.bytesPerSecond / 1e3,
                  t.packetsPerSecond);
  std::printf("    (RKV session: the whole PC runs RKV through the modem on an unpaced line;\n"
              "     engine alone: unpaced, packets from the Remote's encoder, each answered\n"
              "     with ACK and a reply)\n");
  if (gFullScreenBytes)
    std::printf("  ScreenUpdate bytes (80h..1Fh) from RKV: full Online menu %zu, highlight move %zu\n",
                gFullScreenBytes, gHighlightBytes);
  if (!gLine.empty()) {
    std::printf("  Exchange line time, paced (virtual ms): from the Controller having the Remote's STX\n"
                "  to it having the Remote's ACK of its reply, over the pure line time of the bytes\n"
                "  after the STX (10 bits each at the baud rate); the Controller is pumped every\n"
                "  10 ms frame, so times are in steps of 10 ms\n");
    std::printf("    %6s  %-13s %6s %10s %10s %7s\n", "baud", "exchange", "bytes", "measured", "pure", "ratio");
    for (const auto& [baud, f] : gLine)
      for (const auto& [what, x] : {std::pair{"idle", f.idle}, std::pair{"full refresh", f.full}})
        std::printf("    %6u  %-13s %6zu %10.1f %10.1f %7.2f\n", baud, what, x.bytes, x.ms, x.pureMs,
                    x.ms / x.pureMs);
  }
  return 0;
}
