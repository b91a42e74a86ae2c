#include "link/protocol/packet.h"

namespace protocol {

uint8_t Checksum(std::span<const uint8_t> data) {
  uint8_t sum = 0;
  for (uint8_t b : data) sum = uint8_t(sum + b);
  return sum;
}

std::vector<uint8_t> FramePacket(std::span<const uint8_t> data) {
  if (data.size() > kMaxPacketData) return {};
  std::vector<uint8_t> out;
  out.reserve(data.size() + 4);
  out.push_back(kStx);
  out.push_back(uint8_t(data.size() & 0xFF));
  out.push_back(uint8_t(data.size() >> 8));
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(Checksum(data));
  return out;
}

PacketParser::PacketParser() { data_.reserve(kMaxPacketData); }

void PacketParser::Reset() {
  state_ = State::kIdle;
  length_ = 0;
  sum_ = 0;
  data_.clear();
}

PacketParser::Result PacketParser::Feed(uint8_t byte) {
  switch (state_) {
    case State::kIdle:
      if (byte != kStx) return Result::kJunk;
      data_.clear();
      sum_ = 0;
      state_ = State::kLengthLow;
      return Result::kNeedMore;
    case State::kLengthLow:
      length_ = byte;
      state_ = State::kLengthHigh;
      return Result::kNeedMore;
    case State::kLengthHigh:
      length_ = uint16_t(length_ | (byte << 8));
      if (length_ > kMaxPacketData) {
        state_ = State::kIdle;
        return Result::kBadLength;
      }
      state_ = length_ == 0 ? State::kChecksum : State::kData;
      return Result::kNeedMore;
    case State::kData:
      data_.push_back(byte);
      sum_ = uint8_t(sum_ + byte);
      if (data_.size() == length_) state_ = State::kChecksum;
      return Result::kNeedMore;
    case State::kChecksum:
      state_ = State::kIdle;
      return byte == sum_ ? Result::kPacket : Result::kBadChecksum;
  }
  return Result::kJunk;
}

}  // namespace protocol
