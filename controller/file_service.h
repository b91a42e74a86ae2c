#pragma once
// The Controller's files as the Remote sees them: a host directory shown as
// drive C:\. Answers the Remote's directory, file and search queries,
// receives pushed files and serves fetches. Every path is confined to the
// root: 8.3 names only, no way up, no symbolic links followed.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "controller/dos_path.h"

namespace ctl {

inline constexpr size_t kFileBlock = 1024;

// An open host directory; closes on destruction.
class DirHandle {
 public:
  DirHandle() = default;
  explicit DirHandle(int fd) : fd_(fd) {}
  DirHandle(DirHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  DirHandle& operator=(DirHandle&& o) noexcept;
  ~DirHandle();
  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The visible entries of a directory and how they map to host names.
struct DosEntry {
  std::string dosName, hostName;
  bool directory = false;
  uint64_t size = 0;
};
std::vector<DosEntry> ListDosEntries(int dirFd);
// Opens the directories of `path` below `rootFd` without following links;
// `hostPath` gets their host names, each followed by '/'.
DirHandle OpenDosDir(int rootFd, const DosPath& path, std::string* hostPath = nullptr);
// Host name of the regular file `dosName` in the directory, if any.
std::optional<DosEntry> FindDosFile(int dirFd, const std::string& dosName);

// What a Remote may leave on the Controller's disk: a file (pushed or
// printed) and the print spool as a whole.
inline constexpr uint64_t kDefaultMaxFileBytes = uint64_t(64) << 20;
inline constexpr uint64_t kDefaultSpoolQuotaBytes = uint64_t(256) << 20;

// What the status line and kvctl's exit say about a file the Remote would
// have replaced.
inline std::string OverwriteRefused(const std::string& dosPath) {
  return "Refused to replace " + dosPath + " (no --allow-overwrite)";
}

struct FileServiceOptions {
  std::string root = ".";
  bool allowOverwrite = false;
  uint64_t maxFileBytes = kDefaultMaxFileBytes;  // a pushed file declared larger is refused
};

class FileService {
 public:
  explicit FileService(FileServiceOptions options);
  ~FileService();
  // False when the root cannot be opened; error() says why.
  bool ok() const { return root_.valid(); }
  const std::string& error() const { return error_; }

  // Answers, each a whole Controller command with its code.
  std::vector<uint8_t> DirectoryReply(const std::optional<std::string>& path);
  std::vector<uint8_t> SearchReply(const std::optional<std::string>& pattern);

  // Remote to Controller. Each returns the status for the Remote: 0 or an error.
  // `marker` and `check` are the header's two reserved fields: with the
  // marker, `check` is the file's CRC-32, checked at its end.
  uint8_t PushHeader(uint32_t size, const std::optional<std::string>& destPath, uint32_t marker = 0,
                     uint32_t check = 0);
  uint8_t PushData(std::span<const uint8_t> data);
  uint8_t PushEnd();
  // A data block that cannot be taken (over-long, cut short): the file is dropped.
  uint8_t RejectData();

  // Controller to Remote: a status 0 starts the pulls.
  uint8_t StartFetch(const std::optional<std::string>& dir, const std::optional<std::string>& pattern,
                     const std::optional<std::string>& remoteDir);
  // The item for this pull: the same one until Delivered().
  std::vector<uint8_t> Pull();
  // The reply carrying the last pulled item was acknowledged.
  void Delivered();

  // The dialog ended (or the session): an unfinished push is thrown away.
  void EndTransfer();

  struct Stats {
    uint64_t filesReceived = 0, filesSent = 0, bytesReceived = 0, bytesSent = 0, refused = 0;
  };
  const Stats& stats() const { return stats_; }
  // What happened last, for the status line.
  const std::string& lastEvent() const { return lastEvent_; }

 private:
  struct Push;
  struct Fetch;
  void AbortPush();
  uint8_t Refuse(uint8_t status, const std::string& why);
  std::vector<uint8_t> NextItem();

  FileServiceOptions options_;
  DirHandle root_;
  std::string error_;
  std::unique_ptr<Push> push_;
  std::unique_ptr<Fetch> fetch_;
  bool fetchDone_ = false;
  Stats stats_;
  std::string lastEvent_;
};

}  // namespace ctl
