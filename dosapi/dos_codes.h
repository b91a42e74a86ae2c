/*
 * Constants only, shared by code that calls DOS and code that interprets its answers. A caller
 * puts a function number in AH, raises INT 21h and, if carry comes back set, takes AX as one of
 * the error codes; the memory block calls in memory_blocks.h follow this path. The DTA values are
 * byte offsets from the start of the transfer area, not addresses.
 */
#pragma once
// DOS's numbers as programs see them: INT 21h function numbers, error
// codes, directory attribute bits and the find-file DTA layout.
#include <cstdint>

namespace kv::dosapi {

// INT 21h functions (AH).
inline constexpr uint8_t kDosSetDta = 0x1A;
inline constexpr uint8_t kDosFreeSpace = 0x36;
// Counts drives from 0 for A:, whereas the free space call takes 0 as the default drive and 1 as
// A:.
inline constexpr uint8_t kDosCurrentDrive = 0x19;
inline constexpr uint8_t kDosGetDate = 0x2A;
inline constexpr uint8_t kDosGetTime = 0x2C;
inline constexpr uint8_t kDosGetDta = 0x2F;
inline constexpr uint8_t kDosVersion = 0x30;
inline constexpr uint8_t kDosSetVector = 0x25;
inline constexpr uint8_t kDosGetVector = 0x35;
inline constexpr uint8_t kDosMakeDirectory = 0x39;
inline constexpr uint8_t kDosRemoveDirectory = 0x3A;
inline constexpr uint8_t kDosChangeDirectory = 0x3B;
inline constexpr uint8_t kDosCreate = 0x3C;
inline constexpr uint8_t kDosOpen = 0x3D;
inline constexpr uint8_t kDosClose = 0x3E;
inline constexpr uint8_t kDosRead = 0x3F;
// A write of zero bytes is not a no-op: it cuts or extends the file to the current position.
inline constexpr uint8_t kDosWrite = 0x40;
inline constexpr uint8_t kDosDelete = 0x41;
inline constexpr uint8_t kDosSeek = 0x42;
inline constexpr uint8_t kDosAttributes = 0x43;
inline constexpr uint8_t kDosIoctl = 0x44;
inline constexpr uint8_t kDosCurrentDirectory = 0x47;
inline constexpr uint8_t kDosAllocate = 0x48;
inline constexpr uint8_t kDosFree = 0x49;
inline constexpr uint8_t kDosResize = 0x4A;
inline constexpr uint8_t kDosExec = 0x4B;
inline constexpr uint8_t kDosExit = 0x4C;
inline constexpr uint8_t kDosExitCode = 0x4D;
inline constexpr uint8_t kDosFindFirst = 0x4E;
// Continues from the search state find first left in the DTA, so that area must stay intact
// between the calls.
inline constexpr uint8_t kDosFindNext = 0x4F;
inline constexpr uint8_t kDosListOfLists = 0x52;
inline constexpr uint8_t kDosRename = 0x56;
inline constexpr uint8_t kDosFileDateTime = 0x57;
inline constexpr uint8_t kDosAllocationStrategy = 0x58;

// Error codes (AX with CF set; INT 24h and extended errors use the same).
inline constexpr uint16_t kErrorInvalidFunction = 1;
inline constexpr uint16_t kErrorFileNotFound = 2;
inline constexpr uint16_t kErrorPathNotFound = 3;
inline constexpr uint16_t kErrorTooManyOpenFiles = 4;
inline constexpr uint16_t kErrorAccessDenied = 5;
inline constexpr uint16_t kErrorInvalidHandle = 6;
inline constexpr uint16_t kErrorMemoryBlocksDestroyed = 7;
// Allocate in memory_blocks.h also reports this when DOS returns segment 0 without setting carry.
inline constexpr uint16_t kErrorInsufficientMemory = 8;
inline constexpr uint16_t kErrorInvalidBlock = 9;
inline constexpr uint16_t kErrorBadEnvironment = 10;
inline constexpr uint16_t kErrorBadFormat = 11;
inline constexpr uint16_t kErrorInvalidAccess = 12;
inline constexpr uint16_t kErrorInvalidData = 13;
inline constexpr uint16_t kErrorInvalidDrive = 15;
inline constexpr uint16_t kErrorCurrentDirectory = 16;
inline constexpr uint16_t kErrorNotSameDevice = 17;
// The normal end of a find next loop rather than a failure.
inline constexpr uint16_t kErrorNoMoreFiles = 18;
inline constexpr uint16_t kErrorWriteProtect = 19;
inline constexpr uint16_t kErrorNotReady = 21;
inline constexpr uint16_t kErrorSectorNotFound = 27;
inline constexpr uint16_t kErrorWriteFault = 29;
inline constexpr uint16_t kErrorReadFault = 30;
inline constexpr uint16_t kErrorGeneralFailure = 31;
inline constexpr uint16_t kErrorFileExists = 80;

// Directory entry attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01;
// The bits combine, so test them with a mask: a hidden directory reads 12h, which equals neither
// constant.
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// What find first / find next leave in the DTA.
inline constexpr uint16_t kDtaAttribute = 0x15;
inline constexpr uint16_t kDtaTime = 0x16;
inline constexpr uint16_t kDtaDate = 0x18;
// A dword, filling 1Ah to 1Dh, right up to the name.
inline constexpr uint16_t kDtaSize = 0x1A;
inline constexpr uint16_t kDtaName = 0x1E;  // 13 bytes, NUL-terminated
// The name ends the area: 1Eh is 30, and 30 + 13 = 43.
inline constexpr uint16_t kDtaBytes = 43;

}  // namespace kv::dosapi
