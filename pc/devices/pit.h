#pragma once
#include <cstdint>
#include <functional>

#include "pc/core/clock.h"
#include "pc/core/ports.h"

namespace pc {

// The 8253/8254 programmable interval timer at 40h-43h, clocked at
// kOscHz / 12 (1.193182 MHz). Counters are evaluated from Clock::Now() on
// demand; clock events are scheduled only for channel 0's rising edges.
class Pit {
 public:
  static constexpr Ticks kTicksPerClock = 12;

  // `irq0Rising` is called on every rising edge of channel 0's OUT.
  Pit(Ports& ports, Clock& clock, std::function<void()> irq0Rising);
  ~Pit();
  Pit(const Pit&) = delete;
  Pit& operator=(const Pit&) = delete;

  // Channel 2's gate (port 61h bit 0); channels 0 and 1 are gated high.
  void SetGate2(bool high);
  bool Out2() { return Out(2); }
  // Fault: the channel does not count (its clock input is dead, which to
  // a program looks like a gate held low: the count stands, OUT stays).
  void SetStopped(int ch, bool stopped);
  bool Out(int ch);

  // The count last written to the channel (0 stands for 65536) and its mode.
  uint16_t Divisor(int ch) const { return chan_[Index(ch)].programmed; }
  uint8_t Mode(int ch) const { return chan_[Index(ch)].mode; }
  // Called after channel 2's mode or count changes (the speaker listens).
  void SetChannel2Listener(std::function<void()> fn) { ch2Listener_ = std::move(fn); }

 private:
  struct Channel {
    uint8_t mode = 3;
    uint8_t rw = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool bcd = false;
    bool gate = true;
    uint16_t programmed = 0;  // the count register as written
    uint32_t count = 65536;   // the same, 0 taken as 65536 (10000 in BCD)
    bool countValid = false;  // a count was written since the control word
    // The running count: phase p = clock - loadClock + startPhase.
    bool loaded = false;
    uint64_t loadClock = 0;
    uint32_t n = 65536;
    uint32_t startPhase = 0;
    bool outPre = true;   // OUT between a count write and its load
    bool outIdle = true;  // OUT before any count after a control word
    // Gate low stops the count.
    bool paused = false;
    bool pausedOut = true;
    uint64_t pausedPhase = 0;
    uint16_t held = 0;  // what a read sees while nothing counts
    // A new count in modes 2 and 3 waits for the end of the cycle.
    bool pending = false;
    uint32_t pendingN = 0;
    uint64_t pendingClock = 0;
    bool pendingLowHalf = false;
    uint64_t nullUntil = 0;  // status bit 6 is set before this clock
    // Byte access state.
    bool writeHi = false;
    uint8_t writeLo = 0;
    bool readHi = false;
    bool latched = false;
    uint16_t latch = 0;
    bool statusLatched = false;
    uint8_t status = 0;
  };

  static int Index(int ch) { return ch >= 0 && ch < 3 ? ch : 0; }
  uint64_t NowClock() const { return clock_.Now() / kTicksPerClock; }
  void Advance(Channel& c, uint64_t clk);
  uint16_t ValueAt(Channel& c, uint64_t clk);
  bool OutAt(Channel& c, uint64_t clk);
  uint8_t StatusAt(Channel& c, uint64_t clk);
  void ControlWord(uint8_t value);
  void LatchCount(Channel& c);
  void LoadCount(int ch, uint16_t raw);
  void GateChange(Channel& c, bool high);
  uint8_t ReadCounter(int ch);
  void WriteCounter(int ch, uint8_t value);
  void Changed(int ch, bool outBefore);
  void Reschedule0();
  void ApplyGate(int ch);
  bool gateIn_[3] = {true, true, false};  // the gate pins as wired
  bool stopped_[3] = {false, false, false};

  Clock& clock_;
  std::function<void()> irq0Rising_;
  std::function<void()> ch2Listener_;
  Channel chan_[3];
  Clock::EventId event0_ = 0;
  PortRange ports_;
};

}  // namespace pc
