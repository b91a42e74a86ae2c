#include "probe/live_machine.h"

namespace kv {

uint8_t LiveMachine::In(uint16_t port) { return env_.ports.In(port); }
void LiveMachine::Out(uint16_t port, uint8_t value) { env_.ports.Out(port, value); }

void LiveMachine::ReadBytes(uint16_t seg, uint16_t off, void* dst, size_t n) {
  env_.memory.ReadFar(seg, off, dst, n);
}

void LiveMachine::WaitMs(uint32_t ms) {
  // A program's busy wait: time runs with the timers and interrupts served
  // at every step, and it ends at its deadline whatever the events are.
  const pc::Ticks deadline = env_.clock.Now() + pc::Clock::FromMs(ms);
  for (int step = 0; step < 100000 && env_.clock.Now() < deadline; ++step) {
    const pc::Ticks left = deadline - env_.clock.Now();
    const pc::Ticks slice = pc::Clock::FromMs(1);
    env_.clock.Advance(left < slice ? left : slice);
    env_.cpu.SafePoint();
  }
}

}  // namespace kv
