// INT 13h: drive parameters, readiness and type, and the PC/XT diskette
// BIOS that predates function 08h.

#include <gtest/gtest.h>

#include "pc/bios/bda.h"
#include "pc/bios/bios_test_rig.h"
#include "pc/bios/rom_image.h"
#include "pc/devices/disk_drives.h"

namespace pc {
namespace {

using testkit::AtProfile;
using testkit::Rig;
using testkit::XtProfile;

// One call and the answer it must give: ax and dl go in, cf and ah come back. Function 15h returns
// a drive type in AH, so ah can be nonzero while cf is false. bx and cx matter for function 08h
// alone; dx also holds the expected sector count of a fixed disk under 15h.
struct Int13Case {
  const char* what;
  bool xt;
  uint16_t ax;
  uint8_t dl;
  bool cf;
  uint8_t ah;
  uint16_t bx, cx, dx;  // checked when the call succeeds
};

// AT: 1.2 MB and 1.44 MB drives, a 615/4/17 fixed disk. XT: two 360 KB.
const Int13Case kCases[] = {
    {"1.2 MB parameters", false, 0x0800, 0x00, false, 0, 0x0002, 0x4F0F, 0x0102},
    {"1.44 MB parameters", false, 0x0800, 0x01, false, 0, 0x0004, 0x4F12, 0x0102},
    {"no third diskette", false, 0x0800, 0x02, true, 0x01, 0, 0, 0},
    {"fixed disk parameters", false, 0x0800, 0x80, false, 0, 0, 0x6691, 0x0301},
    {"no second fixed disk", false, 0x0800, 0x81, true, 0x01, 0, 0, 0},
    {"fixed disk ready", false, 0x1000, 0x80, false, 0, 0, 0, 0},
    {"absent disk not ready", false, 0x1000, 0x81, true, 0xAA, 0, 0, 0},
    {"diskette type with change line", false, 0x1500, 0x00, false, 0x02, 0, 0, 0},
    {"fixed disk type and size", false, 0x1500, 0x80, false, 0x03, 0, 0x0000, 615 * 4 * 17},
    {"no drive: type 0", false, 0x1500, 0x83, false, 0x00, 0, 0, 0},
    {"reset", false, 0x0000, 0x00, false, 0, 0, 0, 0},
    {"unknown function", false, 0x2200, 0x00, true, 0x01, 0, 0, 0},
    {"XT diskette: no 08h", true, 0x0800, 0x00, true, 0x01, 0, 0, 0},
    {"XT diskette: no 15h", true, 0x1500, 0x00, true, 0x01, 0, 0, 0},
    {"XT fixed disk answers 08h", true, 0x0800, 0x80, false, 0, 0, 0x6691, 0x0301},
};

class Int13Test : public ::testing::TestWithParam<Int13Case> {};

TEST_P(Int13Test, Answers) {
  const Int13Case& c = GetParam();
  Profile p = c.xt ? XtProfile() : AtProfile();
  // With this off the handler refuses 08h and 15h for diskettes. Drive 80h still answers 08h,
  // because the refusal applies to drive numbers without bit 7.
  if (c.xt) p.bios.diskParams = false;
  // One disk with default geometry, so 80h exists and 81h does not. The expected 615/4/17 values
  // rest on those defaults.
  p.fixedDisks = {FixedDiskProfile{}};
  Rig rig(p);
  rig.bios.Install();
  Regs in;
  in.SetDl(c.dl);
  Regs r = rig.Call(0x13, c.ax, in);
  EXPECT_EQ(r.Cf(), c.cf);
  EXPECT_EQ(r.Ah(), c.ah);
  // A refused call changes just AH and CF, so the parameter registers are compared after a
  // success.
  if (c.ax == 0x0800 && !c.cf) {
    EXPECT_EQ(r.Ax(), 0);
    EXPECT_EQ(r.Bx(), c.bx);
    // For the fixed disk, the last cylinder is 614 = 266h: CH takes 66h, and CL takes 80h for the
    // two high bits plus 11h for 17 sectors, giving 6691h.
    EXPECT_EQ(r.Cx(), c.cx);
    // DH is the last head number, not a count: 4 heads give 3.
    EXPECT_EQ(r.Dh(), c.dx >> 8);
    EXPECT_EQ(r.Dl(), c.dx & 0xFF);
    // The fixed-disk branch leaves ES:DI alone; a diskette gets a pointer to the ROM parameter
    // table.
    if (!(c.dl & 0x80)) {
      EXPECT_EQ(r.es, kBiosSeg);
      EXPECT_EQ(r.Di(), kRomDisketteTable);
    }
  }
  // The size is a 32-bit count split over CX:DX. Here 615 * 4 * 17 = 41820 fits in DX, so CX must
  // be 0.
  if (c.ax == 0x1500 && (c.dl & 0x80) && !c.cf && c.ah == 3) {
    EXPECT_EQ((uint32_t(r.Cx()) << 16) | r.Dx(), uint32_t(c.dx));
  }
}

// Tests are named by index because the what texts hold spaces and punctuation, which GoogleTest
// does not accept in names. Inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, Int13Test, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The failing call stores AAh in the fixed-disk status byte, and function 01h reads it back. DL
// must keep bit 7 for the second call, since diskettes have a status byte of their own. The last
// check shows that asking for the status does not clear it.
TEST(Int13, StatusReturnsTheLastError) {
  Rig rig(AtProfile());
  rig.bios.Install();
  Regs in;
  in.SetDl(0x81);
  rig.Call(0x13, 0x1000, in);
  Regs r = rig.Call(0x13, 0x0100, in);
  EXPECT_TRUE(r.Cf());
  EXPECT_EQ(r.Ah(), 0xAA);
  EXPECT_EQ(rig.mem.Read8(kBdaSeg, kBdaFixedStatus), 0xAA);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

using testkit::AtProfile;
using testkit::Rig;
using testkit::XtProfile;

// A rig whose drives the test holds, to change media and set faults.
struct DiskRig {
  explicit DiskRig(Profile p) : rig(std::move(p)), disks(rig.profile, {}) {
    disks.Open(nullptr);
    // Bios::Disks() returns this set from here on instead of building its own, so a fault or
    // medium changed through disks is what the handler sees.
    rig.bios.SetDisks(&disks);
    rig.bios.Install();
  }
  // One call of function `fn` on (c, h, s) with AL sectors at ES:BX.
  Regs Op(uint8_t fn, uint8_t drive, uint16_t c, uint8_t h, uint8_t s, uint8_t count = 1,
          uint16_t es = 0x1000, uint16_t bx = 0) {
    // Packs the address the way the handler unpacks it. Cylinder 300 = 12Ch with sector 1 gives CH
    // = 2Ch and CL = 41h. Ten bits of cylinder fit, so 1023 is the highest usable value.
    Regs in;
    in.SetCh(uint8_t(c));
    in.SetCl(uint8_t((s & 0x3F) | ((c >> 2) & 0xC0)));
    in.SetDh(h);
    in.SetDl(drive);
    in.es = es;
    in.SetBx(bx);
    return rig.Call(0x13, uint16_t(fn << 8 | count), in);
  }
  // Must stay declared before disks: members are built in declaration order, and disks takes
  // rig.profile in its constructor.
  Rig rig;
  DiskDrives disks;
};

// The 20 sectors split into 1 on cylinder 299, 17 on cylinder 300 head 0 and 2 on head 1, so the
// run steps over both a cylinder and a head. A diskette transfer would have stopped at the end of
// the cylinder.
TEST(Int13Transfer, WritesAndReadsBackAcrossHeadsAndCylinders) {
  Profile p = AtProfile();
  p.fixedDisks = {FixedDiskProfile{}};  // 615 cylinders, 4 heads, 17 sectors
  DiskRig d(p);
  // 20 sectors from the last sector of cylinder 299, head 3: run into 300.
  for (uint32_t i = 0; i < 20 * 512; ++i) d.rig.mem.Write8(0x1000, uint16_t(i), uint8_t(i * 7 + i / 512));
  Regs w = d.Op(0x03, 0x80, 299, 3, 17, 20);
  ASSERT_FALSE(w.Cf()) << std::hex << int(w.Ah());
  EXPECT_EQ(w.Al(), 20);
  // The read goes to a cleared buffer in another segment, so matching bytes can only have come
  // from the disk.
  d.rig.mem.FillFar(0x2000, 0, 0, 20 * 512);
  Regs r = d.Op(0x02, 0x80, 299, 3, 17, 20, 0x2000);
  ASSERT_FALSE(r.Cf());
  // 512 * 7 is a multiple of 256, so i * 7 alone would repeat in each sector. Adding i / 512 makes
  // the sectors differ, and a swapped or repeated one shows up.
  for (uint32_t i = 0; i < 20 * 512; ++i)
    ASSERT_EQ(d.rig.mem.Read8(0x2000, uint16_t(i)), uint8_t(i * 7 + i / 512)) << i;
  // The second sector of that run is cylinder 300, head 0, sector 1.
  Regs one = d.Op(0x02, 0x80, 300, 0, 1, 1, 0x3000);
  ASSERT_FALSE(one.Cf());
  // Byte 512 of the pattern: 3584 + 1, cut to 8 bits, is 1.
  EXPECT_EQ(d.rig.mem.Read8(0x3000, 0), uint8_t(512 * 7 + 1));
  EXPECT_FALSE(d.Op(0x04, 0x80, 300, 0, 1, 3).Cf());  // verify
}

// A drive kind, the medium put into it and the status one call must return. The two kinds are
// separate because access follows the medium while function 08h follows the drive.
struct MediumCase {
  const char* what;
  DisketteKind drive;
  std::optional<DisketteKind> medium;  // nullopt: empty
  bool writeProtected;
  uint8_t fn;
  uint16_t c;
  uint8_t h, s;
  uint8_t status;
};

// The failing geometry rows use addresses the drive itself could reach but the medium lacks: a 360
// KB diskette ends at cylinder 39 and sector 9, so cylinder 40 and sector 15 are not found in a
// 1.2 MB drive.
const MediumCase kMediumCases[] = {
    {"360 KB in 1.2 MB: sector 9", DisketteKind::k1200, DisketteKind::k360, false, 0x02, 0, 1, 9, 0x00},
    {"360 KB in 1.2 MB: sector 15", DisketteKind::k1200, DisketteKind::k360, false, 0x02, 0, 1, 15, 0x04},
    {"360 KB in 1.2 MB: cylinder 40", DisketteKind::k1200, DisketteKind::k360, false, 0x02, 40, 1, 9, 0x04},
    {"1.2 MB medium: cylinder 79 sector 15", DisketteKind::k1200, DisketteKind::k1200, false, 0x02, 79, 1, 15, 0x00},
    {"720 KB in 1.44 MB: sector 18", DisketteKind::k1440, DisketteKind::k720, false, 0x02, 79, 1, 18, 0x04},
    {"1.44 MB medium: sector 18", DisketteKind::k1440, DisketteKind::k1440, false, 0x02, 79, 1, 18, 0x00},
    {"empty drive: time-out", DisketteKind::k1440, std::nullopt, false, 0x02, 0, 0, 1, 0x80},
    {"write-protected: read works", DisketteKind::k1200, DisketteKind::k1200, true, 0x02, 5, 0, 1, 0x00},
    {"write-protected: write fails", DisketteKind::k1200, DisketteKind::k1200, true, 0x03, 5, 0, 1, 0x03},
    {"write-protected: format fails", DisketteKind::k1200, DisketteKind::k1200, true, 0x05, 5, 0, 1, 0x03},
    {"sector 0 does not exist", DisketteKind::k1200, DisketteKind::k1200, false, 0x02, 0, 0, 0, 0x04},
};

class Int13Medium : public ::testing::TestWithParam<MediumCase> {};

TEST_P(Int13Medium, AnswersForTheMediumInTheDrive) {
  const MediumCase& c = GetParam();
  Profile p = AtProfile();
  // A single entry makes the drive under test number 0, which the calls below use.
  p.diskettes = {c.drive};
  DiskRig d(p);
  std::string err;
  if (c.medium) {
    ASSERT_TRUE(d.disks.Insert(0, *c.medium, &err)) << err;
    if (c.writeProtected) {
      ASSERT_TRUE(d.disks.SetWriteProtect(0, true, &err)) << err;
    }
  } else {
    // A drive starts with a medium in it, so the empty case has to take it out.
    ASSERT_TRUE(d.disks.Eject(0, &err));
  }
  // The count for format ends up in AL, which the handler merely records in the trace; it fills as
  // many sectors as the medium has per track.
  Regs r = d.Op(c.fn, 0x00, c.c, c.h, c.s, c.fn == 0x05 ? 9 : 1);
  EXPECT_EQ(r.Ah(), c.status);
  EXPECT_EQ(r.Cf(), c.status != 0);
  // Has to be read before the 08h call below, which stores its own status in the same byte.
  EXPECT_EQ(d.rig.mem.Read8(kBdaSeg, kBdaDiskStatus), c.status);
  // Function 08h reports the drive, not the medium.
  Regs q = d.rig.Call(0x13, 0x0800, Regs{});
  // Both drives end at cylinder 79 = 4Fh, with 15 or 18 sectors in CL. The table uses these two
  // drive kinds; a row with another kind needs its own value here.
  EXPECT_EQ(q.Cx(), c.drive == DisketteKind::k1200 ? 0x4F0F : 0x4F12);
}

INSTANTIATE_TEST_SUITE_P(Cases, Int13Medium, ::testing::ValuesIn(kMediumCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The handler adds the transfer length to the low 16 bits of the linear address and refuses a sum
// above 10000h. For 2000:FC00 that is FC00h + 400h = 10000h with two sectors, which passes, and
// 10200h with three, which does not.
TEST(Int13Transfer, DmaCannotCrossA64KbBoundary) {
  struct Case {
    bool xt;
    uint8_t drive;
    uint16_t es, bx;
    uint8_t count;
    uint8_t status;
  } cases[] = {
      {false, 0x00, 0x2FF0, 0x0000, 1, 0x09},  // 2FF00h + 512 crosses 30000h
      {false, 0x00, 0x2000, 0xFC00, 2, 0x00},  // ends exactly at 30000h
      {false, 0x00, 0x2000, 0xFC00, 3, 0x09},
      {false, 0x80, 0x2FF0, 0x0000, 1, 0x00},  // the AT fixed disk moves data by the CPU
      {true, 0x80, 0x2000, 0xFF00, 1, 0x09},   // the XT's by DMA
      {true, 0x00, 0x1000, 0x0000, 1, 0x00},
  };
  for (const Case& c : cases) {
    DiskRig d(c.xt ? XtProfile() : AtProfile());
    Regs r = d.Op(0x02, c.drive, 0, 0, 1, c.count, c.es, c.bx);
    EXPECT_EQ(r.Ah(), c.status) << "drive " << int(c.drive) << " at " << c.es << ":" << c.bx;
    // The boundary is checked before the first sector, so nothing may be reported as moved.
    if (c.status) {
      EXPECT_EQ(r.Al(), 0);
    }
  }
}

TEST(Int13Faults, AreaFaultsFailWithTheirStatusPersistentlyOrOnce) {
  Profile p = AtProfile();
  DiskRig d(p);
  DiskDrive& fd = *d.disks.Drive(0x80);
  using S = DiskAreaFault::Scope;
  // Each entry gives scope, cylinder, head, sector, status and whether it strikes once. A track
  // fault ignores its sector and a cylinder fault ignores head and sector too, which is why the
  // probes of 200/1/9 and 300/3/17 fail.
  fd.areaFaults = {{S::kSector, 100, 2, 5, 0x10, false},
                   {S::kTrack, 200, 1, 1, 0x02, false},
                   {S::kCylinder, 300, 0, 1, 0x40, false},
                   {S::kSector, 400, 0, 1, 0x04, true}};
  // The order counts, as the probes share one rig: the repeated addresses tell a lasting fault
  // from one that is used up by the first read.
  struct Probe {
    uint16_t c;
    uint8_t h, s, status;
  } probes[] = {
      {100, 2, 5, 0x10}, {100, 2, 5, 0x10},  // persistent
      {100, 2, 4, 0x00}, {100, 1, 5, 0x00},
      {200, 1, 9, 0x02}, {200, 0, 9, 0x00},
      {300, 3, 17, 0x40}, {301, 3, 17, 0x00},
      {400, 0, 1, 0x04}, {400, 0, 1, 0x00},  // the first attempt only
  };
  for (const Probe& q : probes) {
    Regs r = d.Op(0x02, 0x80, q.c, q.h, q.s);
    EXPECT_EQ(r.Ah(), q.status) << q.c << "/" << int(q.h) << "/" << int(q.s);
  }
  // A run of sectors stops at the bad one and says how many it moved.
  Regs run = d.Op(0x02, 0x80, 100, 2, 2, 6);
  // Sectors 2, 3 and 4 move, then 5 fails before it is counted, so AL is 3 of the 6 requested.
  EXPECT_EQ(run.Ah(), 0x10);
  EXPECT_EQ(run.Al(), 3);
}

// The faults pile up on one drive without being cleared, so later expectations depend on earlier
// settings.
TEST(Int13Faults, DriveAndControllerFaults) {
  DiskRig d(AtProfile());
  DiskDrive& fd = *d.disks.Drive(0x80);
  auto status = [&](uint8_t fn, uint8_t drive, uint16_t c = 0) { return d.Op(fn, drive, c, 0, 1).Ah(); };
  EXPECT_EQ(status(0x14, 0x80), 0x00);
  EXPECT_EQ(status(0x11, 0x80), 0x00);
  EXPECT_EQ(status(0x0C, 0x80, 614), 0x00);
  EXPECT_EQ(status(0x0C, 0x80, 615), 0x40);  // beyond the last cylinder
  EXPECT_EQ(status(0x14, 0x00), 0x01);       // no diagnostics for diskettes
  // The handler looks at this flag in function 14h; reads do not go through that check.
  fd.controllerFails = true;
  EXPECT_EQ(status(0x14, 0x80), 0x20);
  EXPECT_EQ(status(0x02, 0x80), 0x00);  // it still reads
  fd.seekFault = true;
  // With a cylinder set, seeks to that one fail and its neighbour 49 still works.
  fd.seekFaultCylinder = 50;
  EXPECT_EQ(status(0x0C, 0x80, 49), 0x00);
  EXPECT_EQ(status(0x0C, 0x80, 50), 0x40);
  EXPECT_EQ(status(0x02, 0x80, 50), 0x40);
  // With no cylinder named every seek fails, even the one to cylinder 0 that recalibrate makes.
  fd.seekFaultCylinder.reset();
  EXPECT_EQ(status(0x11, 0x80), 0x40);  // recalibrate seeks too
  // The seek fault is still set, yet the read below reports AAh and not 40h: readiness comes
  // before the seek.
  fd.notReady = true;
  EXPECT_EQ(status(0x10, 0x80), 0xAA);
  EXPECT_EQ(status(0x02, 0x80), 0xAA);
  fd.notReadyStatus = 0x80;  // a drive that times out instead
  EXPECT_EQ(status(0x10, 0x80), 0x80);
  // A diskette drive reports a time-out here without notReadyStatus being touched, unlike the
  // fixed disk's AAh.
  d.disks.Drive(0x00)->notReady = true;
  EXPECT_EQ(status(0x02, 0x00), 0x80);
}

TEST(Int13Transfer, FormatFillsTheTrackAndChangeLineFollowsTheDoor) {
  Profile p = AtProfile();
  // Drive 0 has a change line and drive 1 has none, so function 16h can be asked of both.
  p.diskettes = {DisketteKind::k1440, DisketteKind::k360};
  DiskRig d(p);
  EXPECT_EQ(d.Op(0x16, 0x00, 0, 0, 0).Ah(), 0x06);  // a medium went in at power-on
  ASSERT_EQ(d.Op(0x05, 0x00, 3, 1, 1, 18).Ah(), 0x00);
  EXPECT_EQ(d.Op(0x16, 0x00, 0, 0, 0).Ah(), 0x00);  // an access cleared it
  // Sector 18 is the last on the track, so finding the fill there shows that format reached the
  // end.
  ASSERT_FALSE(d.Op(0x02, 0x00, 3, 1, 18, 1, 0x2000).Cf());
  EXPECT_EQ(d.rig.mem.Read8(0x2000, 0), 0xF6);
  EXPECT_EQ(d.rig.mem.Read8(0x2000, 511), 0xF6);
  std::string err;
  // An open door reports a change by itself, whatever the flag cleared by the format says.
  ASSERT_TRUE(d.disks.Eject(0, &err));
  EXPECT_EQ(d.Op(0x16, 0x00, 0, 0, 0).Ah(), 0x06);
  EXPECT_EQ(d.Op(0x16, 0x01, 0, 0, 0).Ah(), 0x06);  // the 360 KB drive has no change line
  EXPECT_EQ(d.Op(0x16, 0x80, 0, 0, 0).Ah(), 0x01);
  // Park: the PS/2 BIOS only.
  EXPECT_EQ(d.Op(0x19, 0x80, 0, 0, 0).Ah(), 0x01);
  Profile ps2 = AtProfile();
  // Function 19h looks at the CMOS kind alone, so the rest can stay an AT.
  ps2.cmos = CmosKind::kPs2;
  DiskRig e(ps2);
  EXPECT_EQ(e.Op(0x19, 0x80, 0, 0, 0).Ah(), 0x00);
  // The handler never sets the head position for a park; AccessDone does it, called with a count
  // of 0 for a seek without data.
  EXPECT_EQ(e.disks.Drive(0x80)->headCylinder, 614);
}

// Costs are read from the virtual clock, so the bounds do not depend on the host's speed. They are
// ranges because the wait for the first sector depends on where the disk stands in its turn.
TEST(Int13Timing, SeeksRotationAndInterleaveCostVirtualTime) {
  auto cost = [](uint8_t interleave, uint16_t from, uint16_t to, uint8_t count) {
    Profile p = AtProfile();
    FixedDiskProfile f;
    f.interleave = interleave;
    f.seekUsPerCylinder = 200;
    f.controllerUs = 400;
    p.fixedDisks = {f};
    DiskRig d(p);
    // Places the head first, so the seek distance is exactly from to to.
    d.disks.Drive(0x80)->headCylinder = from;
    Ticks t0 = d.rig.clock.Now();
    // EXPECT rather than ASSERT, since the fatal form returns without a value and this lambda
    // returns one.
    EXPECT_FALSE(d.Op(0x02, 0x80, to, 0, 1, count).Cf());
    return Clock::ToUs(d.rig.clock.Now() - t0);
  };
  const uint64_t rotationUs = 60'000'000 / 3600;  // 16.7 ms
  // One sector: overhead, at most one turn of waiting and its slot.
  uint64_t one = cost(3, 0, 0, 1);
  EXPECT_GE(one, 400u);
  EXPECT_LE(one, 400 + rotationUs + rotationUs / 17 + 1);
  // 300 cylinders of seek at 200 us each.
  uint64_t far = cost(3, 0, 300, 1);
  EXPECT_GE(far, 400 + 300 * 200u);
  EXPECT_LE(far, 400 + 300 * 200 + rotationUs + rotationUs / 17 + 1);
  // A whole track: about one turn at interleave 1, three at interleave 3.
  uint64_t track1 = cost(1, 0, 0, 17), track3 = cost(3, 0, 0, 17);
  // At interleave 1 the upper bound is 400 + 2 * 16666 + 1 = 33733 us, and at interleave 3 the
  // lower bound is 41665 us. The ranges do not meet, so ignoring the interleave fails the test.
  EXPECT_GE(track1, rotationUs - rotationUs / 17);
  EXPECT_LE(track1, 400 + 2 * rotationUs + 1);
  EXPECT_GE(track3, 2 * rotationUs + rotationUs / 2);
  EXPECT_LE(track3, 400 + 4 * rotationUs + 1);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

TEST(Int13Trace, RecordsEachCallWithItsRegistersAndStatus) {
  Profile p = testkit::AtProfile();
  testkit::Rig rig(p);
  DiskDrives disks(rig.profile, {});
  disks.Open(nullptr);
  // The final true makes the fault strike once: the first read fails and the same read after the
  // reset succeeds.
  disks.Drive(0x80)->areaFaults = {{DiskAreaFault::Scope::kSector, 513, 2, 7, 0x10, true}};
  rig.bios.SetDisks(&disks);
  rig.bios.Install();
  Regs in;
  in.SetCh(0x01);          // cylinder 513 = 201h: low byte 01h...
  in.SetCl(0x80 | 7);      // ...bits 8-9 (10b) in CL's top bits
  in.SetDh(2);
  in.SetDl(0x80);
  in.es = 0x1000;
  rig.Call(0x13, 0x0201, in);
  rig.Call(0x13, 0x0000, in);
  Regs r = rig.Call(0x13, 0x0201, in);
  EXPECT_FALSE(r.Cf());
  // Failed calls and resets are recorded too, one entry for each call in order.
  ASSERT_EQ(disks.trace().size(), 3u);
  const DiskCall& first = disks.trace()[0];
  EXPECT_EQ(first.fn, 0x02);
  // The entry holds the registers as they came in. The handler sets AL to 0 for the failed read,
  // but it copies AL into the entry before that.
  EXPECT_EQ(first.al, 1);
  EXPECT_EQ(first.cl, 0x87);
  EXPECT_EQ(first.status, 0x10);  // the first attempt at cylinder 513 failed
  EXPECT_EQ(disks.trace()[1].fn, 0x00);
  EXPECT_EQ(disks.trace()[2].status, 0x00);
}

TEST(DiskDrivesTest, SectorViewAnswersBeforeTheImage) {
  Profile p = testkit::AtProfile();
  DiskDrives disks(p, {});
  disks.Open(nullptr);
  DiskDrive& d = *disks.Drive(0x80);
  SectorData ones;
  ones.fill(1);
  // Both sectors get the same image data before the view is installed, so a difference below can
  // only come from the view.
  ASSERT_TRUE(disks.WriteSector(d, 0, 1, 1, ones));
  ASSERT_TRUE(disks.WriteSector(d, 0, 1, 2, ones));
  disks.SetSectorView([](uint8_t number, uint32_t lba, SectorData* out) {
    // Sectors count from 1 and the linear number from 0: (0 * 4 + 1) * 17 + (1 - 1) = 17.
    // Returning false passes the read on to the image.
    if (number != 0x80 || lba != 17) return false;  // cylinder 0, head 1, sector 1
    out->fill(0xEE);
    return true;
  });
  SectorData got;
  ASSERT_TRUE(disks.ReadSector(d, 0, 1, 1, &got));
  EXPECT_EQ(got[0], 0xEE);
  ASSERT_TRUE(disks.ReadSector(d, 0, 1, 2, &got));
  EXPECT_EQ(got[0], 1);
  EXPECT_FALSE(disks.ReadSector(d, 615, 0, 1, &got));  // beyond the disk
}

}  // namespace
}  // namespace pc
