#include "link/protocol/packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace protocol {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Packet, ChecksumIsTheDataSumModulo256) {
  EXPECT_EQ(Checksum(Bytes{0x01, 0x02, 0xFF}), 0x02);
  EXPECT_EQ(FramePacket({}), (Bytes{0x02, 0x00, 0x00, 0x00}));
  EXPECT_EQ(FramePacket(Bytes{0xFF}), (Bytes{0x02, 0x01, 0x00, 0xFF, 0xFF}));
  EXPECT_TRUE(FramePacket(Bytes(kMaxPacketData + 1, 0)).empty());
}

TEST(Packet, ParserResults) {
  using R = PacketParser::Result;
  struct Case {
    const char* name;
    Bytes wire;
    R last;
  };
  const Case cases[] = {
      {"empty packet", {0x02, 0x00, 0x00, 0x00}, R::kPacket},
      {"one byte", {0x02, 0x01, 0x00, 0xFF, 0xFF}, R::kPacket},
      {"bad checksum", {0x02, 0x01, 0x00, 0xFF, 0xFE}, R::kBadChecksum},
      // Refused at the length: nothing is stored past the buffer.
      {"5121 bytes", {0x02, 0x01, 0x14}, R::kBadLength},
      {"8192 bytes", {0x02, 0x00, 0x20}, R::kBadLength},
      {"junk", {0x41}, R::kJunk},
  };
  for (const Case& c : cases) {
    PacketParser p;
    R r = R::kNeedMore;
    for (uint8_t b : c.wire) r = p.Feed(b);
    EXPECT_EQ(r, c.last) << c.name;
    EXPECT_FALSE(p.InPacket()) << c.name;
  }
  PacketParser p;
  for (uint8_t b : Bytes{0x07, 0x02, 0x02, 0x00, 0x41, 0x02}) p.Feed(b);
  EXPECT_EQ(p.Feed(0x43), R::kPacket);  // STX inside the data is data
  EXPECT_EQ(p.Data().size(), 2u);
}

}  // namespace
}  // namespace protocol
