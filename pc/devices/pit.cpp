#include "pc/devices/pit.h"

#include <optional>

namespace pc {
namespace {

constexpr uint64_t kNever = UINT64_MAX;

uint32_t FromBcd(uint16_t raw) {
  return uint32_t((raw >> 12) & 0xF) * 1000 + ((raw >> 8) & 0xF) * 100 + ((raw >> 4) & 0xF) * 10 +
         (raw & 0xF);
}

}  // namespace

Pit::Pit(Ports& ports, Clock& clock, std::function<void()> irq0Rising)
    : clock_(clock), irq0Rising_(std::move(irq0Rising)) {
  ports_ = ports.Claim(
      "PIT", 0x40, 4,
      [this](uint16_t p) -> uint8_t {
        // The control register cannot be read: nothing drives the bus.
        return (p & 3) == 3 ? 0xFF : ReadCounter(p & 3);
      },
      [this](uint16_t p, uint8_t v) {
        if ((p & 3) == 3) {
          ControlWord(v);
        } else {
          WriteCounter(p & 3, v);
        }
      });
  // Power-on: counting as the BIOS leaves them, so the machine ticks even
  // before POST reprograms them; channel 2 waits for its gate.
  chan_[2].gate = false;
  ControlWord(0x36);  // channel 0: lo/hi, mode 3
  LoadCount(0, 0);    // 65536: 18.2065 Hz
  ControlWord(0x54);  // channel 1: lo, mode 2
  LoadCount(1, 18);   // DRAM refresh every 15 us
  ControlWord(0xB6);  // channel 2: lo/hi, mode 3
  LoadCount(2, 0);
}

Pit::~Pit() {
  if (event0_) clock_.Cancel(event0_);
}

void Pit::Advance(Channel& c, uint64_t clk) {
  if (c.pending && !c.paused && clk >= c.pendingClock) {
    c.loadClock = c.pendingClock;
    c.n = c.pendingN;
    c.startPhase = c.pendingLowHalf ? (c.n + 1) / 2 : 0;
    c.pending = false;
  }
}

uint16_t Pit::ValueAt(Channel& c, uint64_t clk) {
  Advance(c, clk);
  if (!c.loaded || c.paused || clk < c.loadClock) return c.held;
  const uint64_t p = clk - c.loadClock + c.startPhase;
  switch (c.mode) {
    case 2:
      return uint16_t(c.n - p % c.n);
    case 3: {
      // Mode 3 counts by two from the even part of N through each half; the
      // high half of an odd count is one clock longer.
      const uint64_t phase = p % c.n;
      const uint64_t high = (c.n + 1) / 2;
      const uint64_t j = phase < high ? phase : phase - high;
      return uint16_t((c.n & ~1u) - 2 * j);
    }
    default:
      return uint16_t(c.n - p);  // one-shots wrap past zero and go on
  }
}

bool Pit::OutAt(Channel& c, uint64_t clk) {
  Advance(c, clk);
  if (!c.loaded) return c.outIdle;
  if (c.paused) return c.pausedOut;
  if (clk < c.loadClock) return c.outPre;
  const uint64_t p = clk - c.loadClock + c.startPhase;
  switch (c.mode) {
    case 0:
    case 1:
      return p >= c.n;
    case 2:
      return c.n <= 1 || p % c.n != c.n - 1;
    case 3:
      return c.n <= 1 || p % c.n < (c.n + 1) / 2;
    default:  // 4, 5: one clock low at terminal count
      return p != c.n;
  }
}

bool Pit::Out(int ch) { return OutAt(chan_[Index(ch)], NowClock()); }

uint8_t Pit::StatusAt(Channel& c, uint64_t clk) {
  return uint8_t((OutAt(c, clk) ? 0x80 : 0) | (clk < c.nullUntil ? 0x40 : 0) | (c.rw << 4) |
                 (c.mode << 1) | (c.bcd ? 1 : 0));
}

void Pit::LatchCount(Channel& c) {
  if (c.latched) return;  // a second latch before the read is ignored
  c.latch = ValueAt(c, NowClock());
  c.latched = true;
}

void Pit::ControlWord(uint8_t value) {
  const int sel = value >> 6;
  if (sel == 3) {
    // 8254 read-back: bit 5 clear latches counts, bit 4 clear latches status.
    for (int ch = 0; ch < 3; ++ch) {
      if (!(value & (2 << ch))) continue;
      Channel& c = chan_[ch];
      if (!(value & 0x10) && !c.statusLatched) {
        c.status = StatusAt(c, NowClock());
        c.statusLatched = true;
      }
      if (!(value & 0x20)) LatchCount(c);
    }
    return;
  }
  Channel& c = chan_[sel];
  const uint8_t rw = (value >> 4) & 3;
  if (rw == 0) {
    LatchCount(c);
    return;
  }
  const uint64_t clk = NowClock();
  const bool outBefore = OutAt(c, clk);
  // The counter stops and holds its last value until a count is written.
  c.held = ValueAt(c, clk);
  uint8_t mode = (value >> 1) & 7;
  if (mode > 5) mode -= 4;  // 6 and 7 are 2 and 3
  c.mode = mode;
  c.rw = rw;
  c.bcd = (value & 1) != 0;
  c.loaded = c.paused = c.pending = c.countValid = false;
  c.outIdle = mode != 0;
  c.writeHi = c.readHi = false;
  c.latched = c.statusLatched = false;
  c.nullUntil = kNever;
  Changed(sel, outBefore);
}

void Pit::LoadCount(int ch, uint16_t raw) {
  Channel& c = chan_[ch];
  const uint64_t clk = NowClock();
  const bool outBefore = OutAt(c, clk);
  c.programmed = raw;
  c.count = raw == 0 ? (c.bcd ? 10000 : 65536) : (c.bcd ? FromBcd(raw) : raw);
  if (c.count == 0) c.count = 10000;
  c.countValid = true;
  switch (c.mode) {
    case 1:
    case 5:
      // Hardware-triggered: the count waits for a rising gate.
      c.nullUntil = kNever;
      break;
    case 0:
    case 4:
      // A new count restarts the count on the next clock.
      c.loaded = true;
      c.pending = false;
      c.loadClock = clk + 1;
      c.startPhase = 0;
      c.n = c.count;
      c.outPre = c.mode != 0;
      c.nullUntil = clk + 1;
      c.paused = !c.gate;
      if (c.paused) {
        c.pausedPhase = 0;
        c.held = uint16_t(c.n);
        c.pausedOut = c.outPre;
      }
      break;
    default:  // 2, 3
      if (!c.loaded || clk < c.loadClock) {
        // The first count after a control word loads on the next clock.
        c.loaded = true;
        c.pending = false;
        c.loadClock = clk + 1;
        c.startPhase = 0;
        c.n = c.count;
        c.outPre = true;
        c.nullUntil = clk + 1;
        if (!c.gate) {
          c.paused = true;
          c.pausedOut = true;
          c.nullUntil = kNever;
        }
      } else if (c.paused) {
        c.nullUntil = kNever;  // loads when the gate rises
      } else {
        // 8254 rule: a count written without a control word takes effect at
        // the end of the current half-cycle (mode 3) or period (mode 2).
        if (!c.pending) {
          const uint64_t p = clk - c.loadClock + c.startPhase;
          const uint64_t phase = p % c.n;
          const uint64_t high = (c.n + 1) / 2;
          uint64_t boundary;
          if (c.mode == 3 && phase < high) {
            boundary = p - phase + high;
            c.pendingLowHalf = true;
          } else {
            boundary = p - phase + c.n;
            c.pendingLowHalf = false;
          }
          c.pendingClock = c.loadClock + boundary - c.startPhase;
          c.pending = true;
        }
        c.pendingN = c.count;
        c.nullUntil = c.pendingClock;
      }
      break;
  }
  Changed(ch, outBefore);
}

void Pit::GateChange(Channel& c, bool high) {
  if (c.gate == high) return;
  const uint64_t clk = NowClock();
  if (high) {
    switch (c.mode) {
      case 0:
      case 4:
        if (c.paused) {
          c.loadClock = clk + 1 - c.pausedPhase;
          c.startPhase = 0;
          c.paused = false;
        }
        break;
      default:  // 1, 2, 3, 5: a rising gate (re)starts the count
        if (c.countValid) {
          const bool out = OutAt(c, clk);
          c.loaded = true;
          c.paused = c.pending = false;
          c.loadClock = clk + 1;
          c.startPhase = 0;
          c.n = c.count;
          c.outPre = (c.mode == 1 || c.mode == 5) ? out : true;
          if (c.nullUntil > clk + 1) c.nullUntil = clk + 1;
        }
        break;
    }
  } else if (c.loaded && !c.paused) {
    switch (c.mode) {
      case 0:
      case 4:
        c.held = ValueAt(c, clk);
        c.pausedOut = OutAt(c, clk);
        c.pausedPhase = clk >= c.loadClock ? clk - c.loadClock + c.startPhase : 0;
        c.paused = true;
        break;
      case 2:
      case 3:
        // A low gate stops the count and forces OUT high.
        c.held = ValueAt(c, clk);
        c.pausedOut = true;
        c.paused = true;
        c.pending = false;
        break;
      default:
        break;  // one-shots ignore a falling gate
    }
  }
  c.gate = high;
}

void Pit::SetGate2(bool high) {
  gateIn_[2] = high;
  ApplyGate(2);
  if (ch2Listener_) ch2Listener_();
}

void Pit::SetStopped(int ch, bool stopped) {
  const int i = Index(ch);
  stopped_[i] = stopped;
  ApplyGate(i);
  if (i == 0) Reschedule0();
}

void Pit::ApplyGate(int ch) { GateChange(chan_[ch], gateIn_[ch] && !stopped_[ch]); }

uint8_t Pit::ReadCounter(int ch) {
  Channel& c = chan_[ch];
  if (c.statusLatched) {
    c.statusLatched = false;
    return c.status;
  }
  uint16_t v;
  if (c.latched) {
    v = c.latch;
    if (c.rw != 3 || c.readHi) c.latched = false;
  } else {
    v = ValueAt(c, NowClock());
  }
  switch (c.rw) {
    case 1:
      return uint8_t(v);
    case 2:
      return uint8_t(v >> 8);
    default:
      c.readHi = !c.readHi;
      return c.readHi ? uint8_t(v) : uint8_t(v >> 8);
  }
}

void Pit::WriteCounter(int ch, uint8_t value) {
  Channel& c = chan_[ch];
  switch (c.rw) {
    case 1:
      LoadCount(ch, value);
      return;
    case 2:
      LoadCount(ch, uint16_t(value << 8));
      return;
    default:
      if (!c.writeHi) {
        c.writeLo = value;
        c.writeHi = true;
        if (c.mode == 0) {
          // Mode 0: the first byte stops the count and drops OUT.
          const uint64_t clk = NowClock();
          const bool outBefore = OutAt(c, clk);
          c.held = ValueAt(c, clk);
          c.loaded = c.pending = c.paused = false;
          c.outIdle = false;
          Changed(ch, outBefore);
        }
        return;
      }
      c.writeHi = false;
      LoadCount(ch, uint16_t(c.writeLo | (value << 8)));
  }
}

void Pit::Changed(int ch, bool outBefore) {
  if (ch == 0) {
    Reschedule0();
    // A control word that lifts OUT is an edge like any other.
    if (!outBefore && OutAt(chan_[0], NowClock()) && irq0Rising_) irq0Rising_();
  } else if (ch == 2 && ch2Listener_) {
    ch2Listener_();
  }
}

void Pit::Reschedule0() {
  if (event0_) clock_.Cancel(event0_);
  event0_ = 0;
  Channel& c = chan_[0];
  const uint64_t clk = NowClock();
  Advance(c, clk);
  std::optional<uint64_t> rise;
  if (c.loaded && !c.paused) {
    const uint64_t pNow = clk >= c.loadClock ? clk - c.loadClock + c.startPhase : c.startPhase;
    std::optional<uint64_t> nextP;
    switch (c.mode) {
      case 2:
      case 3:
        if (c.n > 1) nextP = (pNow / c.n + 1) * c.n;
        break;
      case 0:
      case 1:
        if (pNow < c.n) nextP = c.n;
        break;
      default:
        if (pNow < c.n + 1) nextP = c.n + 1;
        break;
    }
    if (nextP) rise = c.loadClock + *nextP - c.startPhase;
  }
  bool isRise = true;
  uint64_t at;
  if (c.pending && (!rise || *rise > c.pendingClock)) {
    at = c.pendingClock;  // re-evaluate once the new count takes over
    isRise = false;
  } else if (rise) {
    at = *rise;
  } else {
    return;
  }
  event0_ = clock_.At(at * kTicksPerClock, [this, isRise] {
    event0_ = 0;
    Reschedule0();
    if (isRise && irq0Rising_) irq0Rising_();
  });
}

}  // namespace pc
