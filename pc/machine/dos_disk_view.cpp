/*
 * Both functions derive the partition's place from the same profile and DOS version, so they must
 * be given equal values, or the view would answer for other sectors than the layout wrote.
 */
#include "pc/machine/dos_disk_view.h"

#include <algorithm>

#include "pc/dos/disk_sectors.h"
#include "pc/dos/dos.h"
#include "pc/dos/file_system.h"

namespace pc {
namespace {
constexpr int kDriveC = 2;
}  // namespace

bool WriteDosLayout(DiskDrive& disk, const FixedDiskProfile& f, DosVersion version) {
  const dos::DiskGeometry g = dos::FixedDiskGeometry(f, dos::HasLargePartitions(version));
  auto put = [&](uint32_t lba, const std::array<uint8_t, 512>& bytes) {
    SectorData data;
    std::copy(bytes.begin(), bytes.end(), data.begin());
    return disk.image.Write(lba, data);
  };
  return put(0, dos::PartitionTable(g, f)) && put(g.hiddenSectors, dos::BootSector(g, version, kDriveC));
}

DiskDrives::SectorView DosPartitionView(std::function<dos::Dos*()> dos, const FixedDiskProfile& f,
                                        DosVersion version) {
  const dos::DiskGeometry g = dos::FixedDiskGeometry(f, dos::HasLargePartitions(version));
  const uint32_t first = g.hiddenSectors;
  // Exclusive end: with 63 hidden sectors, 1 reserved and 2 FATs of 200, it is 464, so sector 463
  // is the last one answered.
  const uint32_t fatEnd = first + g.reservedSectors + uint32_t(g.fats) * g.sectorsPerFat;
  return [dos = std::move(dos), first, fatEnd](uint8_t number, uint32_t lba, SectorData* out) {
    if (number != 0x80 || lba < first || lba >= fatEnd) return false;
    // Asked anew at each read, because this view outlives the DOS object, which a reset destroys
    // and the next boot rebuilds.
    dos::Dos* d = dos();
    std::array<uint8_t, 512> bytes;
    if (!d || !d->files().LayoutSector(kDriveC, lba - first, &bytes)) return false;
    std::copy(bytes.begin(), bytes.end(), out->begin());
    return true;
  };
}

}  // namespace pc
