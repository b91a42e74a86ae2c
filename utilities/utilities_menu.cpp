#include "utilities/utilities_menu.h"

#include <cstddef>

#include "overlay/records/overlay_block.h"

namespace kv {

int UtilityItemCount(uint8_t menu) {
  switch (menu) {
    case kBenchmarksPullDown: return 6;  // System, Processor, Coprocessor, Memory, Video, Fixed disk
    case kFilesPullDown: return 3;       // Find, Remove, Edit configuration files
    case kUtilitiesPullDown: return 5;   // Check allocations .. Terminal mode
    default: return 0;
  }
}

void UtilitiesMenu::Run() {
  pc::Memory& m = client_.memory();
  const uint8_t menu =
      m.Read8(places_.block.seg, uint16_t(places_.block.off + offsetof(OverlayBlock, currentMenu)));
  const int items = UtilityItemCount(menu);
  if (items == 0) return;
  for (int step = 0; step < kStepLimit; ++step) {
    const uint16_t item = PullDownMenu(client_);
    if (item >= items) break;  // Esc, Left, Right: back to the main menu
    NotAvailable();
  }
}

void UtilitiesMenu::NotAvailable() { ShowErrorLine(client_, client_.Text(kUtilityNotAvailable)); }

}  // namespace kv
