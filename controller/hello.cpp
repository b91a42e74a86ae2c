/*
 * Translates the two fixed-layout handshake bodies: the Remote's is checked and unpacked, the
 * Controller's is built in a zeroed array behind its code byte. Both place a 31-byte name at
 * offset 13, but the bytes around it differ, so each direction has its own offsets. These count
 * from the body, not from the code byte.
 */
#include "controller/hello.h"

#include <algorithm>

namespace ctl {
namespace {

constexpr size_t kTagOffset = 0;
constexpr size_t kRemoteNameOffset = 13;
constexpr size_t kOwnerOffset = 44;

constexpr size_t kPrintersOffset = 9;
constexpr size_t kColoursOffset = 10;
constexpr size_t kKeyboardOffset = 11;
constexpr size_t kRefreshOffset = 12;
constexpr size_t kNameOffset = 13;
constexpr size_t kLinesOffset = 44;

// The field must not be empty, or size() - 1 would wrap, and must already be zero, since no
// terminator is written. A 40-character line in a 21-byte field keeps 20.
void PutText(std::span<uint8_t> field, const std::string& text) {
  // Always leave room for the terminator; the rest of the field stays zero.
  const size_t n = std::min(text.size(), field.size() - 1);
  std::copy_n(text.begin(), n, field.begin());
}

}  // namespace

std::optional<RemoteHello> ParseRemoteHello(std::span<const uint8_t> body) {
  // A longer body passes; the extra bytes are ignored.
  if (body.size() < kHelloBodyBytes) return std::nullopt;
  if (!std::equal(kProtocolTag.begin(), kProtocolTag.end(), body.begin() + kTagOffset)) return std::nullopt;
  RemoteHello hello;
  const auto name = body.subspan(kRemoteNameOffset, kSiteNameField);
  // Without a NUL, find returns name.end() and all 31 bytes become the name.
  const auto end = std::find(name.begin(), name.end(), uint8_t(0));
  hello.siteName.assign(name.begin(), end);
  std::copy_n(body.begin() + kOwnerOffset, kOwnerField, hello.owner.begin());
  return hello;
}

std::array<uint8_t, 1 + kHelloBodyBytes> BuildControllerHello(const HelloSettings& settings) {
  std::array<uint8_t, 1 + kHelloBodyBytes> out{};
  out[0] = kHelloCode;
  const std::span<uint8_t> body(out.data() + 1, kHelloBodyBytes);
  body[kPrintersOffset] = settings.printers & 0x07;
  body[kColoursOffset] = settings.colours ? 1 : 0;
  body[kKeyboardOffset] = settings.remoteKeyboard ? 1 : 0;
  body[kRefreshOffset] = std::min(settings.refreshTicks, kMaxRefreshTicks);
  PutText(body.subspan(kNameOffset, kSiteNameField), settings.siteName);
  for (size_t i = 0; i < settings.lines.size(); ++i)
    PutText(body.subspan(kLinesOffset + i * kLineField, kLineField), settings.lines[i]);
  return out;
}

}  // namespace ctl
