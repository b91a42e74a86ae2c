#pragma once
// The session loop: the Offline menu while no Controller link is open, the
// Online menu while one is, chosen afresh on every pass until the user
// quits to DOS. Whatever belongs to the link (dial, answer, the modem and
// site settings, file sends, the end of a session) comes in as hooks; an
// empty hook behaves as a link that is not there: nothing connects, nothing
// is saved.
#include <cstdint>
#include <functional>
#include <string_view>

#include "overlay/records/options_record.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"
#include "ui/keys.h"
#include "ui/menu_bar.h"
#include "ui/pick_list.h"
#include "ui/prompt_line.h"
#include "ui/questions.h"

namespace kv {

inline constexpr char kOfflineMenuTitle[] = "Remote KV - Remote Test Site Menu";
inline constexpr char kOfflineMenuItems[] =
    "Dial Controller$Answer Controller$Modem settings$Remote Site settings$Window settings$"
    "Quit, exit to DOS$";
inline constexpr char kOnlineMenuTitle[] = "Remote KV - Online Menu";
inline constexpr char kOnlineMenuItems[] =
    "Diagnostics Main Menu$Controller send files$Remote send files$Settings$"
    "Quit, end diagnostic session$";
inline constexpr char kEndSessionQuestion[] = "Do you want to disconnect and end the session";

enum OfflineItem : int {
  kDialController = 0,
  kAnswerController = 1,
  kModemSettings = 2,
  kSiteSettings = 3,
  kWindowSettingsItem = 4,
  kQuitToDos = 5,
};
enum OnlineItem : int {
  kDiagnosticsMainMenu = 0,
  kControllerSendFiles = 1,
  kRemoteSendFiles = 2,
  kOnlineSettings = 3,
  kEndDiagnosticSession = 4,
};

struct SessionHooks {
  std::function<bool()> isLinkOpen;
  // Dialogs at (column, row); 1 when a session is open / the settings saved.
  std::function<int(int x, int y)> dialController;
  std::function<int(int x, int y)> answerController;
  std::function<int(int x, int y)> modemSettings;
  std::function<int(int x, int y)> siteSettings;
  // 1 when saved. Empty: the Window Settings dialog of the interface.
  std::function<int(int x, int y, OptionsRecord& options)> windowSettings;
  std::function<void()> runDiagnostics;
  std::function<void()> fetchFilesFromController;
  std::function<void()> sendFilesToController;
  std::function<void(int x, int y)> screenSettings;
  std::function<void()> endSession;  // without a reboot
  // Writes the options file.
  std::function<void()> saveOptions;
  // The record in machine memory changed: colours and window options anew.
  std::function<void()> optionsChanged;
  // Whether a session ending now comes back to the menus (true) or
  // restarts the machine (false, while the diagnostics run).
  std::function<void(bool)> returnToMenu;
};

class SessionMenus {
 public:
  // Passes the loop makes at most before it ends as if Quit was chosen:
  // only a key source that never runs dry gets there.
  static constexpr int kMaxPasses = 1'000'000;
  // Selections at or above this are not remembered.
  static constexpr int kRememberLimit = 10;

  SessionMenus(KeyReader& keys, PromptLine& prompt, PickLists& lists, MenuSystem& menus,
               Questions& questions, pc::FarPtr options, SessionHooks hooks);

  // Until "Quit, exit to DOS".
  void Run();

  int offlineSelection() const { return offlineSelection_; }
  int onlineSelection() const { return onlineSelection_; }
  bool returnToMenu() const { return returnToMenu_; }

 private:
  // False when the user chose to quit.
  bool OfflinePass();
  void OnlinePass();
  void DrawMenuScreen(std::string_view title);
  void SetReturnToMenu(bool value);
  OptionsRecord Options();
  void StoreOptions(const OptionsRecord& options);
  void ClearLinkFields();

  KeyReader& keys_;
  PromptLine& prompt_;
  PickLists& lists_;
  MenuSystem& menus_;
  Questions& questions_;
  Screen& screen_;
  pc::Memory& memory_;
  pc::FarPtr options_;
  SessionHooks hooks_;
  int offlineSelection_ = 0;
  int onlineSelection_ = 0;
  bool returnToMenu_ = true;
};

}  // namespace kv
