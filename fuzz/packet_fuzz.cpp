// The Controller's receive path on arbitrary bytes from the line: the
// packet framing, then the whole engine (hello, screen codec, commands).
// Neither may crash, overrun, or take a packet its framing does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "controller/engine.h"
#include "link/protocol/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctl::PacketParser parser;
  for (size_t i = 0; i < size; ++i) {
    if (parser.Feed(data[i]) != ctl::PacketParser::Result::kPacket) continue;
    const std::span<const uint8_t> packet = parser.Data();
    if (packet.size() != parser.DeclaredLength() || packet.size() > ctl::kMaxPacketData) std::abort();
    if (ctl::Checksum(packet) != data[i]) std::abort();
  }
  // The engine takes the bytes in a few pieces, time moving on between them.
  ctl::Engine engine{ctl::EngineOptions{}};
  ctl::Millis now = 0;
  const size_t step = size / 4 + 1;
  for (size_t at = 0; at < size; at += step) {
    const size_t n = size - at < step ? size - at : step;
    engine.Receive(std::span<const uint8_t>(data + at, n), now);
    now += 20;
    engine.Tick(now);
    engine.TakeOutput(now);
  }
  return 0;
}
