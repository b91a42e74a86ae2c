#include "pc/devices/disk_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

DiskImage::~DiskImage() { Close(); }

void DiskImage::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  sectors_ = 0;
  memory_.clear();
}

bool DiskImage::Open(const std::filesystem::path& path, uint32_t sectors, std::string* error) {
  Close();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot open disk image " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  const off_t want = off_t(sectors) * off_t(kDiskSectorBytes);
  // ftruncate extends with a hole: the image stays sparse until written.
  if (::fstat(fd, &st) != 0 || (st.st_size != want && ::ftruncate(fd, want) != 0)) {
    if (error) *error = "cannot size disk image " + path.string() + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  sectors_ = sectors;
  return true;
}

void DiskImage::OpenInMemory(uint32_t sectors) {
  Close();
  sectors_ = sectors;
}

bool DiskImage::Read(uint32_t lba, SectorData* out) const {
  if (lba >= sectors_) return false;
  if (fd_ < 0) {
    auto it = memory_.find(lba);
    if (it == memory_.end()) out->fill(0);
    else *out = it->second;
    return true;
  }
  const off_t at = off_t(lba) * off_t(kDiskSectorBytes);
  ssize_t n = ::pread(fd_, out->data(), kDiskSectorBytes, at);
  if (n < 0) return false;
  if (size_t(n) < kDiskSectorBytes) std::memset(out->data() + n, 0, kDiskSectorBytes - size_t(n));
  return true;
}

bool DiskImage::Write(uint32_t lba, const SectorData& in) {
  if (lba >= sectors_) return false;
  if (fd_ < 0) {
    memory_[lba] = in;
    return true;
  }
  const off_t at = off_t(lba) * off_t(kDiskSectorBytes);
  return ::pwrite(fd_, in.data(), kDiskSectorBytes, at) == ssize_t(kDiskSectorBytes);
}

}  // namespace pc
