#pragma once
// The diagnostics main menu of overlay 1: the menu-bar loop, the hand-over
// to the overlays that own the Config, Tests, Benchmarks, Files and Utilities
// menus, the Log and Settings items it does itself, the quit question, and
// the Other list that ends the overlay with a program-run request.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "overlay/client/service_client.h"
#include "overlay/records/options_record.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

inline constexpr char kMainMenuPrompt[] = "Select Main Menu Option";
inline constexpr char kQuitHeading[] = "QUIT";
inline constexpr char kQuitItems[] = "No, don't quit$Yes, quit$";
inline constexpr char kQuitHelpName[] = "QUIT0";
inline constexpr char kOtherFixedItems[] = "Run a program$OS shell$";
inline constexpr char kOtherHelpName[] = "USER";
// Only this id string asks before Esc on the menu bar leaves.
inline constexpr char kQuitAskingId[] = "KV";

// Menu-bar indexes.
enum MainMenuIndex : uint8_t {
  kConfigMenu = 0,
  kTestsMenu = 1,
  kBenchmarksMenu = 2,
  kLogMenu = 3,
  kFilesMenu = 4,
  kUtilitiesMenu = 5,
  kSettingsMenu = 6,
  kOtherMenu = 7,
};

// The overlay that owns a menu, or 0 for the menus overlay 1 does itself.
uint8_t OverlayOfMenu(uint8_t menu);

// The Other list's items and, per position, the request it stands for:
// 0 "Run a program", 1 "OS shell", 2 + (slot - 1) for a user program, so
// the request names the slot even when earlier slots are empty.
struct OtherList {
  std::string items;
  uint8_t requests[6] = {};
  int count = 0;
};
OtherList BuildOtherList(const OptionsRecord& options);

// Work the Log and Settings items hand to their dialogs. Columns and rows
// are whole-screen. The editors answer 1 when they saved the options.
struct MainMenuActions {
  std::function<void()> viewLog;
  std::function<void()> logSettings;
  std::function<int(int column, int row)> editOtherPrograms;
  std::function<void(int column, int row)> computerLibrary;
  std::function<void(int column, int row)> posLibrary;
  std::function<void()> ramChipMap;
  std::function<int(int column, int row)> windowSettings;
};

// Where the menu finds its records, all far addresses.
struct MainMenuPlaces {
  pc::FarPtr block;        // the overlay's live OverlayBlock
  pc::FarPtr options;      // the overlay's OptionsRecord copy
  pc::FarPtr mainOptions;  // the main program's OptionsRecord
  pc::FarPtr logControl;   // the main program's LogControl (in place)
  pc::FarPtr work;         // kMainMenuWorkSize bytes of the overlay's own memory
};
inline constexpr uint16_t kMainMenuWorkSize = 1024;

class MainMenu {
 public:
  // Bound on menu requests in one run, so a main program that never
  // answers Esc cannot keep the overlay forever.
  static constexpr int kStepLimit = 100000;

  MainMenu(ServiceClient& client, const MainMenuPlaces& places, MainMenuActions actions = {});

  // Restarts the testing log with its title, then runs the loop until Esc
  // leaves the menu bar (currentMenu and keyResult 0) or an Other entry is
  // chosen (currentMenu 7, keyResult the request).
  void Run();

  // Writes the options copy to "<id>.OPT" in the program directory, where
  // the main program reads it, and into the main program's record, so new
  // colours take effect at once.
  // True when the file was written.
  bool SaveOptions();

 private:
  enum class Leave { kStay, kEnd };

  void Prompt(bool fullScreen);
  void ReleasePromptHolds();
  bool AskQuit();
  std::string IdString();
  // The block's programDirectory, bounded by its field.
  std::string ProgramDirectory();
  // The item for the current menu: the pull-down, or the Other list.
  uint16_t GetItem(uint8_t menu);
  Leave Dispatch(uint8_t menu, uint16_t item);
  void DoSettings(uint16_t item);

  pc::FarPtr Put(std::string_view text, int slot);
  pc::FarPtr WorkAt(uint16_t offset) const;
  uint8_t Menu();
  uint16_t KeyResult();
  void SetKeyResult(uint16_t value);
  void SetPreselect(uint16_t value);
  void SetCurrentMenu(uint8_t value);
  uint8_t MenuColumn(uint8_t menu);
  uint8_t MenuMemory(uint8_t menu);
  void SetMenuMemory(uint8_t menu, uint8_t item);

  ServiceClient& client_;
  pc::Memory& memory_;
  MainMenuPlaces places_;
  MainMenuActions actions_;
};

}  // namespace kv
