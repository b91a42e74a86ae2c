#pragma once
// "Run a program", the OS shell and the four user programs of the Other
// menu: the command is built (asked for, from COMSPEC, or from the options),
// DOS gets its own screen back for the run, and after a key the suite's
// screen is built again.
#include <functional>
#include <string>
#include <string_view>

#include "overlay/records/options_record.h"

namespace kv {

class FieldEditor;
class KeyReader;
class OverlayLauncher;
class PromptLine;
class WindowManager;

inline constexpr char kProgramNameTitle[] = "Program Name";
inline constexpr char kShellCommand[] = "\\COMMAND.COM";
inline constexpr char kProgramLoadError[] = "\r\nError loading program\r\n";

enum RunRequest : int {
  kRunAProgram = 0,
  kRunOsShell = 1,
  kRunUserProgram1 = 2,  // .. 5
  kRunUserProgram4 = 5,
};

struct ProgramRunnerHooks {
  std::function<void()> restoreDosScreen;
  std::function<void(std::string_view text)> printToStdout;
  // InitKernel without the records: the screen saved again, text mode set.
  std::function<void()> reinitScreen;
  std::function<void()> drawMenuScreen;
  // The value of the master environment's COMSPEC, empty when it has none.
  std::function<std::string()> comspec;
};

class ProgramRunner {
 public:
  static constexpr int kFieldWidth = 40;
  static constexpr size_t kLastCommandBytes = 80;
  // Names asked for before "Run a program" gives up as if cancelled.
  static constexpr int kMaxAsks = 1000;

  ProgramRunner(WindowManager& windows, PromptLine& prompt, FieldEditor& fields, KeyReader& keys,
                OverlayLauncher& launcher, std::string productName, ProgramRunnerHooks hooks);

  // 1 when the program was started, 0 when cancelled or EXEC failed.
  int RunProgram(int x, int y, int request, const OptionsRecord& options);

  // The command for `request`; false when the user cancelled. `shell` is
  // set for the OS shell.
  bool BuildCommand(int x, int y, int request, const OptionsRecord& options, std::string* command,
                    bool* shell);

  const std::string& lastCommand() const { return lastCommand_; }

 private:
  bool AskForProgram(int x, int y, std::string* command);
  // The program as typed, or where the current directory or PATH has it
  // when no drive or directory was typed.
  std::string Locate(const std::string& program);

  WindowManager& windows_;
  PromptLine& prompt_;
  FieldEditor& fields_;
  KeyReader& keys_;
  OverlayLauncher& launcher_;
  std::string productName_;
  ProgramRunnerHooks hooks_;
  std::string lastCommand_;
};

}  // namespace kv
