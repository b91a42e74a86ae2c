// The Remote's link receive path on arbitrary bytes from the Controller:
// each input is the Controller's answer to one exchange (ACK or NAK, then
// a packet of commands, or junk). The machine is built once; a session the
// input ended is opened again for the next one.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "link/link_test_rig.h"

namespace {

kv::testkit::LinkRig& Rig() {
  static auto* rig = new kv::testkit::LinkRig;
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::testkit::LinkRig& rig = Rig();
  if (!rig.link.IsLinkOpen() && !rig.Establish()) return 0;
  const kv::testkit::Bytes answer(data, data + size);
  rig.far.onPacket = [&](const kv::testkit::Bytes&, int) { return kv::testkit::Reply{answer, 1}; };
  rig.link.LinkExchange();
  rig.far.onPacket = nullptr;
  rig.far.packets.clear();
  rig.far.received.clear();
  rig.far.between.clear();
  return 0;
}
