#pragma once
// The ScreenUpdate command: the 80x25 text screen against the shadow copy
// of what the Controller was last sent, as skip, literal and repeat tokens
// per plane, then the cursor when it moved.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace protocol {

// The text screen the link carries: character then attribute, row-major.
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;
inline constexpr size_t kScreenBytes = 2 * kScreenCells;

namespace screen_code {
inline constexpr uint8_t kUpdate = 0x80;
inline constexpr uint8_t kAttributesFollow = 0x01;
inline constexpr uint8_t kCursor = 0x02;
inline constexpr uint8_t kNoAttributes = 0x03;
inline constexpr uint8_t kEnd = 0x1F;
}  // namespace screen_code

// Tokens of one plane: cur and old hold one byte per cell.
void EncodePlane(std::span<const uint8_t, kScreenCells> cur, std::span<const uint8_t, kScreenCells> old,
                 std::vector<uint8_t>& out);

struct CursorCell {
  uint8_t column = 0;
  uint8_t row = 0;
  bool operator==(const CursorCell&) const = default;
};

// The whole command (80h .. 1Fh) for screens of 4000 bytes (character,
// attribute), or nothing when neither the screen nor the cursor changed.
// `cursor` is set only when it moved. An update never exceeds
// kMaxUpdateBytes: a plane whose tokens would run longer is sent as one
// literal of all its cells instead, which decodes the same.
inline constexpr size_t kMaxPlaneBytes = 2003;
inline constexpr size_t kMaxUpdateBytes = 1 + kMaxPlaneBytes + 1 + kMaxPlaneBytes + 3 + 1;
std::vector<uint8_t> EncodeScreenUpdate(std::span<const uint8_t, kScreenBytes> screen,
                                        std::span<const uint8_t, kScreenBytes> shadow, bool colours,
                                        std::optional<CursorCell> cursor);

}  // namespace protocol
