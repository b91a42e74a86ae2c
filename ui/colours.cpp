/*
 * Turns the raw option bytes into colour and window settings, and resolves a colour role to a
 * foreground and background pair. Byte positions are fixed by the record's order, and most window
 * roles share one background.
 */
#include "ui/colours.h"

namespace kv {
namespace {
// The masks keep a stray option byte within 16 foregrounds and 8 backgrounds: 0x1E becomes 14.
ColourPair Pair(uint8_t fg, uint8_t bg) { return {uint8_t(fg & 0x0F), uint8_t(bg & 0x07)}; }
}  // namespace

ColourScheme ColourScheme::FromOptionBytes(std::span<const uint8_t> b) {
  ColourScheme s;
  // A short record is ignored as a whole, not read in part.
  if (b.size() < kBytes) return s;
  s.optionKeyColor = b[0];
  s.infoColor1 = b[1];
  s.infoColor2 = b[2];
  s.headingColor = b[3];
  s.backdropColor = b[4];
  s.frameColor = b[5];
  s.windowBackground = b[6];
  s.backdropBackground = b[7];
  s.highlightColor = b[8];
  s.promptColor1 = b[9];
  s.promptColor2 = b[10];
  s.promptBackground = b[11];
  s.inactiveForeground = b[12];
  s.inactiveBackground = b[13];
  return s;
}

WindowOptions WindowOptions::FromOptionBytes(std::span<const uint8_t> b) {
  WindowOptions o;
  if (b.size() < kBytes) return o;
  o.explodingWindows = b[0];
  o.sound = b[1];
  o.frameStyle = b[2];
  o.shadow3d = b[3];
  return o;
}

ColourPair ResolveRole(ColourRole role, const ColourScheme& s) {
  switch (role) {
    case ColourRole::kOptionKey: return Pair(s.optionKeyColor, s.windowBackground);
    case ColourRole::kInfo1: return Pair(s.infoColor1, s.windowBackground);
    case ColourRole::kInfo2: return Pair(s.infoColor2, s.windowBackground);
    case ColourRole::kHeading: return Pair(s.headingColor, s.windowBackground);
    case ColourRole::kBackdrop: return Pair(s.backdropColor, s.backdropBackground);
    case ColourRole::kFrame: return Pair(s.frameColor, s.windowBackground);
    // Here the stored colour is the background, under foreground 0.
    case ColourRole::kHighlight: return Pair(0, s.highlightColor);
    case ColourRole::kPrompt2: return Pair(s.promptColor2, s.promptBackground);
    case ColourRole::kPrompt1: return Pair(s.promptColor1, s.promptBackground);
    case ColourRole::kInactive: return Pair(s.inactiveForeground, s.inactiveBackground);
  }
  // Reached for a role value outside the enumeration.
  return Pair(7, 0);
}

}  // namespace kv
