#pragma once
// Host keys, as complete set-1 scan-code sequences (modifier presses around
// the key), turned into the 16-bit BIOS key codes the Remote's keyboard
// service delivers: scan code high, character low.
#include <cstdint>
#include <span>
#include <vector>

namespace ctl {

// One code per key made in the sequence; keys the BIOS gives no code for
// (modifiers, locks, Ctrl with most digits) give none.
std::vector<uint16_t> BiosKeysFor(std::span<const uint8_t> scanCodes);

}  // namespace ctl
