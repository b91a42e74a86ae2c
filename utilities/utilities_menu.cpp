/*
 * Runs the pull-down named by the overlay block's currentMenu and starts the function behind the
 * chosen item. Run takes one work buffer for the whole stay, then alternates between the menu and
 * the chosen function, redrawing after each. Items that no branch handles end in the not-available
 * line, and a choice at or past the item count leaves the loop.
 */
#include "utilities/utilities_menu.h"

#include <cstddef>

#include "overlay/client/client_routines.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "utilities/config_editor.h"
#include "utilities/file_utilities.h"
#include "utilities/terminal_mode.h"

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
  // The file utilities' search records, paths and sector buffer.
  const uint16_t workSeg = AllocateMemory(client_, FileWork::kBytes);
  const FileWork work(pc::FarPtr{0, workSeg});
  for (int step = 0; step < kStepLimit; ++step) {
    const uint16_t item = PullDownMenu(client_);
    if (item >= items) break;  // Esc, Left, Right: back to the main menu
    const OverlayBlock block = ReadRecord<OverlayBlock>(m, places_.block);
    const int column = block.menuColumns[menu % 12] + 2;
    // Without the work buffer every item is refused, terminal mode too, though it is not handed
    // the buffer.
    if (workSeg == 0) {
      NotAvailable();
    } else if (menu == kFilesPullDown && item == kFindFilesItem) {
      FindFiles(client_, work, column, 3);
    } else if (menu == kFilesPullDown && item == kRemoveFilesItem) {
      RemoveFiles(client_, work, column, 4);
    } else if (menu == kFilesPullDown && item == kEditConfigItem) {
      // Takes off the 2 added above, so the editor gets the menu's own column.
      ConfigEditor(client_, work, places_.block).Run(column - 2);
    } else if (menu == kUtilitiesPullDown && item == kCheckDiskItem) {
      CheckDiskAllocation(client_, work, column, 3);
    } else if (menu == kUtilitiesPullDown && item == kTerminalModeItem && hardware_.machine != nullptr) {
      // A temporary, so its TerminalPort member is destroyed, and closed if still open, before the
      // menus are redrawn.
      TerminalMode(client_, *hardware_.machine, hardware_.cpu, places_.block).Run();
    } else {
      NotAvailable();
    }
    RedrawMenus(client_);
  }
  if (workSeg != 0) FreeMemory(client_, workSeg);
}

void UtilitiesMenu::NotAvailable() { ShowErrorLine(client_, client_.Text(kUtilityNotAvailable)); }

}  // namespace kv
