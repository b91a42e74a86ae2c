/*
 * Turns axis positions into timed pulses measured on the shared clock. A write to the port stores
 * an end time for each attached axis that is idle, and a read compares the clock with those times,
 * so no timer events are scheduled. The setters just change state that a later write or read picks
 * up.
 */
#include "pc/devices/game_port.h"

namespace pc {

GamePort::GamePort(Ports& ports, Clock& clock, uint8_t axesMask)
    : clock_(clock), axesMask_(axesMask & 0x0F) {
  portReg_ = ports.Claim(
      "game port", kPort, 1, [this](uint16_t) { return OnRead(); }, [this](uint16_t, uint8_t) { OnWrite(); });
}

Ticks GamePort::PulseTicks(uint8_t position) {
  // 24.2 us + 11 us * position, in tenths of a microsecond to stay exact.
  uint64_t tenthsUs = 242 + 110 * uint64_t(position);
  // Multiplying before dividing truncates only once. Position 50 gives 5742 tenths, that is 574.2
  // us.
  return tenthsUs * kOscHz / 10'000'000;
}

void GamePort::SetAxis(int axis, uint8_t position) { position_[axis & 3] = position; }

void GamePort::SetButton(int button, bool down) {
  uint8_t bit = uint8_t(1u << (button & 3));
  buttonsDown_ = down ? (buttonsDown_ | bit) : (buttonsDown_ & ~bit);
}

void GamePort::SetStuckAxis(int axis, bool stuck) {
  uint8_t bit = uint8_t(1u << (axis & 3));
  stuckMask_ = stuck ? (stuckMask_ | bit) : (stuckMask_ & ~bit);
}

bool GamePort::Running(int axis) const { return fired_[axis] && clock_.Now() < end_[axis]; }

void GamePort::OnWrite() {
  for (int a = 0; a < 4; ++a) {
    if (!(axesMask_ & (1u << a)) || Running(a)) continue;
    fired_[a] = true;
    // The position is sampled here, so moving an axis mid-pulse does not change the running pulse.
    end_[a] = clock_.Now() + PulseTicks(position_[a]);
  }
}

uint8_t GamePort::OnRead() {
  uint8_t v = uint8_t((~buttonsDown_ & 0x0F) << 4);
  for (int a = 0; a < 4; ++a) {
    bool bit = (stuckMask_ & (1u << a)) || Running(a);
    if (bit) v |= uint8_t(1u << a);
  }
  return v;
}

}  // namespace pc
