#pragma once
// A RemoteLink on a booted AT whose COM1 is one end of an in-memory
// null-modem cable. The other end is a scripted Controller: it frames what
// the Remote sends into packets and answers each one as the test says,
// in virtual time.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/remote_link.h"
#include "overlay/records/options_record.h"
#include "overlay/records/overlay_block.h"
#include "pc/devices/uart.h"
#include "pc/lines/memory_line.h"
#include "ui/keys_test_rig.h"
#include "ui/prompt_line.h"
#include "ui/questions.h"

namespace kv::testkit {

using Bytes = std::vector<uint8_t>;

inline constexpr pc::Ticks kTicksPerMs = pc::kOscHz / 1000;

// STX, length, data, checksum.
inline Bytes Frame(const Bytes& data) {
  Bytes out{kStx, uint8_t(data.size()), uint8_t(data.size() >> 8)};
  uint8_t sum = 0;
  for (uint8_t b : data) sum = uint8_t(sum + b);
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(sum);
  return out;
}

struct ControllerHelloFields {
  uint8_t printers = 0, colours = 1, keyboard = 1, refresh = 0;
  std::string name = "Support Centre";
  std::string lines[3] = {"line one", "line two", "line three"};
};

// The 40h command and its 111 bytes. Texts longer than their field run on
// into the next one, as a careless Controller would send them.
inline Bytes ControllerHello(const ControllerHelloFields& f) {
  Bytes h(1 + kHelloBodyBytes, 0);
  h[0] = link_code::kHello;
  h[1 + 9] = f.printers;
  h[1 + 10] = f.colours;
  h[1 + 11] = f.keyboard;
  h[1 + 12] = f.refresh;
  auto put = [&](size_t at, const std::string& s) {
    for (size_t i = 0; i < s.size() && 1 + at + i < h.size(); ++i) h[1 + at + i] = uint8_t(s[i]);
  };
  put(13, f.name);
  put(44, f.lines[0]);
  put(65, f.lines[1]);
  put(86, f.lines[2]);
  return h;
}

// What the far end does with one packet from the Remote.
struct Reply {
  Bytes bytes;         // sent back, starting `delayMs` after the checksum arrived
  int delayMs = 1;
  static Reply Ack(const Bytes& data = {link_code::kEndOfCommands}) {
    Bytes b{kAck};
    const Bytes f = Frame(data);
    b.insert(b.end(), f.begin(), f.end());
    return {b, 1};
  }
  static Reply Nak() { return {{kNak}, 1}; }
  static Reply Silence() { return {{}, 1}; }
};

class ScriptedController final : public pc::SerialEndpoint {
 public:
  ScriptedController(pc::Clock& clock, pc::MemoryLinePair::End& end) : clock_(clock), end_(end) {}
  ~ScriptedController() override {
    for (auto id : events_) clock_.Cancel(id);
  }

  bool Receive(uint8_t byte) override {
    received.push_back(byte);
    switch (state_) {
      case State::kIdle:
        if (byte == kStx) {
          state_ = State::kLenLo;
          current_.clear();
        } else {
          between.push_back(byte);  // the Remote's ACK or NAK of our packets
        }
        break;
      case State::kLenLo:
        need_ = byte;
        state_ = State::kLenHi;
        break;
      case State::kLenHi:
        need_ |= uint16_t(byte << 8);
        state_ = need_ ? State::kData : State::kSum;
        break;
      case State::kData:
        current_.push_back(byte);
        if (current_.size() == need_) state_ = State::kSum;
        break;
      case State::kSum: {
        state_ = State::kIdle;
        uint8_t sum = 0;
        for (uint8_t b : current_) sum = uint8_t(sum + b);
        badSums += sum != byte;
        packets.push_back(current_);
        const Reply r = onPacket ? onPacket(current_, int(packets.size()) - 1) : Reply::Ack();
        SendLater(r.bytes, r.delayMs);
        break;
      }
    }
    return true;
  }
  void SetStatus(pc::LineStatus s) override { status = s; }

  void SendLater(const Bytes& bytes, int delayMs) {
    if (bytes.empty()) return;
    events_.push_back(clock_.After(pc::Ticks(delayMs) * kTicksPerMs, [this, bytes] {
      for (uint8_t b : bytes) end_.Transmit(b);
    }));
  }
  void Send(const Bytes& bytes) {
    for (uint8_t b : bytes) end_.Transmit(b);
  }
  // Our DTR is the Remote's carrier, our RTS its CTS.
  void SetLines(bool carrier, bool cts) { end_.SetControl({carrier, cts, false}); }

  std::function<Reply(const Bytes& data, int index)> onPacket;
  std::vector<Bytes> packets;  // data of each packet the Remote sent
  Bytes between;               // bytes outside packets
  Bytes received;
  int badSums = 0;
  pc::LineStatus status;

 private:
  enum class State { kIdle, kLenLo, kLenHi, kData, kSum };
  pc::Clock& clock_;
  pc::MemoryLinePair::End& end_;
  State state_ = State::kIdle;
  uint16_t need_ = 0;
  Bytes current_;
  std::vector<pc::Clock::EventId> events_;
};

struct LinkRig : InputMachine {
  static constexpr pc::FarPtr kStubs{0x0680, 0x0000};
  static constexpr uint16_t kOptionsSeg = 0x3000;
  static constexpr uint16_t kBlockSeg = 0x3100;
  static constexpr uint32_t kBusClocks = 200;

  LinkRig()
      : pair(machine.clock()),
        far(machine.clock(), pair.b()),
        prompt(keys),
        questions(keys, prompt, windows),
        block{0x0000, kBlockSeg},
        link(machine.memory(), machine.ports(), machine.cpu(), screen, windows, keys, questions, sound,
             RemoteLinkPlaces{kStubs, &block, pc::FarPtr{0x0000, kOptionsSeg}}) {
    machine.memory().FillFar(kOptionsSeg, 0, 0, sizeof(OptionsRecord));
    machine.memory().FillFar(kBlockSeg, 0, 0, sizeof(OverlayBlock));
    SetSiteName("Remote Site");
    pair.b().Attach(&far);
    machine.uart(0)->Attach(&pair.a());
    far.SetLines(true, true);
    // A slow bus: the waits of seconds the link makes pass in fewer polls.
    machine.ports().SetCostClocks(kBusClocks);
    machine.cpu().Sti();
  }
  ~LinkRig() {
    if (link.IsLinkOpen()) link.SerialClose();
    machine.uart(0)->Attach(nullptr);  // the cable goes before the machine
  }
  LinkRig(const LinkRig&) = delete;
  LinkRig& operator=(const LinkRig&) = delete;

  // Somewhere on the text page, now.
  bool ScreenShows(const std::string& text) {
    for (int row = 0; row < 25; ++row)
      if (Text(0, row, 80).find(text) != std::string::npos) return true;
    return false;
  }

  void SetSiteName(const std::string& name) {
    for (size_t i = 0; i < kSiteNameBytes; ++i)
      machine.memory().Write8(kOptionsSeg, uint16_t(offsetof(OptionsRecord, siteName) + i),
                              i < name.size() ? uint8_t(name[i]) : 0);
  }
  uint16_t Printer(int i) {
    return machine.memory().Read16(kBlockSeg, uint16_t(offsetof(OverlayBlock, controllerPrinters) + i * 2));
  }
  void SetPrinter(int i, uint16_t v) {
    machine.memory().Write16(kBlockSeg, uint16_t(offsetof(OverlayBlock, controllerPrinters) + i * 2), v);
  }

  bool Open(uint32_t baud = 9600) { return link.SerialOpen(0, 4, baud) == 0x3F8; }
  // As the wait for the Controller leaves things: exchanges run, hello first.
  void StartHandshake() {
    link.session().handshakePending = 1;
    link.session().exchangeSuspended = 0;
  }
  // Open, and one exchange whose reply carries the Controller's hello.
  bool Establish(const ControllerHelloFields& f = {}, uint32_t baud = 9600) {
    if (!Open(baud)) return false;
    StartHandshake();
    auto saved = far.onPacket;
    far.onPacket = [&](const Bytes&, int) { return Reply::Ack(Join(ControllerHello(f), {0xFF})); };
    link.LinkExchange();
    far.onPacket = saved;
    return link.IsLinkOpen() && link.session().handshakePending == 0;
  }
  static Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // Lets virtual time pass with nothing else going on.
  void WaitMs(int ms) { sound.Delay(ms); }
  double NowMs() const { return double(const_cast<LinkRig*>(this)->machine.clock().Now()) / double(kTicksPerMs); }

  pc::MemoryLinePair pair;
  ScriptedController far;
  PromptLine prompt;
  Questions questions;
  pc::FarPtr block;
  RemoteLink link;
};

}  // namespace kv::testkit
