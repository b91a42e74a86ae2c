/*
 * Maps DOS directories and 8.3 names onto a host directory tree, and converts file times and sizes
 * between the two. A drive starts from a canonical root; path lookups descend from it one
 * component at a time, matching each against the host entries whose names fit DOS form. Listing
 * and lookup share the same name conversion and the same acceptance check, which rejects symbolic
 * links that lead outside the root unless their target lies under a directory added beforehand.
 * When several host names reduce to one DOS name, the one that sorts first bytewise is used.
 */
#include "pc/dos/host_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "pc/dos/dos_path.h"

namespace pc::dos {
namespace fs = std::filesystem;

namespace {
// A directory bigger than this is cut short: every loop over outside data
// has a bound.
constexpr size_t kMaxEntries = 65536;
}  // namespace

// Gives nullopt for names DOS cannot show, which hides the file instead of inventing a short
// alias. Lengths are measured around the first dot, so "README.TXT" (6 and 3) passes while
// "index.html" fails on its four-letter extension.
std::optional<std::string> HostNameToDos(std::string_view hostName) {
  if (hostName.empty() || hostName[0] == '.') return std::nullopt;
  size_t dot = hostName.find('.');
  size_t baseLen = dot == std::string_view::npos ? hostName.size() : dot;
  size_t extLen = dot == std::string_view::npos ? 0 : hostName.size() - dot - 1;
  if (baseLen == 0 || baseLen > 8 || extLen > 3) return std::nullopt;
  if (dot != std::string_view::npos && extLen == 0) return std::nullopt;  // "NAME."
  return NormalizeComponent(hostName, false);
}

// Follows symbolic links, so the values describe the target. Anything but a regular file reports
// size 0, and read-only reflects just the owner's write bit. On failure *out is left untouched.
bool StatHost(const fs::path& p, HostStat* out) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return false;
  out->isDir = S_ISDIR(st.st_mode);
  out->size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
  out->readOnly = (st.st_mode & S_IWUSR) == 0;
  out->mtime = st.st_mtime;
  return true;
}

void ToDosTime(std::time_t t, uint16_t* time, uint16_t* date) {
  std::tm tm{};
  // DOS dates begin in 1980; earlier or unconvertible times become midnight on 1 January 1980.
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    *time = 0;
    *date = (1 << 5) | 1;
    return;
  }
  // The year field has seven bits, so later years stick at 2107. Seconds are stored halved:
  // 2024-03-15 13:45:30 gives date 0x586F and time 0x6DAF.
  int year = std::min(tm.tm_year - 80, 127);
  *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  *date = uint16_t((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

std::time_t FromDosTime(uint16_t time, uint16_t date) {
  std::tm tm{};
  tm.tm_year = 80 + (date >> 9);
  // A zero month or day counts as 1, since mktime would otherwise roll back into the previous
  // month or year.
  tm.tm_mon = std::max(1, (date >> 5) & 15) - 1;
  tm.tm_mday = std::max(1, date & 31);
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  // Lets mktime work out whether daylight saving applies, as the DOS fields don't record it.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::optional<HostDir> HostDir::Open(const fs::path& root, std::string* error) {
  std::error_code ec;
  // The root must be canonical because link targets are compared with it in canonical form.
  fs::path canon = fs::canonical(root, ec);
  if (ec || !fs::is_directory(canon, ec)) {
    if (error) *error = "drive directory " + root.string() + " does not exist or is not a directory";
    return std::nullopt;
  }
  return HostDir(canon);
}

namespace {
// Component by component, so /a/bc is not inside /a/b.
bool Under(const fs::path& root, const fs::path& canonical) {
  auto r = root.begin(), c = canonical.begin();
  for (; r != root.end(); ++r, ++c)
    if (c == canonical.end() || *r != *c) return false;
  return true;
}
}  // namespace

bool HostDir::Inside(const fs::path& canonical) const { return Under(root_, canonical); }

// A directory that can't be resolved is silently ignored, so links into it stay rejected.
void HostDir::AllowLinkTarget(const fs::path& dir) {
  std::error_code ec;
  fs::path canon = fs::canonical(dir, ec);
  if (!ec) linkRoots_.push_back(canon);
}

bool HostDir::Acceptable(const fs::path& p, bool* isDir) const {
  std::error_code ec;
  // symlink_status looks at the link itself; following it here would hide that the target needs
  // checking.
  fs::file_status ls = fs::symlink_status(p, ec);
  if (ec) return false;
  if (fs::is_symlink(ls)) {
    fs::path target = fs::canonical(p, ec);
    if (ec) return false;
    bool allowed = Inside(target);
    for (const auto& lr : linkRoots_) allowed = allowed || Under(lr, target);
    if (!allowed) return false;
  }
  fs::file_status st = fs::status(p, ec);
  if (ec) return false;
  // Devices, sockets and pipes are never exposed to DOS.
  if (!fs::is_directory(st) && !fs::is_regular_file(st)) return false;
  *isDir = fs::is_directory(st);
  return true;
}

bool HostDir::List(const std::vector<std::string>& dirParts, std::vector<HostEntry>* out) const {
  fs::path dir;
  if (ResolveDir(dirParts, &dir) != kErrNone) return false;
  out->clear();
  std::map<std::string, size_t> seen;  // DOS name -> index in *out
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (size_t n = 0; !ec && it != end && n < kMaxEntries; it.increment(ec), ++n) {
    std::string hostName = it->path().filename().string();
    auto dosName = HostNameToDos(hostName);
    if (!dosName) continue;
    HostEntry e{*dosName, it->path(), false};
    if (!Acceptable(e.host, &e.isDir)) continue;
    // "readme.txt" and "README.TXT" share one DOS name. The bytewise smaller host name takes over
    // the existing position, so the result doesn't depend on the host's directory order.
    auto [pos, fresh] = seen.emplace(*dosName, out->size());
    if (fresh) {
      out->push_back(std::move(e));
    } else if (hostName < (*out)[pos->second].host.filename().string()) {
      (*out)[pos->second] = std::move(e);
    }
  }
  return true;
}

uint64_t HostDir::UsedBytes(uint32_t clusterBytes) const {
  if (clusterBytes == 0) return 0;
  // Rounds up to whole clusters: with 4096-byte clusters, 1 byte takes 4096 and an empty file
  // takes 0.
  auto clusters = [&](uint64_t bytes) { return (bytes + clusterBytes - 1) / clusterBytes * clusterBytes; };
  uint64_t used = 0;
  size_t seen = 0;
  // Depth-first over (directory, depth); bounded by entries and depth.
  std::vector<std::pair<std::vector<std::string>, int>> pending{{{}, 0}};
  while (!pending.empty() && seen < kMaxEntries * 4) {
    auto [parts, depth] = std::move(pending.back());
    pending.pop_back();
    std::vector<HostEntry> entries;
    if (!List(parts, &entries)) continue;
    seen += entries.size();
    // Subdirectories cost 32 bytes per entry plus "." and "..": 200 entries need 6464 bytes, or
    // 8192 in 4096-byte clusters. The root is not charged.
    if (!parts.empty()) used += std::max<uint64_t>(clusters((entries.size() + 2) * 32), clusterBytes);
    for (const HostEntry& e : entries) {
      if (e.isDir) {
        // The depth limit also ends walks through links that point back up the tree.
        if (depth < 32) {
          auto sub = parts;
          sub.push_back(e.dosName);
          pending.emplace_back(std::move(sub), depth + 1);
        }
        continue;
      }
      HostStat st;
      if (StatHost(e.host, &st)) used += clusters(st.size);
    }
  }
  return used;
}

std::optional<HostEntry> HostDir::Find(const fs::path& dir, const std::string& dosName) const {
  // Fast path: the exact upper-case name sorts first among its case
  // variants, so when it exists it is the one DOS sees.
  HostEntry e{dosName, dir / dosName, false};
  std::error_code ec;
  if (fs::exists(fs::symlink_status(e.host, ec)))
    return Acceptable(e.host, &e.isDir) ? std::optional(e) : std::nullopt;
  std::optional<HostEntry> best;
  fs::directory_iterator it(dir, ec), end;
  for (size_t n = 0; !ec && it != end && n < kMaxEntries; it.increment(ec), ++n) {
    std::string hostName = it->path().filename().string();
    auto name = HostNameToDos(hostName);
    if (!name || *name != dosName) continue;
    // Keeps the smallest host name, the same choice List makes, so a lookup opens the file that
    // was listed.
    if (best && best->host.filename().string() < hostName) continue;
    HostEntry cand{dosName, it->path(), false};
    if (Acceptable(cand.host, &cand.isDir)) best = cand;
  }
  return best;
}

// An empty parts list yields the root. A missing last component is "file not found"; a missing
// earlier one, or a file used as a directory, is "path not found". The outputs are set only on
// success.
DosError HostDir::Resolve(const std::vector<std::string>& parts, fs::path* host,
                          bool* isDir) const {
  fs::path cur = root_;
  bool curIsDir = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    if (!curIsDir) return kErrPathNotFound;
    auto e = Find(cur, parts[i]);
    if (!e) return last ? kErrFileNotFound : kErrPathNotFound;
    cur = e->host;
    curIsDir = e->isDir;
  }
  *host = cur;
  *isDir = curIsDir;
  return kErrNone;
}

DosError HostDir::ResolveDir(const std::vector<std::string>& parts, fs::path* host) const {
  bool isDir = false;
  DosError err = Resolve(parts, host, &isDir);
  // Every failure becomes "path not found", including a final component that is a file; in that
  // case *host has already been written.
  if (err != kErrNone || !isDir) return kErrPathNotFound;
  return kErrNone;
}

}  // namespace pc::dos
