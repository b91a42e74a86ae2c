#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "pc/dos/dos_state.h"
#include "pc/profile/profile.h"

namespace pc::dos {

class KernelLayout;
class MemoryArena;
class ModuleLoader;
class ProcessManager;
class FileSystem;

// What the machine boots into.
struct BootRequest {
  bool shell = false;             // COMMAND.COM /P instead of the suite
  std::string program = "C:\\RKV\\RKV.EXE";
  std::vector<std::string> args;  // the start-up program's command line
  std::vector<std::pair<char, std::filesystem::path>> drives;  // --drive X=DIR
  std::filesystem::path driveC;   // the machine directory's C/
  std::filesystem::path moduleDir;  // where program modules are built
  std::filesystem::path orderIndex;  // directory entry order between runs (empty: none kept)
};

// The disk operating system: kernel tables in memory, the INT 20h-2Fh
// services, and the first program. It sits on the BIOS like a real DOS and
// talks to the machine only through memory, interrupts and ports.
class Dos {
 public:
  Dos(Memory& mem, Ports& ports, Cpu& cpu, Clock& clock, const Profile& profile);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Lets time pass while DOS waits for console input (the machine's idle).
  void SetIdle(std::function<void()> idle) { idle_ = std::move(idle); }

  // Lays down the kernel, maps the drives, installs the suite and the
  // vectors. False with a message when a drive cannot be mapped.
  bool Start(const BootRequest& req, std::string* error);
  // Runs the first program; returns its exit code, or -1 with `failure`
  // saying why when neither it nor the shell could be started.
  int RunFirstProgram(const BootRequest& req, std::string* failure = nullptr);

  DosState& state() { return state_; }
  KernelLayout& kernel() { return *kernel_; }
  MemoryArena& arena() { return *arena_; }
  ProcessManager& processes() { return *processes_; }
  FileSystem& files() { return *files_; }
  uint32_t owner() const { return owner_; }
  // The master environment block; resident programs loaded at boot copy it.
  uint16_t masterEnvironment() const { return masterEnv_; }

  void Int21(Regs& r);
  // Fault: EXEC of a program file of this name fails with `code`.
  void SetExecFault(const std::string& name, uint16_t code);

 private:
  // dos_console.cpp
  bool ConsoleInt21(Regs& r);
  uint16_t WaitKey();       // BIOS key word, raising INT 28h while it waits
  bool KeyReady();
  void PutChar(uint8_t c);  // through INT 29h
  void ConsoleOut(uint8_t c);  // cooked: a tab becomes blanks
  int CursorColumn();
  void BufferedInput(Regs& r);
  void ControlC();     // ^C shown, INT 23h raised
  void CheckBreak();   // a Ctrl-C waiting in the keyboard is acted on
  // dos_time.cpp
  bool TimeInt21(Regs& r);
  void InitDate();
  void CatchUpMidnight();
  // dos.cpp
  bool MiscInt21(Regs& r);
  void InstallVectors();
  void InstallSuite(const BootRequest& req);
  uint16_t BuildMasterEnvironment();
  void DefaultCriticalError(Regs& r);

  Memory& mem_;
  Ports& ports_;
  Cpu& cpu_;
  Clock& clock_;
  const Profile& profile_;
  uint32_t owner_;
  DosState state_;
  std::function<void()> idle_;
  std::unique_ptr<KernelLayout> kernel_;
  std::unique_ptr<MemoryArena> arena_;
  std::unique_ptr<ModuleLoader> loader_;
  std::unique_ptr<ProcessManager> processes_;
  std::unique_ptr<FileSystem> files_;
  uint16_t masterEnv_ = 0;
  std::vector<std::pair<std::string, uint16_t>> execFaults_;
  // Software clock for machines without an RTC: days since 1980-01-01 and
  // the tick count at which the time of day was last set.
  int32_t days_ = 0;         // days since 1980-01-01, DOS's own date
  int pendingScan_ = -1;     // second byte of an extended key for 01h/07h/08h
  std::function<void(uint8_t)> consoleTap_;

 public:
  // Sees every character DOS writes to the console (tests, capture).
  void SetConsoleTap(std::function<void(uint8_t)> tap) { consoleTap_ = std::move(tap); }
};

}  // namespace pc::dos
