#include "pc/core/clock.h"

#include <chrono>
#include <numeric>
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
  Ticks delta;
  uint64_t product, scaled;
  // Every port access comes here: keep to 64-bit arithmetic when it fits.
  if (!__builtin_mul_overflow(clocks, tickNum_, &product) &&
      !__builtin_add_overflow(product, cpuCarry_, &scaled)) {
    if (tickDen_ == 1) {
      delta = scaled;
    } else {
      delta = scaled / tickDen_;
      scaled %= tickDen_;
    }
  } else {
    unsigned __int128 wide = (unsigned __int128)clocks * tickNum_ + cpuCarry_;
    delta = Ticks(wide / tickDen_);
    scaled = uint64_t(wide % tickDen_);
  }
  // Carry first: an event fired by Advance may itself spend CPU clocks.
  cpuCarry_ = tickDen_ == 1 ? 0 : scaled;
  Advance(delta);
}

void Clock::SetCpuHz(uint64_t num, uint64_t den) {
  if (num == 0) num = 1;
  if (den == 0) den = 1;
  uint64_t g = std::gcd(num, den);
  cpuHzNum_ = num / g;
  cpuHzDen_ = den / g;
  // ticks per clock = kOscHz * den / num
  unsigned __int128 n = (unsigned __int128)kOscHz * cpuHzDen_;
  unsigned __int128 d = cpuHzNum_;
  unsigned __int128 a = n, b = d;
  while (b) {
    unsigned __int128 t = a % b;
    a = b;
    b = t;
  }
  n /= a;
  d /= a;
  // Rates too odd to reduce into 64 bits lose a little precision.
  while (n > UINT64_MAX / 2 || d > UINT64_MAX / 2) {
    n >>= 1;
    d >>= 1;
  }
  tickNum_ = uint64_t(n);
  tickDen_ = d ? uint64_t(d) : 1;
  cpuCarry_ = 0;
}

void Clock::SetCpuHz(uint64_t hz) {
  // The oscillator-derived rates: kOscHz/3 (XT), 2*kOscHz/3, kOscHz/2, kOscHz.
  for (uint64_t den : {1u, 2u, 3u, 4u, 6u}) {
    uint64_t mul = (hz * den + kOscHz / 2) / kOscHz;
    if (mul == 0) continue;
    uint64_t exact = mul * kOscHz;
    uint64_t scaled = hz * den;
    uint64_t diff = scaled > exact ? scaled - exact : exact - scaled;
    if (diff < den) return SetCpuHz(exact, den);
  }
  SetCpuHz(hz, 1);
}

void Clock::RunDue(Ticks target) {
  // An event may schedule or cancel others, so re-read the queue each time.
  // Bounded: only events due by `target` run in this pass, plus any a
  // callback schedules inside it.
  size_t guard = 0;
  while (!queue_.empty() && queue_.begin()->first.first <= target) {
    auto node = queue_.extract(queue_.begin());
    index_.erase(node.key().second);
    // Never backwards: a callback may itself have advanced time.
    if (node.key().first > now_) now_ = node.key().first;
    node.mapped()();
    if (++guard > 1'000'000) break;  // a device rescheduling itself at "now"
  }
  if (target > now_) now_ = target;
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
