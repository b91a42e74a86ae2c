/*
 * Turns host:port text into its parts and decides whether a peer address is on an allow-list. Peer
 * and entries go through the same conversion to 16 bytes before they are compared, so two
 * spellings of one address match.
 */
#include "host/net/socket.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <optional>

namespace host {
namespace {

// Either family as 16 bytes; IPv4 in its IPv4-mapped form, so a v4 caller
// on a dual-stack listener matches a v4 entry.
std::optional<std::array<uint8_t, 16>> Normalise(const std::string& text) {
  std::array<uint8_t, 16> out{};
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    out[10] = out[11] = 0xFF;
    std::memcpy(&out[12], &v4, 4);
    return out;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(out.data(), &v6, 16);
    return out;
  }
  if (text == "localhost") return Normalise("127.0.0.1");
  return std::nullopt;
}

}  // namespace

bool ParseHostPort(const std::string& text, std::string* host, uint16_t* port) {
  std::string h, p;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    // "[::1]" fails here because nothing follows the bracket; a colon must come right after it.
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return false;
    h = text.substr(1, close - 1);
    p = text.substr(close + 2);
  } else {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
    if (h.find(':') != std::string::npos) return false;  // bare IPv6 needs brackets
  }
  // Five digits at most keeps the sum below 100000, so value cannot overflow before the range
  // check.
  if (h.empty() || p.empty() || p.size() > 5) return false;
  uint32_t value = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  *host = h;
  *port = static_cast<uint16_t>(value);
  return true;
}

bool PeerAllowed(const std::vector<std::string>& allow, const std::string& peer) {
  if (allow.empty()) return true;
  auto p = Normalise(peer);
  if (!p) return false;
  for (const auto& entry : allow) {
    auto e = Normalise(entry);
    // An entry that is not an address matches nobody and is passed over.
    if (e && *e == *p) return true;
  }
  return false;
}

}  // namespace host
