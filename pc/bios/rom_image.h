#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "pc/core/memory.h"
#include "pc/core/regs.h"
#include "pc/profile/profile.h"

namespace pc {

// Layout of the system ROM at F000:0000-FFFF. The fixed points at the top
// are where every PC keeps them; the BIOS's own tables and handler stubs
// sit low in the segment, clear of where vendors put their copyright text.
inline constexpr uint16_t kBiosSeg = 0xF000;
inline constexpr uint32_t kSystemRomBase = 0xF0000;
inline constexpr uint32_t kSystemRomSize = 0x10000;

inline constexpr uint16_t kRomStubArea = 0x6000;   // native handler stubs
inline constexpr int kRomStubCount = 64;
inline constexpr uint16_t kRomStubPitch = 8;       // room for Cpu::kStubSize
inline constexpr uint16_t kRomConfigTable = 0x6200;   // INT 15h C0h
inline constexpr uint16_t kRomDisketteTable = 0x6210; // INT 1Eh
inline constexpr uint16_t kRomVideoParams = 0x6220;   // INT 1Dh, 88 bytes
inline constexpr uint16_t kRomDiskTypes = 0x6300;     // fixed-disk types 0..49, 16 bytes each
inline constexpr int kRomDiskTypeCount = 50;
inline constexpr uint16_t kRomOwnEnd = 0x6620;        // end of the BIOS's own area
inline constexpr uint16_t kRomDummyIret = 0xFF53;
inline constexpr uint16_t kRomResetJump = 0xFFF0;     // FFFF:0000
inline constexpr uint16_t kRomDate = 0xFFF5;          // "MM/DD/YY"
inline constexpr uint16_t kRomModel = 0xFFFE;
inline constexpr uint16_t kRomChecksum = 0xFFFF;

// Offsets inside a 16-byte AT fixed-disk parameter table.
inline constexpr uint16_t kDiskTabCylinders = 0x00;  // word
inline constexpr uint16_t kDiskTabHeads = 0x02;
inline constexpr uint16_t kDiskTabPrecomp = 0x05;    // word; FFFFh none
inline constexpr uint16_t kDiskTabControl = 0x08;    // bit 3: more than 8 heads, bit 5: defect map
inline constexpr uint16_t kDiskTabLanding = 0x0C;    // word
inline constexpr uint16_t kDiskTabSectors = 0x0E;

// The copyright text as the ROM chips hold it: a ROM split over two chips
// shows every byte twice when read as one, over four chips four times.
std::vector<uint8_t> CopyrightBytes(std::string_view text, CopyrightForm form);

// Stub slot `index` of the ROM stub area.
FarPtr RomStubSlot(int index);

// The disk-type entry vector 41h (drive 0) or 46h (drive 1) points at:
// the entry of the drive's CMOS type, or a per-drive user entry (types 48
// and 49) for types the table does not hold. Null when the drive is absent.
FarPtr FixedDiskTable(const Profile& profile, int drive);

// Maps F0000h-FFFFFh and writes the image the profile describes: date,
// model byte, configuration table, diskette, video and fixed-disk tables,
// the dummy IRET, the reset jump (to stub slot 0) and the copyright text.
// The checksum is left for SealRom, after the stubs are written.
void BuildSystemRom(Memory& mem, const Profile& profile);

// Sets the last byte of [base, base+size) so the bytes sum to 0 mod 256.
void SealRom(Memory& mem, uint32_t base, uint32_t size);
uint8_t RomSum(Memory& mem, uint32_t base, uint32_t size);

// Places an option ROM: writes 55h AAh and the length in 512-byte blocks
// over image bytes 0..2, pads to whole blocks, maps it as ROM and sets the
// final byte so the declared length sums to 0. `base` must lie on a 2 KB
// boundary in C0000h-EFFFFh. Returns the padded length. The init entry is
// at offset 3: a native stub there is called by POST's option-ROM scan.
uint32_t PlaceOptionRom(Memory& mem, uint32_t base, std::vector<uint8_t> image);
// Where an adapter ROM keeps its copyright text.
inline constexpr size_t kOptionRomTextAt = 0x10;

}  // namespace pc
