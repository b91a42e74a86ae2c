#pragma once
// RKV's DOS critical-error (INT 24h) handler and the disk-error flag. The
// handler asks on screen row 24 whether to retry; after an abort the flag
// makes the file services fail quietly until a service that clears it, so
// an overlay's loop over a bad disk ends without a flood of prompts.
#include <cstdint>
#include <string>

#include "pc/core/cpu.h"
#include "pc/core/regs.h"
#include "ui/screen.h"

namespace kv {

// Set when the user aborted a disk error.
class DiskErrorFlag {
 public:
  bool IsSet() const { return value_ != 0; }
  uint16_t value() const { return value_; }
  void Set() { value_ = 1; }
  void Clear() { value_ = 0; }

 private:
  uint16_t value_ = 0;
};

// INT 24h handler answers (AL on return).
inline constexpr uint8_t kCritIgnore = 0;
inline constexpr uint8_t kCritRetry = 1;
inline constexpr uint8_t kCritFail = 3;

// "Error reading drive A:" and the like, for drive 0 = A.
std::string DiskErrorText(int drive, bool write);

class DiskErrorHandler {
 public:
  static constexpr int kPromptRow = 24;
  static constexpr uint8_t kPromptAttribute = 0x4F;  // white on red
  static constexpr int kTextCentre = 34;
  // Keys that are no answer before the prompt gives up as if Esc was
  // pressed: a stuck key or a runaway feed cannot keep DOS waiting forever.
  static constexpr int kMaxIgnoredKeys = 4096;

  DiskErrorHandler(Screen& screen, DiskErrorFlag& flag);
  ~DiskErrorHandler();
  DiskErrorHandler(const DiskErrorHandler&) = delete;
  DiskErrorHandler& operator=(const DiskErrorHandler&) = delete;

  // Points INT 24h at a handler stub written at `stubAt` (Cpu::kStubSize
  // bytes of RKV's own memory), keeping the vector it replaces.
  void Install(pc::FarPtr stubAt);
  // Puts the replaced vector back. Also done by the destructor.
  void Remove();
  bool installed() const { return owner_ != 0; }

  // The handler itself, as DOS calls it: AH bit 0 = write, bit 3 = fail
  // allowed, AL = drive (0 = A). Answers in AL.
  void Handle(pc::Regs& r);

 private:
  // Shows the prompt, waits for Enter or Esc and restores the row.
  bool AskRetry(int drive, bool write);
  int ReadKey();

  Screen& screen_;
  DiskErrorFlag& flag_;
  uint32_t owner_ = 0;
  pc::FarPtr saved_{};
};

}  // namespace kv
