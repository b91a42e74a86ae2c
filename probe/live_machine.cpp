#include "probe/live_machine.h"

#include "dosapi/timer_wait.h"

namespace kv {

uint8_t LiveMachine::In(uint16_t port) { return env_.ports.In(port); }
void LiveMachine::Out(uint16_t port, uint8_t value) { env_.ports.Out(port, value); }

void LiveMachine::ReadBytes(uint16_t seg, uint16_t off, void* dst, size_t n) {
  env_.memory.ReadFar(seg, off, dst, n);
}

void LiveMachine::WaitMs(uint32_t ms) {
  // A program's busy wait: it counts the timer, so time runs with the
  // timers and interrupts served at every poll.
  dosapi::WaitTimerMs(env_.ports, ms);
}

}  // namespace kv
