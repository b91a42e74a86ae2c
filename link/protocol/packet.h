#pragma once
// Link packet framing: STX, 16-bit little-endian length, data, checksum
// (sum of the data bytes modulo 256; the length is not summed).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/protocol/codes.h"

namespace protocol {

// The Remote's packet buffer; a longer declared length is a bad packet.
inline constexpr size_t kMaxPacketData = 5120;

uint8_t Checksum(std::span<const uint8_t> data);

// The framed packet, or nothing when the data does not fit the Remote's buffer.
std::vector<uint8_t> FramePacket(std::span<const uint8_t> data);

// Byte-at-a-time receiver. Bytes outside a packet other than STX are junk.
class PacketParser {
 public:
  enum class Result { kNeedMore, kJunk, kPacket, kBadChecksum, kBadLength };

  PacketParser();
  Result Feed(uint8_t byte);
  // Between STX and the checksum byte.
  bool InPacket() const { return state_ != State::kIdle; }
  // The data of the last kPacket (valid until the next Feed).
  std::span<const uint8_t> Data() const { return data_; }
  uint16_t DeclaredLength() const { return length_; }
  void Reset();

 private:
  enum class State { kIdle, kLengthLow, kLengthHigh, kData, kChecksum };
  State state_ = State::kIdle;
  uint16_t length_ = 0;
  uint8_t sum_ = 0;
  std::vector<uint8_t> data_;
};

}  // namespace protocol
