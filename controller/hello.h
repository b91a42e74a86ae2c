#pragma once
// The two Hello blocks of the handshake.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ctl {

inline constexpr uint8_t kHelloCode = 0x40;
inline constexpr size_t kHelloBodyBytes = 111;
inline constexpr std::array<uint8_t, 13> kProtocolTag = {'V', 'U', 'R', '0', '2', 'x', 'x',
                                                         'x', 'x', '0', '0', '0', '0'};
inline constexpr size_t kSiteNameField = 31;
inline constexpr size_t kOwnerField = 67;
inline constexpr size_t kLineField = 21;
// The Remote checks the refresh limit by ticks; more than this stalls its
// exchanges while menus run.
inline constexpr uint8_t kMaxRefreshTicks = 41;

struct RemoteHello {
  std::string siteName;  // up to the first NUL of its 31-byte field
  std::array<uint8_t, kOwnerField> owner{};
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
