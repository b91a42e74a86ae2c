#pragma once
// The Controller as the terminal renderer and the script runner see it: the
// Remote's screen from the engine's model with a status line below it, and
// host keys going to the engine as BIOS key codes.
#include <functional>
#include <string>

#include "controller/engine.h"
#include "pc/host/machine_view.h"
#include "programs/kvctl/transport.h"

namespace ctl {

// The Controller's own keys are the Remote's special keys, typed here.
inline constexpr char kHotkeys[] = "^D Hang up ^C Chat ^S Pause/refresh ^R Reboot ^] Quit";
inline constexpr int kStatusRow = kScreenRows;  // below the Remote's 25 rows

class ControllerView : public pc::MachineView {
 public:
  // `now` gives the host clock in milliseconds.
  ControllerView(Engine& engine, Transport& transport, std::function<Millis()> now);

  pc::ScreenView Screen() override;
  void Key(const pc::KeyStroke& key) override;
  void Mouse(const pc::MouseReport&) override {}
  pc::Ticks Now() const override;
  // Keys still waiting for a reply the Remote acknowledged.
  size_t PendingKeyBytes() const override { return engine_.queuedKeys(); }
  // quit, hangup, refresh.
  bool PanelAction(const std::string& action, std::string* message) override;

  bool quitRequested() const { return quit_; }
  std::string StatusText() const;
  uint64_t droppedKeys() const { return droppedKeys_; }

 private:
  Engine& engine_;
  Transport& transport_;
  std::function<Millis()> now_;
  bool quit_ = false;
  uint64_t droppedKeys_ = 0;
};

}  // namespace ctl
