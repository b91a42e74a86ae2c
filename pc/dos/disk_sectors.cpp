/*
 * Makes up the sectors of a FAT disk for a drive that has no real ones. ComputeGeometry derives a
 * layout from a host's byte counts and FixedDiskGeometry from a drive's cylinders, heads and
 * sectors. BootSector, PartitionTable and FatSector then render that DiskGeometry as 512-byte
 * images, so the numbers in them agree as long as they are given the same one. DecodeSectorRequest
 * stands apart and turns the registers of an absolute disk call into one request form.
 */
#include "pc/dos/disk_sectors.h"

#include <algorithm>
#include <cstring>

namespace pc::dos {
namespace {

constexpr uint32_t kMaxFat16Clusters = 65524;
constexpr uint32_t kMinFat16Clusters = 4085;  // below this the FAT is 12-bit
constexpr uint8_t kMaxSectorsPerCluster = 64;

// Writes low byte first whatever the host's byte order, as on-disk fields need.
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, uint16_t(v)); Put16(p + 2, uint16_t(v >> 16)); }

// Entries 0 and 1 belong to no cluster, hence the + 2. Both divisions round up: 1000 clusters in
// FAT12 need 1002 entries, 1503 bytes, 3 sectors.
uint16_t FatSectors(uint32_t clusters, bool fat16, uint16_t bps) {
  uint64_t entries = uint64_t(clusters) + 2;
  uint64_t bytes = fat16 ? entries * 2 : (entries * 3 + 1) / 2;
  return uint16_t((bytes + bps - 1) / bps);
}

}  // namespace

bool HasLargePartitions(DosVersion v) { return v == DosVersion::k401 || v == DosVersion::k500; }

// The FATs and root directory are added on top of the data clusters, not taken out of them, so
// totalSectors can exceed what totalBytes holds. An empty host disk still gets one cluster.
DiskGeometry ComputeGeometry(uint64_t totalBytes, uint64_t freeBytes, bool largePartitions) {
  DiskGeometry g;
  const uint32_t rootSectors = uint32_t(g.rootEntries) * 32 / g.bytesPerSector;
  uint64_t sectors = totalBytes / g.bytesPerSector;
  // Sectors per cluster: the smallest power of two (from 4, as DOS formats
  // hard disks) that keeps the count in a 16-bit FAT.
  uint32_t spc = 4;
  while (spc < kMaxSectorsPerCluster && sectors / spc > kMaxFat16Clusters) spc *= 2;
  uint64_t clusters = std::min<uint64_t>(sectors / spc, kMaxFat16Clusters);
  if (clusters == 0) clusters = 1;
  uint32_t overhead = 0;
  for (int i = 0; i < 4; ++i) {  // the FAT size depends on the count: settle it
    bool fat16 = clusters >= kMinFat16Clusters;
    uint16_t spf = FatSectors(uint32_t(clusters), fat16, g.bytesPerSector);
    overhead = g.reservedSectors + g.fats * spf + rootSectors;
    // The count is only ever lowered, and a smaller count never needs a bigger FAT, so the passes
    // settle. A cut can also change the FAT type: 1 GB without large partitions starts with 32768
    // clusters of 64 sectors, 291 sectors of overhead leave room for 1019, and the disk becomes
    // FAT12.
    if (!largePartitions && overhead + clusters * spc > 0xFFFF)
      clusters = (0xFFFF - overhead) / spc;
    g.fat16 = clusters >= kMinFat16Clusters;
    g.sectorsPerFat = FatSectors(uint32_t(clusters), g.fat16, g.bytesPerSector);
  }
  // Worked out again because the loop's value may still rest on the FAT size from before the cut.
  overhead = g.reservedSectors + g.fats * g.sectorsPerFat + rootSectors;
  g.sectorsPerCluster = uint8_t(spc);
  g.totalClusters = uint16_t(clusters);
  g.totalSectors = uint32_t(overhead + clusters * spc);
  // ClusterBytes() reads sectorsPerCluster, so that field must be set by now.
  g.freeClusters = uint16_t(std::min<uint64_t>(freeBytes / g.ClusterBytes(), clusters));
  return g;
}

// Example: 306 cylinders, 4 heads, 17 sectors give 20808 sectors, 20791 after the first track.
// 20791 / 8 = 2598 is below 4085, so FAT12; 49 sectors of overhead leave 2592 clusters.
DiskGeometry FixedDiskGeometry(const FixedDiskProfile& d, bool largePartitions) {
  DiskGeometry g;
  g.sectorsPerTrack = d.sectors;
  g.heads = d.heads;
  g.hiddenSectors = d.sectors;
  uint32_t total = uint32_t(d.cylinders) * d.heads * d.sectors;
  total = total > d.sectors ? total - d.sectors : 0;  // track 0 holds the partition table
  if (!largePartitions) total = std::min<uint32_t>(total, 0xFFFF);  // a 16-bit sector count
  g.totalSectors = total;
  if (total / 8 < kMinFat16Clusters) {
    g.sectorsPerCluster = 8;
    g.fat16 = false;
  } else {
    uint32_t spc = 4;
    while (total / spc > kMaxFat16Clusters && spc < 128) spc *= 2;
    g.sectorsPerCluster = uint8_t(spc);
    g.fat16 = true;
  }
  // Sized as if the whole partition were data. That is slightly too many clusters, so the FAT is
  // large enough for the real count below.
  g.sectorsPerFat = FatSectors(total / g.sectorsPerCluster, g.fat16, g.bytesPerSector);
  const uint32_t first = g.FirstDataSector();
  // A partition no larger than its own overhead gets zero clusters; the subtraction would wrap.
  uint32_t clusters = total > first ? (total - first) / g.sectorsPerCluster : 0;
  g.totalClusters = uint16_t(std::min<uint32_t>(clusters, g.fat16 ? kMaxFat16Clusters : 4084));
  g.freeClusters = g.totalClusters;
  return g;
}

// Rounds up, so one byte takes a whole cluster. The free count is set anew from the total, so
// repeated calls do not add up.
void SetUsedBytes(DiskGeometry* g, uint64_t usedBytes) {
  const uint64_t used = (usedBytes + g->ClusterBytes() - 1) / g->ClusterBytes();
  g->freeClusters = uint16_t(used >= g->totalClusters ? 0 : g->totalClusters - used);
}

// Fixed per drive number, so it stays the same between runs: drive 2 gives 1E020002h.
uint32_t VolumeSerial(int drive) { return 0x1E000000u + uint32_t(drive) * 0x10001u; }

std::array<uint8_t, 512> BootSector(const DiskGeometry& g, DosVersion v, int drive) {
  std::array<uint8_t, 512> s{};
  uint8_t* p = s.data();
  p[0] = 0xEB; p[1] = 0x3C; p[2] = 0x90;  // JMP short over the BPB, NOP
  const char* oem = "IBM  3.3";
  switch (v) {
    case DosVersion::k211: oem = "IBM  2.1"; break;
    case DosVersion::k300: oem = "IBM  3.0"; break;
    case DosVersion::k310: oem = "IBM  3.1"; break;
    case DosVersion::k330: oem = "IBM  3.3"; break;
    case DosVersion::k401: oem = "IBM  4.0"; break;
    case DosVersion::k500: oem = "MSDOS5.0"; break;
    case DosVersion::kDrDos341: oem = "DRDOS3.4"; break;
  }
  std::memcpy(p + 3, oem, 8);
  Put16(p + 0x0B, g.bytesPerSector);
  p[0x0D] = g.sectorsPerCluster;
  Put16(p + 0x0E, g.reservedSectors);
  p[0x10] = g.fats;
  Put16(p + 0x11, g.rootEntries);
  // The 16-bit count is zero when the real one does not fit; the 32-bit field at 20h then holds
  // it. Geometries made without large partitions stay within 16 bits.
  bool big = g.totalSectors > 0xFFFF;
  Put16(p + 0x13, big ? 0 : uint16_t(g.totalSectors));
  p[0x15] = g.media;
  Put16(p + 0x16, g.sectorsPerFat);
  Put16(p + 0x18, g.sectorsPerTrack);
  Put16(p + 0x1A, g.heads);
  Put16(p + 0x1C, uint16_t(g.hiddenSectors));
  if (HasLargePartitions(v)) {
    // Overwrites the 16-bit value just stored, as the field is 32 bits wide from DOS 4.0 on.
    Put32(p + 0x1C, g.hiddenSectors);
    Put32(p + 0x20, big ? g.totalSectors : 0);
    p[0x24] = 0x80;
    p[0x26] = 0x29;  // extended boot signature
    Put32(p + 0x27, VolumeSerial(drive));
    std::memcpy(p + 0x2B, "NO NAME    ", 11);
    std::memcpy(p + 0x36, g.fat16 ? "FAT16   " : "FAT12   ", 8);
  }
  p[0x1FE] = 0x55;
  p[0x1FF] = 0xAA;
  return s;
}

// Only the first of the four entries is filled. With no sectors it stays zero too, which also
// keeps the end address from wrapping below zero.
std::array<uint8_t, 512> PartitionTable(const DiskGeometry& g, const FixedDiskProfile& d) {
  std::array<uint8_t, 512> s{};
  uint8_t* e = s.data() + 0x1BE;
  // CHS of an LBA as the partition entry holds it: head, then sector with
  // cylinder bits 8-9 in its top bits, then cylinder bits 0-7.
  auto chs = [&](uint8_t* p, uint32_t lba) {
    // Example with 4 heads and 17 sectors: LBA 41819 is cylinder 614, head 3, sector 17, stored as
    // 03 91 66. Cylinders above 1023 do not fit in 10 bits and are clamped.
    const uint32_t spc = uint32_t(d.heads) * d.sectors;
    uint32_t c = spc ? lba / spc : 0;
    uint32_t h = d.sectors ? (lba / d.sectors) % d.heads : 0;
    uint32_t sec = d.sectors ? lba % d.sectors + 1 : 1;
    if (c > 1023) c = 1023;
    p[0] = uint8_t(h);
    p[1] = uint8_t((sec & 0x3F) | ((c >> 2) & 0xC0));
    p[2] = uint8_t(c);
  };
  if (g.totalSectors) {
    e[0] = 0x80;  // active: the one BIOS boots
    chs(e + 1, g.hiddenSectors);
    e[4] = !g.fat16 ? 0x01 : g.totalSectors > 0xFFFF ? 0x06 : 0x04;
    chs(e + 5, g.hiddenSectors + g.totalSectors - 1);
    Put32(e + 8, g.hiddenSectors);
    Put32(e + 12, g.totalSectors);
  }
  s[0x1FE] = 0x55;
  s[0x1FF] = 0xAA;
  return s;
}

std::array<uint8_t, 512> FatSector(const DiskGeometry& g, uint32_t usedClusters, uint32_t index) {
  std::array<uint8_t, 512> s{};
  const uint32_t entries = uint32_t(g.totalClusters) + 2;
  // Starts at 2, so entry 1 always reads as an end mark, and is capped so that the entries in use
  // never outnumber the clusters.
  const uint32_t inUse = 2 + std::min<uint32_t>(usedClusters, g.totalClusters);
  auto value = [&](uint32_t n) -> uint32_t {
    if (n == 0) return (g.fat16 ? 0xFF00u : 0xF00u) | g.media;
    if (n < inUse) return g.fat16 ? 0xFFFFu : 0xFFFu;
    return 0;
  };
  const uint32_t first = index * 512, last = first + 512;  // byte range of this sector
  if (g.fat16) {
    for (uint32_t n = first / 2; n < entries && n * 2 < last; ++n) Put16(s.data() + (n * 2 - first), uint16_t(value(n)));
  } else {
    // 12-bit entries: entry n starts at byte n*3/2, in the high nibble when n is odd.
    for (uint32_t n = first * 2 / 3 > 0 ? first * 2 / 3 - 1 : 0; n < entries && n * 3 / 2 < last; ++n) {
      const uint32_t at = n * 3 / 2;
      const uint32_t v = value(n);
      const uint16_t pair = (n & 1) ? uint16_t(v << 4) : uint16_t(v);
      const uint16_t mask = (n & 1) ? 0xFFF0 : 0x0FFF;
      for (uint32_t b = 0; b < 2; ++b) {
        if (at + b < first || at + b >= last) continue;
        uint8_t& cell = s[at + b - first];
        // Only the bits under the mask change, since the neighbouring entry owns the other nibble
        // of a shared byte.
        cell = uint8_t((cell & ~(mask >> (8 * b))) | (pair >> (8 * b)));
      }
    }
  }
  return s;
}

SectorRequest DecodeSectorRequest(Memory& mem, const Regs& r) {
  SectorRequest q;
  if (r.Cx() == 0xFFFF) {
    q.packet = true;
    q.first = mem.Read32(r.ds, r.Bx());
    // The casts make packet offsets wrap within the segment, as 16-bit addressing does.
    q.count = mem.Read16(r.ds, uint16_t(r.Bx() + 4));
    q.buffer.off = mem.Read16(r.ds, uint16_t(r.Bx() + 6));
    q.buffer.seg = mem.Read16(r.ds, uint16_t(r.Bx() + 8));
  } else {
    q.first = r.Dx();
    q.count = r.Cx();
    q.buffer = FarPtr{r.Bx(), r.ds};
  }
  return q;
}

}  // namespace pc::dos
