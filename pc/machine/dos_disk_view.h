#pragma once
#include <functional>

#include "pc/devices/disk_drives.h"
#include "pc/profile/profile.h"

namespace pc {
namespace dos {
class Dos;
}

// Lays on the first fixed disk what FDISK and FORMAT would have written
// for drive C:: the partition table in sector 0 and the DOS partition's
// boot sector at its first sector. False when the image cannot be written.
bool WriteDosLayout(DiskDrive& disk, const FixedDiskProfile& profile, DosVersion version);

// The sectors of C:'s partition that DOS itself describes (the boot
// sector and the FATs), read from the running DOS (`dos` answers null
// while none runs), so INT 13h sees what INT 25h and 36h see.
DiskDrives::SectorView DosPartitionView(std::function<dos::Dos*()> dos, const FixedDiskProfile& profile,
                                        DosVersion version);

}  // namespace pc
