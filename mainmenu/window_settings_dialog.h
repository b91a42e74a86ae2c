#pragma once
// The Window Settings dialog as the Settings menu opens it: the same rows
// and steps as the Offline menu's, drawn through the main program's
// services on the overlay's copy of the options.
#include "overlay/client/service_client.h"
#include "pc/core/regs.h"

namespace kv {

// 1 when saved with Enter (the working values written to the record at
// `options`, backdropBackground set to 0), 0 on Esc with the record as it
// was.
int EditWindowSettings(ServiceClient& c, int x, int y, pc::FarPtr options);

}  // namespace kv
