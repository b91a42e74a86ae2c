#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/front_end.h"

namespace host {

struct ScriptCommand {
  enum class Kind { kKey, kType, kWait, kExpect, kAdvance, kDump, kScreenshot, kPanel, kQuit };
  Kind kind = Kind::kKey;
  int line = 0;
  std::vector<KeyStroke> keys;  // key: one stroke; type: one per character
  // wait/expect: the text as the screen shows it (UTF-8); type: the text as
  // written; dump: the file (empty: stdout); panel: the action.
  std::string text;
  int row = 0, col = 0;  // expect
  uint64_t ms = 0;       // wait timeout, advance
  int exitCode = 0;      // quit
};

struct Script {
  std::string name;
  std::vector<ScriptCommand> commands;
};

// Parses the line-based script language (see SCRIPTS.md). On error returns
// nullopt and sets `error` to "NAME:LINE: what is wrong".
std::optional<Script> ParseScript(std::string_view text, const std::string& name,
                                  std::string* error);

// The text with control bytes (C0, DEL, C1) and bytes that are no UTF-8
// shown as \xHH, so a message never carries them to the terminal.
std::string EscapeControls(std::string_view text);

inline constexpr uint64_t kDefaultWaitMs = 5000;
// How long keys may sit in the keyboard before the script gives up.
inline constexpr uint64_t kKeyDrainLimitMs = 10000;
// After the last command, a program that never waits for input is stopped
// after this long.
inline constexpr uint64_t kEndGraceMs = 2000;

// Runs a script from the machine's frame and idle calls, around an inner
// front end that keeps showing the screen. When the script ends it stops the
// machine (exitAtEnd) or leaves the inner front end in charge.
class ScriptRunner : public FrontEnd {
 public:
  ScriptRunner(Script script, FrontEnd& inner, bool exitAtEnd);

  void Frame(View& view) override;
  void Idle(View& view) override;
  // A machine that stopped on its own before the script ended: the checks
  // left are made against the last screen, and one that does not hold
  // fails the run (status 1).
  int Finish(View& view, int status) override;
  void Shutdown() override;

  // Where dumps and failure reports go (default stdout and stderr).
  void SetStreams(std::ostream& out, std::ostream& err);
  bool finished() const { return next_ >= script_.commands.size() && !waiting_; }
  // Called once when the script has ended and the machine goes on running
  // (not exitAtEnd): the keyboard is the user's from then on.
  void SetOnHandOver(std::function<void()> fn) { onHandOver_ = std::move(fn); }

 private:
  enum class Wait { kNone, kKeys, kText, kTime };

  void Step(View& view, bool idle);
  // Runs commands until one has to wait; false when that one is still waiting.
  bool Resume(View& view);
  void Start(View& view, const ScriptCommand& cmd);
  [[noreturn]] void Fail(View& view, const ScriptCommand& cmd, const std::string& what);
  void Report(View& view, const ScriptCommand& cmd, const std::string& what);
  // The expect check; empty when it holds, else what was found.
  std::optional<std::string> ExpectMismatch(View& view, const ScriptCommand& cmd);
  void Dump(View& view, const ScriptCommand& cmd);
  bool ScreenHas(View& view, const std::string& text);
  [[noreturn]] void Halt(const std::string& reason, int code);

  Script script_;
  FrontEnd& inner_;
  bool exitAtEnd_;
  std::ostream* out_;
  std::ostream* err_;
  size_t next_ = 0;  // the command after the current one
  bool waiting_ = false;
  Wait wait_ = Wait::kNone;
  size_t keyIndex_ = 0;  // next stroke of the current key/type command
  Ticks since_ = 0;      // when the current wait began
  Ticks endedAt_ = 0;    // when the last command finished (0: not yet)
  Ticks deadline_ = 0;
  bool shutDown_ = false;
  bool halted_ = false;  // the script itself stopped the machine
  std::function<void()> onHandOver_;
  bool handedOver_ = false;
  size_t passLimit_ = 0;
};

}  // namespace host
