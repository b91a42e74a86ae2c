#pragma once
// KVOVL4's menus: the Benchmarks, Files and Utilities pull-downs of the
// diagnostics main menu. No item's function is wired yet: each answers
// "This function is not available", and the pull-down comes back until it
// is left with Esc, Left or Right.
#include <cstdint>

#include "overlay/client/service_client.h"
#include "pc/core/cpu.h"
#include "pc/core/regs.h"
#include "probe/machine_access.h"

namespace kv {

inline constexpr char kUtilityNotAvailable[] = "This function is not available";

// The pull-downs of overlay 4, by menu-bar index, and their item counts.
inline constexpr uint8_t kBenchmarksPullDown = 2, kFilesPullDown = 4, kUtilitiesPullDown = 5;
inline constexpr uint16_t kFindFilesItem = 0, kRemoveFilesItem = 1, kEditConfigItem = 2;
inline constexpr uint16_t kCheckDiskItem = 0, kTerminalModeItem = 4;
// Items in a pull-down of overlay 4, or 0 for a menu that is not its own.
int UtilityItemCount(uint8_t menu);

struct UtilitiesMenuPlaces {
  pc::FarPtr block;       // the overlay's live OverlayBlock
  pc::FarPtr memoryMap;   // its MemoryMap copy
  pc::FarPtr logControl;  // the main program's LogControl (in place)
};

// The hardware terminal mode drives; without it the item is not available.
struct UtilitiesMachine {
  MachineAccess* machine = nullptr;
  pc::Cpu* cpu = nullptr;  // installs terminal mode's interrupt handler
};

class UtilitiesMenu {
 public:
  static constexpr int kStepLimit = 100000;

  // `client` needs its text area.
  UtilitiesMenu(ServiceClient& client, const UtilitiesMenuPlaces& places, UtilitiesMachine hardware = {})
      : client_(client), places_(places), hardware_(hardware) {}

  // The pull-down of the block's currentMenu; nothing for another menu.
  void Run();

 private:
  void NotAvailable();

  ServiceClient& client_;
  UtilitiesMenuPlaces places_;
  UtilitiesMachine hardware_;
};

}  // namespace kv
