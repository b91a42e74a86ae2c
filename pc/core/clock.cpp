#include "pc/core/clock.h"

#include <chrono>
#include <thread>

namespace pc {
namespace {
int64_t HostNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// Realtime pacing is checked only this often, to keep the hot path cheap.
constexpr Ticks kPaceQuantum = kOscHz / 1000;
}  // namespace

Clock::Clock(Speed speed) : speed_(speed) { SetSpeed(speed); }

void Clock::SetSpeed(Speed s) {
  speed_ = s;
  hostBaseNs_ = HostNs();
  paceBase_ = now_;
  nextPace_ = now_ + kPaceQuantum;
  nextDue_ = NextEventTime();
  if (speed_ == Speed::kRealtime && nextPace_ < nextDue_) nextDue_ = nextPace_;
}

Clock::EventId Clock::At(Ticks when, Callback fn) {
  if (when < now_) when = now_;
  EventId id = nextId_++;
  queue_.emplace(std::make_pair(when, id), std::move(fn));
  index_.emplace(id, when);
  if (when < nextDue_) nextDue_ = when;
  return id;
}

bool Clock::Cancel(EventId id) {
  auto it = index_.find(id);
  if (it == index_.end()) return false;
  queue_.erase({it->second, id});
  index_.erase(it);
  return true;
}

Ticks Clock::NextEventTime() const {
  return queue_.empty() ? UINT64_MAX : queue_.begin()->first.first;
}

void Clock::AdvanceCpuClocks(uint64_t clocks) {
  // clocks * kOscHz fits 64 bits for any clocks below ~1.2e12.
  uint64_t scaled = clocks * kOscHz + cpuCarry_;
  Advance(scaled / cpuHz_);
  cpuCarry_ = scaled % cpuHz_;
}

void Clock::SetCpuHz(uint64_t hz) {
  cpuHz_ = hz ? hz : 1;
  cpuCarry_ = 0;
}

void Clock::RunDue() {
  // An event may schedule or cancel others, so re-read the queue each time.
  // Bounded: only events already due at this `now_` run in this pass, plus
  // any a callback schedules for the same instant.
  size_t guard = 0;
  while (!queue_.empty() && queue_.begin()->first.first <= now_) {
    auto node = queue_.extract(queue_.begin());
    index_.erase(node.key().second);
    node.mapped()();
    if (++guard > 1'000'000) break;  // a device rescheduling itself at "now"
  }
  nextDue_ = NextEventTime();
  if (speed_ == Speed::kRealtime) {
    if (now_ >= nextPace_) Pace();
    if (nextPace_ < nextDue_) nextDue_ = nextPace_;
  }
}

void Clock::Pace() {
  // Keep virtual time from running ahead of the host clock.
  int64_t virtNs = int64_t((now_ - paceBase_) * 1'000'000'000ull / kOscHz);
  int64_t hostNs = HostNs() - hostBaseNs_;
  if (virtNs > hostNs + 2'000'000) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(virtNs - hostNs));
  } else if (hostNs > virtNs + 200'000'000) {
    // Far behind (a slow host or a debugger): rebase instead of racing.
    hostBaseNs_ = HostNs() - virtNs;
  }
  nextPace_ = now_ + kPaceQuantum;
}

void Clock::WaitForEvent(Ticks maxTicks) {
  Ticks next = NextEventTime();
  Ticks target = (next == UINT64_MAX || next - now_ > maxTicks) ? now_ + maxTicks : next;
  if (target <= now_) target = now_ + 1;
  Advance(target - now_);
  if (speed_ == Speed::kRealtime) Pace();
}

}  // namespace pc
