#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace pc {

inline constexpr size_t kDiskSectorBytes = 512;
using SectorData = std::array<uint8_t, kDiskSectorBytes>;

// The sectors of one medium, addressed by LBA: a sparse host file in the
// machine directory, or (no file) a sparse map in memory for tests.
// Sectors never written read as zeros.
class DiskImage {
 public:
  DiskImage() = default;
  ~DiskImage();
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  // Opens `path`, creating it (sparse) when missing, and sets its size to
  // `sectors` sectors. Returns false with a message on failure.
  bool Open(const std::filesystem::path& path, uint32_t sectors, std::string* error);
  // An in-memory image of `sectors` sectors.
  void OpenInMemory(uint32_t sectors);
  void Close();

  uint32_t sectors() const { return sectors_; }
  bool Read(uint32_t lba, SectorData* out) const;
  bool Write(uint32_t lba, const SectorData& in);

 private:
  int fd_ = -1;
  uint32_t sectors_ = 0;
  std::map<uint32_t, SectorData> memory_;  // used when fd_ < 0
};

}  // namespace pc
