#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/memory.h"
#include "pc/dos/dos_errors.h"

namespace pc::dos {

// Environment blocks: "NAME=value" strings, each NUL-terminated, an empty
// string to end them, then (DOS 3.0 and later) the word 0001h and the
// program's full path, NUL-terminated.

// DOS never copies more than 32 KB of environment.
inline constexpr size_t kMaxEnvironmentBytes = 0x8000;

// The bytes of a block. With no strings the block starts with the empty
// string, so the path count follows at offset 1.
std::vector<uint8_t> BuildEnvironment(const std::vector<std::string>& strings,
                                      std::string_view programPath, bool withPath);
inline uint16_t ParagraphsFor(size_t bytes) { return uint16_t((bytes + 15) / 16); }

// Reads a block's strings part, up to and including the empty string that
// ends it, at most `limit` bytes. Error 10 when it does not end in time.
DosError ReadEnvironmentStrings(Memory& mem, uint16_t seg, size_t limit,
                                std::vector<uint8_t>* strings);
// The size DOS knows for a block: its MCB's size when seg-1 holds one, else
// the 32 KB DOS would scan.
size_t EnvironmentLimit(Memory& mem, uint16_t seg);

// Readers, bounded by the block size.
std::vector<std::string> EnvironmentStrings(Memory& mem, uint16_t seg);
// The value of NAME (matched without regard to case), if set.
std::optional<std::string> EnvironmentValue(Memory& mem, uint16_t seg, std::string_view name);
// The program path after the strings, if the block carries one.
std::optional<std::string> EnvironmentProgramPath(Memory& mem, uint16_t seg);

}  // namespace pc::dos
