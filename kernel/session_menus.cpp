/*
 * Runs the session loop: each pass asks the link hook which menu applies, shows it, and carries
 * out the chosen item through a hook or one of the interface objects. No pass hands its outcome to
 * the next directly; a dial or disconnect takes effect because the link is asked again. Apart from
 * the pass limit, only the offline menu can end the loop. The options live in machine memory and
 * are edited as a copy, written back only when the dialog reports a save.
 */
#include "kernel/session_menus.h"

#include <cstddef>

#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "ui/window_settings.h"

namespace kv {
namespace {
constexpr uint8_t kSolidBlock = 219;
// Both counts are for 80 columns: 24 x 80 = 1920 here, 14 x 80 = 1120 below.
constexpr int kMenuAreaCells = 1920;   // rows 0..23
constexpr int kBelowListCells = 1120;  // rows 10..23
}  // namespace

// The screen and the machine memory are taken from the key reader, so all of them belong to the
// same machine. Only references are kept, and the objects passed in must outlive this one.
SessionMenus::SessionMenus(KeyReader& keys, PromptLine& prompt, PickLists& lists,
                           MenuSystem& menus, Questions& questions, pc::FarPtr options,
                           SessionHooks hooks)
    : keys_(keys),
      prompt_(prompt),
      lists_(lists),
      menus_(menus),
      questions_(questions),
      screen_(keys.screen()),
      memory_(keys.screen().memory()),
      options_(options),
      hooks_(std::move(hooks)) {}

OptionsRecord SessionMenus::Options() { return ReadRecord<OptionsRecord>(memory_, options_); }

// The record is written first, so that a hook reading it from memory finds the new values. The
// options file is not touched here.
void SessionMenus::StoreOptions(const OptionsRecord& options) {
  WriteRecord(memory_, options_, options);
  if (hooks_.optionsChanged) hooks_.optionsChanged();
}

// Clears the link fields in the live overlay block. Each offline pass does this, so nothing of an
// ended session stays behind there.
void SessionMenus::ClearLinkFields() {
  const pc::FarPtr block = lists_.block().address();
  memory_.Write8(block.seg, uint16_t(block.off + offsetof(OverlayBlock, linkActive)), 0);
  memory_.Write8(block.seg, uint16_t(block.off + offsetof(OverlayBlock, linkIrq)), 0);
  memory_.Write16(block.seg, uint16_t(block.off + offsetof(OverlayBlock, linkPortBase)), 0);
}

void SessionMenus::SetReturnToMenu(bool value) {
  returnToMenu_ = value;
  if (hooks_.returnToMenu) hooks_.returnToMenu(value);
}

// The backdrop covers rows 0 to 23 first; the heading then overwrites row 0, so the order of the
// two fills matters.
void SessionMenus::DrawMenuScreen(std::string_view title) {
  screen_.ResetToFullScreen();
  screen_.UseBackdropColor();
  screen_.FillCells(0, 0, kSolidBlock, kMenuAreaCells);
  screen_.UseHeadingColor();
  screen_.FillCells(0, 0, ' ', screen_.columns());
  screen_.PutTextCentred(39, 0, title);
}

void SessionMenus::Run() {
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // Decides what a session ending elsewhere comes back to.
    SetReturnToMenu(true);
    menus_.ClearMenuJump();
    // An empty hook counts as offline.
    const bool online = hooks_.isLinkOpen && hooks_.isLinkOpen();
    if (online) {
      OnlinePass();
    } else if (!OfflinePass()) {
      return;
    }
  }
}

// Explosions are allowed again here and not after the dial, so the ban holds through all online
// passes in between.
bool SessionMenus::OfflinePass() {
  lists_.windows().SuppressExplosions(false);
  ClearLinkFields();
  DrawMenuScreen(kOfflineMenuTitle);
  const int k = lists_.PickList(27, 1, offlineSelection_, "RKV", kOfflineMenuItems);
  screen_.UseBackdropColor();
  screen_.FillCells(0, 10, kSolidBlock, kBelowListCells);
  // Codes outside 0 to 9 are not stored, so the highlight stays on the last real choice.
  if (k >= 0 && k < kRememberLimit) offlineSelection_ = k;

  // The dialog's result is ignored: the next pass sees for itself whether a link is open.
  auto dialled = [&](const std::function<int(int, int)>& dialog, int row) {
    if (dialog) dialog(29, row);
    // No exploding windows from a dial or answer attempt until this menu
    // comes back: the Controller would be sent every growing frame. The
    // option itself stays, so a save during the session keeps it.
    lists_.windows().SuppressExplosions(true);
    keys_.FlushKeys();
  };
  auto settings = [&](const std::function<int(int, int)>& dialog, int row) {
    if (dialog && dialog(29, row) == 1 && hooks_.saveOptions) hooks_.saveOptions();
  };

  switch (k) {
    case kDialController:
      dialled(hooks_.dialController, 3);
      break;
    case kAnswerController:
      dialled(hooks_.answerController, 4);
      break;
    case kModemSettings:
      settings(hooks_.modemSettings, 5);
      break;
    case kSiteSettings:
      settings(hooks_.siteSettings, 6);
      break;
    case kWindowSettingsItem: {
      OptionsRecord o = Options();
      const int saved = hooks_.windowSettings ? hooks_.windowSettings(29, 7, o)
                                              : WindowSettingsDialog(lists_, prompt_, 29, 7, o);
      if (saved == 1) {
        // Memory is updated before the file is saved. With any other result the edited copy is
        // simply dropped.
        StoreOptions(o);
        if (hooks_.saveOptions) hooks_.saveOptions();
      }
      break;
    }
    case kQuitToDos:
      return false;
    case key::kEsc:
      // Esc does not leave: it brings the highlight to the way out.
      offlineSelection_ = kQuitToDos;
      break;
    default:
      break;
  }
  return true;
}

void SessionMenus::OnlinePass() {
  keys_.HideMouse();
  DrawMenuScreen(kOnlineMenuTitle);
  const int k = lists_.PickList(23, 1, onlineSelection_, "", kOnlineMenuItems);
  // The session may have ended while the list was up: its choice is void.
  if (hooks_.isLinkOpen && !hooks_.isLinkOpen()) return;
  // This comes after the link check, so a void choice is not remembered either.
  if (k >= 0 && k < kRememberLimit) onlineSelection_ = k;
  switch (k) {
    case kDiagnosticsMainMenu:
    case key::kEsc:
      // Must be set before the diagnostics start, as a session can end while they run. The next
      // pass sets it back to true.
      SetReturnToMenu(false);
      if (hooks_.runDiagnostics) hooks_.runDiagnostics();
      break;
    case kControllerSendFiles:
      if (hooks_.fetchFilesFromController) hooks_.fetchFilesFromController();
      break;
    case kRemoteSendFiles:
      if (hooks_.sendFilesToController) hooks_.sendFilesToController();
      break;
    case kOnlineSettings:
      if (hooks_.screenSettings) hooks_.screenSettings(25, 6);
      break;
    case kEndDiagnosticSession:
      keys_.Beep();
      lists_.windows().OpenWindow(25, 7, 56, 1, "", false);
      prompt_.SetPromptLine("");
      prompt_.SetCancelPrompt();
      // Only an answer of 1 disconnects. The highlight then returns to the first item for the next
      // session, and the loop goes on.
      if (questions_.AskYesNo(1, 0, kEndSessionQuestion) == 1) {
        if (hooks_.endSession) hooks_.endSession();
        keys_.ResetMouse();
        keys_.FlushKeys();
        onlineSelection_ = 0;
      }
      break;
    default:
      break;
  }
}

}  // namespace kv
