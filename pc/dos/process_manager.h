#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "pc/core/regs.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_state.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/module_loader.h"
#include "pc/dos/psp.h"

namespace pc::dos {

// How a program ended, as INT 21h 4Dh reports it in AH.
enum ExitType : uint8_t { kExitNormal = 0, kExitCtrlC = 1, kExitCriticalError = 2, kExitResident = 3 };

// Thrown by the terminate functions (INT 20h, INT 21h 00h/4Ch/31h, INT 27h,
// Ctrl-C, an aborted critical error) and caught by the EXEC that started
// the program: the C++ form of DOS abandoning the program's stack.
struct ProgramExit {
  uint8_t code = 0;
  ExitType type = kExitNormal;
};

// Processes: memory blocks (48h-4Ah, 58h), EXEC (4B00h), termination
// (00h, 4Ch, 31h, INT 20h, INT 27h), 4Dh, the current PSP (50h, 51h, 62h)
// and 26h.
class ProcessManager {
 public:
  static constexpr int kMaxDepth = 16;          // nested EXECs
  static constexpr uint16_t kMinProgramParas = 0x40;  // PSP and a little room

  ProcessManager(Memory& mem, Cpu& cpu, Clock& clock, Ports& ports, DosState& state,
                 MemoryArena& arena, ModuleLoader& loader);
  ~ProcessManager();
  ProcessManager(const ProcessManager&) = delete;
  ProcessManager& operator=(const ProcessManager&) = delete;

  // Set by the integrator. The file system turns a DOS path into the full
  // DOS path ("C:\RKV\RKV.EXE") and the host file (error 2 or 3 when absent).
  std::function<DosError(std::string_view dosPath, std::string* fullDosPath,
                         std::filesystem::path* hostPath)>
      resolveProgram;
  // Called with the child's PSP after it is built and made current, before
  // the program runs. The child's job file table is a copy of the parent's:
  // the file system takes a reference on each inherited handle here (and
  // drops those opened not to be inherited).
  std::function<void(uint16_t psp)> onStart;
  // Called when a process ends (not when it stays resident): close its files.
  std::function<void(uint16_t psp)> onExit;

  // INT 21h: true when the function is one of ours.
  bool Int21(Regs& r);
  void Int20(Regs& r);
  void Int27(Regs& r);
  // The default Ctrl-C handler: ends the current program with type 1.
  void Int23(Regs& r);
  // Ends the current program; never returns. The default Ctrl-C action
  // (INT 23h) is Terminate(0, kExitCtrlC); an aborted critical error is
  // Terminate(code, kExitCriticalError).
  [[noreturn]] void Terminate(uint8_t code, ExitType type);

  // EXEC load-and-execute. `envSeg` 0 gives the child a copy of the current
  // process's environment. `fcb1`/`fcb2` are 16-byte FCB images to copy, or
  // null to parse them from the tail. The exit code goes to lastExitCode.
  DosError Exec(std::string_view dosPath, uint16_t envSeg, std::string_view tail,
                const uint8_t* fcb1 = nullptr, const uint8_t* fcb2 = nullptr);
  // The first program: its own parent. Its environment is a copy of
  // `envSeg` (the master environment, which it comes to own) with its path.
  // Returns its exit code (AL), or -error when it could not be started.
  int RunRoot(std::string_view dosPath, std::string_view tail, uint16_t envSeg);

  // Where INT 22h points while a child runs (the "return into the parent"
  // address); PSP:0000 of the parent when unset.
  void SetTerminateAddress(FarPtr p) { terminateAddress_ = p; }
  void SetMinimumProgramParas(uint16_t paras) { minProgramParas_ = paras; }
  int depth() const { return depth_; }
  // How the first EXEC made by the root program since RunRoot went (its
  // start-up command when the root is COMMAND /C); kErrNone before one.
  DosError firstChildResult() const { return firstChildResult_; }

 private:
  struct Frame;
  DosError Run(std::string_view dosPath, uint16_t envSeg, std::string_view tail,
               const uint8_t* fcb1, const uint8_t* fcb2, bool root, int* exitCode);
  void Exec4B(Regs& r);
  void CreatePsp(uint16_t seg);
  [[noreturn]] void KeepResident(uint8_t code, uint32_t paras);
  Jft ParentJft(uint16_t parent);
  FarPtr ReadFar(uint16_t seg, uint16_t off);

  Memory& mem_;
  Cpu& cpu_;
  Clock& clock_;
  Ports& ports_;
  DosState& state_;
  MemoryArena& arena_;
  ModuleLoader& loader_;
  FarPtr terminateAddress_;
  uint16_t minProgramParas_ = kMinProgramParas;
  int depth_ = 0;
  bool firstChildTried_ = false;
  DosError firstChildResult_ = kErrNone;
  // Modules that must stay mapped: resident programs (their handlers are
  // still hooked) and programs left by a machine-level exception, whose
  // exception object may live in the module until it is caught.
  std::vector<std::unique_ptr<LoadedModule>> resident_;
  std::vector<std::unique_ptr<LoadedModule>> abandoned_;
};

}  // namespace pc::dos
