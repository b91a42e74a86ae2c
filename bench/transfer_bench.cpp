// File-transfer efficiency on a paced line: RKV on a booted AT pushes one
// file to the Controller's file service and fetches it back, at 2400 and
// 9600 baud. The window runs from the exchange carrying the first
// FileHeader to the Remote's ACK of the exchange carrying FileEnd, in the
// machine's virtual time. The protocol's own ceiling counts every byte of
// those exchanges and the Remote's 5 ms RTS/CTS pause before each packet
// and each ACK; the measured rate is set against the line's and that one.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "controller/file_service.h"
#include "link/protocol/packet.h"
#include "controller/screen_model.h"
#include "kernel/options.h"
#include "host/keymap.h"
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

constexpr size_t kFileBytes = 65536;
constexpr double kFlowPauseMs = 5.0;  // the Remote's RTS/CTS delay before each packet and ACK

Bytes Pattern(size_t n) {
  Bytes v(n);
  uint32_t x = 12345;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  return v;
}

void WriteFile(const fs::path& p, const Bytes& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

double TicksToMs(Ticks t) { return double(t) * 1000.0 / double(pc::kOscHz); }

// Every byte of the line in the order the pump met it, and what the
// packets in it carried.
class LineLog {
 public:
  struct Packet {
    size_t stx = 0;       // byte index of its STX
    size_t end = 0;       // byte index of its checksum
    Ticks at = 0;         // when its STX was read
    uint8_t item = 0;     // the first command after any ScreenUpdate
    size_t dataBytes = 0;
  };
  struct Ack {
    size_t index = 0;
    Ticks at = 0;
  };

  void Remote(std::span<const uint8_t> bytes, Ticks t) {
    for (uint8_t b : bytes) {
      const size_t i = count_++;
      if (!remote_.InPacket() && b == ctl::kAck) {
        acks_.push_back({i, t});
        continue;
      }
      if (!remote_.InPacket() && b == ctl::kStx) cur_ = {i, 0, t, 0, 0};
      if (remote_.Feed(b) == ctl::PacketParser::Result::kPacket) {
        cur_.end = i;
        cur_.item = FirstItem(remote_.Data());
        cur_.dataBytes = remote_.Data().size();
        fromRemote_.push_back(cur_);
      }
    }
  }
  void Controller(std::span<const uint8_t> bytes, Ticks t) {
    for (uint8_t b : bytes) {
      const size_t i = count_++;
      if (!controller_.InPacket() && b == ctl::kStx) ccur_ = {i, 0, t, 0, 0};
      if (controller_.Feed(b) == ctl::PacketParser::Result::kPacket) {
        ccur_.end = i;
        ccur_.item = controller_.Data().empty() ? 0 : controller_.Data()[0];
        ccur_.dataBytes = controller_.Data().size();
        fromController_.push_back(ccur_);
      }
    }
  }
  const std::vector<Packet>& fromRemote() const { return fromRemote_; }
  const std::vector<Packet>& fromController() const { return fromController_; }
  const std::vector<Ack>& acks() const { return acks_; }

 private:
  static uint8_t FirstItem(std::span<const uint8_t> d) {
    if (d.empty()) return 0;
    if (d[0] != ctl::code::kScreenUpdate) return d[0];
    ctl::ScreenState scratch;
    const auto used = ctl::DecodeScreenUpdate(d.subspan(1), scratch);
    return used && 1 + *used < d.size() ? d[1 + *used] : 0;
  }

  size_t count_ = 0;
  ctl::PacketParser remote_, controller_;
  Packet cur_, ccur_;
  std::vector<Packet> fromRemote_, fromController_;
  std::vector<Ack> acks_;
};

struct Window {
  bool ok = false;
  double ms = 0;
  size_t lineBytes = 0, exchanges = 0;
  // Exchanges with nothing on either side (`02 01 00 FF FF` each way): the
  // Remote's own, not the protocol's; their bytes.
  size_t empty = 0, emptyBytes = 0;
};

// From the Remote packet that starts the exchange carrying the first
// FileHeader to the Remote's first ACK after the reply of the exchange
// carrying FileEnd. `pushed`: the items travel in the Remote's packets,
// else in the Controller's replies.
Window Measure(const LineLog& log, bool pushed, size_t fromIndex) {
  Window w;
  const auto& items = pushed ? log.fromRemote() : log.fromController();
  std::optional<LineLog::Packet> header, end;
  for (const auto& p : items) {
    if (p.stx < fromIndex) continue;
    if (!header && p.item == ctl::code::kFileHeader) header = p;
    if (header && p.item == ctl::code::kFileEnd) {
      end = p;
      break;
    }
  }
  if (!header || !end) return w;
  // The exchange's start: the Remote's packet, the one at or before the item.
  const LineLog::Packet* start = nullptr;
  for (const auto& p : log.fromRemote())
    if (p.stx <= header->stx) start = &p;
  if (!start) return w;
  // The reply to the FileEnd packet comes after it; the ACK after that reply.
  size_t replyEnd = end->end;
  if (pushed)
    for (const auto& p : log.fromController())
      if (p.stx > end->end) {
        replyEnd = p.end;
        break;
      }
  const LineLog::Ack* ack = nullptr;
  for (const auto& a : log.acks())
    if (a.index > replyEnd) {
      ack = &a;
      break;
    }
  if (!ack) return w;
  w.ok = true;
  w.ms = TicksToMs(ack->at - start->at);
  w.lineBytes = ack->index - start->stx + 1;
  const auto& replies = log.fromController();
  size_t r = 0;
  for (const auto& p : log.fromRemote()) {
    if (p.stx < start->stx || p.stx >= ack->index) continue;
    ++w.exchanges;
    while (r < replies.size() && replies[r].stx < p.end) ++r;
    if (r < replies.size() && p.dataBytes == 1 && replies[r].dataBytes == 1) {
      ++w.empty;
      w.emptyBytes += (p.end - p.stx + 1) + 1 + (replies[r].end - replies[r].stx + 1) + 1;
    }
  }
  return w;
}

struct Figures {
  std::string error;
  Window push, fetch;
};

Figures Run(uint32_t baud) {
  Figures f;
  const fs::path dir = fs::temp_directory_path() / ("rkv-transfer-bench-" + std::to_string(::getpid())) /
                       std::to_string(baud);
  fs::remove_all(dir);
  const fs::path root = dir / "controller";
  fs::create_directories(root / "IN");
  const Bytes file = Pattern(kFileBytes);
  WriteFile(dir / "C" / "DATA" / "BIG.BIN", file);
  kv::OptionsRecord opt = kv::DefaultOptions();
  opt.modemBaud = baud;
  WriteFile(dir / "C" / kv::kOptionsFileName, kv::SaveOptions(opt));

  std::string err;
  auto profile = pc::BuiltinProfile("at", &err);
  if (!profile) return {err, {}, {}};
  host::FakeNetwork net;
  pc::MachineOptions o;
  o.machineDir = dir.string();
  o.lines.network = &net;
  o.lines.paced = true;
  o.lines.modemRate = baud;
  o.lines.modemListen = "127.0.0.1:" + std::to_string(pc::scenario::kModemPort);
  pc::Machine m(*profile, o);
  if (!m.Prepare(&err)) return {err, {}, {}};

  ctl::FileService service({root.string(), false});
  if (!service.ok()) return {service.error(), {}, {}};
  ctl::EngineOptions eo;
  eo.files = &service;
  ControllerSide controller(net, eo);
  LineLog log;
  controller.TapReceived([&](std::span<const uint8_t> b, Ticks t) { log.Remote(b, t); });
  controller.TapSent([&](std::span<const uint8_t> b, Ticks t) { log.Controller(b, t); });
  // Each dialog's closing box, read and closed with Enter as the user would.
  std::vector<std::string> results;
  bool boxUp = false;
  controller.EachPump([&] {
    Bytes video(4000);
    m.memory().ReadFar(0xB800, 0, video.data(), video.size());
    std::string text;
    for (size_t i = 0; i < video.size(); i += 2) text.push_back(char(video[i]));
    std::string shown;
    for (const char* t : {"File Transfer Complete", "File Transfer Aborted", "Site Error"})
      if (text.find(t) != std::string::npos) shown = t;
    if (!shown.empty() && !boxUp) {
      results.push_back(shown);
      m.Key(host::Tap(host::kScanEnter));
    }
    boxUp = !shown.empty();
  });
  controller.Call();

  // Screens at 2400 baud take seconds each: long waits. Keys typed while
  // the Remote waits for an answer are taken by its Esc check, so each
  // field is typed once the answer before it is on the screen.
  const std::string text =
      "wait \"Press any key to begin\" 20000\n"
      "key Space\n"
      "wait \"\\x10Dial Controller\" 5000\n"
      "key a\n"
      "wait \"Press Enter when modems are connected\" 5000\n"
      "modem online\n"
      "key Enter\n"
      "wait \"\\x10Diagnostics Main Menu\" 120000\n"
      "advance 2000\n"
      "key r\n"
      "wait \"Copy Files From Remote to Controller\" 60000\n"
      "advance 3000\n"
      "type \"C:\\\\DATA\"\n"
      "key Enter\n"
      "advance 3000\n"
      "type \"*.*\"\n"
      "key Enter\n"
      "wait \"Total bytes:   65536\" 60000\n"
      "advance 3000\n"
      "type \"C:\\\\IN\"\n"
      "key Enter\n"
      "wait \"\\x10Remote send files\" 1200000\n"
      "advance 3000\n"
      "key c\n"
      "wait \"Copy Files From Controller to Remote\" 60000\n"
      "advance 3000\n"
      "type \"C:\\\\IN\"\n"
      "key Enter\n"
      "wait \"directory: C:\\\\IN\\\\\" 60000\n"
      "advance 3000\n"
      "type \"*.*\"\n"
      "key Enter\n"
      "wait \"Remote's directory:\" 60000\n"
      "advance 3000\n"
      "type \"C:\\\\BACK\"\n"
      "key Enter\n"
      "wait \"\\x10Controller send files\" 1200000\n";
  auto script = host::ParseScript(text, "transfer_bench.rkv", &err);
  if (!script) return {err, {}, {}};
  host::ScriptRunner runner(std::move(*script), controller, true);
  std::ostringstream out, errs;
  runner.SetStreams(out, errs);
  m.Run(runner);

  if (!errs.str().empty()) f.error = errs.str().substr(0, errs.str().find('\n'));
  else if (results != std::vector<std::string>{"File Transfer Complete", "File Transfer Complete"})
    f.error = "the dialogs did not both report File Transfer Complete";
  else if (ReadFile(root / "IN" / "BIG.BIN") != file || ReadFile(dir / "C" / "BACK" / "BIG.BIN") != file)
    f.error = "a copy is not the file sent";
  // Items only travel in the Controller's replies in the fetch.
  f.push = Measure(log, true, 0);
  f.fetch = Measure(log, false, 0);
  if (f.error.empty() && (!f.push.ok || !f.fetch.ok)) f.error = "the transfer window was not found on the line";
  if (!f.error.empty()) {
    f.error += "; results:";
    for (const auto& r : results) f.error += " [" + r + "]";
    const auto& s = controller.engine().stats();
    f.error += "; packets " + std::to_string(s.packets) + ", naks " + std::to_string(s.naks) + ", unanswered " +
               std::to_string(s.repliesUnanswered) + ", late " + std::to_string(s.lateAnswers) +
               ", remote packets " + std::to_string(log.fromRemote().size());
    size_t items = 0;
    for (const auto& p : log.fromRemote()) items += p.item == ctl::code::kFileData;
    f.error += ", data packets " + std::to_string(items);
    if (!log.fromRemote().empty())
      f.error += ", last at " + std::to_string(TicksToMs(log.fromRemote().back().at)) + " ms";
  }
  return f;
}

}  // namespace

int main() {
  struct Row {
    uint32_t baud;
    Figures f;
  };
  std::vector<Row> rows;
  for (uint32_t baud : {2400u, 9600u}) {
    std::fprintf(stderr, "transfer at %u baud, paced...\n", baud);
    rows.push_back({baud, Run(baud)});
  }
  fs::remove_all(fs::temp_directory_path() / ("rkv-transfer-bench-" + std::to_string(::getpid())));

  std::printf("\nFile transfer, paced line, one file of %zu bytes (virtual time from the exchange\n"
              "carrying the first FileHeader to the Remote's ACK of the one carrying FileEnd)\n",
              kFileBytes);
  std::printf("  line B/s: baud/10; of line: payload B/s over it; max: payload over every byte of\n"
              "  those exchanges plus the %.0f ms RTS/CTS pause before each Remote packet and ACK;\n"
              "  of max: the measured fraction over that maximum; strict: the same without the\n"
              "  empty exchanges (both packets 02 01 00 FF FF) between the transfer's own\n",
              kFlowPauseMs);
  std::printf("  %5s %-5s %5s %5s %7s %7s %8s %5s %7s %7s %7s %7s %7s\n", "baud", "dir", "exch", "empty", "line B",
              "seconds", "payload", "line", "of line", "max", "of max", "strict", "of");
  std::printf("  %5s %-5s %5s %5s %7s %7s %8s %5s %7s %7s %7s %7s %7s\n", "", "", "", "", "", "", "B/s", "B/s", "",
              "", "", "max", "strict");
  int status = 0;
  for (const Row& r : rows) {
    if (!r.f.error.empty()) {
      std::printf("  %5u failed: %s\n", r.baud, r.f.error.c_str());
      status = 1;
      continue;
    }
    const double lineRate = double(r.baud) / 10.0;
    for (const auto& [dir, w] : {std::pair{"push", r.f.push}, std::pair{"fetch", r.f.fetch}}) {
      const double seconds = w.ms / 1000.0;
      const double payloadRate = double(kFileBytes) / seconds;
      const double fraction = payloadRate / lineRate;
      // Pauses in byte times: two per exchange.
      const double pauseBytes = double(2 * w.exchanges) * kFlowPauseMs / 1000.0 * lineRate;
      const double maxFraction = double(kFileBytes) / (double(w.lineBytes) + pauseBytes);
      const double strictPauseBytes = double(2 * (w.exchanges - w.empty)) * kFlowPauseMs / 1000.0 * lineRate;
      const double strictFraction = double(kFileBytes) / (double(w.lineBytes - w.emptyBytes) + strictPauseBytes);
      std::printf("  %5u %-5s %5zu %5zu %7zu %7.1f %8.1f %5.0f %6.1f%% %6.1f%% %6.1f%% %6.1f%% %6.1f%%\n", r.baud,
                  dir, w.exchanges, w.empty, w.lineBytes, seconds, payloadRate, lineRate, 100 * fraction,
                  100 * maxFraction, 100 * fraction / maxFraction, 100 * strictFraction,
                  100 * fraction / strictFraction);
    }
  }
  std::printf("  (the empty exchanges: each wait for an answer looks at the keyboard, and both the\n"
              "   keyboard hook and the key poll after it run an exchange; the rest of the gap to the\n"
              "   maximum: this Controller is served once per 10 ms frame)\n");
  return status;
}
