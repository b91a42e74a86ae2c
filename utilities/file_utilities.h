#pragma once
// The Files menu's Find files and Remove files, and Check disk
// allocations of the Utilities menu: each picks a drive and walks its whole
// tree depth-first through DOS.
#include <cstdint>
#include <string>

#include "overlay/client/service_client.h"
#include "utilities/dos_drive.h"

namespace kv {

// Layout of the work block the utilities share.
struct FileWork {
  static constexpr uint16_t kWalkLevels = 24;
  static constexpr uint16_t kWalk = 0;
  static constexpr uint16_t kSearch = kWalk + kWalkLevels * DirectoryWalk::kSlotBytes;
  static constexpr uint16_t kSpec = kSearch + DirectoryWalk::kSlotBytes;   // 16: the edited spec
  static constexpr uint16_t kName = kSpec + 16;                           // 160: a full file name
  static constexpr uint16_t kPacket = kName + 160;                        // 16: INT 25h request packet
  static constexpr uint16_t kSector = 4608;                               // the largest DOS sector
  static constexpr uint16_t kSectorBytes = 4096;
  static constexpr uint16_t kBytes = kSector + kSectorBytes;
  static_assert(kPacket + 16 <= kSector);

  explicit FileWork(pc::FarPtr at) : at_(at) {}
  pc::FarPtr At(uint16_t offset) const { return {uint16_t(at_.off + offset), at_.seg}; }
  WorkArea Walk() const { return {At(kWalk), uint16_t(kWalkLevels * DirectoryWalk::kSlotBytes)}; }

 private:
  pc::FarPtr at_;
};

// Counters of a disk check.
struct AllocationFigures {
  uint32_t hiddenFiles = 0, hiddenBytes = 0;
  uint32_t directories = 0, directoryBytes = 0;
  uint32_t userFiles = 0, userBytes = 0;
  uint32_t cluster = 0, totalClusters = 0, availableClusters = 0;
  // What the other figures leave of the disk. Never below 0: the
  // estimates of directories can pass the real use on a full disk.
  uint32_t BadBytes() const;
};

// Bytes rounded up to whole clusters (a cluster of 0 leaves them).
uint32_t RoundToClusters(uint32_t bytes, uint32_t cluster);

void FindFiles(ServiceClient& c, const FileWork& work, int column, int row);
void RemoveFiles(ServiceClient& c, const FileWork& work, int column, int row);
void CheckDiskAllocation(ServiceClient& c, const FileWork& work, int column, int row);

}  // namespace kv
