#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>

namespace pc {

// Virtual time counts ticks of the PC's 14.31818 MHz master oscillator, so
// PIT clocks (12 ticks), CGA dot clocks and XT CPU clocks (3 ticks) are exact.
using Ticks = uint64_t;
inline constexpr uint64_t kOscHz = 14'318'180;
inline constexpr uint64_t kPitHz12 = kOscHz;  // PIT runs at kOscHz / 12

enum class Speed { kRealtime, kInstant };

class Clock {
 public:
  using EventId = uint64_t;
  using Callback = std::function<void()>;

  explicit Clock(Speed speed = Speed::kInstant);

  Ticks Now() const { return now_; }
  Speed speed() const { return speed_; }
  void SetSpeed(Speed s);

  // Events fire in time order; equal times fire in scheduling order.
  EventId At(Ticks when, Callback fn);
  EventId After(Ticks delay, Callback fn) { return At(now_ + delay, std::move(fn)); }
  bool Cancel(EventId id);
  bool Pending(EventId id) const { return index_.count(id) != 0; }
  Ticks NextEventTime() const;  // UINT64_MAX when none

  // Moves time forward, firing every event that falls due on the way; each
  // runs with Now() at its own due time, so periodic events keep step.
  void Advance(Ticks delta) {
    Ticks target = now_ + delta;
    if (target >= nextDue_)
      RunDue(target);
    else
      now_ = target;
  }
  // CPU clocks convert exactly at the configured rate; the fraction carries.
  void AdvanceCpuClocks(uint64_t clocks);
  // A rate of `num`/`den` Hz. The XT's 4.77 MHz is kOscHz/3, not a whole
  // number, so an integer rate would drift against the PIT.
  void SetCpuHz(uint64_t num, uint64_t den);
  // A whole-Hz rate; one that rounds a simple fraction of the oscillator
  // (4772727 for kOscHz/3) is taken as that fraction exactly.
  void SetCpuHz(uint64_t hz);
  uint64_t cpuHz() const { return cpuHzNum_ / cpuHzDen_; }

  // Waits for the next event: instant mode jumps to it, realtime mode sleeps
  // until the host clock reaches it (at most `maxTicks` either way).
  void WaitForEvent(Ticks maxTicks = kOscHz);

  static constexpr Ticks FromMs(uint64_t ms) { return ms * kOscHz / 1000; }
  static constexpr Ticks FromUs(uint64_t us) { return us * kOscHz / 1'000'000; }
  static constexpr uint64_t ToMs(Ticks t) { return t * 1000 / kOscHz; }
  static constexpr uint64_t ToUs(Ticks t) { return t * 1'000'000 / kOscHz; }

 private:
  void RunDue(Ticks target);
  void Pace();

  Speed speed_;
  Ticks now_ = 0;
  Ticks nextDue_ = UINT64_MAX;
  uint64_t nextId_ = 1;
  uint64_t cpuHzNum_ = kOscHz, cpuHzDen_ = 3;
  // Ticks per CPU clock, reduced: tickNum_ / tickDen_.
  uint64_t tickNum_ = 3, tickDen_ = 1;
  uint64_t cpuCarry_ = 0;  // remainder of clocks*tickNum_ / tickDen_
  std::map<std::pair<Ticks, EventId>, Callback> queue_;
  std::unordered_map<EventId, Ticks> index_;
  // realtime pacing: host time (ns) that corresponds to virtual time 0
  int64_t hostBaseNs_ = 0;
  Ticks paceBase_ = 0;
  Ticks nextPace_ = 0;
};

}  // namespace pc
