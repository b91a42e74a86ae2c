/*
 * Finds a per-profile directory on the host and keeps a machine's drive C: and CMOS image under
 * it. DefaultFor picks a path without creating anything; Prepare then makes the tree, which
 * SaveCmos needs because it writes straight into the root. LoadCmos reads back the file that
 * SaveCmos puts in place.
 */
#include "pc/machine/machine_dir.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace pc {
namespace fs = std::filesystem;
namespace {
constexpr const char* kCmosFile = "cmos.bin";
constexpr std::uintmax_t kMaxCmosFile = 64 * 1024;  // far above any CMOS; refuses junk
}  // namespace

fs::path MachineDir::DefaultFor(const std::string& profileName) {
  fs::path base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = fs::path(h) / ".local" / "share";
  } else {
    base = fs::temp_directory_path();
  }
  // A profile file's name may hold path separators: keep only its stem.
  std::string safe;
  // The cast matters because isalnum is undefined for negative char values. Names can collide:
  // "a/b" and "a.b" both become "a_b" and share a directory.
  for (char c : profileName) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  if (safe.empty()) safe = "default";
  return base / "rkv" / safe;
}

bool MachineDir::Prepare(std::string* error) const {
  std::error_code ec;
  fs::create_directories(DriveC(), ec);
  if (ec) {
    if (error) *error = "cannot create machine directory " + DriveC().string() + ": " + ec.message();
    return false;
  }
  return true;
}

std::optional<std::vector<uint8_t>> MachineDir::LoadCmos() const {
  fs::path p = root_ / kCmosFile;
  std::error_code ec;
  auto size = fs::file_size(p, ec);
  // A missing file sets ec, so a machine without saved CMOS gets nullopt. The size limit is
  // checked before the buffer is allocated.
  if (ec || size > kMaxCmosFile) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  if (!in) return std::nullopt;
  return bytes;
}

bool MachineDir::SaveCmos(const std::vector<uint8_t>& bytes, std::string* error) const {
  // Write beside and rename, so a crash never leaves a half-written CMOS.
  fs::path p = root_ / kCmosFile;
  fs::path tmp = root_ / (std::string(kCmosFile) + ".new");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      if (error) *error = "cannot write " + tmp.string();
      return false;
    }
  }
  std::error_code ec;
  // Both paths lie in root_, so the rename stays within one directory.
  fs::rename(tmp, p, ec);
  if (ec) {
    if (error) *error = "cannot replace " + p.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace pc
