#pragma once
// Key codes the Config views act on, and the bound on one view's key reads.
#include "overlay/key_codes.h"

namespace kv::viewkey {
using namespace kv::key;
inline constexpr int kF3 = 256 + 0x3D;
// Keys one view reads at most, so a main program that never answers Esc
// cannot keep it forever.
inline constexpr int kViewKeyLimit = 100000;
}  // namespace kv::viewkey
