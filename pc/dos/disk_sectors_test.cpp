/*
 * Checks the made-up disk layouts against rules worked out in the tests: cluster limits, sums of
 * sectors, FAT capacity and field offsets. The layouts come from host sizes and from drive
 * profiles, and the rendered FAT and boot sectors are decoded again byte by byte, so an error in
 * the packing shows up as a wrong count or field.
 */
#include "pc/dos/disk_sectors.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc::dos {
namespace {

TEST(DiskGeometryTest, FitsA16BitFatAndAddsUp) {
  const uint64_t kMb = 1024 * 1024;
  // The ends matter most: 0 must still give one cluster, and the last size far exceeds what 65524
  // clusters of 64 sectors can hold.
  const uint64_t sizes[] = {0, 360 * 1024, 10 * kMb, 31 * kMb, 100 * kMb, 1024 * kMb, 10'000'000 * kMb};
  for (bool large : {false, true}) {
    for (uint64_t total : sizes) {
      SCOPED_TRACE(testing::Message() << total << " large=" << large);
      DiskGeometry g = ComputeGeometry(total, total / 3, large);
      uint32_t spc = g.sectorsPerCluster;
      // spc & (spc - 1) is zero only for a power of two.
      EXPECT_TRUE(spc >= 1 && spc <= 64 && (spc & (spc - 1)) == 0);
      EXPECT_LE(g.totalClusters, 65524);
      EXPECT_GE(g.totalClusters, 1);
      EXPECT_EQ(g.fat16, g.totalClusters >= 4085);
      uint32_t overhead = g.reservedSectors + g.fats * g.sectorsPerFat + g.rootEntries * 32 / 512;
      EXPECT_EQ(g.totalSectors, overhead + uint32_t(g.totalClusters) * spc);
      // Two bytes an entry for FAT16, one and a half for FAT12, with the two reserved entries
      // counted in.
      uint32_t entryBytes = (uint32_t(g.totalClusters) + 2) * (g.fat16 ? 4 : 3) / 2;
      EXPECT_GE(uint32_t(g.sectorsPerFat) * 512, entryBytes);
      EXPECT_LE(g.freeClusters, g.totalClusters);
      if (!large) {
        EXPECT_LE(g.totalSectors, 0xFFFFu);
      }
      // Only sizes below the cluster cap can come out close to the host's. The 1% leaves room for
      // the FATs and root directory added on top: 435 sectors on 204800 for 100 MB.
      if (total >= 64 * kMb && total <= 1024 * kMb && large) {
        EXPECT_NEAR(double(g.totalSectors) * 512, double(total), double(total) * 0.01);
      }
    }
  }
}

// The cases sit on both sides of the FAT12 limit: 20791 / 8 = 2598 clusters is below 4085, 41803 /
// 8 = 5225 is not. The last two share one disk, so only the 65535-sector cut differs.
TEST(DiskGeometryTest, FixedDisksGetThePartitionDosFormatsOnThem) {
  struct Case {
    FixedDiskProfile disk;
    bool large;
    bool fat16;
    uint8_t spc;
  } cases[] = {
      {{306, 4, 17, 1, 3600, 6}, false, false, 8},  // XT 10 MB: FAT12, 4 KB clusters
      {{615, 4, 17, 2, 3600, 3}, false, true, 4},   // AT 20 MB
      {{776, 8, 33, 1, 3600, 1}, true, true, 4},    // 386 100 MB, DOS 5
      {{776, 8, 33, 1, 3600, 1}, false, true, 4},   // the same under DOS 3.30: 32 MB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.disk.cylinders << "/" << int(c.disk.heads) << "/" << int(c.disk.sectors));
    DiskGeometry g = FixedDiskGeometry(c.disk, c.large);
    const uint32_t diskSectors = uint32_t(c.disk.cylinders) * c.disk.heads * c.disk.sectors;
    EXPECT_EQ(g.fat16, c.fat16);
    EXPECT_EQ(g.sectorsPerCluster, c.spc);
    EXPECT_EQ(g.totalSectors, c.large ? diskSectors - c.disk.sectors : std::min(diskSectors - c.disk.sectors, 0xFFFFu));
    // Uses no cap, so it also shows that none of these disks reaches the cluster limit.
    EXPECT_EQ(g.totalClusters, (g.totalSectors - g.FirstDataSector()) / g.sectorsPerCluster);
    EXPECT_EQ(g.freeClusters, g.totalClusters);
    uint32_t entryBytes = (uint32_t(g.totalClusters) + 2) * (g.fat16 ? 4 : 3) / 2;
    EXPECT_GE(uint32_t(g.sectorsPerFat) * 512, entryBytes);
    // One byte must cost a whole cluster; the second call, larger than any of these disks, must
    // stop at zero and not wrap.
    SetUsedBytes(&g, 1);
    EXPECT_EQ(g.freeClusters, g.totalClusters - 1);
    SetUsedBytes(&g, uint64_t(1) << 40);
    EXPECT_EQ(g.freeClusters, 0);
  }
}

TEST(DiskGeometryTest, TheFatCountsWhat36hCounts) {
  // The first disk gives FAT12 and the second FAT16, so both packings are read back.
  for (const FixedDiskProfile& disk : {FixedDiskProfile{306, 4, 17, 1, 3600, 6}, FixedDiskProfile{615, 4, 17, 2, 3600, 3}}) {
    DiskGeometry g = FixedDiskGeometry(disk, false);
    SCOPED_TRACE(g.fat16 ? "FAT16" : "FAT12");
    const uint32_t used = 777;
    // The sectors are joined before decoding because a FAT12 entry can begin in one sector and end
    // in the next.
    std::vector<uint8_t> fat;
    for (uint32_t i = 0; i < g.sectorsPerFat; ++i) {
      auto s = FatSector(g, used, i);
      fat.insert(fat.end(), s.begin(), s.end());
    }
    auto entry = [&](uint32_t n) -> uint32_t {
      if (g.fat16) return uint32_t(fat[n * 2] | (fat[n * 2 + 1] << 8));
      uint32_t pair = uint32_t(fat[n * 3 / 2] | (fat[n * 3 / 2 + 1] << 8));
      return (n & 1) ? pair >> 4 : pair & 0xFFF;
    };
    EXPECT_EQ(fat[0], 0xF8);  // the media byte
    uint32_t free = 0, inUse = 0;
    // Entries 0 and 1 stand for no cluster and would spoil the count. On the FAT12 disk 2592
    // clusters less 777 leave 1815 free.
    for (uint32_t n = 2; n < uint32_t(g.totalClusters) + 2; ++n) {
      if (entry(n) == 0) ++free;
      else ++inUse;
    }
    EXPECT_EQ(inUse, used);
    EXPECT_EQ(free, g.totalClusters - used);
    EXPECT_EQ(entry(2), g.fat16 ? 0xFFFFu : 0xFFFu);
  }
}

TEST(DiskGeometryTest, BootSectorCarriesTheBpb) {
  DiskGeometry g = ComputeGeometry(uint64_t(200) << 20, uint64_t(50) << 20, true);
  // An ASSERT, as the checks on the 16-bit and 32-bit counts below mean nothing on a smaller disk.
  // 200 MB gives 51200 clusters of 8 sectors, 410035 sectors in all.
  ASSERT_GT(g.totalSectors, 0xFFFFu);
  auto s = BootSector(g, DosVersion::k401, 2);
  auto u16 = [&](int o) { return uint16_t(s[size_t(o)] | (s[size_t(o) + 1] << 8)); };
  auto u32 = [&](int o) { return uint32_t(u16(o) | (uint32_t(u16(o + 2)) << 16)); };
  EXPECT_EQ(s[0], 0xEB);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[3]), 8), "IBM  4.0");
  EXPECT_EQ(u16(0x0B), 512);
  EXPECT_EQ(s[0x0D], g.sectorsPerCluster);
  EXPECT_EQ(u16(0x0E), g.reservedSectors);
  EXPECT_EQ(s[0x10], 2);
  EXPECT_EQ(u16(0x11), 512);
  EXPECT_EQ(u16(0x13), 0);  // too many for the 16-bit field
  EXPECT_EQ(u32(0x20), g.totalSectors);
  EXPECT_EQ(s[0x15], 0xF8);
  EXPECT_EQ(u16(0x16), g.sectorsPerFat);
  EXPECT_EQ(s[0x26], 0x29);
  // The bytes are 55h then AAh, so a little-endian read gives AA55h.
  EXPECT_EQ(u16(0x1FE), 0xAA55);
  // 20 MB comes to 41075 sectors, which fits the 16-bit field, so here the count must appear at
  // 13h.
  DiskGeometry small = ComputeGeometry(uint64_t(20) << 20, 0, false);
  auto s3 = BootSector(small, DosVersion::k330, 2);
  EXPECT_EQ(uint16_t(s3[0x13] | (s3[0x14] << 8)), small.totalSectors);
  EXPECT_EQ(s3[0x26], 0);  // no extended BPB before 4.0
}

}  // namespace
}  // namespace pc::dos
