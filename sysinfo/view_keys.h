#pragma once
// Key codes the Config views act on: a character, or 256 + BIOS scan code.
namespace kv::viewkey {
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kF2 = 316;
inline constexpr int kF10 = 370;
inline constexpr int kUp = 328;
inline constexpr int kPgUp = 329;
inline constexpr int kLeft = 331;
inline constexpr int kRight = 333;
inline constexpr int kEnd = 335;
inline constexpr int kDown = 336;
inline constexpr int kPgDn = 337;
inline constexpr int kIns = 338;
inline constexpr int kDel = 339;
// Keys one view reads at most, so a main program that never answers Esc
// cannot keep it forever.
inline constexpr int kViewKeyLimit = 100000;
}  // namespace kv::viewkey
