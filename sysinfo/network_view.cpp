#include "sysinfo/network_view.h"

#include "overlay/client/client_routines.h"
#include "sysinfo/view_keys.h"

namespace kv {

pc::FarPtr FindIpx(MachineAccess& machine) {
  pc::Regs r;
  r.SetAx(0x7A00);
  machine.Int(0x2F, r);
  if (r.Al() != 0xFF) return {};
  return {r.Di(), r.es};
}

void ShowNetBiosView(ServiceClient& c, int x, int y) {
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, x, y, 42, 5, c.Text(kNetBiosTitle), false);
  UseInfoColor1(c);
  PutText(c, 1, 2, c.Text(kNetBiosActive));
  SetPromptLine(c, c.Text(""));
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i)
    if (GetKeyUpper(c) == viewkey::kEsc) break;
  if (saved) RestoreScreen(c, saved);
}

bool ShowNetworkInformation(ServiceClient& c, const OverlayBlock& b, MachineAccess& machine, int x, int y) {
  if (b.networkKind == 1) {
    ShowNetBiosView(c, x, y);
    return true;
  }
  if (FindIpx(machine).IsNull()) {
    MessageBox(c, c.Text(kIpxNotFound));
    return true;
  }
  return false;
}

}  // namespace kv
