#pragma once
#include <array>
#include <cstdint>

#include "pc/core/clock.h"
#include "pc/core/ports.h"

namespace pc {

// Game control adapter at 201h. A write fires the four one-shots; axis bit n
// reads 1 until its time, 24.2 us + 11 us per position step, has run out.
// Bits 4-7 are the buttons (A1, A2, B1, B2), 0 while pressed.
//
// An axis with nothing attached reads 0 at once after a trigger: the count
// probe ("present when the count is non-zero") and the inventory's
// trigger-then-wait probe (1 after the trigger, 0 after the wait) then both
// see it as absent. A stuck axis never times out and reads 1 for good.
// The one-shots are not retriggerable: a write while one runs leaves it be.
class GamePort {
 public:
  static constexpr uint16_t kPort = 0x201;

  // axesMask: bit n set when axis n has a stick or paddle attached.
  GamePort(Ports& ports, Clock& clock, uint8_t axesMask);

  void SetAxis(int axis, uint8_t position);
  void SetButton(int button, bool down);
  void SetStuckAxis(int axis, bool stuck);

  uint8_t position(int axis) const { return position_[axis & 3]; }
  // Length of the one-shot pulse of an axis at a position.
  static Ticks PulseTicks(uint8_t position);

 private:
  uint8_t OnRead();
  void OnWrite();
  bool Running(int axis) const;

  Clock& clock_;
  PortRange portReg_;
  uint8_t axesMask_;
  uint8_t buttonsDown_ = 0;
  uint8_t stuckMask_ = 0;
  std::array<uint8_t, 4> position_{50, 50, 50, 50};
  std::array<Ticks, 4> end_{};
  std::array<bool, 4> fired_{};
};

}  // namespace pc
