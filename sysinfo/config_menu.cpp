/*
 * Runs the Config menu as a loop: the pull-down returns an item number, the matching view runs,
 * and the pull-down comes up again. Records are read afresh from the places in `places_` on each
 * pass, so a view works on a copy of the current state. The DOS item has a loop of its own with a
 * three-item list, whose last choice is kept in the live block. Both loops are bounded by
 * kStepLimit.
 */
#include "sysinfo/config_menu.h"

#include "overlay/records/memory_map.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "sysinfo/cmos_editor.h"
#include "sysinfo/dos_information.h"
#include "sysinfo/interrupts_view.h"
#include "sysinfo/memory_managers_view.h"
#include "sysinfo/memory_map_view.h"
#include "sysinfo/network_view.h"
#include "sysinfo/system_config.h"

namespace kv {

void ConfigMenu::Run() {
  pc::Memory& m = client_.memory();
  for (int step = 0; step < kStepLimit; ++step) {
    const uint16_t item = PullDownMenu(client_);
    // Items run from 0 to kConfigPos without gaps and the leaving keys are larger numbers, such as
    // 27 for Esc. An item added after kConfigPos would be taken for a key unless this bound moves
    // with it.
    if (item > kConfigPos) break;  // Esc, Left, Right: back to the main menu
    // The block is live: the services write menu state into it.
    const OverlayBlock block = ReadRecord<OverlayBlock>(m, places_.block);
    switch (item) {
      case kConfigSystem: {
        SystemConfigRecords r{block, ReadRecord<MemoryMap>(m, places_.memoryMap), ReadRecord<EmsInfo>(m, places_.ems),
                              ReadRecord<XmsInfo>(m, places_.xms)};
        ShowSystemConfiguration(client_, r, machine_);
        break;
      }
      case kConfigMemoryMap: {
        // A menu number of 12 or more falls back to menu 0 before it is used as an index.
        const uint8_t menu = block.currentMenu < 12 ? block.currentMenu : 0;
        ShowMemoryMap(client_, ReadRecord<MemoryMap>(m, places_.memoryMap), block.menuColumns[menu], memoryRow_);
        break;
      }
      case kConfigDos: DosInformation(); break;
      case kConfigCmos:
        // The editor gets the live block's address, not the copy, because a store changes the
        // block. The session must end before the jump, as nothing here runs after it.
        RunCmosEditor(client_, places_.block, machine_, [this] {
          EndSessionForReboot(client_);
          JumpToResetAddress(machine_);
        });
        break;
      case kConfigInterrupts: ShowInterrupts(client_, block, machine_); break;
      case kConfigPos: ShowPosAdapters(client_, block); break;
      case kConfigNetwork:
        if (!ShowNetworkInformation(client_, block, machine_, 4, 10, networkItem_)) NotAvailable();
        break;
      case kConfigEms: ShowEmmInformation(client_, ReadRecord<EmsInfo>(m, places_.ems), ReadRecord<MemoryMap>(m, places_.memoryMap)); break;
      case kConfigXms: ShowXmmInformation(client_, ReadRecord<XmsInfo>(m, places_.xms), block.cmosExtMemKb); break;
      default: NotAvailable(); break;
    }
  }
}

void ConfigMenu::DosInformation() {
  pc::Memory& m = client_.memory();
  for (int step = 0; step < kStepLimit; ++step) {
    OverlayBlock block = ReadRecord<OverlayBlock>(m, places_.block);
    // The remembered byte comes from shared memory, so a value above 2 starts the list at its
    // first item.
    const uint16_t initial = block.menuMemory[0][kDosMemoryByte] <= 2 ? block.menuMemory[0][kDosMemoryByte] : 0;
    const uint16_t choice = PickList(client_, block.menuColumns[0] + 2, 7, initial, client_.Text(kDosInformationHelp),
                                     client_.Text(kDosInformationItems, 1));
    if (choice > 2) return;
    // Read again because the list's services may have changed the live block meanwhile; writing
    // back the earlier copy would undo their menu state.
    block = ReadRecord<OverlayBlock>(m, places_.block);
    block.menuMemory[0][kDosMemoryByte] = uint8_t(choice);
    WriteRecord(m, places_.block, block);
    const MemoryMap map = ReadRecord<MemoryMap>(m, places_.memoryMap);
    switch (choice) {
      case 0: ShowDosOverview(client_, map); break;
      case 1: ShowDeviceDrivers(client_, map, machine_, block.menuColumns[0]); break;
      default: ShowEnvironment(client_, map, machine_); break;
    }
    RedrawMenus(client_);
  }
}

void ConfigMenu::NotAvailable() { ShowErrorLine(client_, client_.Text(kNotAvailable)); }

}  // namespace kv
