#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/command/dos_api.h"
#include "modules/command/env_block.h"

namespace cmd {

// Bounds on work driven by outside data.
inline constexpr size_t kBatchLineLimit = 10000;  // lines one batch run may execute
inline constexpr size_t kBatchDepthLimit = 16;    // CALL nesting
inline constexpr size_t kMaxBatchBytes = 65536;
inline constexpr size_t kMinMasterEnvironment = 256;

// The command interpreter: the prompt, the built-in commands, batch files
// and running programs, all through a DosApi.
class Shell {
 public:
  explicit Shell(DosApi& dos) : dos_(dos) {}

  // Runs with the interpreter's own command tail ("/P", "/C DIR", "/K X")
  // and returns the exit code.
  int Run(std::string_view tail);
  // One command line as typed; batch files it starts run before it returns.
  void Execute(std::string_view line);

  uint8_t errorLevel() const { return errorLevel_; }
  bool echoOn() const { return echo_; }
  bool exitRequested() const { return exit_; }

  static bool IsBuiltin(std::string_view upperName);

 private:
  struct Batch {
    std::string path;
    std::vector<std::string> lines;
    std::vector<std::string> params;  // %0.. before any SHIFT
    size_t shift = 0;
    size_t next = 0;
  };

  // Runs `work`; a Ctrl-C that breaks it off ends the command and its batch.
  void Breakable(const std::function<void()>& work);
  void RunBatches();
  void RunLine(std::string_view line);     // with redirection
  void RunSimple(std::string_view line);   // one command, no redirection
  void ShowPrompt();
  std::string CurrentPath(int drive);      // "C:\DOS"
  std::string CwdOf(int drive);

  void Print(std::string_view text);
  void PrintLine(std::string_view text);

  // Environment.
  EnvironmentBlock LoadEnvironment(size_t* capacity);
  std::optional<std::string> Var(std::string_view name);
  bool SetVariable(std::string_view name, std::string_view value);

  // Programs and batch files.
  void RunExternal(const std::string& name, std::string_view rest);
  void StartBatch(const std::string& path, const std::string& name, std::string_view rest);
  bool Exists(std::string_view path);
  bool IsDirectory(std::string_view path);
  std::vector<FindEntry> FindAll(std::string_view pattern, uint8_t attr);
  bool ReadWholeFile(std::string_view path, std::string* text, size_t limit);
  // `toEndOfText`: stop at the first Ctrl-Z, as a copy from a device does.
  bool CopyOneFile(const std::string& from, const std::string& to, uint16_t outHandle,
                   bool toEndOfText = false);
  void CopyFromDevice(const std::vector<std::string>& args);
  void ChangeDrive(uint8_t drive);
  void GiveUpIfAborted();
  bool Dos5Messages();
  // A command given the wrong number of arguments, in the version's words.
  void ParameterCountError(const std::vector<std::string>& args, size_t least, size_t most);
  bool AskYesNo(std::string_view question);

  // Built-in commands: `rest` is the text after the command word.
  void Dir(std::string_view rest);
  void ChDir(std::string_view rest);
  void MkDir(std::string_view rest);
  void RmDir(std::string_view rest);
  void Del(std::string_view rest);
  void Ren(std::string_view rest);
  void Copy(std::string_view rest);
  void Type(std::string_view rest);
  void Ver();
  void Vol(std::string_view rest);
  void Set(std::string_view rest);
  void Path(std::string_view rest);
  void Prompt(std::string_view rest);
  void Echo(std::string_view rest);
  void Pause();
  void Exit();
  void Goto(std::string_view rest);
  void If(std::string_view rest);
  void Shift();
  void Call(std::string_view rest);

  DosApi& dos_;
  bool permanent_ = false;
  bool exit_ = false;
  bool echo_ = true;
  bool echoBeforeBatch_ = true;
  bool calling_ = false;
  bool atTop_ = false;       // the screen was just cleared: no blank line before the prompt
  int lostDrive_ = -1;       // made current though its disk could not be read
  uint8_t errorLevel_ = 0;
  std::vector<Batch> batches_;
  size_t batchLinesRun_ = 0;
};

}  // namespace cmd
