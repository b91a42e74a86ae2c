#pragma once
// Starting the overlays: the command line that tells a child where the live
// OverlayBlock is, DOS EXEC with the service interrupt installed for the
// child, and recovery when an overlay cannot be loaded (the search along
// the current directory and PATH, the path prompt, the memory error).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

inline constexpr int kOverlayCount = 5;
inline constexpr std::string_view kPleaseWaitText = "Please wait...";
inline constexpr std::string_view kInsufficientMemoryText =
    "Insufficient memory to load overlay, press any key...";
inline constexpr std::string_view kEnterPathPrompt = "\263Enter path (ESC to cancel):";

// "KVOVL0" .. "KVOVL4"; empty for other numbers.
std::string_view OverlayName(int overlay);
// programDirectory + name + ".EXE" + " /S:" segment + " /O:" offset, both
// unsigned decimal without leading zeros.
std::string OverlayCommandLine(std::string_view programDirectory, int overlay, pc::FarPtr block);

// What the launcher leaves to the interface.
struct LauncherHooks {
  // Shows a prompt-line text ("Please wait...").
  std::function<void(std::string_view text)> promptLine;
  // Row 24 in white on red with kInsufficientMemoryText, a beep, and any
  // key under a prompt hold.
  std::function<void()> memoryError;
  // The path prompt (kEnterPathPrompt, a beep, the field at column 30 of
  // row 24, 24 wide) editing `dir`, which holds programDirectory; false
  // when the user pressed Esc.
  std::function<bool(std::string* dir)> askPath;
};

class OverlayLauncher {
 public:
  static constexpr uint16_t kExecAreaSize = 512;
  static constexpr uint16_t kPathField = 16;     // NUL-terminated program path
  static constexpr size_t kPathFieldSize = 112;  // up to the tail
  static constexpr uint16_t kTailField = 128;    // count, text, CR
  static constexpr size_t kMaxTail = 126;
  static constexpr uint16_t kFcbField = 256;     // both FCB pointers, zero-filled
  static constexpr size_t kMaxDirectory = 60;    // programDirectory without its NUL
  static constexpr uint8_t kServiceVector = 0xFE;
  // Load attempts of one RunOverlay: each search or prompt answer may
  // change the directory, but a run never loops for good.
  static constexpr int kMaxAttempts = 16;
  static constexpr int kMaxPathEntries = 64;
  static constexpr size_t kMaxEnvironment = 32768;

  // `execArea`: kExecAreaSize bytes of the main program's memory.
  // `liveBlock`: where the live OverlayBlock is; a child may move it
  // (MoveOverlayBlock) and must move it back before it ends. `mainPsp`:
  // the main program's PSP, whose environment holds PATH.
  OverlayLauncher(pc::Memory& memory, pc::Cpu& cpu, uint16_t mainPsp, pc::FarPtr execArea,
                  pc::FarPtr& liveBlock, LauncherHooks hooks);

  // The service dispatcher's entry, put on interrupt FEh while a child
  // runs; a null address leaves the vector as it is.
  void SetDispatcher(pc::FarPtr dispatcher) { dispatcher_ = dispatcher; }

  // Runs overlay `overlay` (0..4) on the live block; false when it could
  // not be started (memory error, or the user gave up at the path prompt).
  bool RunOverlay(int overlay);

  // EXEC of "path[ |/]arguments": 0, or the DOS error. A path that does
  // not fit the execution block's path field or a tail over 126
  // characters is refused with error 13 (invalid data) before DOS is asked.
  uint16_t ExecProgram(std::string_view commandLine);

  // After a failed load of `path`: true when the caller should try again
  // (programDirectory may have changed), false to give up.
  bool HandleLoadFailure(uint16_t code, std::string_view path);

  // The directory ("C:\DIAG\") holding `fileName` in the current directory
  // or along PATH, first found.
  std::optional<std::string> SearchProgram(std::string_view fileName);

  std::string ProgramDirectory();
  void SetProgramDirectory(std::string_view dir);

  // Whether DOS finds a file at `path`, without touching the caller's DTA.
  bool FileExists(std::string_view path);
  // A variable of an environment block (0: the main program's), its name
  // matched without regard to case; "" when it has none.
  std::string EnvironmentValue(std::string_view name, uint16_t envSeg = 0);

 private:
  // "C:\DIR\" for a directory as written (relative, drive-relative or
  // absolute); nothing when the drive is unknown or it does not fit
  // programDirectory.
  std::optional<std::string> AbsoluteDirectory(std::string_view dir);
  std::optional<std::string> CurrentDirectory(char driveLetter);
  char CurrentDrive();
  bool AskForDirectory();
  pc::FarPtr Area(uint16_t offset) const {
    return pc::FarPtr{uint16_t(execArea_.off + offset), execArea_.seg};
  }

  pc::Memory& memory_;
  pc::Cpu& cpu_;
  uint16_t mainPsp_;
  pc::FarPtr execArea_;
  pc::FarPtr& liveBlock_;
  LauncherHooks hooks_;
  pc::FarPtr dispatcher_{};
};

}  // namespace kv
