#pragma once
// The main program's file services for the overlays (services 47 to 65)
// and its own whole-file I/O, all through INT 21h on the running DOS.
// Failures are results (0, -1 or a size of 0), never messages: only a DOS
// disk error shows a prompt, through the INT 24h handler, and after an
// abort the disk-error flag makes reads, writes and seeks fail without
// calling DOS until a service that clears it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/files/disk_error.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

// One directory entry a search found.
struct FoundFile {
  std::string name;  // "NAME.EXT"
  uint8_t attribute = 0;
  uint32_t size = 0;
};

class FileServices {
 public:
  // RKV's own memory the services need: the search DTA, a DTA for the
  // one-shot lookups, a path buffer and the byte and line buffers.
  static constexpr uint16_t kWorkspaceBytes = 0x200;
  // "X:\" + 63 characters + "\" + NUL.
  static constexpr size_t kCurrentDirectoryBytes = 68;
  // Longest path text read from a caller's buffer (NUL included).
  static constexpr size_t kMaxPathBytes = 128;
  // Longest text WriteLine takes and most bytes one ReadLine consumes
  // (keeps the count clear of -1).
  static constexpr size_t kMaxLineBytes = 0x7FFF;
  // Entries of size 0 one search call steps over before it gives up.
  static constexpr int kMaxSkippedEntries = 0x10000;

  FileServices(pc::Memory& memory, pc::Cpu& cpu, DiskErrorFlag& flag, pc::FarPtr workspace);

  // 47: normalises the path in place to "X:\" or "X:\DIR\" form; 1 when it
  // names an existing directory.
  uint16_t CheckDirectory(pc::FarPtr path);
  // 48/49: the next normal file of non-zero size; its name (NUL-terminated,
  // at most 13 bytes) goes to `nameOut`. Returns its size, 0 = none.
  uint32_t FindFirstFile(pc::FarPtr nameOut, pc::FarPtr pattern);
  uint32_t FindNextFile(pc::FarPtr nameOut);
  // 50: "X:\DIR\" (or "X:\") for the drive letter that starts `driveSpec`
  // (current drive when empty), into at most `capacity` bytes; 0 when DOS
  // refuses or the text does not fit.
  uint16_t GetCurrentDirectory(pc::FarPtr driveSpec, pc::FarPtr out,
                               size_t capacity = kCurrentDirectoryBytes);
  // 51..54: a DOS handle, or 0.
  uint16_t CreateFile(pc::FarPtr name);
  uint16_t OpenFileRead(pc::FarPtr name);
  uint16_t OpenFileAppend(pc::FarPtr name);
  uint16_t CloseFile(uint16_t handle);
  // 55..57: 1/0.
  uint16_t ReadFile(uint16_t handle, pc::FarPtr buffer, uint16_t count);
  uint16_t WriteFile(uint16_t handle, pc::FarPtr buffer, uint16_t count);
  uint16_t SeekFile(uint16_t handle, uint32_t position);
  // 58: 0..255, or -1 at end of file or on error.
  int ReadByte(uint16_t handle);
  // 59: 1 or -1.
  int WriteByte(uint16_t handle, uint8_t value);
  // 60: at most `count` characters of a line (CR dropped, LF ends it) and a
  // NUL after them; the bytes consumed, or -1 when nothing could be read.
  int ReadLine(uint16_t handle, pc::FarPtr buffer, uint16_t count);
  // 61: the text and CR LF; 1/0.
  uint16_t WriteLine(uint16_t handle, pc::FarPtr text);
  // 62: byte 26; 1 or -1.
  int WriteEndOfFile(uint16_t handle);
  // 63: 1 when the file opens for reading.
  uint16_t FileExists(pc::FarPtr name);
  // 64: size of the first entry of any attribute matching the name; 0 = none.
  uint32_t GetFileSize(pc::FarPtr name);
  // 65.
  uint16_t GetDiskErrorFlag() const { return flag_.value(); }

  // The first entry matching `pattern` with the search attributes given,
  // looked up in a DTA of its own so the caller's DTA and a search under
  // way through FindFirstFile/FindNextFile both survive (PATH searches).
  std::optional<FoundFile> FindEntry(std::string_view pattern, uint8_t attributes);

  // For the link's file transfers, which move data in blocks of their own:
  // the bytes read (0 at the end of the file), or -1 on an error or after
  // an abort; and deleting and renaming, which no overlay service offers
  // (the DOS rules: no wildcards, a rename stays on its drive). Paths are
  // ASCIIZ texts in the caller's memory.
  long ReadBytes(uint16_t handle, pc::FarPtr buffer, uint16_t count);
  bool DeleteFile(pc::FarPtr name);
  bool RenameFile(pc::FarPtr from, pc::FarPtr to);

  // The main program's own whole-file I/O (the options file): the
  // disk-error flag is cleared first. Read: the bytes read (up to
  // `capacity`), or -1 when the file cannot be opened or read. Write:
  // creates or truncates the file; true when every byte was written.
  long ReadWholeFile(std::string_view name, pc::FarPtr buffer, uint16_t capacity);
  bool WriteWholeFile(std::string_view name, pc::FarPtr data, uint16_t count);

 private:
  pc::Regs Dos(pc::Regs r);
  pc::Regs DosAt(uint16_t ax, pc::FarPtr dsdx, uint16_t bx = 0, uint16_t cx = 0);
  pc::FarPtr At(uint16_t offset) const { return {uint16_t(workspace_.off + offset), workspace_.seg}; }
  // Writes an ASCIIZ text into the path buffer; false when it is too long.
  bool PutPath(std::string_view text);
  std::optional<std::string> ReadText(pc::FarPtr at, size_t maxBytes);
  uint16_t Open(pc::FarPtr name, uint8_t mode);
  bool Close(uint16_t handle);  // leaves the disk-error flag alone
  // One search call in `dta`, the caller's DTA put back after it.
  bool Search(pc::FarPtr dta, bool first, pc::FarPtr pattern, uint8_t attributes, FoundFile* out);
  uint32_t NextNonEmpty(pc::FarPtr nameOut, bool first, pc::FarPtr pattern);
  // Writes all of `count` bytes; false on an error or a short write.
  bool WriteAll(uint16_t handle, pc::FarPtr data, uint16_t count);

  pc::Memory& memory_;
  pc::Cpu& cpu_;
  DiskErrorFlag& flag_;
  pc::FarPtr workspace_;
};

}  // namespace kv
