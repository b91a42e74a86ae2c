#pragma once
// The end-to-end check our two sides put in a FileHeader's two reserved
// fields: a marker in the first and the CRC-32 of the whole file in the
// second. The packets' 8-bit sum lets about one damaged packet in 256
// through; this catches what it misses. A header without the marker (a
// peer that sends 0 there) is taken without the check.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kv {

inline constexpr uint32_t kFileCheckMarker = 0x3143564B;  // "KVC1"

namespace detail {
constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
inline constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();
}  // namespace detail

// CRC-32 as zip and Ethernet compute it (reflected, polynomial EDB88320h).
class Crc32 {
 public:
  void Add(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) crc_ = detail::kCrc32Table[(crc_ ^ b) & 0xFF] ^ (crc_ >> 8);
  }
  void Add(const void* data, size_t n) { Add({static_cast<const uint8_t*>(data), n}); }
  uint32_t value() const { return ~crc_; }

 private:
  uint32_t crc_ = 0xFFFFFFFFu;
};

}  // namespace kv
