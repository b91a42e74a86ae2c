#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/core/memory.h"
#include "pc/core/regs.h"
#include "pc/profile/profile.h"

namespace pc::dos {

// Offsets in the program segment prefix.
inline constexpr uint16_t kPspSize = 0x100;
inline constexpr uint16_t kPspMemTop = 0x02;       // first segment past the program's block
inline constexpr uint16_t kPspCall5 = 0x05;        // far call to the CP/M-style entry
inline constexpr uint16_t kPspInt22 = 0x0A;        // terminate address
inline constexpr uint16_t kPspInt23 = 0x0E;        // Ctrl-Break handler
inline constexpr uint16_t kPspInt24 = 0x12;        // critical error handler
inline constexpr uint16_t kPspParent = 0x16;
inline constexpr uint16_t kPspJft = 0x18;
inline constexpr uint16_t kPspEnvironment = 0x2C;
inline constexpr uint16_t kPspStackSave = 0x2E;
inline constexpr uint16_t kPspJftSize = 0x32;      // DOS 3.0 and later
inline constexpr uint16_t kPspJftPointer = 0x34;   // DOS 3.0 and later
inline constexpr uint16_t kPspPrevious = 0x38;     // DOS 3.0 and later
inline constexpr uint16_t kPspVersion = 0x40;      // DOS 5.0: version SETVER reports
inline constexpr uint16_t kPspDosCall = 0x50;      // INT 21h, RETF
inline constexpr uint16_t kPspFcb1 = 0x5C;
inline constexpr uint16_t kPspFcb2 = 0x6C;
inline constexpr uint16_t kPspTail = 0x80;         // length byte, text, CR
inline constexpr size_t kJftEntries = 20;
inline constexpr size_t kMaxTail = 126;            // characters before the CR
inline constexpr uint8_t kJftFree = 0xFF;

using Jft = std::array<uint8_t, kJftEntries>;
// Handles 0-4 of the first process: CON, CON, CON, AUX, PRN.
inline constexpr Jft kFirstProcessJft = {0, 0, 0, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// DOS version tests the kernel structures depend on.
inline bool AtLeastDos3(DosVersion v) { return v != DosVersion::k211; }
inline bool AtLeastDos4(DosVersion v) {
  return v == DosVersion::k401 || v == DosVersion::k500 || v == DosVersion::kDrDos341;
}
inline bool AtLeastDos5(DosVersion v) { return v == DosVersion::k500; }

struct PspParams {
  uint16_t memTop = 0;
  uint16_t parent = 0;
  uint16_t environment = 0;
  FarPtr int22, int23, int24;
  Jft jft = kFirstProcessJft;
  std::string_view tail;   // command tail text without length byte or CR
  // Already-built FCBs (16 bytes each) to copy; null: parse them from the tail.
  const uint8_t* fcb1 = nullptr;
  const uint8_t* fcb2 = nullptr;
  DosVersion version = DosVersion::k330;
  uint8_t major = 3, minor = 30;
};

// Lays down a 256-byte PSP at seg:0000.
void BuildPsp(Memory& mem, uint16_t seg, const PspParams& p);

// The command tail at PSP:80h: length byte, text, CR; longer text is cut
// to 126 characters.
void WritePspTail(Memory& mem, uint16_t seg, std::string_view tail);
std::string ReadPspTail(Memory& mem, uint16_t seg);

// The first 12 bytes of an unopened FCB as DOS fills them from a command
// argument (INT 21h 29h, leading separators skipped): drive (0 default,
// 1 = A:), 8-byte name and 3-byte extension, blank padded, upper case, '*'
// filling with '?'. Returns how many characters of `text` were used.
size_t ParseFcbName(std::string_view text, uint8_t out[12]);

}  // namespace pc::dos
