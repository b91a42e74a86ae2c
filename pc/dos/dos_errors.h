#pragma once
#include <cstdint>

namespace pc::dos {

// DOS error codes as INT 21h returns them in AX with CF set.
enum DosError : uint16_t {
  kErrNone = 0,
  kErrInvalidFunction = 0x01,
  kErrFileNotFound = 0x02,
  kErrPathNotFound = 0x03,
  kErrTooManyOpenFiles = 0x04,
  kErrAccessDenied = 0x05,
  kErrInvalidHandle = 0x06,
  kErrMcbDestroyed = 0x07,
  kErrInsufficientMemory = 0x08,
  kErrInvalidBlock = 0x09,
  kErrBadEnvironment = 0x0A,
  kErrBadFormat = 0x0B,
  kErrInvalidAccess = 0x0C,
  kErrInvalidData = 0x0D,
  kErrInvalidDrive = 0x0F,
  kErrRemoveCurrentDir = 0x10,
  kErrNotSameDevice = 0x11,
  kErrNoMoreFiles = 0x12,
  kErrWriteProtected = 0x13,
  kErrUnknownUnit = 0x14,
  kErrDriveNotReady = 0x15,
  kErrUnknownCommand = 0x16,
  kErrCrc = 0x17,
  kErrSeek = 0x19,
  kErrUnknownMedia = 0x1A,
  kErrSectorNotFound = 0x1B,
  kErrWriteFault = 0x1D,
  kErrReadFault = 0x1E,
  kErrGeneralFailure = 0x1F,
  kErrSharing = 0x20,
  kErrDiskFull = 0x27,  // reported by DOS 4+ extended error; 40h short write otherwise
  kErrFileExists = 0x50,
  kErrCannotMake = 0x52,
  kErrFailOnInt24 = 0x53,
};

}  // namespace pc::dos
