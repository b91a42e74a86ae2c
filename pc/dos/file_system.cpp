/*
 * Serves DOS file, directory, search and raw-sector calls from host directories mapped to drive
 * letters. Int21 picks a handler by AH; a path call parses the guest's text, asks Access about the
 * drive, resolves the path in the drive's HostDir and then works on the host file. Calls on open
 * files go through the handle table instead, whose entries own the host descriptors and positions.
 * What the host cannot hold, directory order and the hidden, system and archive bits, lives in
 * order_, so each create, delete or rename must update it together with the host. Where kernel
 * tables exist, changes are copied there for programs that read them raw.
 */
#include "pc/dos/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace pc::dos {
namespace fs = std::filesystem;

namespace {

constexpr uint16_t kSectorSize = 512;
constexpr size_t kMaxConsoleLine = 127;

DosPath Root(int drive) {
  DosPath p;
  p.drive = drive;
  return p;
}

// Works on the open descriptor, so it has to run before the file is closed. Access and
// modification time both get the same whole second.
void SetMtime(int fd, std::time_t t) {
  struct timespec ts[2];
  ts[0].tv_sec = t;
  ts[0].tv_nsec = 0;
  ts[1] = ts[0];
  ::futimens(fd, ts);
}

}  // namespace

// The callbacks set up here capture this, so the object must stay at one address for as long as
// they can run.
FileSystem::FileSystem(Memory& mem, Cpu& cpu, Clock& clock, DosState& state,
                       KernelTables* tables)
    : mem_(mem),
      cpu_(cpu),
      clock_(clock),
      state_(state),
      tables_(tables),
      crit_(cpu, state),
      handles_(mem, state, tables) {
  drives_[0].exists = drives_[1].exists = true;  // diskette drives, no medium
  handles_.finalClose = [this](OpenFile& f) { FinalClose(f); };
  // The outer hook is looked up when an abort happens, not now, so it may be set after
  // construction or not at all.
  crit_.abortProgram = [this] {
    if (abortProgram) abortProgram();
  };
  // Read and Write pass a whole transfer through this buffer. A count is 16 bits, at most 65535,
  // so 64 KB holds any single call.
  scratch_.resize(0x10000);
}

// Closes the descriptors directly and not through FinalClose: no time stamps are set and no job
// file table in guest memory is touched.
FileSystem::~FileSystem() {
  for (int i = 0; i < handles_.limit(); ++i) {
    OpenFile& f = handles_.entry(i);
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
  }
}

// Maps a host directory, or replaces an earlier mapping. Nothing changes until the letter and the
// directory have both been accepted, so a failure leaves the drive as it was.
bool FileSystem::MapDrive(char letter, const fs::path& hostDir, bool readOnly,
                          std::string* error) {
  char up = char(std::toupper(uint8_t(letter)));
  if (up < 'A' || up > 'Z') {
    if (error) *error = std::string("bad drive letter ") + letter;
    return false;
  }
  auto dir = HostDir::Open(hostDir, error);
  if (!dir) return false;
  // Link targets already allowed apply to drives mapped later too, so they are handed to each new
  // directory.
  for (const auto& t : linkTargets_) dir->AllowLinkTarget(t);
  int d = up - 'A';
  Drive& drv = drives_[size_t(d)];
  drv.exists = true;
  drv.dir = std::move(dir);
  drv.readOnly = readOnly;
  // An empty string stands for the root. The old current directory may not exist in the new
  // mapping.
  curDirs_[size_t(d)].clear();
  // The count is one more than the drive number: mapping C: (d = 2) raises it to at least 3, and
  // mapping a lower letter never reduces it.
  lastDrive_ = std::max(lastDrive_, d + 1);
  // The kernel tables have room only for drives below their own LastDrive, so a higher letter
  // works through INT 21h but has no entry there.
  if (tables_ && d < tables_->LastDrive()) {
    tables_->SetDriveValid(d, true);
    tables_->SetCurrentDirectory(d, Root(d).Full());
  }
  return true;
}

// 'E' gives 5. A character outside A to Z leaves the count alone.
void FileSystem::SetLastDrive(char letter) {
  int n = std::toupper(uint8_t(letter)) - 'A' + 1;
  if (n >= 1 && n <= 26) lastDrive_ = n;
}

void FileSystem::SetMaxFiles(int files) { handles_.SetLimit(files); }

void FileSystem::SetDriveFault(char letter, DriveFault kind, int times) {
  int d = std::toupper(uint8_t(letter)) - 'A';
  if (d < 0 || d >= 26) return;
  if (kind == DriveFault::kNone)
    crit_.ClearFault(d);
  else
    crit_.SetFault(d, kind, times);
}

// Overrides the host's own figures in Geometry, unless the drive also has a full disk geometry,
// which goes first.
void FileSystem::SetDriveSpace(char letter, uint64_t totalBytes, uint64_t freeBytes) {
  int d = std::toupper(uint8_t(letter)) - 'A';
  if (d >= 0 && d < 26) drives_[size_t(d)].space = std::make_pair(totalBytes, freeBytes);
}

void FileSystem::SetDriveDisk(char letter, const DiskGeometry& disk) {
  int d = std::toupper(uint8_t(letter)) - 'A';
  if (d >= 0 && d < 26) drives_[size_t(d)].disk = disk;
}

// Pushes the whole drive and handle state into the kernel tables at once; the single updates
// elsewhere keep them current afterwards. Without tables there is nothing to do.
void FileSystem::SyncTables() {
  if (!tables_) return;
  for (int d = 0; d < 26 && d < tables_->LastDrive(); ++d) {
    tables_->SetDriveValid(d, drives_[size_t(d)].exists);
    if (drives_[size_t(d)].exists) {
      std::string text = curDirs_[size_t(d)];
      // curDirs_ keeps the leading backslash but no drive: for drive 2, "\RKV" becomes "C:\RKV"
      // and the empty string becomes "C:\".
      tables_->SetCurrentDirectory(d, std::string(1, char('A' + d)) + ":" + (text.empty() ? "\\" : text));
    }
  }
  handles_.MirrorAll();
}

void FileSystem::InitProcessHandles(uint16_t psp) { handles_.InitProcess(psp); }
void FileSystem::InheritHandles(uint16_t parentPsp, uint16_t childPsp) {
  handles_.Inherit(parentPsp, childPsp);
}
void FileSystem::CloseAllFor(uint16_t psp) { handles_.CloseAll(psp); }

// Takes the larger of the configured count and the kernel tables' count, so that a program sees
// the same drives either way, and stops at 26 letters.
int FileSystem::LastDriveCount() const {
  int n = lastDrive_;
  if (tables_) n = std::max(n, tables_->LastDrive());
  return std::min(n, 26);
}

// --- helpers ---

bool FileSystem::Ok(Regs& r) {
  r.SetCf(false);
  return true;
}

// Also returns true: the result means that the call was handled, while carry and AX tell the
// program that it failed. Handlers can therefore end with "return Fail(...)".
bool FileSystem::Fail(Regs& r, DosError e) {
  r.SetAx(e);
  r.SetCf(true);
  // A failed disk-error dialogue leaves the device error for 59h.
  if (e != kErrFailOnInt24) state_.lastError = e;
  return true;
}

std::string FileSystem::ReadString(uint16_t seg, uint16_t off, bool* tooLong) {
  std::string s;
  *tooLong = true;
  // Looks at no more than kMaxDosPath + 1 bytes, so text without a NUL cannot run on through
  // memory. tooLong starts out true and is cleared only by finding the NUL. The offset wraps
  // within the segment.
  for (size_t i = 0; i <= kMaxDosPath; ++i) {
    char c = char(mem_.Read8(seg, uint16_t(off + i)));
    if (c == '\0') {
      *tooLong = false;
      break;
    }
    s += c;
  }
  return s;
}

// The drive can be checked only after parsing, which settles whether the text named one or the
// current drive applies. Existing is not the same as having a medium: A: and B: exist from the
// start with no directory, and that case is left to Access.
DosError FileSystem::ParseText(std::string_view text, const PathOptions& opts, DosPath* out) {
  PathContext ctx{state_.currentDrive, &curDirs_};
  DosError e = ParseDosPath(text, ctx, opts, out);
  if (e != kErrNone) return e;
  if (!DriveExists(out->drive)) return kErrInvalidDrive;
  return kErrNone;
}

DosError FileSystem::Parse(uint16_t seg, uint16_t off, const PathOptions& opts, DosPath* out) {
  bool tooLong = false;
  std::string text = ReadString(seg, off, &tooLong);
  if (tooLong) return kErrPathNotFound;
  return ParseText(text, opts, out);
}

// The gate before work on a drive. Callers dereference the drive's directory as soon as this
// returns kErrNone, so a drive without one must not pass. It can run the critical error dialogue
// and so must come before any change to the host.
DosError FileSystem::Access(int drive, bool write, DiskArea area) {
  const Drive& d = drives_[size_t(drive)];
  if (tables_) {
    // The disk-error handler gets the NUL device header at BP:SI; its place
    // in the list of lists moved between versions.
    FarPtr lol = tables_->ListOfLists();
    // The offsets are those of the NUL header in dos_versions.h: 17h for 2.x, 28h for 3.00 alone,
    // 22h from 3.10 on. Version 3.30 fails both tests and gets 22h.
    uint16_t nulAt = state_.major < 3 ? 0x17 : (state_.major == 3 && state_.minor == 0 ? 0x28 : 0x22);
    crit_.deviceHeader = FarPtr{uint16_t(lol.off + nulAt), lol.seg};
  }
  return crit_.Check(drive, write, area, !d.dir.has_value(), d.readOnly);
}

namespace {
// A host name with no DOS form is used as it stands, so there is always some key to look up in
// order_.
std::string DosNameOf(const fs::path& host) {
  std::string name = host.filename().string();
  return HostNameToDos(name).value_or(name);
}
}  // namespace

// The bits are filed under the parent directory and the DOS name, not the host name. No value
// means that none were recorded and AttributeOf uses its defaults.
std::optional<uint8_t> FileSystem::ExtraBits(const fs::path& host) const {
  return order_.Attributes(host.parent_path(), DosNameOf(host));
}

void FileSystem::SetExtraBits(const fs::path& host, std::optional<uint8_t> bits) {
  order_.SetAttributes(host.parent_path(), DosNameOf(host), bits);
}

// The directory bit comes from the host, and so does read-only, for files only. Recorded bits
// replace the archive default instead of adding to it: a file with 02h recorded reads as 02h, not
// 22h, and as 03h once the host file is read-only.
uint8_t FileSystem::AttributeOf(const fs::path& host, const HostStat& st) const {
  uint8_t a = st.isDir ? kAttrDirectory : kAttrArchive;
  if (auto extra = ExtraBits(host)) a = uint8_t((a & kAttrDirectory) | *extra);
  if (st.readOnly && !st.isDir) a |= kAttrReadOnly;
  return a;
}

// Call this after the entry exists on the host. For a directory whose order is not known yet, the
// older entries have to be arranged before the new one is added.
void FileSystem::NoteCreated(int drive, const DosPath& parent, const fs::path& parentHost,
                             const std::string& name) {
  if (!order_.Knows(parentHost) && drives_[size_t(drive)].dir) {
    std::vector<HostEntry> before;
    drives_[size_t(drive)].dir->List(parent.parts, &before);
    // The listing was taken after the creation and already holds the new name. Left in, it would
    // be arranged among the old entries instead of being added after them.
    std::erase_if(before, [&](const HostEntry& e) { return e.dosName == name; });
    order_.Arrange(parentHost, &before);
  }
  order_.Add(parentHost, name);
}

// --- INT 21h ---

bool FileSystem::Int21(Regs& r) {
  // True means handled, even when the call failed; false leaves the function number to the caller.
  switch (r.Ah()) {
    case 0x0E:
      // A number without a drive is ignored and no error is set. AL gets the drive count either
      // way, so a program has to ask 19h to learn whether the switch took place.
      if (DriveExists(r.Dl())) state_.currentDrive = r.Dl();
      r.SetAl(uint8_t(LastDriveCount()));
      return true;
    case 0x19:
      r.SetAl(state_.currentDrive);
      return true;
    case 0x1A:
      state_.dta = FarPtr{r.Dx(), r.ds};
      return true;
    case 0x2F:
      r.es = state_.dta.seg;
      r.SetBx(state_.dta.off);
      return true;
    case 0x36:
      FreeSpace(r);
      return true;
    case 0x39: case 0x3A: case 0x3B: case 0x47:
      return DirCall(r);
    case 0x3C: case 0x3D: case 0x3E: case 0x3F: case 0x40: case 0x41: case 0x42:
    case 0x45: case 0x46: case 0x57: case 0x5B: case 0x68:
      return FileCall(r);
    case 0x43:
      Attributes(r);
      return true;
    case 0x44:
      Ioctl(r);
      return true;
    case 0x4E:
      FindFirst(r);
      return true;
    case 0x4F:
      FindNext(r);
      return true;
    case 0x56:
      Rename(r);
      return true;
    case 0x5A:
      CreateTemp(r);
      return true;
    default:
      return false;
  }
}

// 47h comes first because it takes a drive number and not a path. The other three share the
// parsing and the drive check.
bool FileSystem::DirCall(Regs& r) {
  if (r.Ah() == 0x47) {
    // DL counts from 1 with 0 for the current drive, while the code counts from 0 = A:. DL = 3
    // gives d = 2, which is C:.
    int d = r.Dl() == 0 ? state_.currentDrive : r.Dl() - 1;
    if (!DriveExists(d)) return Fail(r, kErrInvalidDrive);
    std::string dir = curDirs_[size_t(d)];
    if (!dir.empty()) dir.erase(0, 1);  // without the leading backslash
    // Cut to the longest directory DOS allows, so the copy with its NUL never exceeds
    // kMaxCurrentDir + 1 bytes of the caller's buffer.
    dir.resize(std::min<size_t>(dir.size(), kMaxCurrentDir));
    mem_.WriteFar(r.ds, r.Si(), dir.c_str(), dir.size() + 1);
    r.SetAx(0x0100);
    return Ok(r);
  }
  DosPath p;
  PathOptions opts;
  opts.allowEmptyLast = true;
  DosError e = Parse(r.ds, r.Dx(), opts, &p);
  // These calls name a directory, so a missing last part is reported as a missing path.
  if (e == kErrFileNotFound) e = kErrPathNotFound;
  if (e != kErrNone) return Fail(r, e);
  if (p.device != DosDevice::kNone) return Fail(r, r.Ah() == 0x3B ? kErrPathNotFound : kErrAccessDenied);
  // Making and removing change the disk; changing directory only looks, and so is asked for as a
  // read.
  const bool write = r.Ah() != 0x3B;
  if ((e = Access(p.drive, write, DiskArea::kDirectory)) != kErrNone) return Fail(r, e);
  const HostDir& dir = *drives_[size_t(p.drive)].dir;
  fs::path host;
  std::error_code ec;
  switch (r.Ah()) {
    case 0x39: {  // make directory
      if (p.parts.empty() || p.Dir().size() > kMaxCurrentDir) return Fail(r, p.parts.empty() ? kErrAccessDenied : kErrPathNotFound);
      if (dir.ResolveDir(p.Parent().parts, &host) != kErrNone) return Fail(r, kErrPathNotFound);
      bool isDir = false;
      fs::path existing;
      // Anything already there under that name, file or directory, refuses the call.
      if (dir.Resolve(p.parts, &existing, &isDir) == kErrNone) return Fail(r, kErrAccessDenied);
      // create_directory returns false without an error when the directory already exists, so both
      // results are tested.
      if (!fs::create_directory(host / p.Last(), ec) || ec) return Fail(r, kErrAccessDenied);
      NoteCreated(p.drive, p.Parent(), host, p.Last());
      return Ok(r);
    }
    case 0x3A: {  // remove directory
      if (dir.ResolveDir(p.parts, &host) != kErrNone) return Fail(r, kErrPathNotFound);
      // Only this drive's own current directory counts; it would otherwise point at a directory
      // that is gone.
      if (p.Dir() == curDirs_[size_t(p.drive)]) return Fail(r, kErrRemoveCurrentDir);
      if (p.parts.empty()) return Fail(r, kErrAccessDenied);
      if (!fs::is_empty(host, ec) || ec) return Fail(r, kErrAccessDenied);
      if (!fs::remove(host, ec) || ec) return Fail(r, kErrAccessDenied);
      // Two records go: the entry in the parent's order, and the order kept for the removed
      // directory's own contents.
      order_.Remove(host.parent_path(), p.Last());
      order_.Forget(host);
      return Ok(r);
    }
    default: {  // 3Bh change directory
      // The limit holds here as well as in 39h, since 47h and the kernel's table have only that
      // much room.
      if (p.Dir().size() > kMaxCurrentDir) return Fail(r, kErrPathNotFound);
      if (dir.ResolveDir(p.parts, &host) != kErrNone) return Fail(r, kErrPathNotFound);
      // curDirs_ is what path parsing uses; the kernel table gets a copy with the drive letter.
      curDirs_[size_t(p.drive)] = p.Dir();
      if (tables_ && p.drive < tables_->LastDrive()) tables_->SetCurrentDirectory(p.drive, p.Full());
      return Ok(r);
    }
  }
}

// The entry is filled in before Install gives it a handle. If the job file table has no free slot,
// the entry is cleared again, which frees it.
DosError FileSystem::OpenDevice(DosDevice d, uint16_t mode, uint16_t* handle) {
  int s = handles_.Allocate();
  if (s < 0) return kErrTooManyOpenFiles;
  OpenFile& f = handles_.entry(s);
  f = OpenFile{};
  f.used = true;
  f.device = d;
  f.mode = mode;
  f.deviceInfo = DeviceInfoForDevice(d);
  // Indexed by the DosDevice value, so the names must stay in the order of that enumeration.
  static constexpr const char* kNames[] = {"", "CON", "NUL", "PRN", "AUX", "LPT1", "LPT2", "LPT3",
                                           "COM1", "COM2", "COM3", "COM4", "CLOCK$"};
  f.dosName = kNames[size_t(d)];
  f.ownerPsp = state_.currentPsp;
  DosError e = handles_.Install(s, handle);
  if (e != kErrNone) f = OpenFile{};
  return e;
}

// Takes over fd. On success the table entry owns it; on both failures it is closed here, so a
// caller must not close it again.
DosError FileSystem::InstallFile(int fd, const fs::path& host, const DosPath& p, uint16_t mode,
                                 uint16_t* handle) {
  int s = handles_.Allocate();
  if (s < 0) {
    ::close(fd);
    return kErrTooManyOpenFiles;
  }
  OpenFile& f = handles_.entry(s);
  f = OpenFile{};
  f.used = true;
  f.fd = fd;
  f.host = host;
  f.drive = p.drive;
  f.dosName = p.Last();
  f.mode = mode;
  f.ownerPsp = state_.currentPsp;
  f.deviceInfo = uint16_t(0x40 | p.drive);  // bit 6: not written to since opened
  HostStat st;
  if (StatHost(host, &st)) {
    // DOS keeps sizes in 32 bits, so a larger host file shows as FFFFFFFFh bytes.
    f.size = uint32_t(std::min<uint64_t>(st.size, 0xFFFFFFFFu));
    f.attribute = AttributeOf(host, st);
    ToDosTime(st.mtime, &f.time, &f.date);
  }
  DosError e = handles_.Install(s, handle);
  if (e != kErrNone) {
    ::close(fd);
    f = OpenFile{};
  }
  return e;
}

// Only bits 0 to 2 choose the access, 0 to 2 being valid; the whole mode goes into the entry,
// where the no-inherit bit is needed later. Access is asked for reading even when the mode allows
// writing, because Write asks again for itself.
DosError FileSystem::Open(const DosPath& p, uint16_t mode, uint16_t* handle) {
  if ((mode & 7) > 2) return kErrInvalidAccess;
  if (p.device != DosDevice::kNone) return OpenDevice(p.device, mode, handle);
  DosError e = Access(p.drive, false, DiskArea::kDirectory);
  if (e != kErrNone) return e;
  fs::path host;
  bool isDir = false;
  e = drives_[size_t(p.drive)].dir->Resolve(p.parts, &host, &isDir);
  if (e != kErrNone) return e;
  if (isDir || p.parts.empty()) return kErrAccessDenied;
  HostStat st;
  if (!StatHost(host, &st)) return kErrFileNotFound;
  bool writing = (mode & 7) != 0;
  // Tested here and not left to the host, which may let a privileged user open a read-only file
  // for writing.
  if (writing && (AttributeOf(host, st) & kAttrReadOnly)) return kErrAccessDenied;
  int flags = (mode & 7) == 0 ? O_RDONLY : (mode & 7) == 1 ? O_WRONLY : O_RDWR;
  int fd = ::open(host.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kErrFileNotFound : kErrAccessDenied;
  return InstallFile(fd, host, p, mode, handle);
}

// Serves both 3Ch and 5Bh. An existing file is emptied in place, or refused when mustBeNew is set.
// Devices skip the disk checks and open for reading and writing.
DosError FileSystem::Create(const DosPath& p, uint16_t attr, bool mustBeNew, uint16_t* handle) {
  if (p.device != DosDevice::kNone) return OpenDevice(p.device, 2, handle);
  if (attr & (kAttrVolume | kAttrDirectory)) return kErrAccessDenied;
  if (p.parts.empty()) return kErrPathNotFound;
  DosError e = Access(p.drive, true, DiskArea::kDirectory);
  if (e != kErrNone) return e;
  const HostDir& dir = *drives_[size_t(p.drive)].dir;
  fs::path parent;
  if (dir.ResolveDir(p.Parent().parts, &parent) != kErrNone) return kErrPathNotFound;
  fs::path host;
  bool isDir = false;
  int fd = -1;
  if (dir.Resolve(p.parts, &host, &isDir) == kErrNone) {
    if (mustBeNew) return kErrFileExists;
    HostStat st;
    if (isDir || !StatHost(host, &st) || (AttributeOf(host, st) & kAttrReadOnly)) return kErrAccessDenied;
    // Emptying the old file keeps its directory slot, so order_ is not told.
    fd = ::open(host.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
  } else {
    host = parent / p.Last();
    // O_EXCL makes the open fail if something on the host created the same name since the Resolve
    // above.
    fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) NoteCreated(p.drive, p.Parent(), parent, p.Last());
  }
  if (fd < 0) return kErrAccessDenied;
  // Permissions are changed only after the open: the descriptor stays writable, so a program can
  // fill the read-only file it has just created.
  if (attr & kAttrReadOnly) {
    struct stat st;
    if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  // A created file always gets the archive bit. CX = 0 gives the archive bit alone, which
  // AttributeOf assumes anyway, so nothing is recorded and bits left from an earlier file are
  // dropped. CX = 02h gives 22h, which is recorded.
  uint8_t extra = uint8_t(attr & (kAttrHidden | kAttrSystem | kAttrArchive)) | kAttrArchive;
  SetExtraBits(host, extra == kAttrArchive ? std::nullopt : std::optional<uint8_t>(extra));
  // Comes after the permissions and the recorded bits, because InstallFile reads the attribute
  // back into the entry.
  DosError ie = InstallFile(fd, host, p, 2, handle);
  if (ie == kErrNone) handles_.Get(*handle)->written = true;  // a new file gets the DOS time
  return ie;
}

// Bytes go one at a time to the host callbacks, and a callback that is not set drops them. PRN
// shares LPT1's output and AUX shares COM1's; NUL and CLOCK$ swallow everything.
void FileSystem::DeviceOut(DosDevice d, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = data[i];
    switch (d) {
      case DosDevice::kCon: if (conOut) conOut(c); break;
      case DosDevice::kPrn: case DosDevice::kLpt1: if (prnOut) prnOut(c); break;
      case DosDevice::kLpt2: if (lptOut) lptOut(2, c); break;
      case DosDevice::kLpt3: if (lptOut) lptOut(3, c); break;
      case DosDevice::kAux: case DosDevice::kCom1: if (auxOut) auxOut(1, c); break;
      case DosDevice::kCom2: if (auxOut) auxOut(2, c); break;
      case DosDevice::kCom3: if (auxOut) auxOut(3, c); break;
      case DosDevice::kCom4: if (auxOut) auxOut(4, c); break;
      default: break;
    }
  }
}

// New keys are read only when conLine_ is empty. With "DIR" and Enter typed, the line holds 5
// bytes: a read of 3 returns "DIR", and the next returns CR LF without waiting for a key.
uint16_t FileSystem::ReadConsole(uint16_t seg, uint16_t off, uint16_t count) {
  // Cooked CON: a whole line is read with echo and editing, ends with CR LF,
  // and is handed out over as many reads as the caller needs.
  if (conLine_.empty() && conIn) {
    std::string line;
    while (line.size() < kMaxConsoleLine) {
      int c = conIn();
      // A negative value means that no more input comes. What was typed so far is handed out,
      // possibly zero bytes.
      if (c < 0) break;
      if (c == 0x03 && conControlC) {  // the line is dropped and INT 23h asked
        line.clear();
        conControlC();
        continue;
      }
      if (c == '\r') {
        line += "\r\n";
        if (conOut) { conOut('\r'); conOut('\n'); }
        break;
      }
      // Control keys echo as ^X, so rubbing one out takes two cells. Ctrl-Z
      // is kept in the line like any key: only Enter ends it.
      auto shownAsCaret = [](uint8_t k) { return k < 0x20 && k != '\t'; };
      if (c == 8) {
        if (!line.empty()) {
          int cells = shownAsCaret(uint8_t(line.back())) ? 2 : 1;
          line.pop_back();
          // Backspace, space, backspace wipes one screen cell. A key shown as ^X fills two, so it
          // is done twice.
          for (int i = 0; i < cells && conOut; ++i) { conOut(8); conOut(' '); conOut(8); }
        }
        continue;
      }
      line += char(c);
      if (conOut) {
        if (shownAsCaret(uint8_t(c))) {
          conOut('^');
          // Adding 40h gives the letter: Ctrl-Z, 1Ah, becomes 5Ah and shows as ^Z.
          conOut(uint8_t(c + '@'));
        } else {
          conOut(uint8_t(c));
        }
      }
    }
    conLine_ = line;
  }
  uint16_t n = uint16_t(std::min<size_t>(count, conLine_.size()));
  mem_.WriteFar(seg, off, conLine_.data(), n);
  conLine_.erase(0, n);
  return n;
}

// A short count with no error is how DOS reports the end of a file. Devices other than CON give
// zero bytes, which a program takes as the end at once.
DosError FileSystem::Read(OpenFile& f, uint16_t seg, uint16_t off, uint16_t count, uint16_t* done) {
  *done = 0;
  if (!f.CanRead()) return kErrAccessDenied;
  if (f.device != DosDevice::kNone) {
    if (f.device == DosDevice::kCon) *done = ReadConsole(seg, off, count);
    return kErrNone;
  }
  DosError e = Access(f.drive, false, DiskArea::kData);
  if (e != kErrNone) return e;
  size_t got = 0;
  while (got < count) {
    // Reads at an explicit offset, so f.position is the only file position and the descriptor's
    // own is never used. Seeking is then just a change of that field.
    ssize_t n = ::pread(f.fd, scratch_.data() + got, count - got, off_t(f.position) + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    // Guest memory and the position are still untouched here, so a failed read leaves no half-done
    // transfer.
    if (n < 0) return kErrReadFault;
    if (n == 0) break;
    got += size_t(n);
  }
  mem_.WriteFar(seg, off, scratch_.data(), got);
  f.position += uint32_t(got);
  *done = uint16_t(got);
  handles_.Mirror(handles_.IndexOf(&f));
  return kErrNone;
}

DosError FileSystem::Write(OpenFile& f, uint16_t seg, uint16_t off, uint16_t count, uint16_t* done) {
  *done = 0;
  if (!f.CanWrite()) return kErrAccessDenied;
  if (f.device != DosDevice::kNone) {
    if (f.device == DosDevice::kCon && conBreakCheck) conBreakCheck();
    mem_.ReadFar(seg, off, scratch_.data(), count);
    DeviceOut(f.device, scratch_.data(), count);
    *done = count;
    return kErrNone;
  }
  DosError e = Access(f.drive, true, DiskArea::kData);
  if (e != kErrNone) return e;
  if (count == 0) {  // DOS rule: a zero-length write sets the size to the position
    // Works both ways: with the position at 100, a file of 300 bytes is cut to 100 and one of 50
    // grows to 100.
    if (::ftruncate(f.fd, off_t(f.position)) != 0) return kErrAccessDenied;
    f.size = f.position;
  } else {
    size_t want = count;
    // A configured space budget shortens the write and raises no error. With 100 bytes left, a
    // write of 512 stores 100 and returns AX = 100 with carry clear.
    if (auto budget = crit_.Budget(f.drive)) want = size_t(std::min<uint64_t>(want, *budget));
    mem_.ReadFar(seg, off, scratch_.data(), want);
    size_t put = 0;
    while (put < want) {
      ssize_t n = ::pwrite(f.fd, scratch_.data() + put, want - put, off_t(f.position) + off_t(put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // host disk full: a short write, as DOS gives it
      put += size_t(n);
    }
    // Charges what reached the host, which can be less than was asked for.
    crit_.Spend(f.drive, put);
    f.position += uint32_t(put);
    // Overwriting in the middle of a file moves the position but must not shrink the recorded
    // size.
    f.size = std::max(f.size, f.position);
    *done = uint16_t(put);
  }
  f.written = true;
  f.deviceInfo &= uint16_t(~0x40);
  // A stamp set through 57h stays; otherwise each write renews it. dosNow packs the time in the
  // low word and the date in the high word.
  if (dosNow && !f.timeSet) {
    uint32_t now = dosNow();
    f.time = uint16_t(now);
    f.date = uint16_t(now >> 16);
  }
  handles_.Mirror(handles_.IndexOf(&f));
  return kErrNone;
}

// Runs when the last handle to the entry goes; devices have no descriptor and return at once. A
// written file gets the time of closing, unless 57h fixed a stamp, which is set again here because
// later writes have changed the host's. Without dosNow the host's own time stays.
void FileSystem::FinalClose(OpenFile& f) {
  if (f.fd < 0) return;
  if (f.timeSet || (f.written && dosNow)) {
    if (!f.timeSet) {
      uint32_t now = dosNow();
      f.time = uint16_t(now);
      f.date = uint16_t(now >> 16);
    }
    SetMtime(f.fd, FromDosTime(f.time, f.date));
  }
  ::close(f.fd);
  f.fd = -1;
}

// The first switch takes the calls that need a path or change the handle table. The rest work on
// an open file, so they share one handle lookup between the two switches.
bool FileSystem::FileCall(Regs& r) {
  DosError e = kErrNone;
  switch (r.Ah()) {
    case 0x3C: case 0x3D: case 0x5B: case 0x41: {
      DosPath p;
      e = Parse(r.ds, r.Dx(), PathOptions{}, &p);
      if (e != kErrNone) return Fail(r, e);
      uint16_t h = 0;
      if (r.Ah() == 0x41) {  // delete
        if (p.device != DosDevice::kNone) return Fail(r, kErrAccessDenied);
        if ((e = Access(p.drive, true, DiskArea::kDirectory)) != kErrNone) return Fail(r, e);
        fs::path host;
        bool isDir = false;
        if ((e = drives_[size_t(p.drive)].dir->Resolve(p.parts, &host, &isDir)) != kErrNone) return Fail(r, e);
        HostStat st;
        if (isDir || p.parts.empty() || !StatHost(host, &st)) return Fail(r, kErrAccessDenied);
        // On the host, deleting depends on the directory's permissions and not the file's, so the
        // DOS rule has to be enforced here.
        if (AttributeOf(host, st) & kAttrReadOnly) return Fail(r, kErrAccessDenied);
        if (::unlink(host.c_str()) != 0) return Fail(r, kErrAccessDenied);
        // Otherwise a new file of the same name could pick up the old hidden or system bits.
        SetExtraBits(host, std::nullopt);
        order_.Remove(host.parent_path(), p.Last());
        return Ok(r);
      }
      if (r.Ah() == 0x3D)
        e = Open(p, r.Al(), &h);
      else
        e = Create(p, r.Cx(), r.Ah() == 0x5B, &h);
      if (e != kErrNone) return Fail(r, e);
      r.SetAx(h);
      return Ok(r);
    }
    case 0x45: {
      uint16_t h = 0;
      if ((e = handles_.Dup(r.Bx(), &h)) != kErrNone) return Fail(r, e);
      r.SetAx(h);
      return Ok(r);
    }
    case 0x46:
      if ((e = handles_.ForceDup(r.Bx(), r.Cx())) != kErrNone) return Fail(r, e);
      return Ok(r);
    case 0x3E:
      if ((e = handles_.Close(r.Bx())) != kErrNone) return Fail(r, e);
      return Ok(r);
    default:
      break;
  }
  OpenFile* f = handles_.Get(r.Bx());
  if (!f) return Fail(r, kErrInvalidHandle);
  switch (r.Ah()) {
    case 0x3F: case 0x40: {
      uint16_t done = 0;
      e = r.Ah() == 0x3F ? Read(*f, r.ds, r.Dx(), r.Cx(), &done) : Write(*f, r.ds, r.Dx(), r.Cx(), &done);
      if (e != kErrNone) return Fail(r, e);
      r.SetAx(done);
      return Ok(r);
    }
    case 0x42: {
      if (r.Al() > 2) return Fail(r, kErrInvalidFunction);
      // CX:DX may be negative, which the 32-bit wrap takes care of. From the end of a 1000-byte
      // file, FFFFFFF6h (-10) gives 990.
      uint32_t delta = (uint32_t(r.Cx()) << 16) | r.Dx();
      uint32_t pos = 0;
      if (f->device == DosDevice::kNone) {
        uint32_t base = 0;
        if (r.Al() == 1) base = f->position;
        if (r.Al() == 2) {
          // Another handle may have opened the same file separately and made it longer, so the
          // size is fetched again before it serves as the base.
          struct stat st;
          if (::fstat(f->fd, &st) == 0) f->size = uint32_t(st.st_size);
          base = f->size;
        }
        pos = base + delta;  // 32-bit wrap, as DOS computes it
        // A position past the end is allowed and does not change the file; only a later write
        // does.
        f->position = pos;
        handles_.Mirror(handles_.IndexOf(f));
      }
      r.SetAx(uint16_t(pos));
      r.SetDx(uint16_t(pos >> 16));
      return Ok(r);
    }
    case 0x57:
      if (r.Al() == 0) {
        r.SetCx(f->time);
        r.SetDx(f->date);
        return Ok(r);
      }
      if (r.Al() == 1) {
        f->time = r.Cx();
        f->date = r.Dx();
        // Marks the stamp as chosen by the program, so later writes and the final close keep it.
        // Devices have no host file to stamp.
        f->timeSet = f->device == DosDevice::kNone;
        if (f->fd >= 0) SetMtime(f->fd, FromDosTime(f->time, f->date));
        handles_.Mirror(handles_.IndexOf(f));
        return Ok(r);
      }
      return Fail(r, kErrInvalidFunction);
    case 0x68:  // commit: host writes are already through
      return Ok(r);
    default:
      return false;
  }
}

// 43h, reading with AL = 0 and setting with AL = 1. Read-only is kept in the host's permissions,
// and hidden, system and archive in order_.
void FileSystem::Attributes(Regs& r) {
  if (r.Al() > 1) { Fail(r, kErrInvalidFunction); return; }
  DosPath p;
  DosError e = Parse(r.ds, r.Dx(), PathOptions{}, &p);
  if (e != kErrNone) { Fail(r, e); return; }
  if (p.device != DosDevice::kNone) {
    if (r.Al() == 0) { r.SetCx(0); Ok(r); } else { Fail(r, kErrAccessDenied); }
    return;
  }
  if ((e = Access(p.drive, r.Al() == 1, DiskArea::kDirectory)) != kErrNone) { Fail(r, e); return; }
  fs::path host;
  bool isDir = false;
  if ((e = drives_[size_t(p.drive)].dir->Resolve(p.parts, &host, &isDir)) != kErrNone) { Fail(r, e); return; }
  HostStat st;
  if (p.parts.empty() || !StatHost(host, &st)) { Fail(r, kErrFileNotFound); return; }
  if (r.Al() == 0) {
    r.SetCx(AttributeOf(host, st));
    Ok(r);
    return;
  }
  uint16_t want = r.Cx();
  // Volume and directory bits cannot be set, nor anything above bit 5: CX = 0010h fails.
  if (want & (kAttrVolume | kAttrDirectory) || (want & ~0x3F)) { Fail(r, kErrAccessDenied); return; }
  // A directory's permissions are left alone: without write permission the host would refuse new
  // files in it.
  if (!isDir) {
    struct stat hs;
    if (::stat(host.c_str(), &hs) == 0) {
      mode_t mode = hs.st_mode & 07777;
      // Setting read-only removes write permission for everyone, clearing it restores only the
      // owner's: 0664 becomes 0444 and then 0644.
      mode = (want & kAttrReadOnly) ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
      if (::chmod(host.c_str(), mode) != 0) { Fail(r, kErrAccessDenied); return; }
    }
  }
  uint8_t extra = uint8_t(want & (kAttrHidden | kAttrSystem | kAttrArchive));
  // Plain means equal to AttributeOf's default, which is archive for a file and no bits for a
  // directory. A file set to 0 is thus not plain: the 0 must be recorded or it would read back as
  // 20h.
  const bool plain = isDir ? extra == 0 : extra == kAttrArchive;
  SetExtraBits(host, plain ? std::nullopt : std::optional<uint8_t>(extra));
  Ok(r);
}

void FileSystem::Ioctl(Regs& r) {
  switch (r.Al()) {
    case 0x00: case 0x01: case 0x0A: {
      OpenFile* f = handles_.Get(r.Bx());
      if (!f) { Fail(r, kErrInvalidHandle); return; }
      if (r.Al() == 0x00) {
        r.SetDx(f->deviceInfo);
        r.SetAx(f->deviceInfo);
      } else if (r.Al() == 0x01) {
        if (f->device == DosDevice::kNone || r.Dh() != 0) { Fail(r, kErrInvalidFunction); return; }
        // Only the low byte can be set, and bit 7, which marks a device, stays on whatever the
        // program passes: DL = 20h stores A0h.
        f->deviceInfo = uint16_t((f->deviceInfo & 0xFF00) | r.Dl() | 0x80);
        handles_.Mirror(handles_.IndexOf(f));
      } else {
        r.SetDx(0);  // local
      }
      Ok(r);
      return;
    }
    case 0x0D: {
      // Generic block IOCTL, DOS 4.0 on: only "get media ID" (0866h), the
      // serial, label and FAT type the boot sector holds.
      int d = r.Bl() == 0 ? state_.currentDrive : r.Bl() - 1;
      if (!HasLargePartitions(state_.version) || r.Cx() != 0x0866) { Fail(r, kErrInvalidFunction); return; }
      if (!DriveExists(d)) { Fail(r, kErrInvalidDrive); return; }
      if (DosError e = Access(d, false, DiskArea::kDirectory); e != kErrNone) { Fail(r, e); return; }
      DiskGeometry g = Geometry(d);
      // The packet takes 25 bytes: a zero word at 0, the serial number at 2, the 11-character
      // label at 6 and the 8-character FAT type at 17. Both texts are padded with blanks and have
      // no NUL.
      mem_.Write16(r.ds, r.Dx(), 0);
      mem_.Write32(r.ds, uint16_t(r.Dx() + 2), VolumeSerial(d));
      mem_.WriteFar(r.ds, uint16_t(r.Dx() + 6), "NO NAME    ", 11);
      mem_.WriteFar(r.ds, uint16_t(r.Dx() + 17), g.fat16 ? "FAT16   " : "FAT12   ", 8);
      Ok(r);
      return;
    }
    case 0x08: case 0x09: {
      int d = r.Bl() == 0 ? state_.currentDrive : r.Bl() - 1;
      // Does not ask Access, so the question is answered even for a diskette drive with no medium.
      if (!DriveExists(d)) { Fail(r, kErrInvalidDrive); return; }
      if (r.Al() == 0x08)
        r.SetAx(d < 2 ? 0 : 1);  // 0 removable, 1 fixed
      else
        r.SetDx(0);  // a local drive
      Ok(r);
      return;
    }
    default:
      Fail(r, kErrInvalidFunction);
  }
}

// The figures come from the first source that applies: a configured disk with the directory's
// contents counted against it, configured byte totals, or the host's file system. A drive with
// none of them is worked out from zeros.
DiskGeometry FileSystem::Geometry(int drive) {
  const Drive& d = drives_[size_t(drive)];
  if (d.disk && d.dir) {
    // Works on a copy, so the configured disk keeps its own figures and usage is counted afresh on
    // each call.
    DiskGeometry g = *d.disk;
    SetUsedBytes(&g, d.dir->UsedBytes(g.ClusterBytes()));
    if (auto budget = crit_.Budget(drive))
      g.freeClusters = uint16_t(std::min<uint64_t>(g.freeClusters, *budget / g.ClusterBytes()));
    // A write-protected drive reports no free space.
    if (d.readOnly) g.freeClusters = 0;
    return g;
  }
  uint64_t total = 0, avail = 0;
  if (d.space) {
    total = d.space->first;
    avail = d.space->second;
  } else if (d.dir) {
    struct statvfs vs;
    if (::statvfs(d.dir->root().c_str(), &vs) == 0) {
      total = uint64_t(vs.f_blocks) * vs.f_frsize;
      // Counts the blocks an ordinary user may take, not those the host holds back for the
      // superuser.
      avail = uint64_t(vs.f_bavail) * vs.f_frsize;
    }
  }
  if (auto budget = crit_.Budget(drive)) avail = std::min(avail, *budget);
  if (d.readOnly) avail = 0;
  return ComputeGeometry(total, avail, HasLargePartitions(state_.version));
}

// This call has its own error sign: AX = FFFFh, with carry and the last error not set here. Free
// bytes are AX * BX * CX: 4 sectors, 1000 clusters and 512 bytes make 2048000.
void FileSystem::FreeSpace(Regs& r) {
  int d = r.Dl() == 0 ? state_.currentDrive : r.Dl() - 1;
  if (!DriveExists(d) || Access(d, false, DiskArea::kFat) != kErrNone) {
    r.SetAx(0xFFFF);
    return;
  }
  DiskGeometry g = Geometry(d);
  r.SetAx(g.sectorsPerCluster);
  r.SetBx(g.freeClusters);
  r.SetCx(g.bytesPerSector);
  r.SetDx(g.totalClusters);
}

// Gathers every name that matches, stores the search state in the caller's DTA and lets FindNext
// deliver the first hit. The names are fixed at this point, so files created during the search do
// not turn up in it.
void FileSystem::FindFirst(Regs& r) {
  DosPath p;
  PathOptions opts;
  opts.allowWildLast = true;
  DosError e = Parse(r.ds, r.Dx(), opts, &p);
  if (e != kErrNone) { Fail(r, e); return; }
  if (p.parts.empty()) { Fail(r, kErrNoMoreFiles); return; }
  if ((e = Access(p.drive, false, DiskArea::kDirectory)) != kErrNone) { Fail(r, e); return; }
  const HostDir& dir = *drives_[size_t(p.drive)].dir;
  DosPath parent = p.Parent();
  fs::path dirHost;
  if (dir.ResolveDir(parent.parts, &dirHost) != kErrNone) { Fail(r, kErrPathNotFound); return; }
  DtaState s;
  s.drive = uint8_t(p.drive + 1);
  s.pattern = ToFcbName(p.Last());
  s.searchAttr = uint8_t(r.Cx());
  std::vector<SearchCandidate> cands;
  // A search for the volume label alone gets an empty list and ends in "no more files".
  if (s.searchAttr != kAttrVolume) {  // host drives carry no volume label
    // As on a DOS disk, the root has no "." and ".." entries.
    if (!parent.parts.empty()) {
      fs::path up;
      dir.ResolveDir(parent.Parent().parts, &up);
      cands.push_back({".", dirHost});
      cands.push_back({"..", up});
    }
    std::vector<HostEntry> entries;
    dir.List(parent.parts, &entries);
    order_.Arrange(dirHost, &entries);
    for (auto& en : entries) cands.push_back({en.dosName, en.host});
    // Names are filtered once, in their blank-padded FCB form; attributes wait until FindNext,
    // which reads them fresh from the host.
    std::erase_if(cands, [&](const SearchCandidate& c) { return !FcbMatch(s.pattern, ToFcbName(c.name)); });
  }
  auto [slot, tag] = searches_.Start(std::move(cands));
  s.slot = slot;
  s.tag = tag;
  s.index = 0;
  WriteDtaState(mem_, state_.dta, s);
  FindNext(r);
}

// All progress is read back from the current DTA, so a program can run several searches side by
// side by switching DTAs. The slot and tag stored there find the list; if they no longer match
// one, the search is over.
void FileSystem::FindNext(Regs& r) {
  DtaState s = ReadDtaState(mem_, state_.dta);
  const auto* cands = searches_.Get(s.slot, s.tag);
  if (!cands) { Fail(r, kErrNoMoreFiles); return; }
  for (size_t i = s.index; i < cands->size(); ++i) {
    const SearchCandidate& c = (*cands)[i];
    HostStat st;
    if (!StatHost(c.host, &st)) continue;  // gone since the search started
    uint8_t attr = AttributeOf(c.host, st);
    if (!AttributeMatches(attr, s.searchAttr)) continue;
    FoundEntry fe;
    fe.attribute = attr;
    ToDosTime(st.mtime, &fe.time, &fe.date);
    fe.size = st.isDir ? 0 : uint32_t(std::min<uint64_t>(st.size, 0xFFFFFFFFu));
    fe.name = c.name;
    WriteDtaEntry(mem_, state_.dta, fe);
    // Points at the entry after this hit: one at index 4 stores 5, and the next call starts there.
    s.index = uint16_t(i + 1);
    WriteDtaState(mem_, state_.dta, s);
    r.SetAx(0);
    Ok(r);
    return;
  }
  searches_.End(s.slot, s.tag);
  Fail(r, kErrNoMoreFiles);
}

void FileSystem::Rename(Regs& r) {
  DosPath from, to;
  DosError e = Parse(r.ds, r.Dx(), PathOptions{}, &from);
  if (e == kErrNone) e = Parse(r.es, r.Di(), PathOptions{}, &to);
  if (e != kErrNone) { Fail(r, e); return; }
  if (from.drive != to.drive) { Fail(r, kErrNotSameDevice); return; }
  if (from.device != DosDevice::kNone || to.device != DosDevice::kNone || from.parts.empty() ||
      to.parts.empty()) {
    Fail(r, kErrAccessDenied);
    return;
  }
  if ((e = Access(from.drive, true, DiskArea::kDirectory)) != kErrNone) { Fail(r, e); return; }
  const HostDir& dir = *drives_[size_t(from.drive)].dir;
  fs::path src, dstDir, existing;
  bool isDir = false, dummy = false;
  if ((e = dir.Resolve(from.parts, &src, &isDir)) != kErrNone) { Fail(r, e); return; }
  if (dir.ResolveDir(to.Parent().parts, &dstDir) != kErrNone) { Fail(r, kErrPathNotFound); return; }
  // The host's rename would silently replace an existing file, and DOS refuses that, so the target
  // is looked up first.
  if (dir.Resolve(to.parts, &existing, &dummy) == kErrNone) { Fail(r, kErrAccessDenied); return; }
  // A directory cannot move into itself.
  if (isDir && to.Full().rfind(from.Full() + "\\", 0) == 0) { Fail(r, kErrAccessDenied); return; }
  // Read before the rename, while the record is still filed under the old name.
  const std::optional<uint8_t> bits = ExtraBits(src);
  fs::path dst = dstDir / to.Last();
  std::error_code ec;
  fs::rename(src, dst, ec);
  if (ec) { Fail(r, kErrAccessDenied); return; }
  // Within one directory the entry keeps its slot; a move takes a new one.
  fs::path srcDir = src.parent_path();
  // One directory can be reached by different host paths, so the canonical forms are compared and
  // not the text.
  if (fs::weakly_canonical(srcDir, ec) == fs::weakly_canonical(dstDir, ec)) {
    order_.Rename(dstDir, from.Last(), to.Last());
  } else {
    order_.Remove(srcDir, from.Last());
    NoteCreated(to.drive, to.Parent(), dstDir, to.Last());
  }
  // Records for what lies inside the directory are kept by host path and have to follow it to the
  // new one.
  if (isDir) order_.MoveDirectory(src, dst);
  // The entry's bits go with it (a rename in place has moved them already).
  if (bits && !ExtraBits(dst)) {
    SetExtraBits(src, std::nullopt);
    SetExtraBits(dst, bits);
  }
  Ok(r);
}

// 5Ah: makes a file with a name of its own choosing in the given directory and writes the full
// name back over the caller's text.
void FileSystem::CreateTemp(Regs& r) {
  bool tooLong = false;
  std::string dirText = ReadString(r.ds, r.Dx(), &tooLong);
  if (tooLong) { Fail(r, kErrPathNotFound); return; }
  // A backslash after "C:" would turn the current directory into the root, so text that ends in a
  // colon is left as it is.
  if (!dirText.empty() && dirText.back() != '\\' && dirText.back() != '/' && dirText.back() != ':')
    dirText += '\\';
  for (int attempt = 0; attempt < 64; ++attempt) {
    // The counter grows with each attempt, so a name that is taken leads to another one even if
    // the clock has not moved. Overflow just wraps in 32 bits.
    uint32_t v = uint32_t(clock_.Now() >> 8) * 2654435761u + ++tempCounter_ * 40503u;
    char name[9];
    std::snprintf(name, sizeof name, "%08X", v);
    DosPath p;
    DosError e = ParseText(dirText + name, PathOptions{}, &p);
    if (e != kErrNone) { Fail(r, e == kErrFileNotFound ? kErrPathNotFound : e); return; }
    uint16_t h = 0;
    e = Create(p, r.Cx(), true, &h);
    if (e == kErrFileExists) continue;
    if (e != kErrNone) { Fail(r, e); return; }
    std::string full = dirText + name;
    // The caller's buffer needs room for the name: "C:\TMP" grows to 15 characters plus the NUL.
    mem_.WriteFar(r.ds, r.Dx(), full.c_str(), full.size() + 1);
    r.SetAx(h);
    Ok(r);
    return;
  }
  Fail(r, kErrAccessDenied);
}

// Finds the host file for a program to be loaded. Either output may be null, and both stay
// untouched on an error.
DosError FileSystem::ResolveProgram(std::string_view dosPath, std::string* fullDosPath,
                                    fs::path* hostPath) {
  DosPath p;
  DosError e = ParseText(dosPath, PathOptions{}, &p);
  if (e != kErrNone) return e;
  if (p.device != DosDevice::kNone || p.parts.empty()) return kErrFileNotFound;
  if ((e = Access(p.drive, false, DiskArea::kDirectory)) != kErrNone) return e;
  fs::path host;
  bool isDir = false;
  if ((e = drives_[size_t(p.drive)].dir->Resolve(p.parts, &host, &isDir)) != kErrNone) return e;
  if (isDir) return kErrFileNotFound;
  if (fullDosPath) *fullDosPath = p.Full();
  if (hostPath) *hostPath = host;
  return kErrNone;
}

// --- INT 25h/26h ---

bool FileSystem::LayoutSector(int d, uint32_t sector, std::array<uint8_t, 512>* out) {
  // Makes up the sectors that can be derived from the drive's geometry, the boot sector and the
  // FATs. False means that there is no content for this one, and SectorIo then supplies zeros.
  if (!DriveExists(d) || !drives_[size_t(d)].dir) return false;
  DiskGeometry g = Geometry(d);
  const uint32_t fatStart = g.reservedSectors, fatEnd = fatStart + uint32_t(g.fats) * g.sectorsPerFat;
  if (sector == 0) {
    *out = BootSector(g, state_.version, d);
    return true;
  }
  if (sector >= fatStart && sector < fatEnd && g.sectorsPerFat) {
    // The remainder makes all FAT copies read alike: with 1 reserved sector and 2 FATs of 9,
    // sectors 1 and 10 both give FAT sector 0.
    const uint32_t used = uint32_t(g.totalClusters) - g.freeClusters;
    *out = FatSector(g, used, (sector - fatStart) % g.sectorsPerFat);
    return true;
  }
  return false;
}

void FileSystem::Int25(Regs& r) { SectorIo(r, false); }
void FileSystem::Int26(Regs& r) { SectorIo(r, true); }

void FileSystem::SectorIo(Regs& r, bool write) {
  // Errors: AL as the INT 24h code, AH as the BIOS-style status.
  auto fail = [&](uint16_t ax) {
    r.SetAx(ax);
    r.SetCf(true);
  };
  // Here 0 is A:, unlike the INT 21h calls where 0 means the current drive.
  int d = r.Al();
  if (!DriveExists(d)) return fail(0x0101);  // unknown unit
  const Drive& drv = drives_[size_t(d)];
  if (!drv.dir) return fail(0x8002);  // no medium: not ready
  switch (crit_.SectorFault(d, write)) {
    case kCritNotReady: return fail(0x8002);
    case kCritReadFault: return fail(0x1004);       // bad CRC
    case kCritWriteProtect: return fail(0x0300);
    case kCritGeneralFailure: return fail(0x200C);
    default: break;
  }
  SectorRequest q = DecodeSectorRequest(mem_, r);
  DiskGeometry g = Geometry(d);
  // DOS 4+ rule: a partition above 65535 sectors needs the packet form.
  if (!q.packet && g.totalSectors > 0xFFFF) return fail(0x0207);
  // Added in 64 bits, so a start sector close to the 32-bit limit cannot wrap round and pass. The
  // test comes before the write refusal, so a write beyond the disk reports a missing sector.
  if (uint64_t(q.first) + q.count > g.totalSectors) return fail(0x0408);  // sector not found
  // A host directory has no sectors to write to: it reads as write protected.
  if (write) return fail(0x0300);
  static const std::array<uint8_t, kSectorSize> kZero{};
  for (uint32_t i = 0; i < q.count; ++i) {
    std::array<uint8_t, kSectorSize> data;
    if (!LayoutSector(d, q.first + i, &data)) data = kZero;
    mem_.WriteFar(q.buffer.seg, uint16_t(q.buffer.off + i * kSectorSize), data.data(), kSectorSize);
  }
  r.SetCf(false);
}

}  // namespace pc::dos
