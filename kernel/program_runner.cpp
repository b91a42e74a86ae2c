/*
 * Turns a menu request into a command line, runs it through the OverlayLauncher on the DOS screen
 * and then brings the suite's screen back. RunProgram gets the command from BuildCommand, which
 * asks the user, takes the shell from COMSPEC or joins the option fields. The last command typed
 * is kept between calls as the next suggestion.
 */
#include "kernel/program_runner.h"

#include <algorithm>

#include "kernel/overlay_launcher.h"
#include "overlay/records/record_io.h"
#include "ui/fields.h"
#include "ui/keys.h"
#include "ui/prompt_line.h"
#include "ui/windows.h"

namespace kv {

ProgramRunner::ProgramRunner(WindowManager& windows, PromptLine& prompt, FieldEditor& fields,
                             KeyReader& keys, OverlayLauncher& launcher, std::string productName,
                             ProgramRunnerHooks hooks)
    : windows_(windows),
      prompt_(prompt),
      fields_(fields),
      keys_(keys),
      launcher_(launcher),
      productName_(std::move(productName)),
      hooks_(std::move(hooks)) {}

std::string ProgramRunner::Locate(const std::string& program) {
  // Only a bare name is searched; a drive or directory is taken as typed.
  if (program.find_first_of(":\\") != std::string::npos) return program;
  // When the search finds nothing the bare name goes back, and the file check in AskForProgram
  // turns it down.
  if (auto dir = launcher_.SearchProgram(program)) return *dir + program;
  return program;
}

bool ProgramRunner::AskForProgram(int x, int y, std::string* command) {
  windows_.OpenWindow(x, y + 2, 43, 1, kProgramNameTitle, false);
  prompt_.SetPromptLine("");
  bool found = false;
  for (int ask = 0; ask < kMaxAsks && !found; ++ask) {
    keys_.screen().UseInfoColor1();
    std::string text = lastCommand_;
    if (fields_.EditText(1, 0, kFieldWidth, text) == key::kEsc) break;
    // Everything from the first blank on is parameters, with the blank kept: "A.EXE /X" gives
    // "A.EXE" and " /X". Without a blank, npos makes the whole text the program.
    const size_t blank = text.find(' ');
    const std::string program = Locate(text.substr(0, blank));
    const std::string parameters = blank == std::string::npos ? "" : text.substr(blank);
    lastCommand_ = text;
    // lastCommand_ already holds the rejected text, so the next round offers it for correction.
    if (program.empty() || !launcher_.FileExists(program)) continue;
    *command = program + parameters;
    // Only the remembered copy is cut, to 79 characters; the command itself runs in full.
    lastCommand_ = command->substr(0, kLastCommandBytes - 1);
    found = true;
  }
  windows_.CloseWindow();
  return found;
}

bool ProgramRunner::BuildCommand(int x, int y, int request, const OptionsRecord& options,
                                 std::string* command, bool* shell) {
  *shell = false;
  if (request == kRunAProgram) return AskForProgram(x, y, command);
  if (request == kRunOsShell) {
    const std::string comspec = hooks_.comspec ? hooks_.comspec() : std::string();
    *command = comspec.empty() ? std::string(kShellCommand) : comspec;
    *shell = true;
    return true;
  }
  if (request < kRunUserProgram1 || request > kRunUserProgram4) return false;
  // Requests 2 to 5 become slots 0 to 3.
  const int slot = request - kRunUserProgram1;
  *command = std::string(FieldText(options.userProgram[slot])) + " " +
             std::string(FieldText(options.userParameters[slot]));
  return true;
}

int ProgramRunner::RunProgram(int x, int y, int request, const OptionsRecord& options) {
  std::string command;
  bool shell = false;
  // A cancelled request leaves before the screen is touched.
  if (!BuildCommand(x, y, request, options, &command, &shell)) return 0;
  auto print = [&](std::string_view text) {
    if (hooks_.printToStdout) hooks_.printToStdout(text);
  };
  if (hooks_.restoreDosScreen) hooks_.restoreDosScreen();
  if (shell) print("\r\nType 'EXIT' for " + productName_ + " \r\n");
  const bool started = launcher_.ExecProgram(command) == 0;
  print(started ? "\r\nPress any key for " + productName_ + " \r\n" : std::string(kProgramLoadError));
  keys_.Beep();
  // The wait comes after a failure too, and before the screen is rebuilt, so that the message can
  // be read.
  keys_.WaitAnyKey();
  if (hooks_.reinitScreen) hooks_.reinitScreen();
  if (hooks_.drawMenuScreen) hooks_.drawMenuScreen();
  return started ? 1 : 0;
}

}  // namespace kv
