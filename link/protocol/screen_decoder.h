#pragma once
// The Controller's reading of a ScreenUpdate: the tokens the encoder writes,
// applied to its copy of the Remote's screen.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "link/protocol/screen_encoder.h"

namespace protocol {

struct ScreenState {
  // Video-memory layout: character then attribute, row-major.
  std::array<uint8_t, kScreenBytes> cells{};
  uint8_t cursorColumn = 0;
  uint8_t cursorRow = 0;
  bool operator==(const ScreenState&) const = default;
};

// Decodes the parameters of one ScreenUpdate (the bytes after 80h, through
// its 1Fh) into `state`. Returns the bytes consumed, or nothing when the
// update is malformed or runs past `data`; `state` is then unchanged.
std::optional<size_t> DecodeScreenUpdate(std::span<const uint8_t> data, ScreenState& state);

}  // namespace protocol
