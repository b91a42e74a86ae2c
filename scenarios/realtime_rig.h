#pragma once
// Sessions in real time over loopback TCP: RKV on a booted AT answers by
// hand through the Hayes modem on COM1 (a port the OS picks), and a
// Controller in a thread of its own calls it. Two Controllers: kvctl's own
// loop and engine, and a small one written against the wire that answers
// each packet at once, its ACK and reply in one write. Shared by the
// realtime session tests and the line-latency benchmark.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "link/protocol/packet.h"
#include "controller/screen_model.h"
#include "kernel/options.h"
#include "pc/core/machine_events.h"
#include "host/headless_front_end.h"
#include "host/script.h"
#include "pc/lines/hayes_modem.h"
#include "host/net/posix_socket.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "programs/kvctl/controller_view.h"
#include "programs/kvctl/session_loop.h"
#include "programs/kvctl/transport.h"

namespace pc::realtime {

using Host = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kKeyEsc = 0x011B, kKeyLeft = 0x4B00, kKeyDown = 0x5000, kKeySpace = 0x3920,
                          kKeyCtrlD = 0x2004;

inline std::string ScreenRow(const ctl::ScreenState& s, int row) {
  std::string text;
  for (int c = 0; c < ctl::kScreenColumns; ++c) text.push_back(char(s.cells[size_t(2 * (row * 80 + c))]));
  return text;
}
inline bool ScreenShows(const ctl::ScreenState& s, const std::string& text) {
  for (int r = 0; r < ctl::kScreenRows; ++r)
    if (ScreenRow(s, r).find(text) != std::string::npos) return true;
  return false;
}
inline std::string ScreenText(const ctl::ScreenState& s) {
  std::string text;
  for (int r = 0; r < ctl::kScreenRows; ++r) text += ScreenRow(s, r) + "\n";
  return text;
}

// What the Controller's user does: each step waits for its screen, then
// types its keys once.
class Navigator {
 public:
  struct Step {
    std::string what;
    std::function<bool(const ctl::ScreenState&)> ready;
    std::vector<uint16_t> keys;
  };
  explicit Navigator(std::vector<Step> steps) : steps_(std::move(steps)) {}
  std::vector<uint16_t> Poll(const ctl::ScreenState& s) {
    if (next_ < steps_.size() && steps_[next_].ready(s)) return steps_[next_++].keys;
    return {};
  }
  bool done() const { return next_ == steps_.size(); }
  std::string waitingFor() const { return done() ? "nothing" : steps_[next_].what; }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
};

inline std::vector<uint16_t> Typed(const std::string& text) {
  static const std::string kRow = "QWERTYUIOP", kHome = "ASDFGHJKL", kBottom = "ZXCVBNM";
  std::vector<uint16_t> keys;
  for (char c : text) {
    if (c == '\r') {
      keys.push_back(ctl::kKeyEnter);
      continue;
    }
    for (const auto& [row, first] : {std::pair{kRow, 0x10}, {kHome, 0x1E}, {kBottom, 0x2C}}) {
      const size_t i = row.find(c);
      if (i != std::string::npos) keys.push_back(uint16_t((first + int(i)) << 8 | uint8_t(c)));
    }
  }
  return keys;
}

inline bool OnBar(const ctl::ScreenState& s, const char* item) {
  return ScreenRow(s, 0).find(item) != std::string::npos;
}

// The Online menu, the Config pull-down, System Configuration, the OS
// shell through the Other pull-down, back to the main menu, and Ctrl-D.
inline Navigator TourOfTheSession() {
  using S = const ctl::ScreenState&;
  return Navigator({
      {"the Online menu", [](S s) { return ScreenShows(s, "Online Menu"); }, {ctl::kKeyEnter}},
      {"the main menu", [](S s) { return OnBar(s, "\x10" "Config\x11"); }, {ctl::kKeyEnter}},
      {"the Config pull-down", [](S s) { return ScreenShows(s, "System configuration"); }, {ctl::kKeyEnter}},
      {"System Configuration",
       [](S s) { return ScreenShows(s, "System Configuration") && ScreenShows(s, "Processor: 80286"); },
       {kKeyEsc}},
      {"the pull-down again",
       [](S s) { return ScreenShows(s, "Memory map") && !ScreenShows(s, "Processor:"); },
       {kKeyEsc}},
      {"the bar without the pull-down",
       [](S s) { return OnBar(s, "\x10" "Config\x11") && !ScreenShows(s, "Memory map"); },
       {kKeyLeft}},
      {"Other on the bar", [](S s) { return OnBar(s, "\x10Other\x11"); }, {ctl::kKeyEnter}},
      {"the Other pull-down", [](S s) { return ScreenShows(s, "OS shell"); }, {kKeyDown, ctl::kKeyEnter}},
      {"the DOS prompt", [](S s) { return ScreenShows(s, "C:\\>"); }, Typed("VER\r")},
      {"VER's answer", [](S s) { return ScreenShows(s, "Version"); }, Typed("EXIT\r")},
      {"the key after the shell", [](S s) { return ScreenShows(s, "Press any key for"); }, {kKeySpace}},
      {"the main menu again",
       [](S s) { return ScreenShows(s, "Select Main Menu Option") && !ScreenShows(s, "Press any key for"); },
       {kKeyCtrlD}},
  });
}

// What a Controller saw of the session.
struct ControllerResult {
  bool connected = false;
  bool toured = false;
  std::string waitingFor;  // the step not reached
  std::string endReason;
  std::string lastScreen;
  uint64_t packets = 0;
  uint64_t resent = 0;  // packets that came again: the Remote missed our answer
  uint64_t naks = 0;    // our packets or theirs refused
  bool remoteHangup = false;  // the Remote ended the session with Hangup
  bool finalAck = false;  // the Remote acknowledged our reply to its Hangup
};

// A timed event on the line, for the benchmark: a Remote packet complete
// (data, bytes on the line, STX time), our answer written, the Remote's ACK.
struct LineEvent {
  enum Kind { kPacket, kAnswered, kAck } kind;
  Host::time_point at;
  Host::time_point stxAt;  // kPacket: when its STX came
  size_t bytes = 0;
  Bytes data;
};

// The small Controller: blocking on poll(2), it answers each packet the
// moment it is whole, ACK and reply in one send(2).
class WireController {
 public:
  using Keys = std::function<std::vector<uint16_t>(const ctl::ScreenState&)>;
  // `keys` gives what to type for the screen as of each packet.
  WireController(uint16_t port, Keys keys, std::function<void(const LineEvent&)> tap = {})
      : port_(port), keys_(std::move(keys)), tap_(std::move(tap)) {}

  ControllerResult Run(Host::time_point deadline, const std::atomic<bool>& stop) {
    ControllerResult r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      r.endReason = "cannot connect";
      if (fd >= 0) ::close(fd);
      return r;
    }
    r.connected = true;
    enum class St { kStx, kLenLo, kLenHi, kData, kSum, kAwaitAck } st = St::kStx;
    Bytes data;
    size_t len = 0;
    uint8_t sum = 0;
    bool helloDone = false, started = false, hangupSent = false;
    int sinceHello = 0;
    Host::time_point stxAt;
    std::vector<uint16_t> pending;
    while (!stop && Host::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        r.endReason = "the line closed";
        break;
      }
      const auto now = Host::now();
      for (ssize_t i = 0; i < n; ++i) {
        const uint8_t b = buf[i];
        switch (st) {
          case St::kAwaitAck:
            if (b == ctl::kAck || b == ctl::kNak) {
              if (b == ctl::kNak) ++r.naks;
              if (hangupSent && b == ctl::kAck) r.finalAck = true;
              if (tap_) tap_({LineEvent::kAck, now, {}, 1, {}});
              st = St::kStx;
              break;
            }
            if (b != ctl::kStx) break;
            ++r.resent;  // a packet where our answer's ACK belonged
            [[fallthrough]];
          case St::kStx:
            if (b == ctl::kStx) {
              st = St::kLenLo;
              stxAt = now;
            }
            break;
          case St::kLenLo:
            len = b;
            st = St::kLenHi;
            break;
          case St::kLenHi:
            len |= size_t(b) << 8;
            data.clear();
            sum = 0;
            st = len ? St::kData : St::kSum;
            break;
          case St::kData:
            data.push_back(b);
            sum = uint8_t(sum + b);
            if (data.size() == len) st = St::kSum;
            break;
          case St::kSum: {
            if (b != sum) {
              ++r.naks;
              const uint8_t nak = ctl::kNak;
              ::send(fd, &nak, 1, MSG_NOSIGNAL);
              st = St::kStx;
              break;
            }
            ++r.packets;
            if (tap_) tap_({LineEvent::kPacket, now, stxAt, data.size() + 4, data});
            Bytes reply;
            const bool hangup = Apply(data, &r);
            if (!data.empty() && data[0] == protocol::code::kHello) {
              reply = Hello();
              helloDone = true;
            } else {
              // The start key once the Remote waits for any key: the key
              // read that ends its wait for our hello would swallow it.
              if (helloDone && !started && ++sinceHello >= 2) {
                pending.push_back(ctl::kKeyEnter);
                started = true;
              } else if (started && !hangup) {
                for (uint16_t k : keys_(screen_.State())) pending.push_back(k);
              }
              if (!pending.empty() && !hangup) {
                reply.push_back(ctl::code::kKeys);
                for (uint16_t k : pending) {
                  reply.push_back(uint8_t(k));
                  reply.push_back(uint8_t(k >> 8));
                }
                reply.push_back(0);
                reply.push_back(0);
                pending.clear();
              }
              reply.push_back(ctl::code::kEndOfCommands);
            }
            Bytes out{ctl::kAck};
            const Bytes framed = ctl::FramePacket(reply);
            out.insert(out.end(), framed.begin(), framed.end());
            ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (tap_) tap_({LineEvent::kAnswered, Host::now(), {}, out.size(), reply});
            if (hangup) hangupSent = true;
            st = St::kAwaitAck;
            break;
          }
        }
      }
    }
    r.lastScreen = ScreenText(screen_.State());
    ::close(fd);
    return r;
  }

 private:
  Bytes Hello() const {
    Bytes h{protocol::code::kHello};
    h.resize(1 + ctl::kHelloBodyBytes, 0);
    h[1 + 10] = 1;  // colours
    h[1 + 11] = 1;  // the Remote's keyboard
    const std::string name = "Wire Controller";
    std::copy(name.begin(), name.end(), h.begin() + 1 + 13);
    h.push_back(ctl::code::kEndOfCommands);
    return h;
  }
  // The Remote's commands; true when it hung up.
  bool Apply(const Bytes& d, ControllerResult* r) {
    size_t at = 0;
    for (int commands = 0; at < d.size() && commands < 32; ++commands) {
      const uint8_t c = d[at++];
      if (c == ctl::code::kEndOfCommands) break;
      if (c == protocol::code::kHello) {
        at += ctl::kHelloBodyBytes;
        screen_.Clear();
      } else if (c == ctl::code::kScreenUpdate) {
        const auto used = screen_.ApplyUpdate(std::span<const uint8_t>(d).subspan(at));
        if (!used) break;
        at += *used;
      } else if (c == ctl::code::kHangup) {
        r->remoteHangup = true;
        return true;
      }
      // The handshake request, pause and beep carry nothing more.
    }
    return false;
  }

  uint16_t port_;
  Keys keys_;
  std::function<void(const LineEvent&)> tap_;
  ctl::ScreenModel screen_;
};

// kvctl's own loop and engine, dialling the modem, keys from `keys`.
class KvctlController {
 public:
  KvctlController(uint16_t port, Navigator& nav) : port_(port), nav_(nav) {}

  ControllerResult Run(Host::time_point deadline, const std::atomic<bool>& stop) {
    ControllerResult r;
    host::PosixNetwork net;
    std::string error;
    auto transport = ctl::DialTransport(net, "127.0.0.1:" + std::to_string(port_), &error);
    if (!transport) {
      r.endReason = error;
      return r;
    }
    r.connected = true;
    ctl::EngineOptions eo;
    eo.hello.siteName = "kvctl";
    ctl::Engine engine(eo);
    const auto start = Host::now();
    auto now = [start] {
      return ctl::Millis(std::chrono::duration_cast<std::chrono::milliseconds>(Host::now() - start).count());
    };
    ctl::ControllerView view(engine, *transport, now);
    Driver driver(engine, nav_, deadline, stop);
    ctl::LoopOptions loop;
    const ctl::LoopResult lr =
        ctl::RunSession(engine, *transport, view, driver, now, loop, [] { ::usleep(1000); });
    r.endReason = lr.message.empty() ? engine.endReason() : lr.message;
    const auto& s = engine.stats();
    r.packets = s.packets;
    r.resent = s.repliesUnanswered + s.lateAnswers;
    r.naks = s.naks + s.repliesRefused;
    // kvctl's own verdict: the session ended in order, by the Remote's Hangup.
    r.remoteHangup = engine.ended() && lr.exitCode == 0;
    r.lastScreen = ScreenText(engine.screen().State());
    return r;
  }

 private:
  // The front end kvctl's loop calls: it types the navigator's keys.
  class Driver : public host::FrontEnd {
   public:
    Driver(ctl::Engine& e, Navigator& nav, Host::time_point deadline, const std::atomic<bool>& stop)
        : e_(e), nav_(nav), deadline_(deadline), stop_(stop) {}
    void Frame(host::View&) override { Step(); }
    void Idle(host::View&) override { Step(); }

   private:
    void Step() {
      if (stop_ || Host::now() > deadline_) throw MachineHalt{"out of time", 1};
      if (e_.phase() != ctl::Engine::Phase::kSession || e_.queuedKeys() > 0) return;
      for (uint16_t k : nav_.Poll(e_.screen().State())) e_.QueueKey(k);
    }
    ctl::Engine& e_;
    Navigator& nav_;
    Host::time_point deadline_;
    const std::atomic<bool>& stop_;
  };

  uint16_t port_;
  Navigator& nav_;
};

// The Remote: a fresh machine directory whose RKV.OPT sets the modem speed.
inline std::unique_ptr<Machine> RemoteMachine(const std::filesystem::path& dir, uint32_t baud,
                                              std::string* error) {
  namespace fs = std::filesystem;
  fs::remove_all(dir);
  fs::create_directories(dir / "C");
  kv::OptionsRecord opt = kv::DefaultOptions();
  opt.modemBaud = baud;
  const Bytes file = kv::SaveOptions(opt);
  std::ofstream(dir / "C" / kv::kOptionsFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  auto profile = BuiltinProfile("at", error);
  if (!profile) return nullptr;
  MachineOptions o;
  o.machineDir = dir.string();
  o.speed = Speed::kRealtime;
  o.lines.modemListen = "127.0.0.1:0";
  auto m = std::make_unique<Machine>(*profile, o);
  if (!m->Prepare(error)) return nullptr;
  return m;
}

inline uint16_t ModemPort(Machine& m) {
  auto* modem = dynamic_cast<HayesModem*>(m.line(0));
  return modem ? modem->listenPort() : 0;
}

// Boots, answers by hand once the call rings, and stays until the session
// is over (or `maxMs`). The exit status of the run; `failure` what the
// script said.
inline int RunRemote(Machine& m, const std::string& duringSession, uint64_t maxMs, std::string* failure) {
  const std::string text = std::string(
                               "wait \"Press any key to begin\" 30000\n"
                               "key Space\n"
                               "wait \"\\x10Dial Controller\" 10000\n"
                               "key a\n"
                               "wait \"Press Enter when modems are connected\" 10000\n"
                               "advance 300\n"
                               "modem online\n"
                               "key Enter\n"
                               "wait \"Online Menu\" 60000\n") +
                           duringSession + "wait \"Session complete\" " + std::to_string(maxMs) + "\n";
  std::string err;
  auto script = host::ParseScript(text, "realtime.rkv", &err);
  if (!script) {
    *failure = err;
    return -1;
  }
  host::HeadlessFrontEnd headless;
  host::ScriptRunner runner(std::move(*script), headless, true);
  std::ostringstream out, errs;
  runner.SetStreams(out, errs);
  const int status = m.Run(runner);
  *failure = errs.str();
  return status;
}

}  // namespace pc::realtime
