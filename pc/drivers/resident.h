#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/core/memory.h"
#include "pc/dos/memory_arena.h"
#include "pc/profile/profile.h"

namespace pc::drivers {

// A program that stayed resident: its environment block (0 when freed, as
// LOADHIGH'd drivers leave it) and its PSP block.
struct ResidentProgram {
  uint16_t psp = 0;
  uint16_t environment = 0;
  uint16_t paras = 0;
};

// Lays a resident program into DOS memory as it sits after its
// terminate-and-stay-resident exit: a copy of the master environment with
// the program's path after it, then the PSP and `paras` of resident code.
// `high`: into an upper memory block when one has room, without an
// environment. Nothing when memory is short.
std::optional<ResidentProgram> LoadResident(Memory& mem, dos::MemoryArena& arena, DosVersion version,
                                            uint16_t masterEnv, std::string_view name,
                                            std::string_view path, uint16_t paras, bool high);

}  // namespace pc::drivers
