#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/critical_error.h"
#include "pc/dos/directory_order.h"
#include "pc/dos/disk_sectors.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_path.h"
#include "pc/dos/dos_state.h"
#include "pc/dos/file_handles.h"
#include "pc/dos/find.h"
#include "pc/dos/host_dir.h"
#include "pc/dos/kernel_tables.h"

namespace pc::dos {

// Drives, handles and directory searches: the file half of INT 21h, the
// disk-error dialogue through INT 24h and absolute sector access through
// INT 25h/26h. Drives are host directories; DOS sees only the host names
// that are 8.3 names already (names starting with '.' are never shown),
// and no DOS path reaches outside its drive's directory.
//
// Find order: each directory keeps the order a FAT directory has (creation
// order, deleted slots reused; see DirectoryOrder). A search captures that
// list when it starts ("." and ".." first in a subdirectory) and walks it,
// so files deleted during the walk do not make it skip entries.
//
// Attributes: read-only is the host's owner write permission; directories
// are 10h; hidden, system and archive bits set with 43h (or given at
// create) are kept with the directory order, so they last between runs
// when an index is set (files show archive until it is cleared). Host
// drives have no volume label.
class FileSystem {
 public:
  FileSystem(Memory& mem, Cpu& cpu, Clock& clock, DosState& state, KernelTables* tables);
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // The directory must exist. A: and B: exist without a medium until mapped.
  bool MapDrive(char letter, const std::filesystem::path& hostDir, bool readOnly,
                std::string* error);
  void SetLastDrive(char letter);  // LASTDRIVE= (0Eh reports the count)
  // Drives mapped after this may hold symlinks into `dir` (the machine's
  // own program modules); any other link out of a drive stays invisible.
  void AllowLinkTarget(const std::filesystem::path& dir) { linkTargets_.push_back(dir); }
  void SetMaxFiles(int files);     // FILES=
  // Where each directory's entry order is kept between runs (empty: for
  // this object's life only).
  void SetOrderIndex(const std::filesystem::path& file) { order_ = DirectoryOrder(file); }
  const DirectoryOrder& order() const { return order_; }
  // `times` accesses fail (-1 = all); for kDiskFull it is the byte budget
  // (-1 = none left). kNone clears the fault.
  void SetDriveFault(char letter, DriveFault kind, int times);
  // Fixed total and free bytes instead of the host file system's figures.
  void SetDriveSpace(char letter, uint64_t totalBytes, uint64_t freeBytes);
  // The drive is this DOS partition of a fixed disk: 36h and INT 25h give
  // its layout, and its free space is what the host tree leaves of it.
  void SetDriveDisk(char letter, const DiskGeometry& disk);
  // Pushes drive validity, current directories and the SFT to the tables.
  void SyncTables();

  // Job file tables of processes (EXEC calls these).
  void InitProcessHandles(uint16_t psp);
  void InheritHandles(uint16_t parentPsp, uint16_t childPsp);
  void CloseAllFor(uint16_t psp);

  // For EXEC: 2 for a missing file, 3 for a missing directory.
  DosError ResolveProgram(std::string_view dosPath, std::string* fullDosPath,
                          std::filesystem::path* hostPath);

  bool Int21(Regs& r);  // false for functions this object does not own
  void Int25(Regs& r);  // absolute disk read
  void Int26(Regs& r);  // absolute disk write

  DiskGeometry Geometry(int drive);
  // Sector `sector` of the drive's partition when it is one the drive's
  // layout defines (the boot sector, the FATs); false for the others.
  bool LayoutSector(int drive, uint32_t sector, std::array<uint8_t, 512>* out);
  bool DriveExists(int drive) const { return drive >= 0 && drive < 26 && drives_[size_t(drive)].exists; }
  std::string CurrentDirectory(int drive) const { return curDirs_[size_t(drive)]; }

  // Wiring set by the owner.
  std::function<void(uint8_t)> conOut;  // handles 1 and 2 (CON)
  std::function<void()> conBreakCheck;  // before each write to CON: Ctrl-C waiting?
  std::function<void()> conControlC;    // Ctrl-C typed into a cooked CON read
  std::function<int()> conIn;           // handle 0: a key, or < 0 when none
  std::function<void(uint8_t)> prnOut;  // PRN, LPT1
  std::function<void(int port, uint8_t)> lptOut;  // LPT2, LPT3 (port 2, 3)
  std::function<void(int port, uint8_t)> auxOut;  // AUX (port 1), COM1-COM4
  std::function<void()> abortProgram;   // INT 24h answered "abort"
  // DOS date << 16 | time: stamps files written through DOS at close. Host
  // time is used when unset.
  std::function<uint32_t()> dosNow;

 private:
  std::vector<std::filesystem::path> linkTargets_;
  struct Drive {
    bool exists = false;
    std::optional<HostDir> dir;
    bool readOnly = false;
    std::optional<std::pair<uint64_t, uint64_t>> space;
    std::optional<DiskGeometry> disk;
  };

  bool Ok(Regs& r);
  bool Fail(Regs& r, DosError e);
  std::string ReadString(uint16_t seg, uint16_t off, bool* tooLong);
  DosError Parse(uint16_t seg, uint16_t off, const PathOptions& opts, DosPath* out);
  DosError ParseText(std::string_view text, const PathOptions& opts, DosPath* out);
  DosError Access(int drive, bool write, DiskArea area);
  uint8_t AttributeOf(const std::filesystem::path& host, const HostStat& st) const;
  // A DOS create in a directory: what was there before keeps the earlier
  // slots, the new entry takes the first free one.
  void NoteCreated(int drive, const DosPath& parent, const std::filesystem::path& parentHost,
                   const std::string& name);
  // Hidden, system and archive bits set through DOS, kept with the
  // directory order (so they last between runs).
  std::optional<uint8_t> ExtraBits(const std::filesystem::path& host) const;
  void SetExtraBits(const std::filesystem::path& host, std::optional<uint8_t> bits);
  int LastDriveCount() const;

  DosError OpenDevice(DosDevice d, uint16_t mode, uint16_t* handle);
  DosError Open(const DosPath& p, uint16_t mode, uint16_t* handle);
  DosError Create(const DosPath& p, uint16_t attr, bool mustBeNew, uint16_t* handle);
  DosError InstallFile(int fd, const std::filesystem::path& host, const DosPath& p,
                       uint16_t mode, uint16_t* handle);
  DosError Read(OpenFile& f, uint16_t seg, uint16_t off, uint16_t count, uint16_t* done);
  DosError Write(OpenFile& f, uint16_t seg, uint16_t off, uint16_t count, uint16_t* done);
  uint16_t ReadConsole(uint16_t seg, uint16_t off, uint16_t count);
  void DeviceOut(DosDevice d, const uint8_t* data, size_t n);
  void FinalClose(OpenFile& f);

  bool FileCall(Regs& r);
  bool DirCall(Regs& r);
  void FindFirst(Regs& r);
  void FindNext(Regs& r);
  void Rename(Regs& r);
  void Attributes(Regs& r);
  void Ioctl(Regs& r);
  void FreeSpace(Regs& r);
  void CreateTemp(Regs& r);
  void SectorIo(Regs& r, bool write);

  Memory& mem_;
  Cpu& cpu_;
  Clock& clock_;
  DosState& state_;
  KernelTables* tables_;
  CriticalErrors crit_;
  FileHandles handles_;
  SearchTable searches_;
  std::array<Drive, 26> drives_{};
  std::array<std::string, 26> curDirs_{};
  DirectoryOrder order_;
  std::string conLine_;                         // cooked CON input not yet read
  std::vector<uint8_t> scratch_;
  int lastDrive_ = 5;
  uint32_t tempCounter_ = 0;
};

}  // namespace pc::dos
