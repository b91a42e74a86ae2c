#pragma once
// The two Hello blocks of the handshake, as the Controller reads and writes them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "link/protocol/hello_layout.h"

namespace ctl {

using protocol::kHelloBodyBytes;
using protocol::kHelloTag;
using protocol::kLineBytes;
using protocol::kMaxRefreshTicks;
using protocol::kOwnerBytes;
using protocol::kSiteNameBytes;

struct RemoteHello {
  std::string siteName;  // up to the first NUL of its 31-byte field
  std::array<uint8_t, kOwnerBytes> owner{};
};

// `body` is the 111 bytes after the code; nothing when too short or the tag
// differs.
std::optional<RemoteHello> ParseRemoteHello(std::span<const uint8_t> body);

struct HelloSettings {
  std::string siteName = "Support Centre";
  std::array<std::string, 3> lines = {"", "", ""};
  uint8_t printers = 0;  // bit 0..2: LPT1..LPT3
  bool colours = true;
  bool remoteKeyboard = true;
  uint8_t refreshTicks = 0;  // 0 continuous; clamped to kMaxRefreshTicks
};

// Code byte and 111 bytes. Texts are cut to fit their fields with a NUL.
std::array<uint8_t, 1 + kHelloBodyBytes> BuildControllerHello(const HelloSettings& settings);

}  // namespace ctl
