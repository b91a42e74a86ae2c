#pragma once
// How an overlay learns where the main program's OverlayBlock is: its
// command tail carries two arguments, " /S:<segment> /O:<offset>", in
// decimal. Anything else means the overlay was started by hand.
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

inline constexpr std::string_view kNotExecutableText = "\nThis is not an executable program.\n";

// The block address from a command tail (without its length byte and CR).
// Exactly two blank-separated arguments; each number starts at the
// argument's fourth character (the prefix itself is not examined) and runs
// over its decimal digits. A missing number, one without digits or one
// above 65535 means the pair was not given: the result is 0:0.
pc::FarPtr ParseOverlayArgs(std::string_view tail);

// The command tail at PSP:80h: count byte, text, CR. Stops at the CR and
// never reads past the 127 bytes the tail field holds.
std::string ReadCommandTail(pc::Memory& memory, uint16_t psp);

}  // namespace kv
