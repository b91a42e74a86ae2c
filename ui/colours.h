#pragma once
// Colour roles: each names a foreground and background from the options
// record, so every window, menu and prompt takes its colours from one place.
#include <cstdint>
#include <span>

namespace kv {

// Colour numbers as the options record keeps them, in its byte order
// (optionKeyColor .. inactiveBackground). Foregrounds 0..15, backgrounds 0..7.
struct ColourScheme {
  uint8_t optionKeyColor = 14;
  uint8_t infoColor1 = 15;
  uint8_t infoColor2 = 7;
  uint8_t headingColor = 11;
  uint8_t backdropColor = 7;
  uint8_t frameColor = 14;
  uint8_t windowBackground = 1;
  uint8_t backdropBackground = 0;
  uint8_t highlightColor = 5;
  uint8_t promptColor1 = 14;
  uint8_t promptColor2 = 11;
  uint8_t promptBackground = 1;
  uint8_t inactiveForeground = 0;
  uint8_t inactiveBackground = 1;

  static constexpr size_t kBytes = 14;
  // From the record's 14 colour bytes; fewer bytes leave the defaults.
  static ColourScheme FromOptionBytes(std::span<const uint8_t> bytes);
};

// The window options that follow the colours in the options record.
struct WindowOptions {
  uint8_t explodingWindows = 1;
  uint8_t sound = 1;
  uint8_t frameStyle = 1;  // 0 single, 1 double, 2 solid, 3 none
  uint8_t shadow3d = 1;

  static constexpr size_t kBytes = 4;
  static WindowOptions FromOptionBytes(std::span<const uint8_t> bytes);
};

enum class ColourRole : uint8_t {
  kOptionKey,
  kInfo1,
  kInfo2,
  kHeading,
  kBackdrop,
  kFrame,
  kHighlight,
  kPrompt2,
  kPrompt1,
  kInactive,
};

struct ColourPair {
  uint8_t foreground;  // 0..15
  uint8_t background;  // 0..7: the roles never set the blink bit
};

ColourPair ResolveRole(ColourRole role, const ColourScheme& scheme);

}  // namespace kv
