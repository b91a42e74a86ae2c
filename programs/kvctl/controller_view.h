#pragma once
// The Controller as the terminal renderer and the script runner see it: the
// Remote's screen from the engine's model with a status line below it, and
// host keys going to the engine as BIOS key codes.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "host/view.h"
#include "host/panel_menu.h"
#include "programs/kvctl/transport.h"

namespace ctl {

// The Controller's own keys are the Remote's special keys, typed here;
// shorter forms leave a long status whole.
inline constexpr char kHotkeys[] = "^D Hang up ^C Chat ^S Pause ^R Reboot ^] Files/Quit";
inline constexpr char kHotkeysShort[] = "^D Hang up ^C Chat ^S Pause ^] Menu";
inline constexpr char kHotkeysShortest[] = "^] Menu";
inline constexpr char kControllerMenuTitle[] = "Controller";
// The Remote's Online menu: transfers are started from its dialogs.
inline constexpr char kOnlineMenuTitle[] = "Remote KV - Online Menu";
inline constexpr char kPickListPrompt[] = "Select option and press Enter or type first letter";
inline constexpr char kFetchTitle[] = "Copy Files From Controller to Remote";
inline constexpr char kSendTitle[] = "Copy Files From Remote to Controller";
// A dialog that does not come up, or stops asking, ends the typing here.
inline constexpr Millis kDialogTypingMs = 30000;
inline constexpr int kStatusRow = kScreenRows;  // below the Remote's 25 rows

// The status line: the status on the left, the longest key legend that
// leaves it whole on the right (cut only when even the shortest does not).
std::string StatusLine(const std::string& status, int columns);

// Ctrl-]: the Controller's own actions, as PanelAction takes them.
host::PanelMenu ControllerMenu();

class ControllerView : public host::View {
 public:
  // `now` gives the host clock in milliseconds.
  ControllerView(Engine& engine, Transport& transport, std::function<Millis()> now);

  host::ScreenView Screen() override;
  void Key(const host::KeyStroke& key) override;
  void Mouse(const host::MouseReport&) override {}
  host::Ticks Now() const override;
  // Keys still waiting for a reply the Remote acknowledged.
  size_t PendingKeyBytes() const override { return engine_.queuedKeys(); }
  // quit, hangup, refresh, reboot, and "fetch|send [DIR PATTERN DIR]".
  bool PanelAction(const std::string& action, std::string* message) override;
  // Once per loop pass: types a transfer dialog's next field when the
  // Remote's editor has reached it.
  void Pump();
  bool typing() const { return typing_.has_value(); }

  bool quitRequested() const { return quit_; }
  // brief: the latest news without the "Connected to" part, where there is news.
  std::string StatusText(bool brief = false) const;
  uint64_t droppedKeys() const { return droppedKeys_; }

 private:
  Engine& engine_;
  Transport& transport_;
  std::function<Millis()> now_;
  // A transfer dialog being filled in, one field at a time: keys typed
  // while the Remote waits for an answer are taken as keyboard checks.
  struct Typing {
    std::string title;
    std::vector<std::string> fields;
    size_t next = 0;
    Millis since = 0;
  };
  bool StartTransfer(bool fetch, const std::vector<std::string>& args, std::string* message);
  bool QueueText(const std::string& text);

  std::optional<Typing> typing_;
  std::string note_;  // for the status line, until the next action
  bool quit_ = false;
  uint64_t droppedKeys_ = 0;
};

}  // namespace ctl
