#pragma once
// The BIOS disk error message table: INT 13h status bytes as the disk
// tests and the disk utilities report them.
#include <cstdint>
#include <string_view>

namespace kv {

// The text for a status; any status the table does not list, 0 included,
// reads "Passed".
std::string_view DiskErrorText(uint8_t status);

}  // namespace kv
