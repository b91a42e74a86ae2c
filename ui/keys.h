#pragma once
// The key reader: keys from the BIOS keyboard service (INT 16h 01h/00h, the
// two calls a Controller session also feeds), the mouse through INT 33h
// with a cursor the program draws itself, the help key and the menu-bar
// jump. Codes: a character key gives its character, a key without one
// 256 + its scan code; 24 means the mouse moved, 25 a click on nothing.
#include <cstdint>
#include <functional>

#include "overlay/key_codes.h"
#include "pc/core/regs.h"
#include "ui/screen.h"
#include "ui/sound.h"

namespace kv {

// The letter an Alt+letter code stands for (by keyboard row, from scan code
// 10h), or 0 for codes outside 272..306 and the unused positions.
uint8_t AltLetter(int code);

// What the rest of the interface tells the reader. An empty hook means
// "no": no jump pending, no menu matches, no session, no help.
struct InputHooks {
  std::function<bool()> menuJumpPending = {};
  // Sets the jump when an enabled menu-bar name starts with `letter`.
  std::function<bool(uint8_t letter)> jumpToLetter = {};
  // A left click on row 0 at `column`: sets the jump when it hits an
  // enabled menu-bar item.
  std::function<bool(int column)> jumpToBarColumn = {};
  std::function<bool()> controllerSession = {};
  std::function<void()> showHelp = {};
  std::function<void()> continuousRefresh = {};  // the link sends every screen change
  std::function<bool()> soundOn = {};            // the options' `sound`; empty = on
  std::function<void()> controllerBeep = {};
};

struct MouseCell {
  int column = 0;  // relative to the current window, 255 when outside
  int row = 0;
};

class KeyReader {
 public:
  static constexpr uint8_t kIret = 0xCF;
  static constexpr int kClickFirstMs = 150;  // first poll that finds the button down
  static constexpr int kClickRepeatMs = 10;  // the button was already down
  static constexpr int kMaxDrain = 256;      // keys a flush consumes at most
  // Polls in a row with the machine's clock standing still (the BIOS tick
  // count unchanged) after which a wait for a key gives up with Esc: only a
  // stuck source reaches it. While the clock runs the machine is alive and
  // its user has simply not typed yet, however long that takes.
  static constexpr uint64_t kDefaultMaxWaitPolls = 40'000'000;
  static constexpr uint64_t kNoPollBound = UINT64_MAX;

  // `overlayBlock`: where the mouse position is published (segment 0: not
  // published).
  KeyReader(Screen& screen, Sound& sound, pc::FarPtr overlayBlock = {});

  void SetHooks(InputHooks hooks) { hooks_ = std::move(hooks); }
  const InputHooks& hooks() const { return hooks_; }
  // At most this many polls per wait, clock or no clock (for tests).
  void SetMaxWaitPolls(uint64_t polls) { maxWaitPolls_ = polls; }
  void SetMaxStillPolls(uint64_t polls) { maxStillPolls_ = polls; }

  int PeekKey();
  int GetKey();
  int GetKeyUpper();
  void FlushKeys();
  bool CheckEscape();
  int WaitAnyKey();
  // The key to hand back, without reading anything new (0 = none).
  int pendingKey() const { return pending_; }

  // While set, a pending menu jump no longer turns every key into Esc, and
  // Alt+letters and bar clicks set no new one: for error prompts that must
  // be answered by the user, not by the jump. Gives the previous setting.
  bool SetIgnoreMenuJump(bool on);

  // The wait in progress (or the next one) ends with Esc: what it waited
  // for is gone, as a Controller session that ended under a menu.
  void CancelWait() { cancelWait_ = true; }

  bool ResetMouse();
  // Removes the cursor and stops polling until the next ResetMouse.
  void HideMouse();
  bool mouseOn() const { return screen_.state().mouseEnabled != 0; }
  MouseCell GetMouseCell() const { return {mouseWindowColumn_, mouseWindowRow_}; }
  int mouseColumn() const { return mouseColumn_; }
  int mouseRow() const { return mouseRow_; }
  // Takes the drawn cursor off the screen (before output changes it).
  void RemoveMouseCursor();
  void ShowMouseCursor();

  bool HelpAllowed() const;
  bool ControllerSession() const { return hooks_.controllerSession && hooks_.controllerSession(); }
  // 1000 Hz for 175 ms when sound is on.
  void Beep();

  Screen& screen() { return screen_; }
  pc::FarPtr overlayBlock() const { return live_ ? *live_ : overlayBlock_; }
  // The mouse position goes wherever `*live` points from now on.
  void FollowBlock(const pc::FarPtr* live) { live_ = live; }
  Sound& sound() { return sound_; }

 private:
  int Poll();
  // INT 16h 01h then 00h: the key's code, or 0 when none is waiting.
  int ReadKeyboard();
  int PollMouse();
  int InterpretClick(int column, int row);
  void PublishMouse();
  pc::Regs Mouse(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0);
  bool DriverPresent();

  Screen& screen_;
  Sound& sound_;
  pc::FarPtr overlayBlock_;
  const pc::FarPtr* live_ = nullptr;
  InputHooks hooks_;
  uint64_t maxWaitPolls_ = kNoPollBound;
  uint64_t maxStillPolls_ = kDefaultMaxWaitPolls;
  int pending_ = 0;
  bool ignoreJump_ = false;
  bool cancelWait_ = false;
  // Mouse state.
  int lastButtons_ = 0;
  int mouseColumn_ = 0, mouseRow_ = 0;
  int mouseWindowColumn_ = 0, mouseWindowRow_ = 0;
  bool cursorShown_ = false;
  int cursorColumn_ = 0, cursorRow_ = 0;
  uint8_t savedAttribute_ = 0;
};

// Reads keys past a pending menu jump for as long as it lives.
class IgnoreMenuJump {
 public:
  explicit IgnoreMenuJump(KeyReader& keys) : keys_(keys), before_(keys.SetIgnoreMenuJump(true)) {}
  ~IgnoreMenuJump() { keys_.SetIgnoreMenuJump(before_); }
  IgnoreMenuJump(const IgnoreMenuJump&) = delete;
  IgnoreMenuJump& operator=(const IgnoreMenuJump&) = delete;

 private:
  KeyReader& keys_;
  bool before_;
};

}  // namespace kv
