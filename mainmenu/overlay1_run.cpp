/*
 * Runs the main menu with its dialogs wired in. It allocates two memory blocks through the client,
 * gathers the record addresses, binds the menu's actions to their dialogs, runs the menu until it
 * ends and gives the blocks back. If either allocation fails the menu does not run, and a block
 * that was granted is still freed.
 */
#include "mainmenu/overlay1_run.h"

#include <string>
#include <utility>

#include "mainmenu/log_viewer.h"
#include "mainmenu/main_menu.h"
#include "mainmenu/other_programs_editor.h"
#include "mainmenu/ram_chip_editor.h"
#include "mainmenu/tips_viewer.h"
#include "mainmenu/window_settings_dialog.h"
#include "overlay/client/client_routines.h"
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "overlay/log/log_writer.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "sysinfo/library_editors.h"

namespace kv {

void RunMainMenuOverlay(pc::ProgramEnv& env, ServiceClient& client, OverlayEntry& entry) {
  // The menu's texts and item strings live in a block of the overlay's own.
  const uint16_t workSeg = AllocateMemory(client, kMainMenuWorkSize);
  // The Log and Settings dialogs' texts, and the log writer's line.
  constexpr uint32_t kTextArea = 2 * ServiceClient::kTextSlotSize;
  // One block holds two text slots and, from offset kTextArea, the log writer's line.
  const uint16_t textSeg = AllocateMemory(client, kTextArea + kLogLineAreaSize);
  if (workSeg != 0 && textSeg != 0) {
    // A second client with its own text area, so dialog texts stay apart from those of `client`,
    // which the menu uses.
    ServiceClient texts(env.cpu, env.memory, pc::FarPtr{0, textSeg});
    MainMenuPlaces places;
    places.block = entry.ownBlock();
    places.options = entry.RecordAt(kOptionsRecordEntry);
    places.mainOptions = entry.MainRecordAt(kOptionsRecordEntry);
    places.logControl = entry.RecordAt(kLogControlEntry);
    places.work = pc::FarPtr{0, workSeg};
    // The library editors find their files in the program directory.
    auto directory = [&] {
      // The block is live, so it is read again at each use instead of once.
      const OverlayBlock block = ReadRecord<OverlayBlock>(env.memory, entry.ownBlock());
      return std::string(FieldText(block.programDirectory));
    };
    // The actions capture locals by reference, which holds because the menu runs and is destroyed
    // inside this block.
    MainMenuActions actions;
    actions.computerLibrary = [&](int column, int row) {
      EditComputerTypeLibrary(client, directory(), column, row);
    };
    actions.posLibrary = [&](int column, int row) { EditPosLibrary(client, directory(), column, row); };
    auto logColumn = [&] {
      return int(ReadRecord<OverlayBlock>(env.memory, entry.ownBlock()).menuColumns[kLogMenu]);
    };
    LogViewerHooks logHooks;
    logHooks.chipLookup = [&](int64_t address, const std::string& bits) {
      RamChipLookup(texts, LoadRamChipMap(texts, directory()), address, bits);
    };
    logHooks.tips = [&](const std::string& key) { ShowTips(texts, directory(), key); };
    actions.viewLog = [&] { ViewLog(texts, places.logControl, logColumn(), logHooks); };
    actions.logSettings = [&] {
      EditLogSettings(texts, places.logControl, entry.ownBlock(), logColumn(), [&] {
        // The writer is built at the moment of the restart, on the same LogControl the dialog
        // edits.
        LogWriter log(env.memory, places.logControl, texts, pc::FarPtr{kTextArea, textSeg});
        log.LogRestart(true);
      });
    };
    actions.editOtherPrograms = [&](int column, int row) {
      // Both options editors change the overlay's copy; MainMenu::SaveOptions carries it to the
      // file and the main program.
      return EditOtherPrograms(texts, column, row, places.options);
    };
    actions.ramChipMap = [&] { EditRamChipMap(texts, directory()); };
    actions.windowSettings = [&](int column, int row) {
      return EditWindowSettings(texts, column, row, places.options);
    };
    MainMenu menu(client, places, std::move(actions));
    menu.Run();
  }
  // Zero marks a failed allocation, which must not be freed.
  if (textSeg != 0) FreeMemory(client, textSeg);
  if (workSeg != 0) FreeMemory(client, workSeg);
}

}  // namespace kv
