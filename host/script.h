#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/front_end.h"

namespace host {

struct ScriptCommand {
  enum class Kind { kKey, kType, kWait, kExpect, kAdvance, kDump, kPanel, kQuit };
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
  void Shutdown() override;

  // Where dumps and failure reports go (default stdout and stderr).
  void SetStreams(std::ostream& out, std::ostream& err);
  bool finished() const { return next_ >= script_.commands.size() && !waiting_; }

 private:
  enum class Wait { kNone, kKeys, kText, kTime };

  void Step(View& view, bool idle);
  // Runs commands until one has to wait; false when that one is still waiting.
  bool Resume(View& view);
  void Start(View& view, const ScriptCommand& cmd);
  [[noreturn]] void Fail(View& view, const ScriptCommand& cmd, const std::string& what);
  bool ScreenHas(View& view, const std::string& text);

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
  size_t passLimit_ = 0;
};

}  // namespace host
