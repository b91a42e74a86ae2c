#pragma once
// KVOVL2's Config menu loop: the pull-down of the Config menu, each item's
// view, and the pull-down again until it is left with Esc, Left or Right.
#include <cstdint>

#include "overlay/client/service_client.h"
#include "pc/core/regs.h"
#include "probe/machine_access.h"

namespace kv {

inline constexpr char kNotAvailable[] = "This function is not available";
inline constexpr char kDosInformationItems[] = "Overview$Device drivers$Environment$";
inline constexpr char kDosInformationHelp[] = "DOS";

enum ConfigItem : uint16_t {
  kConfigSystem = 0,
  kConfigCmos = 1,
  kConfigInterrupts = 2,
  kConfigMemoryMap = 3,
  kConfigDos = 4,
  kConfigEms = 5,
  kConfigXms = 6,
  kConfigNetwork = 7,
  kConfigPos = 8,
};

// Far addresses of the overlay's live block and its record copies.
struct ConfigMenuPlaces {
  pc::FarPtr block;
  pc::FarPtr memoryMap;
  pc::FarPtr ems;
  pc::FarPtr xms;
};

class ConfigMenu {
 public:
  static constexpr int kStepLimit = 100000;
  // The DOS information list remembers its item in this byte of the
  // Config menu's menuMemory slot.
  static constexpr int kDosMemoryByte = 4;

  // `client` needs its text area.
  ConfigMenu(ServiceClient& client, const ConfigMenuPlaces& places, MachineAccess& machine)
      : client_(client), places_(places), machine_(machine) {}

  void Run();

 private:
  void DosInformation();
  void NotAvailable();

  ServiceClient& client_;
  ConfigMenuPlaces places_;
  MachineAccess& machine_;
  uint16_t memoryRow_ = 0;
  uint16_t networkItem_ = 0;  // the Network sub-list's item
};

}  // namespace kv
