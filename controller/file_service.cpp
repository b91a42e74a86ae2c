/*
 * Resolves DOS paths one component at a time below an open root directory and moves files both
 * ways through descriptors relative to it. A push runs through PushHeader, PushData and PushEnd:
 * bytes gather in a temporary file that takes the target name only once its size and, when
 * supplied, its CRC agree. A fetch begins with StartFetch; Pull then hands out an item and
 * Delivered advances the state, so a repeated Pull gives the same bytes. At most one push and one
 * fetch exist at a time, each in its own state object, and a null pointer means none is active.
 */
#include "controller/file_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "link/file_check.h"

namespace ctl {

// The source is left at -1 so that one handle alone closes the descriptor. OpenDosDir assigns over
// the parent it has just opened from; the right-hand side is evaluated before the parent is closed
// here.
DirHandle& DirHandle::operator=(DirHandle&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

DirHandle::~DirHandle() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Far more entries than a DOS directory listing would show.
constexpr size_t kMaxEntries = 4096;
// Temporary names tried, numbered 0 to 99, before a push is refused.
constexpr int kTempAttempts = 100;

// Appends least significant byte first: 2500 (9C4h) becomes C4 09 00 00.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

// The result is sorted by DOS name with no name twice. A directory that cannot be read gives an
// empty list, the same as one with nothing visible.
std::vector<DosEntry> ListDosEntries(int dirFd) {
  std::vector<DosEntry> out;
  // fdopendir takes over its descriptor and closedir closes it, so it gets a duplicate and the
  // caller keeps dirFd. A duplicate shares the read position, hence the rewind: without it a
  // second listing would start where the last one stopped.
  const int fd = ::dup(dirFd);
  if (fd < 0) return out;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return out;
  }
  ::rewinddir(d);
  while (const dirent* e = ::readdir(d)) {
    // The cap counts accepted entries before duplicate spellings are merged, so the final list can
    // be shorter.
    if (out.size() >= kMaxEntries) break;
    const std::string host = e->d_name;
    const auto dos = NormaliseComponent(host, false);
    // Only names that are 8.3 already, whatever their case, are shown.
    if (!dos) continue;
    std::string up;
    for (char c : host) up.push_back(char(std::toupper(uint8_t(c))));
    if (up != *dos) continue;
    struct stat st {};
    // Not following links makes a link report itself, which the type test below then drops. An
    // entry that vanished since readdir is skipped.
    if (::fstatat(dirFd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // links, devices
    out.push_back({*dos, host, S_ISDIR(st.st_mode), S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0});
  }
  ::closedir(d);
  // An exact upper-case name wins over another spelling of it.
  std::sort(out.begin(), out.end(), [](const DosEntry& a, const DosEntry& b) {
    if (a.dosName != b.dosName) return a.dosName < b.dosName;
    return (a.hostName == a.dosName) > (b.hostName == b.dosName);
  });
  // unique keeps the first of each run, which is why the sort puts the exact spelling first: of
  // REPORT.TXT and report.txt the former stays. If neither spelling is exact, the sort ranks them
  // equal and either may remain.
  out.erase(std::unique(out.begin(), out.end(),
                        [](const DosEntry& a, const DosEntry& b) { return a.dosName == b.dosName; }),
            out.end());
  return out;
}

// Starts from a duplicate, so rootFd stays open and a path without directories yields the root
// itself. Failure at any step gives an invalid handle. hostPath is appended to, not cleared, and
// may hold a partial path after a failure.
DirHandle OpenDosDir(int rootFd, const DosPath& path, std::string* hostPath) {
  DirHandle dir(::dup(rootFd));
  for (const auto& comp : path.dirs) {
    if (!dir.valid()) return dir;
    // The listing maps the DOS component to its spelling on the host, such as SUB to sub, and
    // leaves out links.
    const auto entries = ListDosEntries(dir.fd());
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const DosEntry& e) { return e.directory && e.dosName == comp; });
    if (it == entries.end()) return DirHandle();
    if (hostPath) *hostPath += it->hostName + "/";
    // O_NOFOLLOW still matters after the listing: the entry may have been replaced by a link in
    // between.
    dir = DirHandle(::openat(dir.fd(), it->hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return dir;
}

// Directories match as well as files; PushHeader checks the `directory` flag to tell them apart.
std::optional<DosEntry> FindDosFile(int dirFd, const std::string& dosName) {
  for (const auto& e : ListDosEntries(dirFd))
    if (e.dosName == dosName) return e;
  return std::nullopt;
}

// State of one push. Destroying it does not close `fd` or remove the temporary file: AbortPush
// does both, and PushEnd settles them itself on success.
struct FileService::Push {
  DirHandle dir;
  std::string target;  // host name
  std::string temp;
  int fd = -1;
  uint32_t size = 0;
  // 64 bits wide, so adding a block cannot wrap before the comparison with the 32-bit size.
  uint64_t received = 0;
  std::string dosPath;
  bool checked = false;  // the header carried our end-to-end check
  uint32_t expected = 0;
  kv::Crc32 crc;
};

// State of one fetch. Its destructor closes the open file, so resetting the pointer is enough to
// drop it.
struct FileService::Fetch {
  DirHandle dir;
  std::vector<DosEntry> files;
  std::string remoteDir;
  size_t index = 0;
  // What NextItem builds next. Delivered moves it along; NextItem itself only ever sets kDone.
  enum class Stage { kHeader, kData, kEnd, kDone } stage = Stage::kHeader;
  int fd = -1;
  uint64_t sent = 0, size = 0;
  std::vector<uint8_t> item;  // built, not yet delivered
  ~Fetch() {
    if (fd >= 0) ::close(fd);
  }
};

FileService::FileService(FileServiceOptions options) : options_(std::move(options)) {
  // The root itself may be reached through a link; O_NOFOLLOW applies to what is opened below it.
  root_ = DirHandle(::open(options_.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_.valid()) error_ = "cannot open the file root " + options_.root + ": " + std::strerror(errno);
}

FileService::~FileService() { AbortPush(); }

// Hands the status back so that a caller can count, record and return a refusal in one statement.
uint8_t FileService::Refuse(uint8_t status, const std::string& why) {
  ++stats_.refused;
  lastEvent_ = why;
  return status;
}

// The reply is 41h, a validity byte and NUL-terminated text. Without a path the text is empty,
// giving 41 00 00.
std::vector<uint8_t> FileService::DirectoryReply(const std::optional<std::string>& path) {
  std::vector<uint8_t> out{0x41, 0};
  std::string text;
  if (path && ok()) {
    const auto parsed = ParseDosPath(*path, false, false);
    // Opened only to prove that the directory exists; the temporary handle closes at once.
    if (parsed.path && OpenDosDir(root_.fd(), *parsed.path).valid()) {
      out[1] = 1;
      text = parsed.path->DirText();
    }
  }
  // An invalid directory is given back as typed, bounded, for the Remote to ask again.
  if (out[1] == 0 && path) text = path->substr(0, kMaxDosPath);
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return out;
}

// A bad pattern or a missing directory answers zero bytes and zero files, just like a pattern that
// matches nothing.
std::vector<uint8_t> FileService::SearchReply(const std::optional<std::string>& pattern) {
  uint64_t bytes = 0, files = 0;
  if (pattern && ok()) {
    const auto parsed = ParseDosPath(*pattern, true, true);
    if (parsed.path) {
      const DirHandle dir = OpenDosDir(root_.fd(), *parsed.path);
      if (dir.valid())
        for (const auto& e : ListDosEntries(dir.fd()))
          if (!e.directory && MatchesPattern(e.dosName, parsed.path->name)) {
            bytes += e.size;
            ++files;
          }
    }
  }
  std::vector<uint8_t> out{0x43};
  // Totals stick at the field's maximum instead of wrapping: 70000 files are reported as 65535,
  // not 4464.
  Put32(out, uint32_t(std::min<uint64_t>(bytes, UINT32_MAX)));
  const uint16_t n = uint16_t(std::min<uint64_t>(files, UINT16_MAX));
  out.push_back(uint8_t(n));
  out.push_back(uint8_t(n >> 8));
  return out;
}

// Does nothing without a push. The reset comes last because the unlink needs the directory handle
// and name held in it.
void FileService::AbortPush() {
  if (!push_) return;
  if (push_->fd >= 0) ::close(push_->fd);
  ::unlinkat(push_->dir.fd(), push_->temp.c_str(), 0);
  push_.reset();
}

// A new header drops any unfinished push, even if it is then refused itself. push_ is set only
// once the temporary file is open, so after a refusal the data and end that follow find no file.
uint8_t FileService::PushHeader(uint32_t size, const std::optional<std::string>& destPath, uint32_t marker,
                                uint32_t check) {
  AbortPush();
  if (!ok()) return Refuse(dos_error::kCannotOpen, "No file root");
  if (!destPath) return Refuse(dos_error::kPathNotFound, "Refused an over-long path");
  const auto parsed = ParseDosPath(*destPath, true, false);
  if (!parsed.path) return Refuse(parsed.error, "Refused the path " + destPath->substr(0, kMaxDosPath));
  DirHandle dir = OpenDosDir(root_.fd(), *parsed.path);
  if (!dir.valid()) return Refuse(dos_error::kPathNotFound, "No directory " + parsed.path->DirText());
  // As a full disk would: the write cannot be done.
  if (size > options_.maxFileBytes)
    return Refuse(dos_error::kWriteError, "Refused " + parsed.path->Text() + ": " + std::to_string(size) +
                                              " bytes, over the limit of " + std::to_string(options_.maxFileBytes));
  auto p = std::make_unique<Push>();
  p->target = parsed.path->name;
  if (const auto existing = FindDosFile(dir.fd(), parsed.path->name)) {
    if (existing->directory) return Refuse(dos_error::kCannotOpen, parsed.path->Text() + " is a directory");
    if (!options_.allowOverwrite)
      return Refuse(dos_error::kWriteProtect, OverwriteRefused(parsed.path->Text()));
    // Keeps the host's spelling: a push to A.BAT replaces a.bat instead of adding a second file
    // that differs only in case.
    p->target = existing->hostName;
  } else {
    // A name taken by something the Remote cannot see (a link, a device).
    struct stat st {};
    if (::fstatat(dir.fd(), p->target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return Refuse(dos_error::kCannotOpen, parsed.path->Text() + " is not a plain file");
  }
  // Written aside and moved into place only when complete, so a broken
  // transfer leaves the old file as it was. The dot hides it from the Remote.
  for (int i = 0; i < kTempAttempts && p->fd < 0; ++i) {
    p->temp = ".kvctl-" + std::to_string(::getpid()) + "-" + std::to_string(i) + ".part";
    // O_EXCL refuses a name that exists, such as one left by an earlier process with the same id.
    // Only that failure is worth another number; any other ends the loop.
    p->fd = ::openat(dir.fd(), p->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (p->fd < 0 && errno != EEXIST) break;
  }
  if (p->fd < 0) return Refuse(dos_error::kCannotOpen, "Cannot create " + parsed.path->Text());
  p->dir = std::move(dir);
  p->size = size;
  // Without the marker `check` is ignored and only the size is verified at the end.
  p->checked = marker == kv::kFileCheckMarker;
  p->expected = check;
  p->dosPath = parsed.path->Text();
  push_ = std::move(p);
  lastEvent_ = "Receiving " + push_->dosPath;
  return 0;
}

uint8_t FileService::PushData(std::span<const uint8_t> data) {
  if (!push_) return Refuse(dos_error::kBadDataLength, "File data with no file open");
  // Tested before anything is written. With 1500 declared and 1024 received, another 1024 would
  // make 2048, so the whole push is dropped. The path is copied first because AbortPush destroys
  // its owner.
  if (data.size() > kFileBlock || push_->received + data.size() > push_->size) {
    const std::string path = push_->dosPath;
    AbortPush();
    return Refuse(dos_error::kBadDataLength, "More data than declared for " + path);
  }
  size_t done = 0;
  while (done < data.size()) {
    // write may take only part of the block, so the loop goes on from `done`. An interrupted call
    // is retried; a return of zero counts as an error, which keeps the loop from spinning.
    const ssize_t n = ::write(push_->fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      const std::string path = push_->dosPath;
      AbortPush();
      return Refuse(dos_error::kWriteError, "Error writing " + path);
    }
    done += size_t(n);
  }
  push_->crc.Add(data);
  push_->received += data.size();
  stats_.bytesReceived += data.size();
  return 0;
}

uint8_t FileService::RejectData() {
  const std::string path = push_ ? push_->dosPath : std::string("no file");
  AbortPush();
  return Refuse(dos_error::kBadDataLength, "Bad data block for " + path);
}

// Size and CRC are checked first, then the data is flushed and closed, and only then does the file
// get its real name. Every failure before that leaves the target untouched.
uint8_t FileService::PushEnd() {
  if (!push_) return Refuse(dos_error::kBadDataLength, "File end with no file open");
  Push& p = *push_;
  const std::string path = p.dosPath;
  if (p.received != p.size) {
    AbortPush();
    return Refuse(dos_error::kBadDataLength, "Short file " + path + ": old file kept");
  }
  // Damage the packets' sum let through.
  if (p.checked && p.crc.value() != p.expected) {
    AbortPush();
    return Refuse(dos_error::kBadDataLength, "Damaged file " + path + ": old file kept");
  }
  // Flushed before the name changes, so the target name does not come to stand for data the system
  // failed to store. The close runs even if the flush failed.
  const bool flushed = ::fsync(p.fd) == 0;
  const bool closed = ::close(p.fd) == 0;
  // Cleared whatever close returned, or AbortPush would close the same number again.
  p.fd = -1;
  if (!flushed || !closed) {
    AbortPush();
    return Refuse(dos_error::kWriteError, "Error writing " + path);
  }
  int rc;
  if (options_.allowOverwrite) {
    rc = ::renameat(p.dir.fd(), p.temp.c_str(), p.dir.fd(), p.target.c_str());
  } else {
    // A link fails if the name appeared meanwhile: never replaces a file.
    rc = ::linkat(p.dir.fd(), p.temp.c_str(), p.dir.fd(), p.target.c_str(), 0);
    // The link gave the file a second name; this removes the temporary one.
    if (rc == 0) ::unlinkat(p.dir.fd(), p.temp.c_str(), 0);
  }
  if (rc != 0) {
    // Saved first, since the calls in AbortPush may change errno.
    const bool exists = errno == EEXIST;
    AbortPush();
    return exists ? Refuse(dos_error::kWriteProtect, OverwriteRefused(path))
                  : Refuse(dos_error::kWriteError, "Error writing " + path);
  }
  // Not AbortPush: the descriptor is closed and the temporary name has already been dealt with.
  push_.reset();
  ++stats_.filesReceived;
  lastEvent_ = "Received " + path;
  return 0;
}

// An earlier fetch is dropped even when this one is refused. The file list is complete before
// fetch_ is set, so one name too long for the Remote refuses the whole fetch and nothing is sent.
uint8_t FileService::StartFetch(const std::optional<std::string>& dir, const std::optional<std::string>& pattern,
                                const std::optional<std::string>& remoteDir) {
  fetch_.reset();
  fetchDone_ = false;
  if (!ok()) return Refuse(dos_error::kCannotOpen, "No file root");
  if (!dir || !pattern || !remoteDir) return Refuse(dos_error::kPathNotFound, "Refused an over-long path");
  const auto parsed = ParseDosPath(*pattern, true, true);
  if (!parsed.path) return Refuse(parsed.error, "Refused the pattern " + *pattern);
  auto f = std::make_unique<Fetch>();
  f->dir = OpenDosDir(root_.fd(), *parsed.path);
  if (!f->dir.valid()) return Refuse(dos_error::kPathNotFound, "No directory " + parsed.path->DirText());
  f->remoteDir = *remoteDir;
  if (!f->remoteDir.empty() && f->remoteDir.back() != '\\') f->remoteDir += '\\';
  for (auto& e : ListDosEntries(f->dir.fd())) {
    if (e.directory || !MatchesPattern(e.dosName, parsed.path->name)) continue;
    // The Remote's path field is bounded too.
    if (f->remoteDir.size() + e.dosName.size() > kMaxDosPath)
      return Refuse(dos_error::kPathNotFound, "Remote path too long for " + e.dosName);
    f->files.push_back(std::move(e));
  }
  if (f->files.empty()) return Refuse(dos_error::kCannotOpen, "No files match " + parsed.path->Text());
  fetch_ = std::move(f);
  lastEvent_ = "Sending " + parsed.path->Text();
  return 0;
}

// Needs an active fetch. It builds an item without advancing `sent` or `index`; that waits for
// Delivered.
std::vector<uint8_t> FileService::NextItem() {
  Fetch& f = *fetch_;
  using Stage = Fetch::Stage;
  // The error is itself an item and ends the fetch once delivered. Pull keeps it, so repeated
  // pulls count one refusal.
  auto fail = [&](uint8_t status, const std::string& why) {
    Refuse(status, why);
    f.stage = Stage::kDone;
    return std::vector<uint8_t>{0x45, status};
  };
  if (f.stage == Stage::kDone || f.index >= f.files.size()) {
    f.stage = Stage::kDone;
    return {0x45, dos_error::kComplete};
  }
  const DosEntry& e = f.files[f.index];
  if (f.stage == Stage::kHeader) {
    // The previous file stays open after its end item and is closed here, or by the destructor
    // after the last one.
    if (f.fd >= 0) ::close(f.fd);
    // Never blocks on something that replaced the file (a FIFO).
    f.fd = ::openat(f.dir.fd(), e.hostName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // Checked on the open descriptor because the listing may be out of date. The header's size
    // field has 32 bits, so a larger file cannot be announced.
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > UINT32_MAX)
      return fail(dos_error::kCannotOpen, "Cannot open " + e.dosName);
    f.size = uint64_t(st.st_size);
    f.sent = 0;
    // The whole file's check goes in its header.
    kv::Crc32 crc;
    std::vector<uint8_t> chunk(64 * 1024);
    // Reads the whole file before the header can go out. Growth past f.size is ignored; a file
    // that has become shorter reads zero bytes and fails.
    for (uint64_t at = 0; at < f.size;) {
      const ssize_t n = ::pread(f.fd, chunk.data(), size_t(std::min<uint64_t>(chunk.size(), f.size - at)), off_t(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(dos_error::kReadError, "Error reading " + e.dosName);
      crc.Add(chunk.data(), size_t(n));
      at += uint64_t(n);
    }
    std::vector<uint8_t> out{0x83};
    Put32(out, uint32_t(f.size));
    Put32(out, kv::kFileCheckMarker);
    Put32(out, crc.value());
    const std::string dest = f.remoteDir + e.dosName;
    out.insert(out.end(), dest.begin(), dest.end());
    out.push_back(0);
    return out;
  }
  if (f.stage == Stage::kData) {
    // A file of 2500 bytes goes as 1024, 1024 and 452; the last count, 1C4h, is sent as C4 01.
    const size_t want = size_t(std::min<uint64_t>(kFileBlock, f.size - f.sent));
    std::vector<uint8_t> out{0x84, uint8_t(want), uint8_t(want >> 8)};
    out.resize(3 + want);
    size_t got = 0;
    while (got < want) {
      const ssize_t n = ::pread(f.fd, out.data() + 3 + got, want - got, off_t(f.sent + got));
      if (n < 0 && errno == EINTR) continue;
      // A file that shrank under us cannot match its header any more.
      if (n <= 0) return fail(dos_error::kReadError, "Error reading " + e.dosName);
      got += size_t(n);
    }
    return out;
  }
  return {0x85};
}

std::vector<uint8_t> FileService::Pull() {
  // After a delivered completion further pulls still answer complete; with no fetch, or after a
  // failed one, they answer that nothing can be opened.
  if (!fetch_) return {0x45, fetchDone_ ? dos_error::kComplete : dos_error::kCannotOpen};
  // Every item has at least its code byte, so an empty one means the next is still to be built.
  if (fetch_->item.empty()) fetch_->item = NextItem();
  return fetch_->item;
}

// Advances by the code of the item just acknowledged. The item is cleared afterwards, so a second
// call before the next Pull changes nothing.
void FileService::Delivered() {
  if (!fetch_ || fetch_->item.empty()) return;
  Fetch& f = *fetch_;
  using Stage = Fetch::Stage;
  const uint8_t c = f.item[0];
  if (c == 0x83) {
    // An empty file goes straight to its end item; the data stage would send a block of zero
    // bytes.
    f.stage = f.size == 0 ? Stage::kEnd : Stage::kData;
  } else if (c == 0x84) {
    // The code and the two count bytes are not file data.
    const size_t n = f.item.size() - 3;
    f.sent += n;
    stats_.bytesSent += n;
    if (f.sent >= f.size) f.stage = Stage::kEnd;
  } else if (c == 0x85) {
    ++stats_.filesSent;
    lastEvent_ = "Sent " + f.files[f.index].dosName;
    ++f.index;
    f.stage = Stage::kHeader;
  } else {
    // A final status, 45h: only completion is remembered for later pulls. The return is needed
    // because `f` refers to the object just destroyed.
    fetchDone_ = f.item.size() > 1 && f.item[1] == dos_error::kComplete;
    fetch_.reset();
    return;
  }
  f.item.clear();
}

void FileService::EndTransfer() {
  if (push_) {
    // Written before AbortPush, which destroys the path.
    lastEvent_ = "Transfer ended: " + push_->dosPath + " not received";
    AbortPush();
  }
  fetch_.reset();
  fetchDone_ = false;
}

}  // namespace ctl
