/*
 * Converts between raw Hello blocks and plain structs: the parser takes the body without its code
 * byte, while the builder returns code byte and body together, so its field offsets count from the
 * second byte.
 */
#include "controller/hello.h"

#include <algorithm>

#include "link/protocol/codes.h"

namespace ctl {
namespace {

namespace remote = protocol::remote_hello;
namespace ours = protocol::controller_hello;

void PutText(std::span<uint8_t> field, const std::string& text) {
  // Always leave room for the terminator; the rest of the field stays zero.
  const size_t n = std::min(text.size(), field.size() - 1);
  std::copy_n(text.begin(), n, field.begin());
}

}  // namespace

std::optional<RemoteHello> ParseRemoteHello(std::span<const uint8_t> body) {
  // Has to come first, because the tag comparison and the fixed subspans below read without
  // checking the length.
  if (body.size() < kHelloBodyBytes) return std::nullopt;
  if (!std::equal(kHelloTag.begin(), kHelloTag.end(), body.begin() + remote::kTag)) return std::nullopt;
  RemoteHello hello;
  const auto name = body.subspan(remote::kSiteName, kSiteNameBytes);
  // Without a NUL, end is the end of the field, so a name that fills it is taken whole.
  const auto end = std::find(name.begin(), name.end(), uint8_t(0));
  hello.siteName.assign(name.begin(), end);
  std::copy_n(body.begin() + remote::kOwner, kOwnerBytes, hello.owner.begin());
  return hello;
}

std::array<uint8_t, 1 + kHelloBodyBytes> BuildControllerHello(const HelloSettings& settings) {
  std::array<uint8_t, 1 + kHelloBodyBytes> out{};
  out[0] = protocol::code::kHello;
  const std::span<uint8_t> body(out.data() + 1, kHelloBodyBytes);
  body[ours::kPrinters] = settings.printers & 0x07;
  body[ours::kColours] = settings.colours ? 1 : 0;
  body[ours::kKeyboard] = settings.remoteKeyboard ? 1 : 0;
  body[ours::kRefresh] = std::min(settings.refreshTicks, kMaxRefreshTicks);
  PutText(body.subspan(ours::kSiteName, kSiteNameBytes), settings.siteName);
  // Line i starts i * kLineBytes after the first, and an empty one leaves its slot zero.
  for (size_t i = 0; i < settings.lines.size(); ++i)
    PutText(body.subspan(ours::kLines + i * kLineBytes, kLineBytes), settings.lines[i]);
  return out;
}

}  // namespace ctl
