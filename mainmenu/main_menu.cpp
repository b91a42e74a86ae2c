/*
 * Runs the main menu by asking the main program, through the service client, to draw the bar, the
 * pull-downs and the lists. Run switches between the bar and one menu's pull-down, and Dispatch
 * hands a chosen item to an overlay or a callback. The OverlayBlock in machine memory is the
 * shared state: services and overlays change the same keyResult, preselect and currentMenu that
 * the loop reads back. Strings pass through the work area first, because the services take far
 * addresses.
 */
#include "mainmenu/main_menu.h"

#include <cstddef>

#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/log/log_writer.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"

namespace kv {

namespace {

// The work area: two text slots, the item string, the log's line area and
// the options file name.
constexpr uint16_t kTextOffset0 = 0;
constexpr uint16_t kTextOffset1 = 128;
constexpr uint16_t kTextSlot = 128;
constexpr uint16_t kItemsOffset = 256;
constexpr uint16_t kItemsSize = 256;
constexpr uint16_t kLineOffset = 512;
constexpr uint16_t kNameOffset = kLineOffset + kLogLineAreaSize + 2;
constexpr uint16_t kNameSize = 80;
static_assert(kNameOffset + kNameSize <= kMainMenuWorkSize);

constexpr uint16_t kEsc = key::kEsc;
constexpr uint16_t kEnter = key::kEnter;
constexpr uint16_t kLeft = key::kLeft;
constexpr uint16_t kRight = key::kRight;
// Results up to this are items; above are the keys that left the list.
constexpr uint16_t kLastItem = 10;
// Bounds the release loop, so a prompt line that stays held cannot hang the menu.
constexpr int kPromptHoldLimit = 256;
constexpr size_t kIdLimit = 8;

// The quit question's box and the right legend of the prompt line.
constexpr int kQuitBoxLeft = 16, kQuitBoxTop = 7, kQuitBoxBottom = 15, kQuitBoxWidth = 46;
constexpr int kQuitHeadingColumn = 34, kQuitHeadingRow = 8;
constexpr int kQuitListColumn = 28, kQuitListRow = 9;
constexpr int kLegendEndColumn = 79, kLegendRow = 24;
constexpr char kLegendText[] = "Quit";

// Settings items and the rows their dialogs open at.
enum SettingsItem : uint16_t {
  kOtherProgramsItem = 0,
  kComputerLibraryItem = 1,
  kPosLibraryItem = 2,
  kRamChipMapItem = 3,
  kWindowSettingsItem = 4,
};

}  // namespace

uint8_t OverlayOfMenu(uint8_t menu) {
  switch (menu) {
    case kConfigMenu: return 2;
    case kTestsMenu: return 3;
    case kBenchmarksMenu:
    case kFilesMenu:
    case kUtilitiesMenu: return 4;
    default: return 0;
  }
}

// A slot joins the list only with both a title and a program. With slots 1 and 3 filled the
// requests become 0, 1, 3, 5, so each position still names its slot. Two fixed entries and four
// slots fill the six requests exactly.
OtherList BuildOtherList(const OptionsRecord& options) {
  OtherList list;
  list.items = kOtherFixedItems;
  list.requests[0] = 0;
  list.requests[1] = 1;
  list.count = 2;
  for (int slot = 0; slot < 4; ++slot) {
    const std::string_view title = FieldText(options.userTitle[slot]);
    const std::string_view program = FieldText(options.userProgram[slot]);
    if (title.empty() || program.empty()) continue;
    list.items.append(title);
    list.items.push_back('$');
    list.requests[list.count++] = uint8_t(2 + slot);
  }
  return list;
}

MainMenu::MainMenu(ServiceClient& client, const MainMenuPlaces& places, MainMenuActions actions)
    : client_(client), memory_(client.memory()), places_(places), actions_(std::move(actions)) {}

pc::FarPtr MainMenu::WorkAt(uint16_t offset) const {
  return pc::FarPtr{uint16_t(places_.work.off + offset), places_.work.seg};
}

// Copies the text with a closing zero and returns its far address. Longer text is cut at 127
// characters, or at 255 in slot 2. The next Put to a slot overwrites it, so two strings for one
// call need different slots.
pc::FarPtr MainMenu::Put(std::string_view text, int slot) {
  uint16_t offset = kTextOffset0, size = kTextSlot;
  if (slot == 1) offset = kTextOffset1;
  if (slot == 2) offset = kItemsOffset, size = kItemsSize;
  const pc::FarPtr at = WorkAt(offset);
  const size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
  for (size_t i = 0; i < n; ++i) memory_.Write8(at.seg, uint16_t(at.off + i), uint8_t(text[i]));
  memory_.Write8(at.seg, uint16_t(at.off + n), 0);
  return at;
}

namespace {
uint16_t FieldOffset(pc::FarPtr block, size_t field) { return uint16_t(block.off + field); }
}  // namespace

uint8_t MainMenu::Menu() {
  return memory_.Read8(places_.block.seg, FieldOffset(places_.block, offsetof(OverlayBlock, currentMenu)));
}
uint16_t MainMenu::KeyResult() {
  return memory_.Read16(places_.block.seg, FieldOffset(places_.block, offsetof(OverlayBlock, keyResult)));
}
void MainMenu::SetKeyResult(uint16_t value) {
  memory_.Write16(places_.block.seg, FieldOffset(places_.block, offsetof(OverlayBlock, keyResult)), value);
}
void MainMenu::SetPreselect(uint16_t value) {
  memory_.Write16(places_.block.seg, FieldOffset(places_.block, offsetof(OverlayBlock, preselect)), value);
}
void MainMenu::SetCurrentMenu(uint8_t value) {
  memory_.Write8(places_.block.seg, FieldOffset(places_.block, offsetof(OverlayBlock, currentMenu)), value);
}
uint8_t MainMenu::MenuColumn(uint8_t menu) {
  return memory_.Read8(places_.block.seg,
                       FieldOffset(places_.block, offsetof(OverlayBlock, menuColumns) + (menu % 12)));
}
// Each menu has 10 bytes of memory and the item is in the first, so menu 6 is read at byte 60. The
// modulo keeps the index within 12 menus.
uint8_t MainMenu::MenuMemory(uint8_t menu) {
  return memory_.Read8(places_.block.seg,
                       FieldOffset(places_.block, offsetof(OverlayBlock, menuMemory) + (menu % 12) * 10));
}
void MainMenu::SetMenuMemory(uint8_t menu, uint8_t item) {
  memory_.Write8(places_.block.seg,
                 FieldOffset(places_.block, offsetof(OverlayBlock, menuMemory) + (menu % 12) * 10), item);
}

// Takes at most 8 characters, fewer if a zero byte comes first. A null address gives an empty
// string, which AskQuit treats as an id that needs no question.
std::string MainMenu::IdString() {
  const pc::FarPtr at = GetIdString(client_);
  std::string id;
  if (at.IsNull()) return id;
  for (size_t i = 0; i < kIdLimit; ++i) {
    const uint8_t ch = memory_.Read8(at.seg, uint16_t(at.off + i));
    if (ch == 0) break;
    id.push_back(char(ch));
  }
  return id;
}

std::string MainMenu::ProgramDirectory() {
  std::string dir;
  const uint16_t at = FieldOffset(places_.block, offsetof(OverlayBlock, programDirectory));
  for (size_t i = 0; i < sizeof(OverlayBlock::programDirectory) - 1; ++i) {
    const uint8_t ch = memory_.Read8(places_.block.seg, uint16_t(at + i));
    if (ch == 0) break;
    dir.push_back(char(ch));
  }
  return dir;
}

// Asks before each release, so nested holds go one by one and a free prompt line gets no extra
// call.
void MainMenu::ReleasePromptHolds() {
  for (int i = 0; i < kPromptHoldLimit && !IsPromptFree(client_); ++i) HoldPrompt(client_, true);
}

void MainMenu::Prompt(bool fullScreen) {
  if (fullScreen) {
    DrawMenuScreen(client_);
  } else {
    DrawMenuBar(client_);
  }
  ReleasePromptHolds();
  SetPromptLine(client_, Put(kMainMenuPrompt, 0));
  // The prompt line's right legend reads "Esc Quit" on the main menu.
  EnterFullScreen(client_);
  UsePromptColor2(client_);
  // sizeof counts the closing zero, so the legend is 4 wide and starts at 79 - 4 = 75.
  const int column = kLegendEndColumn - int(sizeof kLegendText - 1);
  PutText(client_, column, kLegendRow, Put(kLegendText, 0));
}

// Returns true to leave. Only item 1 is a yes; item 0 and Esc both stay, and Run then redraws the
// whole screen to remove the box painted here.
bool MainMenu::AskQuit() {
  // The main program's own id string leaves at once; only "KV" asks.
  if (IdString() != kQuitAskingId) return true;
  EnterFullScreen(client_);
  UseFrameColor(client_);
  for (int row = kQuitBoxTop; row <= kQuitBoxBottom; ++row) {
    RepeatCharAcross(client_, kQuitBoxLeft, row, ' ', kQuitBoxWidth);
  }
  UseHeadingColor(client_);
  PutText(client_, kQuitHeadingColumn, kQuitHeadingRow, Put(kQuitHeading, 0));
  const uint16_t answer =
      PickList(client_, kQuitListColumn, kQuitListRow, 0, Put(kQuitHelpName, 1), Put(kQuitItems, 2));
  return answer == 1;
}

// Run reads keyResult afterwards, so the Other list must store its request there. The position is
// what gets returned, for the menu memory: if slot 1 is the first one filled, position 2 is
// returned and request 3 stored.
uint16_t MainMenu::GetItem(uint8_t menu) {
  if (menu != kOtherMenu) return PullDownMenu(client_);
  const OtherList list = BuildOtherList(ReadRecord<OptionsRecord>(memory_, places_.options));
  // Under the Settings column, where a 25-character title still fits, and
  // starting on the item remembered there.
  const uint16_t result = PickList(client_, MenuColumn(kSettingsMenu), 1, MenuMemory(kSettingsMenu),
                                   Put(kOtherHelpName, 1), Put(list.items, 2));
  if (result <= kLastItem) {
    SetKeyResult(result < list.count ? list.requests[result] : result);
  } else {
    SetKeyResult(result);
  }
  return result;
}

bool MainMenu::SaveOptions() {
  // The main program reads its options from its own directory, so that is
  // where they are saved, whatever the current directory is.
  std::string name(ProgramDirectory());
  name += IdString();
  name += ".OPT";
  const pc::FarPtr file = WorkAt(kNameOffset);
  for (size_t i = 0; i < name.size() && i < kNameSize - 1; ++i) {
    memory_.Write8(file.seg, uint16_t(file.off + i), uint8_t(name[i]));
  }
  memory_.Write8(file.seg, uint16_t(file.off + (name.size() < kNameSize - 1 ? name.size() : kNameSize - 1)), 0);
  // The result is held back until the record is copied, so a failed write is reported without
  // skipping that step.
  const bool written = WriteWholeFile(client_, file, places_.options, sizeof(OptionsRecord));
  // The main program's record takes the new settings whatever the disk
  // said, so colours change at once.
  if (!places_.mainOptions.IsNull()) {
    WriteRecord(memory_, places_.mainOptions, ReadRecord<OptionsRecord>(memory_, places_.options));
  }
  return written;
}

// An item without a callback does nothing. The two editors cause a save only by answering 1; after
// any other answer the file and the main program's record stay as they were.
void MainMenu::DoSettings(uint16_t item) {
  const int column = MenuColumn(kSettingsMenu);
  switch (item) {
    case kOtherProgramsItem:
      if (actions_.editOtherPrograms && actions_.editOtherPrograms(column, 3) == 1) SaveOptions();
      break;
    case kComputerLibraryItem:
      if (actions_.computerLibrary) actions_.computerLibrary(column, 4);
      break;
    case kPosLibraryItem:
      if (actions_.posLibrary) actions_.posLibrary(column, 5);
      break;
    case kRamChipMapItem:
      if (actions_.ramChipMap) actions_.ramChipMap();
      break;
    case kWindowSettingsItem:
      if (actions_.windowSettings && actions_.windowSettings(column, 7) == 1) SaveOptions();
      break;
    default: break;
  }
}

// Tells Run whether to go on. After an overlay, Run looks at keyResult, where the overlay may have
// left Esc, Left or Right. For Other, GetItem has already stored the request, so setting
// currentMenu completes the answer.
MainMenu::Leave MainMenu::Dispatch(uint8_t menu, uint16_t item) {
  if (const uint8_t overlay = OverlayOfMenu(menu)) {
    RunOverlay(client_, overlay);
    return Leave::kStay;
  }
  switch (menu) {
    case kLogMenu:
      if (item == 0 && actions_.viewLog) actions_.viewLog();
      if (item == 1 && actions_.logSettings) actions_.logSettings();
      return Leave::kStay;
    case kSettingsMenu:
      DoSettings(item);
      return Leave::kStay;
    case kOtherMenu:
      SetCurrentMenu(kMenuRunProgram);
      return Leave::kEnd;
    default:
      return Leave::kStay;
  }
}

void MainMenu::Run() {
  if (!places_.logControl.IsNull()) {
    LogWriter log(memory_, places_.logControl, client_, WorkAt(kLineOffset));
    log.LogRestart(true);
  }
  // 0 lets the bar wait for a key; -1 or 1 asks it to move one menu to the left or right.
  int16_t direction = 0;
  bool firstPass = true;
  bool fullScreen = true;
  int steps = 0;
  while (steps < kStepLimit) {
    if (firstPass || direction != 0) {
      bool chosen = false;
      while (!chosen && steps++ < kStepLimit) {
        Prompt(fullScreen);
        fullScreen = false;
        const uint16_t key = MenuBar(client_, direction);
        direction = 0;
        if (key == kEsc) {
          if (AskQuit()) {
            // The two fields together are the request left on exit. Without clearing them, a
            // highlighted Other menu and the Esc code would read as a program to run.
            SetKeyResult(0);
            SetCurrentMenu(0);
            return;
          }
          fullScreen = true;  // the question's box goes
        } else if (key == kEnter) {
          firstPass = false;
          chosen = true;
        }
        // F9 and F10 ask the menu bar again.
      }
      if (!chosen) return;
    }
    // The same pull-down again until it is left with Esc, Left or Right.
    while (steps++ < kStepLimit) {
      // A value left from the item before would make the pull-down answer at once instead of
      // waiting for a choice.
      SetPreselect(0);
      const uint8_t menu = Menu();
      const uint16_t item = GetItem(menu);
      if (item <= kLastItem) {
        // Stored one higher because 0 means no preselection: item 3 becomes 4, and the overlay's
        // own pull-down can take it at once.
        SetPreselect(uint16_t(item + 1));
        SetMenuMemory(menu, uint8_t(item));
        if (Dispatch(menu, item) == Leave::kEnd) return;
      }
      // Read from the block, since an overlay may have changed it. If it still holds the item, it
      // matches no key below and the same pull-down opens again.
      const uint16_t key = KeyResult();
      if (key == kEsc) {
        firstPass = true;
        break;
      }
      if (key == kLeft) {
        direction = -1;
        break;
      }
      if (key == kRight) {
        direction = 1;
        break;
      }
      // Repaints the screen before the same pull-down is shown again.
      DrawMenuScreen(client_);
    }
  }
}

}  // namespace kv
