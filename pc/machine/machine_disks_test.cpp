// The machine's INT 13h drives: images in the machine directory, media
// from the command line and the front panel, faults from their
// specifications, and a first fixed disk that agrees with drive C:.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "pc/devices/disk_drives.h"
#include "pc/dos/dos.h"
#include "pc/dos/file_system.h"
#include "pc/machine/dos_disk_view.h"
#include "pc/machine/machine.h"
#include "testkit/booted_machine.h"

namespace pc {
namespace {

using testkit::BootedMachine;
using testkit::BuiltinProfile;

// Issues one INT 13h call and returns the registers, with the status in AH and carry set on
// failure. The buffer is es:0000. The cylinder is split: its low eight bits go in CH and its top
// two in bits 7-6 of CL, above the sector number. Cylinder 600 (258h), sector 17 gives CH = 58h
// and CL = 80h | 11h = 91h.
Regs Disk(Machine& m, uint8_t fn, uint8_t drive, uint16_t c, uint8_t h, uint8_t s, uint8_t count = 1,
          uint16_t es = 0x2000) {
  Regs r;
  r.SetAx(uint16_t(fn << 8 | count));
  r.SetCh(uint8_t(c));
  r.SetCl(uint8_t((s & 0x3F) | ((c >> 2) & 0xC0)));
  r.SetDh(h);
  r.SetDl(drive);
  r.es = es;
  r.SetBx(0);
  m.cpu().Int(0x13, r);
  return r;
}

// Options for a machine that is driven by hand after power-on. The machine directory is left empty
// here, so a test that shares or reopens one sets it itself.
MachineOptions WithBootNone(std::vector<std::string> faults = {}, std::vector<std::string> diskettes = {}) {
  MachineOptions o;
  o.boot = BootMode::kNone;
  o.faults = std::move(faults);
  o.diskettes = std::move(diskettes);
  return o;
}

uint32_t Le32(Memory& mem, uint16_t seg, uint16_t off) { return mem.Read32(seg, off); }

// What FDISK and FORMAT left on the disk is what DOS says about C:.
TEST(MachineDisksTest, FirstFixedDiskDescribesDriveC) {
  for (const char* name : {"at", "386"}) {
    SCOPED_TRACE(name);
    BootedMachine b(BuiltinProfile(name), WithBootNone(), BootedMachine::Lines::kPrepared, std::string("c-") + name);
    Machine& m = b.machine();
    const FixedDiskProfile& f = m.profile().fixedDisks[0];
    ASSERT_FALSE(Disk(m, 0x02, 0x80, 0, 0, 1).Cf());
    Memory& mem = m.memory();
    EXPECT_EQ(mem.Read16(0x2000, 0x1FE), 0xAA55);
    EXPECT_EQ(mem.Read8(0x2000, 0x1BE), 0x80);  // active
    // The first partition entry starts at 1BEh. Its dword at offset 8 is the first sector, counted
    // from the start of the disk, and the one at offset 12 is the length in sectors.
    const uint32_t start = Le32(mem, 0x2000, 0x1BE + 8), size = Le32(mem, 0x2000, 0x1BE + 12);
    EXPECT_EQ(start, f.sectors);  // after the partition table's track
    // The partition's first sector, by CHS, is the boot sector INT 25h reads.
    const uint16_t c = uint16_t(start / (f.heads * f.sectors));
    // Sectors count from 1, cylinders and heads from 0. With 17 sectors a track, start 17 becomes
    // cylinder 0, head 1, sector 1.
    const uint8_t h = uint8_t(start / f.sectors % f.heads), s = uint8_t(start % f.sectors + 1);
    ASSERT_FALSE(Disk(m, 0x02, 0x80, c, h, s, 1, 0x3000).Cf());

    // The machine was told not to boot, so the test starts a DOS of its own on the machine's
    // parts, with C: on the same host directory that the fixed disk describes.
    dos::Dos dos(m.memory(), m.ports(), m.cpu(), m.clock(), m.profile());
    dos::BootRequest req;
    req.driveC = b.dir().path() / "C";
    std::string err;
    ASSERT_TRUE(dos.Start(req, &err)) << err;
    Regs r25;
    // INT 25h counts drives from 0, so 2 is C:. CX is the sector count, DX the first sector and
    // DS:BX the buffer.
    r25.SetAl(2);
    r25.SetCx(1);
    r25.SetDx(0);
    r25.ds = 0x4000;
    r25.SetBx(0);
    if (size > 0xFFFF) {  // the packet form above 32 MB
      // The packet holds the first sector as a dword, then the count, the buffer's offset and its
      // segment. CX = FFFFh tells DOS that DS:BX points to a packet and not to the buffer.
      mem.Write32(0x4100, 0, 0);
      mem.Write16(0x4100, 4, 1);
      mem.Write16(0x4100, 6, 0);
      mem.Write16(0x4100, 8, 0x4000);
      r25.SetCx(0xFFFF);
      r25.ds = 0x4100;
    }
    dos.files().Int25(r25);
    ASSERT_FALSE(r25.Cf());
    for (uint16_t i = 0; i < 512; ++i) ASSERT_EQ(mem.Read8(0x3000, i), mem.Read8(0x4000, i)) << i;
    // The BPB's size is the partition's, and 36h counts its clusters.
    const uint32_t bpbTotal = mem.Read16(0x3000, 0x13) ? mem.Read16(0x3000, 0x13) : Le32(mem, 0x3000, 0x20);
    // A volume with more than 65535 sectors has 0 in the word at 13h and its size in the dword at
    // 20h, so the total is taken from whichever field is in use.
    EXPECT_EQ(bpbTotal, size);
    EXPECT_EQ(mem.Read16(0x3000, 0x18), f.sectors);
    EXPECT_EQ(mem.Read16(0x3000, 0x1A), f.heads);
    Regs r36;
    r36.SetAx(0x3600);
    // Function 36h counts drives from 1, with 0 for the default drive, so C: is 3 here although it
    // was 2 for INT 25h.
    r36.SetDl(3);
    m.cpu().Int(0x21, r36);
    EXPECT_EQ(r36.Ax(), mem.Read8(0x3000, 0x0D));
    EXPECT_EQ(r36.Cx(), mem.Read16(0x3000, 0x0B));
    // Root directory entries are 32 bytes long, so 512 of them would fill 32 sectors.
    const uint32_t spf = mem.Read16(0x3000, 0x16), root = mem.Read16(0x3000, 0x11) * 32u / 512;
    const uint32_t data = mem.Read16(0x3000, 0x0E) + mem.Read8(0x3000, 0x10) * spf + root;
    // The clusters begin after the reserved sectors, the FAT copies and the root directory, and a
    // partial cluster at the end is dropped by the division. 65524 is the most clusters a FAT16
    // volume can have.
    EXPECT_EQ(r36.Dx(), std::min<uint32_t>((size - data) / r36.Ax(), 65524));

    // While DOS runs, the FAT INT 13h reads is the one INT 25h reads: a
    // file on C: shows as clusters in use.
    {
      // The inner block closes the stream, so the file has its full length on the host before a
      // FAT is read.
      std::ofstream file(b.dir().path() / "C" / "DATA.BIN", std::ios::binary);
      file << std::string(20000, 'x');
    }
    // The view reaches dos through a reference to this local variable, so sectors may be read
    // through it only while dos is alive.
    m.disks()->SetSectorView(DosPartitionView([&dos] { return &dos; }, f, m.profile().dos.version));
    // The first FAT follows the reserved sectors. INT 13h needs its place on the whole disk, while
    // the INT 25h call below asks for sector 1 of the volume; the two agree when one sector is
    // reserved.
    const uint32_t fat = start + mem.Read16(0x3000, 0x0E);
    ASSERT_FALSE(Disk(m, 0x02, 0x80, uint16_t(fat / (f.heads * f.sectors)), uint8_t(fat / f.sectors % f.heads),
                      uint8_t(fat % f.sectors + 1), 1, 0x5000)
                     .Cf());
    if (size > 0xFFFF) {
      // The rest of the packet still holds: one sector to 4000:0000.
      mem.Write32(0x4100, 0, 1);
    } else {
      r25.SetCx(1);
      r25.SetDx(1);
      r25.ds = 0x4000;
    }
    r25.SetAl(2);
    r25.SetBx(0);
    dos.files().Int25(r25);
    ASSERT_FALSE(r25.Cf());
    for (uint16_t i = 0; i < 512; ++i) ASSERT_EQ(mem.Read8(0x5000, i), mem.Read8(0x4000, i)) << i;
    EXPECT_EQ(mem.Read8(0x5000, 0), 0xF8);      // the media byte
    EXPECT_NE(mem.Read16(0x5000, 4), 0x0000);  // cluster 2 in use (FAT16: entry 2; FAT12 bytes 3-4)
  }
}

TEST(MachineDisksTest, ImagesAreSparseFilesInTheMachineDirectory) {
  BootedMachine b(BuiltinProfile("at"), WithBootNone(), BootedMachine::Lines::kPrepared, "images");
  Machine& m = b.machine();
  const FixedDiskProfile& f = m.profile().fixedDisks[0];
  struct stat st {};
  ASSERT_EQ(::stat((b.dir().path() / "fixed0.img").c_str(), &st), 0);
  EXPECT_EQ(uint64_t(st.st_size), uint64_t(f.cylinders) * f.heads * f.sectors * 512);
  // st_blocks is in units of 512 bytes and counts what the host has really allocated, while
  // st_size is the full length. An image written out in full would fail this.
  EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(st.st_size) / 8);
  // A sector written far into the disk is there for the next machine.
  m.memory().FillFar(0x2000, 0, 0x5A, 512);
  // Cylinder 600 needs the high cylinder bits in CL, so the write also covers that path. The
  // diskette sector below is the last one on a 1.2 MB medium.
  ASSERT_FALSE(Disk(m, 0x03, 0x80, 600, 3, 17).Cf());
  ASSERT_FALSE(Disk(m, 0x03, 0x00, 79, 1, 15).Cf());
  std::string err;
  MachineOptions o = WithBootNone();
  o.machineDir = b.dir().string();
  // The first machine is still alive here, so its writes must have reached the image files without
  // waiting for its destructor.
  Machine again(BuiltinProfile("at"), o);
  ASSERT_TRUE(again.Prepare(&err)) << err;
  again.PowerOn();
  // Clears the buffer, so that 5Ah can come only from the disk.
  again.memory().FillFar(0x2000, 0, 0, 512);
  ASSERT_FALSE(Disk(again, 0x02, 0x80, 600, 3, 17).Cf());
  EXPECT_EQ(again.memory().Read8(0x2000, 511), 0x5A);
  again.memory().FillFar(0x2000, 0, 0, 512);
  ASSERT_FALSE(Disk(again, 0x02, 0x00, 79, 1, 15).Cf());
  EXPECT_EQ(again.memory().Read8(0x2000, 0), 0x5A);
}

TEST(MachineDisksTest, MediaFromTheCommandLineThePanelAndTheLastRun) {
  testkit::TempDir dir("media");
  // Builds a machine on the shared directory. Each block below destroys its machine before the
  // next is built, so what carries over is what the directory holds.
  auto machine = [&](std::vector<std::string> diskettes) {
    MachineOptions o = WithBootNone({}, std::move(diskettes));
    o.machineDir = dir.string();
    auto m = std::make_unique<Machine>(BuiltinProfile("at"), o);
    std::string err;
    EXPECT_TRUE(m->Prepare(&err)) << err;
    m->PowerOn();
    return m;
  };
  {
    // A 360 KB medium has cylinders 0-39, so 39 reads and 40 gives 04h, sector not found. A write
    // to the protected medium gives 03h, and a drive without a medium times out with 80h.
    auto m = machine({"A=360k,wp", "B=none"});
    EXPECT_EQ(Disk(*m, 0x02, 0x00, 39, 1, 9).Ah(), 0x00);
    EXPECT_EQ(Disk(*m, 0x02, 0x00, 40, 1, 9).Ah(), 0x04);
    EXPECT_EQ(Disk(*m, 0x03, 0x00, 0, 0, 1).Ah(), 0x03);
    EXPECT_EQ(Disk(*m, 0x02, 0x01, 0, 0, 1).Ah(), 0x80);
  }
  {
    auto m = machine({});  // as the last run left them
    EXPECT_EQ(Disk(*m, 0x03, 0x00, 0, 0, 1).Ah(), 0x03);
    EXPECT_EQ(Disk(*m, 0x02, 0x01, 0, 0, 1).Ah(), 0x80);
    std::string msg;
    EXPECT_TRUE(m->PanelAction("disk insert B 360k", &msg)) << msg;
    EXPECT_TRUE(m->PanelAction("disk protect A off", &msg)) << msg;
    // The message covers both drives, so it confirms the earlier insertion in B: as well as the
    // change to A:.
    EXPECT_EQ(msg, "A: 1.2 MB drive, 360 KB medium; B: 360 KB drive, 360 KB medium");
    EXPECT_EQ(Disk(*m, 0x03, 0x00, 0, 0, 1).Ah(), 0x00);
    EXPECT_EQ(Disk(*m, 0x02, 0x01, 39, 1, 9).Ah(), 0x00);
    EXPECT_FALSE(m->PanelAction("disk insert A 1.44m", &msg));
    EXPECT_EQ(msg, "a 1.2 MB drive does not take a 1.44 MB medium");
    EXPECT_FALSE(m->PanelAction("disk eject C", &msg));
    EXPECT_TRUE(m->PanelAction("disk eject A", &msg));
    EXPECT_EQ(Disk(*m, 0x02, 0x00, 0, 0, 1).Ah(), 0x80);
  }
  // In turn: an unknown kind, no kind at all, a drive letter that is not a diskette drive, and a
  // medium that the 1.2 MB drive does not take.
  for (const char* bad : {"A=2.88m", "A", "Q=360k", "A=1.44m"}) {
    MachineOptions o = WithBootNone({}, {bad});
    o.machineDir = dir.string();
    Machine m(BuiltinProfile("at"), o);
    std::string err;
    EXPECT_FALSE(m.Prepare(&err)) << bad;
    EXPECT_NE(err.find("--diskette"), std::string::npos) << err;
  }
}

TEST(MachineDisksTest, FaultSpecificationsReachTheDrives) {
  BootedMachine b(BuiltinProfile("at"),
                  WithBootNone({"disk:bad-sector:0x80:10:1:1", "disk:bad-track:0:5:0:0x04:once",
                                "disk:bad-cylinder:0x80:20:0x0B", "disk:controller-fail:0x80", "disk:not-ready:1:0x80"}),
                  BootedMachine::Lines::kPrepared, "faults");
  Machine& m = b.machine();
  EXPECT_EQ(Disk(m, 0x02, 0x80, 10, 1, 1).Ah(), 0x10);  // CRC error unless told
  // Without "once" the fault stays, so a second attempt fails in the same way.
  EXPECT_EQ(Disk(m, 0x02, 0x80, 10, 1, 1).Ah(), 0x10);
  // A track fault covers the whole track: the specification names cylinder 5 and head 0, and
  // sector 3 fails.
  EXPECT_EQ(Disk(m, 0x02, 0x00, 5, 0, 3).Ah(), 0x04);
  EXPECT_EQ(Disk(m, 0x02, 0x00, 5, 0, 3).Ah(), 0x00);  // retried after the first attempt
  // A cylinder fault names no head, so head 3 is hit too, with the status given in the
  // specification.
  EXPECT_EQ(Disk(m, 0x02, 0x80, 20, 3, 9).Ah(), 0x0B);
  // Function 14h is the controller's self-test, and 20h reports that the controller failed. The
  // reads above still return their own statuses, so this fault does not mask them.
  EXPECT_EQ(Disk(m, 0x14, 0x80, 0, 0, 0).Ah(), 0x20);
  EXPECT_EQ(Disk(m, 0x02, 0x01, 0, 0, 1).Ah(), 0x80);
  // A reset does not bring a spent first-attempt fault back.
  m.PowerOn();
  EXPECT_EQ(Disk(m, 0x02, 0x00, 5, 0, 3).Ah(), 0x00);
  EXPECT_EQ(Disk(m, 0x02, 0x80, 10, 1, 1).Ah(), 0x10);

  // In turn: a second fixed disk the machine lacks, a cylinder one past the last (they run 0-614),
  // a third head on a two-sided diskette, and a controller fault on a diskette drive.
  for (const char* bad : {"disk:bad-sector:0x81:1:0:1", "disk:bad-track:0x80:615:0", "disk:bad-track:0:5:2",
                          "disk:controller-fail:0"}) {
    Machine m2(BuiltinProfile("at"), WithBootNone({bad}));
    std::string err;
    EXPECT_FALSE(m2.Prepare(&err)) << bad;
  }
}

}  // namespace
}  // namespace pc
