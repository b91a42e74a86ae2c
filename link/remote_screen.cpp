// RemoteLink: the remote screen, the snapshot of video memory and the
// shadow copy that each ScreenUpdate is encoded against.
#include <array>

#include "link/protocol/screen_encoder.h"
#include "link/remote_link.h"

namespace kv {

using protocol::kScreenBytes;

// --- the screen ---

void RemoteLink::TakeScreenSnapshot() {
  if (!IsLinkOpen()) return;
  std::array<uint8_t, kScreenBytes> now{};
  memory_.ReadFar(port_.videoSegment(), 0, now.data(), now.size());
  memory_.WriteFar(port_.shadowSegment(), 0, now.data(), now.size());
  pc::Regs r;
  r.SetAh(0x03);
  r.SetBh(0);
  cpu_.Int(0x10, r);
  session_.lastCursor = r.Dx();
}

void RemoteLink::ClearShadow() {
  if (!IsLinkOpen()) return;
  memory_.FillFar(port_.shadowSegment(), 0, 0, kShadowBytes);
}

void RemoteLink::ForceFullRefresh() {
  if (!IsLinkOpen()) return;
  session_.screenEnabled = 1;
  ClearShadow();
}

}  // namespace kv
