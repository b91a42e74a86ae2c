#pragma once
#include <array>
#include <cstdint>

#include "pc/core/memory.h"
#include "pc/core/regs.h"
#include "pc/profile/profile.h"

namespace pc::dos {

// The FAT layout a host directory is shown with. INT 21h 36h and the boot
// sector INT 25h returns are both derived from it, so they always agree.
struct DiskGeometry {
  uint16_t bytesPerSector = 512;
  uint8_t sectorsPerCluster = 4;
  uint16_t reservedSectors = 1;
  uint8_t fats = 2;
  uint16_t rootEntries = 512;
  uint32_t totalSectors = 0;
  uint8_t media = 0xF8;  // fixed disk
  uint16_t sectorsPerFat = 0;
  uint16_t totalClusters = 0;
  uint16_t freeClusters = 0;
  bool fat16 = false;
  // Where the partition sits on the disk, for the BPB.
  uint16_t sectorsPerTrack = 63;
  uint16_t heads = 16;
  uint32_t hiddenSectors = 0;
  uint32_t ClusterBytes() const { return uint32_t(bytesPerSector) * sectorsPerCluster; }
  uint32_t FirstDataSector() const {
    return reservedSectors + uint32_t(fats) * sectorsPerFat +
           (uint32_t(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector;
  }
};

// True for kernels that know partitions above 32 MB (DOS 4.0 and later).
bool HasLargePartitions(DosVersion v);

// A 16-bit FAT can count at most 65524 clusters of at most 64 sectors;
// kernels before 4.0 also need the sector count in 16 bits (32 MB).
DiskGeometry ComputeGeometry(uint64_t totalBytes, uint64_t freeBytes, bool largePartitions);

// The DOS partition FDISK and FORMAT make on a fixed disk of this profile:
// the whole disk after its first track (the partition table's), cut to
// 65535 sectors before 4.0; FAT12 with 8-sector clusters when that gives
// fewer than 4085 clusters, else FAT16 from 4 sectors a cluster, doubled
// until the count fits. Free clusters are set to the total.
DiskGeometry FixedDiskGeometry(const FixedDiskProfile& disk, bool largePartitions);
// `usedBytes` (already in whole clusters) taken from the free count.
void SetUsedBytes(DiskGeometry* g, uint64_t usedBytes);

// The volume serial number FORMAT gave the drive (DOS 4.0 and later keep
// it in the extended BPB; 440Dh/0866h reports the same).
uint32_t VolumeSerial(int drive);

// Sector 0 of such a disk: jump, OEM name, BPB (with the extended BPB from
// DOS 4.0 on) and the 55AAh signature.
std::array<uint8_t, 512> BootSector(const DiskGeometry& g, DosVersion v, int drive);

// Sector 0 of the fixed disk itself: a partition table whose one entry,
// active, is the DOS partition `g` describes (type 01h FAT12, 04h FAT16
// up to 65535 sectors, 06h above), with its CHS bounds in `disk`'s
// geometry, and the 55AAh signature.
std::array<uint8_t, 512> PartitionTable(const DiskGeometry& g, const FixedDiskProfile& disk);

// Sector `index` (0-based) of one copy of the FAT: the media byte and the
// end marker in entries 0 and 1, then `usedClusters` entries in use (each
// an end of chain: a host tree has no chains to show) and the rest free,
// so a program counting free entries gets what INT 21h 36h says.
std::array<uint8_t, 512> FatSector(const DiskGeometry& g, uint32_t usedClusters, uint32_t index);

// INT 25h/26h arguments in either form: CX = count, DX = first sector,
// DS:BX = buffer; or CX = FFFFh and DS:BX -> {u32 sector, u16 count, far buffer}.
struct SectorRequest {
  uint32_t first = 0;
  uint32_t count = 0;
  FarPtr buffer;
  bool packet = false;
};
SectorRequest DecodeSectorRequest(Memory& mem, const Regs& r);

}  // namespace pc::dos
