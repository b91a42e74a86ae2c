#pragma once
// The key codes the services return, shared by the main program and the
// overlays: a character key gives its character, a key without one 256 +
// its scan code; 24 means the mouse moved, 25 a click on nothing.
namespace kv {

namespace key {
inline constexpr int kNone = 0;
inline constexpr int kBackspace = 8;
inline constexpr int kEnter = 13;
inline constexpr int kMouseMoved = 24;
inline constexpr int kClickNothing = 25;
inline constexpr int kEsc = 27;
inline constexpr int kF1 = 315;
inline constexpr int kF2 = 316;
inline constexpr int kF7 = 321;
inline constexpr int kF8 = 322;
inline constexpr int kF9 = 323;
inline constexpr int kF10Raw = 324;
inline constexpr int kF10 = 370;
inline constexpr int kHome = 327;
inline constexpr int kUp = 328;
inline constexpr int kPgUp = 329;
inline constexpr int kLeft = 331;
inline constexpr int kRight = 333;
inline constexpr int kEnd = 335;
inline constexpr int kDown = 336;
inline constexpr int kPgDn = 337;
inline constexpr int kIns = 338;
inline constexpr int kDel = 339;
inline constexpr int kAltFirst = 272;
inline constexpr int kAltLast = 306;
}  // namespace key

}  // namespace kv
