#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/core/cpu.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_state.h"

namespace pc::dos {

// Injectable drive faults.
enum class DriveFault : uint8_t {
  kNone,
  kNotReady,        // every access
  kWriteProtected,  // writes
  kReadError,       // reads
  kGeneralFailure,  // every access
  kDiskFull,        // writes beyond a byte budget are short
};

// Where on the disk the failing access was (INT 24h AH bits 1-2).
enum class DiskArea : uint8_t { kSystem = 0, kFat = 1, kDirectory = 2, kData = 3 };

// INT 24h error codes (DI low byte).
inline constexpr uint8_t kCritWriteProtect = 0x00;
inline constexpr uint8_t kCritNotReady = 0x02;
inline constexpr uint8_t kCritWriteFault = 0x0A;
inline constexpr uint8_t kCritReadFault = 0x0B;
inline constexpr uint8_t kCritGeneralFailure = 0x0C;

// Drive faults and the INT 24h dialogue with the program's handler.
class CriticalErrors {
 public:
  static constexpr int kMaxRetries = 64;

  CriticalErrors(Cpu& cpu, DosState& state) : cpu_(cpu), state_(state) {}

  // `times` counts the accesses that fail (-1 = all). For kDiskFull it is
  // the number of bytes that still fit (-1 = none).
  void SetFault(int drive, DriveFault kind, int times);
  void ClearFault(int drive) { faults_[size_t(drive)] = {}; }

  // Before an access: when a fault applies, asks INT 24h and honours the
  // answer (ignore, bounded retry, abort through the hook, fail). Returns
  // kErrNone when the access may go on, else the error for the call.
  DosError Check(int drive, bool write, DiskArea area, bool noMedium, bool writeProtectedMedium);

  // Bytes left before the disk is full, when a disk-full fault is set.
  std::optional<uint64_t> Budget(int drive) const;
  void Spend(int drive, uint64_t bytes);

  // The fault a raw sector access meets (no INT 24h for INT 25h/26h):
  // the INT 24h-style code, or -1.
  int SectorFault(int drive, bool write);

  std::function<void()> abortProgram;  // terminates the current program
  FarPtr deviceHeader;                 // BP:SI given to the handler

 private:
  struct Fault {
    DriveFault kind = DriveFault::kNone;
    int times = 0;
    uint64_t budget = 0;
  };
  int Hit(int drive, bool write);  // code of the fault met now, counting it; -1 none
  uint8_t Raise(int drive, bool write, DiskArea area, uint8_t code);
  bool FailAllowed() const;

  Cpu& cpu_;
  DosState& state_;
  std::array<Fault, 26> faults_{};
};

}  // namespace pc::dos
