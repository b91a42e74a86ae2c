#pragma once
// The Controller's end of a whole session: its engine on an in-memory
// network, pumped from every frame and idle wait of the machine, so it runs
// in the machine's virtual time. Shared by the session tests and the link
// benchmark.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "pc/core/clock.h"
#include "host/front_end.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"

namespace pc::scenario {

inline constexpr char kControllerAddress[] = "10.1.2.3";
inline constexpr uint16_t kModemPort = 2323;
inline constexpr uint16_t kControllerPort = 7000;

// Its engine, its socket, and the actions a run wants done once the
// session has reached some state.
class ControllerSide : public host::FrontEnd {
 public:
  // A piece of the line's traffic and the machine's clock when the pump met it.
  using Tap = std::function<void(std::span<const uint8_t>, Ticks)>;

  ControllerSide(host::FakeNetwork& net, ctl::EngineOptions options) : net_(net), engine_(std::move(options)) {}

  void Call() { socket_ = net_.ConnectFrom(kControllerAddress, "127.0.0.1", kModemPort); }
  bool ListenForCall(std::string* err) {
    listener_ = net_.Listen({kControllerAddress, kControllerPort, {}}, err);
    return listener_ != nullptr;
  }

  // `action` runs once, at the first pump where `when` holds.
  void Then(std::function<bool()> when, std::function<void()> action) {
    steps_.push_back({std::move(when), std::move(action)});
  }
  // Sees every piece read from and written to the line.
  void TapReceived(Tap tap) { received_ = std::move(tap); }
  void TapSent(Tap tap) { sent_ = std::move(tap); }
  // Changes what crosses the line, as a noisy telephone line would: `in`
  // what the Remote sent, before the engine sees it; `out` what the engine
  // sends, before the Remote gets it.
  using Noise = std::function<void(std::vector<uint8_t>&)>;
  void SetNoise(Noise in, Noise out) {
    noiseIn_ = std::move(in);
    noiseOut_ = std::move(out);
  }
  // Runs at the end of every pump, after the steps.
  void EachPump(std::function<void()> hook) { eachPump_ = std::move(hook); }

  void Frame(host::View& view) override { Pump(view); }
  void Idle(host::View& view) override { Pump(view); }

  ctl::Engine& engine() { return engine_; }
  bool connected() const { return socket_ != nullptr; }
  size_t stepsLeft() const { return steps_.size() - nextStep_; }
  uint64_t bytesIn() const { return bytesIn_; }
  uint64_t bytesOut() const { return bytesOut_; }

 private:
  struct Step {
    std::function<bool()> when;
    std::function<void()> action;
  };

  void Pump(host::View& view) {
    const Ticks ticks = view.Now();
    const ctl::Millis now = ticks * 1000 / kOscHz;
    if (!socket_ && listener_) socket_ = listener_->Accept();
    if (!socket_) return;
    socket_->Poll();
    uint8_t buf[4096];
    // Bounded: the socket's buffer holds what arrived since the last pump.
    for (int round = 0; round < 64; ++round) {
      const size_t n = socket_->Read(buf, sizeof buf);
      if (n == 0) break;
      bytesIn_ += n;
      if (received_) received_({buf, n}, ticks);
      if (noiseIn_) {
        std::vector<uint8_t> noisy(buf, buf + n);
        noiseIn_(noisy);
        engine_.Receive(noisy, now);
      } else {
        engine_.Receive({buf, n}, now);
      }
    }
    if (socket_->state() == host::StreamSocket::State::kClosed && !engine_.ended())
      engine_.LineClosed("carrier lost");
    engine_.Tick(now);
    std::vector<uint8_t> out = engine_.TakeOutput(now);
    if (!out.empty() && noiseOut_) noiseOut_(out);
    if (!out.empty()) {
      bytesOut_ += out.size();
      if (sent_) sent_(out, ticks);
      socket_->Write(out.data(), out.size());  // the fake line's buffer is far larger
    }
    socket_->Poll();
    while (nextStep_ < steps_.size() && steps_[nextStep_].when()) steps_[nextStep_++].action();
    if (eachPump_) eachPump_();
  }

  host::FakeNetwork& net_;
  ctl::Engine engine_;
  std::unique_ptr<host::StreamSocket> socket_;
  std::unique_ptr<host::Listener> listener_;
  std::vector<Step> steps_;
  size_t nextStep_ = 0;
  uint64_t bytesIn_ = 0, bytesOut_ = 0;
  Tap received_, sent_;
  std::function<void()> eachPump_;
  Noise noiseIn_, noiseOut_;
};

}  // namespace pc::scenario
