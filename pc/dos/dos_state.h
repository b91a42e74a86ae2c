#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "pc/core/regs.h"
#include "pc/profile/profile.h"

namespace pc::dos {

// The kernel's own variables that several parts of DOS share. In a real DOS
// these live in the kernel's data segment; programs reach them only through
// INT 21h, so they are kept here.
struct DosState {
  DosVersion version = DosVersion::k330;
  uint8_t major = 3, minor = 30;  // as INT 21h AH=30h reports
  uint16_t currentPsp = 0;
  FarPtr dta;                     // current disk transfer area
  uint8_t currentDrive = 2;       // 0 = A:
  bool breakCheck = false;        // INT 21h 33h
  bool verify = false;
  uint16_t lastExitCode = 0;      // AH = how (0 normal, 1 Ctrl-C, 2 critical error, 3 TSR), AL = code
  uint16_t inDosLevel = 0;        // re-entry count, as the InDOS flag
  uint64_t idleCalls = 0;         // INT 28h calls DOS made while waiting for input
  uint16_t lastError = 0;         // for INT 21h 59h
};

}  // namespace pc::dos
