#pragma once
// Shared records live in machine memory as raw little-endian bytes. These
// helpers move a whole record between a host copy and a real-mode far address;
// the copy is made through pc::Memory, so a record that runs past the end of
// its segment wraps inside it exactly as a far access by the CPU would.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

static_assert(std::endian::native == std::endian::little,
              "record structs are byte images of little-endian machine memory");

// The records are packed, so a multi-byte field may sit at an odd address:
// copy it (or write +field) before binding it to a reference, as gtest's
// EXPECT_EQ and std::min/max do; UBSan reports the misaligned reference.
template <typename T>
concept SharedRecord = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>;

template <SharedRecord T>
T ReadRecord(pc::Memory& memory, pc::FarPtr at) {
  T record{};
  memory.ReadFar(at.seg, at.off, &record, sizeof record);
  return record;
}

template <SharedRecord T>
void WriteRecord(pc::Memory& memory, pc::FarPtr at, const T& record) {
  memory.WriteFar(at.seg, at.off, &record, sizeof record);
}

// Text fields are NUL-terminated inside a fixed array; a field that lost its
// terminator (a hostile file) still reads as at most N characters.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  size_t len = 0;
  while (len < N && field[len] != '\0') ++len;
  return std::string_view(field, len);
}

// Stores at most N-1 characters and zero-fills the rest, so the field is
// always terminated and carries no stale bytes.
template <size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
  size_t len = text.size() < N - 1 ? text.size() : N - 1;
  if (len) std::memcpy(field, text.data(), len);
  std::memset(field + len, 0, N - len);
}

}  // namespace kv
