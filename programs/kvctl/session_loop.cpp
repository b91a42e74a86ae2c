/*
 * Runs a session as repeated passes on one thread, each using a single clock reading. A pass feeds
 * received bytes to the engine, lets the view type into a dialog, sends the engine's reply, and
 * then draws a frame if one is due. Typing comes after receiving, so it sees the newest screen,
 * and before output is taken, so its keys can leave in the same pass. Exit conditions are tested
 * last.
 */
#include "programs/kvctl/session_loop.h"

#include <ostream>
#include <vector>

#include "pc/core/machine_events.h"

namespace ctl {
namespace {

// At 4096 bytes a read, a pass takes in at most 262144 bytes, so a steady stream cannot hold up
// replies and frames.
constexpr int kReadsPerPass = 64;
constexpr int kWriteTries = 1000;

// The texts are compared exactly: rewording an end reason in the engine would turn exit status 0
// into 1.
bool OrderlyEnd(const std::string& reason) {
  return reason == "Session complete" || reason == "The Remote hung up" || reason == kEndedByControllerCtrlD;
}

// The reply goes out in one piece: the Remote allows only short gaps.
void WriteAll(Transport& t, const std::vector<uint8_t>& out) {
  size_t done = 0;
  for (int tries = 0; done < out.size() && tries < kWriteTries; ++tries) {
    // A write may take only part of the data; done marks where the next try resumes.
    done += t.Write(out.data() + done, out.size() - done);
    if (done < out.size()) t.Poll();
    if (t.state() == Transport::State::kClosed) return;
  }
}

}  // namespace

LoopResult RunSession(Engine& engine, Transport& transport, ControllerView& view, host::FrontEnd& front,
                      const std::function<Millis()>& now, const LoopOptions& options,
                      const std::function<void()>& idle) {
  std::string lastStatus;
  bool framed = false, quitting = false;
  Millis lastFrame = 0, quitAt = 0;
  for (uint64_t pass = 0; pass < options.maxIterations; ++pass) {
    const Millis t = now();
    transport.Poll();
    bool moved = false;
    uint8_t buf[4096];
    for (int reads = 0; reads < kReadsPerPass; ++reads) {
      const size_t n = transport.Read(buf, sizeof buf);
      if (n == 0) break;
      engine.Receive(std::span<const uint8_t>(buf, n), t);
      moved = true;
    }
    engine.Tick(t);
    view.Pump();
    const std::vector<uint8_t> out = engine.TakeOutput(t);
    if (!out.empty()) {
      WriteAll(transport, out);
      moved = true;
    }
    if (transport.state() == Transport::State::kClosed && !engine.ended()) engine.LineClosed(transport.Describe());
    // The Remote drops the line after a Hangup; do not wait for it.
    if (engine.ended() && transport.state() != Transport::State::kClosed && !engine.HasOutput()) transport.Close();

    if (options.log) {
      const std::string status = view.StatusText();
      if (status != lastStatus) *options.log << "kvctl: " << status << std::endl;
      lastStatus = status;
    }
    // The first pass draws regardless of the clock.
    if (!framed || t - lastFrame >= options.frameMs) {
      framed = true;
      lastFrame = t;
      try {
        if (!moved && engine.queuedKeys() == 0)
          front.Idle(view);
        else
          front.Frame(view);
      } catch (const host::Stop& halt) {
        return {halt.exitCode, ""};
      }
    }

    // The view's request stays set, so quitting makes sure the hang-up is asked for once.
    if (view.quitRequested() && !quitting) {
      quitting = true;
      quitAt = t;
      if (!engine.ended() && transport.state() == Transport::State::kOpen &&
          engine.phase() != Engine::Phase::kWaitingHello) {
        engine.RequestHangup();
      } else {
        return {0, ""};
      }
    }
    // Tested before the ordinary end, so a user's quit gives 0 whatever the end reason.
    if (quitting && (engine.ended() || t - quitAt > options.quitGraceMs)) return {0, ""};
    if (engine.ended() && !options.stayAfterEnd)
      return {OrderlyEnd(engine.endReason()) ? 0 : 1, engine.endReason()};
    if (options.timeoutMs && !engine.ended() && engine.phase() != Engine::Phase::kSession &&
        t >= options.timeoutMs) {
      return {1, "no session within " + std::to_string(options.timeoutMs) + " ms: " + view.StatusText()};
    }
    if (!moved) idle();
  }
  // Reached only when maxIterations runs out.
  return {1, "stopped"};
}

}  // namespace ctl
