// KVOVL1: started by the main program with the OverlayBlock address on its
// command line; runs the main menu on its own copy of the block.
#include <string>
#include <utility>

#include "mainmenu/main_menu.h"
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
  if (workSeg != 0) {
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
    kv::MainMenu menu(client, places, std::move(actions));
    menu.Run();
    kv::FreeMemory(client, workSeg);
  }
  entry.Leave();
  return 0;
}
