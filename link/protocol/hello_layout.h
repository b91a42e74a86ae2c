#pragma once
// The two Hello blocks of the handshake: 111 bytes after the code byte.
#include <array>
#include <cstddef>
#include <cstdint>

namespace protocol {

inline constexpr size_t kHelloBodyBytes = 111;
inline constexpr size_t kSiteNameBytes = 31;
inline constexpr size_t kOwnerBytes = 67;
inline constexpr size_t kLineBytes = 21;
inline constexpr size_t kHelloTagBytes = 13;
inline constexpr std::array<uint8_t, kHelloTagBytes> kHelloTag = {'V', 'U', 'R', '0', '2', 'x', 'x',
                                                                  'x', 'x', '0', '0', '0', '0'};
// The Remote checks the refresh limit by ticks; more than this stalls its
// exchanges while menus run.
inline constexpr uint8_t kMaxRefreshTicks = 41;

// The Remote's hello: the tag, its site name and the owner block.
namespace remote_hello {
inline constexpr size_t kTag = 0;
inline constexpr size_t kSiteName = 13;
inline constexpr size_t kOwner = 44;
static_assert(kSiteName == kTag + kHelloTagBytes && kOwner == kSiteName + kSiteNameBytes &&
              kOwner + kOwnerBytes == kHelloBodyBytes);
}  // namespace remote_hello

// The Controller's hello: its printers, colours, keyboard and refresh,
// its site name and three lines of text.
namespace controller_hello {
inline constexpr size_t kPrinters = 9;
inline constexpr size_t kColours = 10;
inline constexpr size_t kKeyboard = 11;
inline constexpr size_t kRefresh = 12;
inline constexpr size_t kSiteName = 13;
inline constexpr size_t kLines = 44;
static_assert(kLines == kSiteName + kSiteNameBytes && kLines + 3 * kLineBytes <= kHelloBodyBytes);
}  // namespace controller_hello

}  // namespace protocol
