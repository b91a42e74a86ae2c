#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos_errors.h"

namespace pc::dos {

// The DOS name a host name shows as: upper case, when it is already a legal
// 8.3 name (no cutting). Names that do not fit, or that start with '.', are
// not shown on the DOS side at all.
std::optional<std::string> HostNameToDos(std::string_view hostName);

struct HostEntry {
  std::string dosName;  // "NAME.EXT"
  std::filesystem::path host;
  bool isDir = false;
};

struct HostStat {
  bool isDir = false;
  uint64_t size = 0;
  bool readOnly = false;  // no owner write permission
  std::time_t mtime = 0;
};
bool StatHost(const std::filesystem::path& p, HostStat* out);

// Host time (local time zone) to DOS packed time and date and back. DOS
// dates start in 1980; earlier host times show as 1980-01-01 00:00.
void ToDosTime(std::time_t t, uint16_t* time, uint16_t* date);
std::time_t FromDosTime(uint16_t time, uint16_t date);

// A host directory seen as the root of a DOS drive. Lookups go one
// component at a time and compare DOS names, so the host's case does not
// matter; when two host names give the same DOS name the first in byte
// order wins. A symbolic link is followed only when its target lies inside
// the root.
class HostDir {
 public:
  static std::optional<HostDir> Open(const std::filesystem::path& root, std::string* error);

  const std::filesystem::path& root() const { return root_; }

  // The DOS-visible entries of a directory, in the host's directory order.
  // False when the directory does not exist.
  bool List(const std::vector<std::string>& dirParts, std::vector<HostEntry>* out) const;
  // kErrNone, kErrFileNotFound (last part missing) or kErrPathNotFound.
  DosError Resolve(const std::vector<std::string>& parts, std::filesystem::path* host,
                   bool* isDir) const;
  // The host directory for `parts`; kErrPathNotFound when it is missing or a file.
  DosError ResolveDir(const std::vector<std::string>& parts, std::filesystem::path* host) const;
  bool Inside(const std::filesystem::path& canonical) const;
  // The bytes the DOS-visible tree takes on a FAT disk with clusters of
  // `clusterBytes`: each file rounded up to whole clusters, each
  // subdirectory its 32-byte entries ("." and ".." included) in whole
  // clusters; the root's entries live in the fixed root area. Sizes are
  // those find reports, so the figures add up.
  uint64_t UsedBytes(uint32_t clusterBytes) const;
  // Symlinks may also lead into this directory (the program modules the
  // machine installs into C:), besides the drive's own tree.
  void AllowLinkTarget(const std::filesystem::path& dir);

 private:
  explicit HostDir(std::filesystem::path root) : root_(std::move(root)) {}
  // One component below `dir`: the host path, or nullopt.
  std::optional<HostEntry> Find(const std::filesystem::path& dir, const std::string& dosName) const;
  bool Acceptable(const std::filesystem::path& p, bool* isDir) const;

  std::filesystem::path root_;  // canonical
  std::vector<std::filesystem::path> linkRoots_;  // canonical
};

}  // namespace pc::dos
