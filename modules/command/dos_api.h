#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dosapi/dos_codes.h"

namespace cmd {

using kv::dosapi::kAttrReadOnly, kv::dosapi::kAttrHidden, kv::dosapi::kAttrSystem,
    kv::dosapi::kAttrVolume, kv::dosapi::kAttrDirectory, kv::dosapi::kAttrArchive;

// Thrown through DOS by the interpreter's own Ctrl-C handler (INT 23h)
// when the break comes while the interpreter itself runs: the command in
// progress is dropped and the prompt comes back, as the real handler's
// jump back to its command loop does.
struct CommandBreak {};

// One find (4Eh/4Fh) result.
struct FindEntry {
  std::string name;  // "NAME.EXT" as DOS returns it
  uint8_t attr = 0;
  uint32_t size = 0;
  uint16_t date = 0;  // DOS packed date and time
  uint16_t time = 0;
};

// The DOS and BIOS services the interpreter uses. The module implements it
// with interrupts (IntDosApi); tests use an in-memory one. Results are DOS
// error codes, 0 for success, as INT 21h returns them with CF.
class DosApi {
 public:
  virtual ~DosApi() = default;

  // Console: text goes to standard output (handle 1), so it can be
  // redirected; input through buffered input (0Ah) and key reads (08h).
  virtual void Write(std::string_view text) = 0;
  virtual std::string ReadLine() = 0;
  virtual char ReadKey() = 0;
  virtual void ClearScreen() = 0;

  virtual uint16_t VersionWord() = 0;  // major << 8 | minor (30h)
  virtual bool IsDrDos() = 0;

  // Drives: 0 = A.
  virtual uint8_t CurrentDrive() = 0;
  virtual void SelectDrive(uint8_t drive) = 0;
  // Current directory without drive or leading '\' (47h).
  virtual uint16_t CurrentDir(uint8_t drive, std::string* dir) = 0;
  virtual uint16_t ChangeDir(std::string_view path) = 0;
  virtual uint16_t MakeDir(std::string_view path) = 0;
  virtual uint16_t RemoveDir(std::string_view path) = 0;
  // The volume serial number (440Dh/0866h, DOS 4.0 on); false when the
  // drive or the version has none.
  virtual bool VolumeSerial(uint8_t /*drive*/, uint32_t* /*serial*/) { return false; }
  // Free bytes on a drive (36h); false for an invalid drive.
  virtual bool FreeSpace(uint8_t drive, uint32_t* bytes) = 0;

  // Files.
  virtual uint16_t FindFirst(std::string_view pattern, uint8_t attr, FindEntry* out) = 0;
  virtual uint16_t FindNext(FindEntry* out) = 0;
  virtual uint16_t GetAttributes(std::string_view path, uint8_t* attr) = 0;
  virtual uint16_t Delete(std::string_view path) = 0;
  virtual uint16_t Rename(std::string_view from, std::string_view to) = 0;
  virtual uint16_t Open(std::string_view path, uint8_t mode, uint16_t* handle) = 0;
  virtual uint16_t Create(std::string_view path, uint16_t* handle) = 0;
  virtual uint16_t Read(uint16_t handle, std::vector<uint8_t>* data, uint16_t max) = 0;
  virtual uint16_t WriteHandle(uint16_t handle, const uint8_t* data, uint16_t n, uint16_t* written) = 0;
  virtual uint16_t SeekEnd(uint16_t handle) = 0;
  virtual uint16_t Close(uint16_t handle) = 0;
  virtual uint16_t GetFileTime(uint16_t handle, uint16_t* date, uint16_t* time) = 0;
  virtual uint16_t SetFileTime(uint16_t handle, uint16_t date, uint16_t time) = 0;
  // Handle duplication (45h/46h), for redirection.
  virtual uint16_t Duplicate(uint16_t handle, uint16_t* copy) = 0;
  virtual uint16_t ForceDuplicate(uint16_t handle, uint16_t target) = 0;

  // Programs: EXEC 4B00h with a copy of the environment, then 4Dh.
  virtual uint16_t Exec(std::string_view path, std::string_view tail, uint8_t* exitCode) = 0;

  // The interpreter's environment block: its bytes (at most `capacity`)
  // and the size of the block.
  virtual std::vector<uint8_t> ReadEnvironment(size_t* capacity) = 0;
  virtual bool WriteEnvironment(const std::vector<uint8_t>& bytes) = 0;
  // Makes the block at least `bytes` long, keeping its contents (4Ah, or a
  // new block when it cannot grow in place). False when DOS has no room.
  virtual bool ResizeEnvironment(size_t bytes) = 0;

  // Date and time for the prompt (2Ah, 2Ch).
  virtual void GetDate(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* weekday) = 0;
  virtual void GetTime(uint8_t* hour, uint8_t* minute, uint8_t* second, uint8_t* hundredths) = 0;

  // True once the user answered Abort to a disk error the interpreter met
  // itself (not one of its programs): the command in progress is given up.
  virtual bool Aborted() { return false; }
  virtual void ClearAborted() {}
  // A command broken off by Ctrl-C: close the files it left open.
  virtual void Abandon() {}
};

}  // namespace cmd
