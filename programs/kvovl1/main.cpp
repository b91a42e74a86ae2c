// KVOVL1: started by the main program with the OverlayBlock address on its
// command line; runs the main menu on its own copy of the block.
#include <string>
#include <utility>

#include "mainmenu/log_viewer.h"
#include "mainmenu/main_menu.h"
#include "mainmenu/other_programs_editor.h"
#include "mainmenu/ram_chip_editor.h"
#include "mainmenu/tips_viewer.h"
#include "mainmenu/window_settings_dialog.h"
#include "overlay/log/log_writer.h"
#include "overlay/client/client_routines.h"
#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "pc/dos/program.h"
#include "sysinfo/library_editors.h"

// DOS refuses the overlay (error 8) when it cannot have its data area.
RKV_PROGRAM_PARAGRAPHS(kv::OverlayEntry::ImageParagraphs());

RKV_PROGRAM_MAIN(env) {
  kv::ServiceClient client(env->cpu, env->memory);
  kv::OverlayEntry entry(*env, client, 1);
  switch (entry.Enter()) {
    case kv::OverlayEntry::Start::kReady: break;
    case kv::OverlayEntry::Start::kNotStarted: return 0;
    case kv::OverlayEntry::Start::kNoMemory: return 8;
  }
  // The menu's texts and item strings live in a block of the overlay's own.
  const uint16_t workSeg = kv::AllocateMemory(client, kv::kMainMenuWorkSize);
  // The Log and Settings dialogs' texts, and the log writer's line.
  constexpr uint32_t kTextArea = 2 * kv::ServiceClient::kTextSlotSize;
  const uint16_t textSeg = kv::AllocateMemory(client, kTextArea + kv::kLogLineAreaSize);
  if (workSeg != 0 && textSeg != 0) {
    kv::ServiceClient texts(env->cpu, env->memory, pc::FarPtr{0, textSeg});
    kv::MainMenuPlaces places;
    places.block = entry.ownBlock();
    places.options = entry.RecordAt(kv::kOptionsRecordEntry);
    places.mainOptions = entry.MainRecordAt(kv::kOptionsRecordEntry);
    places.logControl = entry.RecordAt(kv::kLogControlEntry);
    places.work = pc::FarPtr{0, workSeg};
    // The library editors find their files in the program directory.
    auto directory = [&] {
      const kv::OverlayBlock block = kv::ReadRecord<kv::OverlayBlock>(env->memory, entry.ownBlock());
      return std::string(kv::FieldText(block.programDirectory));
    };
    kv::MainMenuActions actions;
    actions.computerLibrary = [&](int column, int row) {
      kv::EditComputerTypeLibrary(client, directory(), column, row);
    };
    actions.posLibrary = [&](int column, int row) { kv::EditPosLibrary(client, directory(), column, row); };
    auto logColumn = [&] {
      return int(kv::ReadRecord<kv::OverlayBlock>(env->memory, entry.ownBlock()).menuColumns[kv::kLogMenu]);
    };
    kv::LogViewerHooks logHooks;
    logHooks.chipLookup = [&](int64_t address, const std::string& bits) {
      kv::RamChipLookup(texts, kv::LoadRamChipMap(texts, directory()), address, bits);
    };
    logHooks.tips = [&](const std::string& key) { kv::ShowTips(texts, directory(), key); };
    actions.viewLog = [&] { kv::ViewLog(texts, places.logControl, logColumn(), logHooks); };
    actions.logSettings = [&] {
      kv::EditLogSettings(texts, places.logControl, entry.ownBlock(), logColumn(), [&] {
        kv::LogWriter log(env->memory, places.logControl, texts, pc::FarPtr{kTextArea, textSeg});
        log.LogRestart(true);
      });
    };
    actions.editOtherPrograms = [&](int column, int row) {
      return kv::EditOtherPrograms(texts, column, row, places.options);
    };
    actions.ramChipMap = [&] { kv::EditRamChipMap(texts, directory()); };
    actions.windowSettings = [&](int column, int row) {
      return kv::EditWindowSettings(texts, column, row, places.options);
    };
    kv::MainMenu menu(client, places, std::move(actions));
    menu.Run();
  }
  if (textSeg != 0) kv::FreeMemory(client, textSeg);
  if (workSeg != 0) kv::FreeMemory(client, workSeg);
  entry.Leave();
  return 0;
}
