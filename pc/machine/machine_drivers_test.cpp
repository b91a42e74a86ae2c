// Each built-in machine, booted to DOS, answers the inventory's probes the
// way its profile says: memory managers, mouse, disks, network and ROMs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "pc/bios/bios.h"
#include "pc/dos/device_chain.h"
#include "pc/dos/dos.h"
#include "pc/dos/kernel_layout.h"
#include "pc/dos/memory_arena.h"
#include "pc/drivers/driver_set.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "testkit/booted_machine.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// POST, then DOS and the drivers its start-up files load, without running
// a first program.
struct Booted {
  // The machine is told not to boot, so DOS is built here on the machine's memory, ports, CPU and
  // clock. The drivers come last because they are loaded into that DOS and need it started.
  explicit Booted(const std::string& name, std::vector<std::string> faults = {}) {
    std::string err;
    MachineOptions o;
    o.boot = BootMode::kNone;
    o.faults = std::move(faults);
    booted = std::make_unique<::testkit::BootedMachine>(::testkit::BuiltinProfile(name), o,
                                                      ::testkit::BootedMachine::Lines::kAsIs, "drivers-" + name);
    m = &booted->machine();
    dos = std::make_unique<dos::Dos>(m->memory(), m->ports(), m->cpu(), m->clock(), m->profile());
    dos::BootRequest req;
    EXPECT_TRUE(dos->Start(req, &err)) << err;
    m->drivers()->Boot(*dos);
  }
  // DOS was built on parts the machine owns, so it must go before the machine does.
  ~Booted() {
    dos.reset();
    booted.reset();
  }
  // Takes the registers by value and overwrites AX, so a caller's set can be used again and the
  // results are found only in the returned copy.
  Regs Int(uint8_t n, uint16_t ax, Regs r = {}) {
    r.SetAx(ax);
    m->cpu().Int(n, r);
    return r;
  }
  std::unique_ptr<::testkit::BootedMachine> booted;
  Machine* m = nullptr;
  std::unique_ptr<dos::Dos> dos;
};

// The answers expected from one profile. A value for hardware the profile lacks is 0 or false and,
// for the EMS and mouse details, is not compared.
struct ProbeCase {
  const char* profile;
  uint8_t emsVersion;        // INT 67h 46h AL; 0: no INT 67h
  uint8_t xmsAl;             // INT 2Fh 4300h AL
  int mouse;                 // 0 vector 0, 1 an IRET, 2 a driver
  // BX after a mouse reset gives the buttons; 0002h and FFFFh both mean two. The version is BCD,
  // so 0620h is 6.20.
  uint16_t resetBx, version;
  // Function 24h's CH and CL: type 2 is a serial mouse and 4 a PS/2 mouse, for which the IRQ is
  // given as 0.
  uint8_t mouseType, mouseIrq;
  bool diskette08;           // INT 13h 08h on drive 0 answers
  // The CMOS drive type: 2 is a 1.2 MB drive and 4 a 1.44 MB drive.
  uint8_t disketteBl;
  // The highest cylinder and sector, packed as INT 13h does it. 6691h is CH = 66h and CL = 91h:
  // cylinder 266h = 614, sector 11h = 17.
  uint16_t fixedCx;          // INT 13h 08h on 80h: CX, DH
  uint8_t fixedDh;
  bool netbios;              // INT 5Ch answers command 7Fh with 03h
  bool ipx;
  bool romC000, romC800;     // 55h AAh there
  std::vector<std::string> drivers;  // installable character devices, chain order
};

const ProbeCase kProbeCases[] = {
    {"xt", 0, 0x00, 0, 0, 0, 0, 0, false, 0, 0x3151, 3, false, false, false, true, {}},
    {"at", 0, 0x00, 1, 0, 0, 0, 0, true, 2, 0x6691, 3, false, false, true, false, {}},
    {"ps2", 0, 0x00, 2, 0x0002, 0x0620, 4, 0, true, 4, 0x46A4, 6, false, false, false, true, {}},
    {"386", 0x40, 0x80, 2, 0xFFFF, 0x0820, 2, 3, true, 4, 0x07E1, 7, false, false, true, false,
     {"EMMXXXX0", "XMMXXXX0"}},
    {"xt-dual", 0, 0x00, 0, 0, 0, 0, 0, false, 0, 0x3151, 3, false, false, false, true, {}},
    {"net", 0, 0x00, 0, 0, 0, 0, 0, true, 4, 0xFFFF, 15, true, true, true, false, {}},
};

class ProfileProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProfileProbeTest, AnswersAsTheProfileSays) {
  const ProbeCase& c = GetParam();
  Booted b(c.profile);
  Memory& mem = b.m->memory();
  Cpu& cpu = b.m->cpu();

  // EMS: a vector whose segment holds an EMM device name at offset 0Ah.
  FarPtr v67 = cpu.GetVector(0x67);
  if (c.emsVersion) {
    char name[8];
    // A device name is eight bytes with no terminator, so the string below is built with an
    // explicit length.
    mem.ReadFar(v67.seg, 0x0A, name, 8);
    EXPECT_EQ(std::string(name, 8), "EMMXXXX0");
    Regs r = b.Int(0x67, 0x4600);
    EXPECT_EQ(r.Ah(), 0);
    EXPECT_EQ(r.Al(), c.emsVersion);
  } else {
    EXPECT_TRUE(v67.IsNull());
  }
  EXPECT_EQ(b.Int(0x2F, 0x4300).Al(), c.xmsAl);

  FarPtr v33 = cpu.GetVector(0x33);
  switch (c.mouse) {
    case 0: EXPECT_TRUE(v33.IsNull()); break;
    // CFh is the IRET opcode: the vector is set, but no driver stands behind it.
    case 1: EXPECT_EQ(mem.Read8(v33.seg, v33.off), 0xCF); break;
    default: {
      Regs r = b.Int(0x33, 0x0000);
      EXPECT_EQ(r.Ax(), 0xFFFF);
      EXPECT_EQ(r.Bx(), c.resetBx);
      r = b.Int(0x33, 0x0024);
      EXPECT_EQ(r.Bx(), c.version);
      EXPECT_EQ(r.Ch(), c.mouseType);
      EXPECT_EQ(r.Cl(), c.mouseIrq);
    }
  }

  Regs d;
  d.SetDl(0);
  d = b.Int(0x13, 0x0800, d);
  EXPECT_EQ(d.Cf(), !c.diskette08);
  if (c.diskette08) {
    EXPECT_EQ(d.Ax(), 0);
    EXPECT_EQ(d.Bl(), c.disketteBl);
  } else {
    // Status 01h is "invalid function": this BIOS does not offer function 08h for diskettes.
    EXPECT_EQ(d.Ah(), 0x01);
  }
  Regs f;
  f.SetDl(0x80);
  f = b.Int(0x13, 0x0800, f);
  EXPECT_FALSE(f.Cf());
  EXPECT_EQ(f.Cx(), c.fixedCx);
  EXPECT_EQ(f.Dh(), c.fixedDh);

  FarPtr v5c = cpu.GetVector(0x5C);
  // A vector into segment F000h is the system BIOS's own handler, so it does not count as a
  // NetBIOS.
  const bool netbiosVector = v5c.seg != 0 && v5c.seg != 0xF000;
  EXPECT_EQ(netbiosVector, c.netbios);
  if (netbiosVector) {
    // An all-zero control block with a command that NetBIOS does not define. A NetBIOS that is
    // present answers 03h, illegal command, in the return code at offset 1.
    mem.FillFar(0x9000, 0, 0, 64);
    mem.Write8(0x9000, 0, 0x7F);
    Regs n;
    n.es = 0x9000;
    b.m->cpu().Int(0x5C, n);
    EXPECT_EQ(mem.Read8(0x9000, 1), 0x03);
  }
  EXPECT_EQ(b.Int(0x2F, 0x7A00).Al() == 0xFF, c.ipx);

  EXPECT_EQ(mem.Read8(0xC000, 0) == 0x55 && mem.Read8(0xC000, 1) == 0xAA, c.romC000);
  EXPECT_EQ(mem.Read8(0xC800, 0) == 0x55 && mem.Read8(0xC800, 1) == 0xAA, c.romC800);

  std::vector<std::string> names;
  // Headers in the DOS BIOS segment or the DOS segment are DOS's own devices, and block devices
  // have no name to compare. What remains are the character devices loaded from the start-up
  // files.
  for (const auto& h : b.dos->kernel().Devices().Walk().headers)
    if (h.at.seg != dos::kDosBiosSeg && h.at.seg != b.dos->kernel().DosSegment() && h.IsCharacter())
      names.emplace_back(h.name, 8);
  EXPECT_EQ(names, c.drivers);
}

// Test names may hold only letters, digits and underscores, so "xt-dual" becomes "pxt_dual".
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileProbeTest, ::testing::ValuesIn(kProbeCases), [](const auto& info) {
  std::string n = info.param.profile;
  std::replace(n.begin(), n.end(), '-', '_');
  return "p" + n;
});

TEST(MachineDrivers, Dos5LoadsTheMouseHighAndTheManagersShowTheirTexts) {
  Booted b("386");
  Memory& mem = b.m->memory();
  const FarPtr v33 = b.m->cpu().GetVector(0x33);
  EXPECT_GE(v33.seg, 0xC000) << "in an upper memory block";
  // The driver's segment is also its PSP, whose word at 2Ch is the environment segment.
  EXPECT_EQ(mem.Read16(v33.seg, 0x2C), 0) << "no environment when loaded high";
  char name[8] = {};
  // The memory control block lies one paragraph below the PSP, with the owner's name at offset 8.
  mem.ReadFar(uint16_t(v33.seg - 1), 8, name, 5);
  EXPECT_EQ(std::string(name, 5), "MOUSE");
  // The frame at D000h is expanded memory, the UMB below it.
  EXPECT_EQ(b.Int(0x67, 0x4100).Bx(), 0xD000);
  EXPECT_LT(v33.seg, 0xD000);

  // The driver texts sit after a NUL in the managers' memory.
  for (const char* dev : {"EMMXXXX0", "XMMXXXX0"}) {
    for (const auto& h : b.dos->kernel().Devices().Walk().headers) {
      if (std::string(h.name, 8) != dev) continue;
      // The text starts one byte past the header, after this NUL, so a device name that runs up to
      // the header's end is terminated.
      EXPECT_EQ(mem.Read8(h.at.seg, dos::kDeviceHeaderSize), 0);
      char text[8];
      mem.ReadFar(h.at.seg, dos::kDeviceHeaderSize + 1, text, 7);
      EXPECT_EQ(std::string(text, 7), "Kestrel");
    }
  }
  // XMS: DOS holds the HMA, A20 is on, the UMBs belong to DOS.
  Regs q = b.Int(0x2F, 0x4310);
  Regs x;
  x.SetAx(0x0100);
  x.SetDx(0xFFFF);
  b.m->cpu().CallFar(FarPtr{q.Bx(), q.es}, x);
  // 91h means that the high memory area is already in use.
  EXPECT_EQ(x.Bl(), 0x91);
  Regs u;
  u.SetAx(0x1000);
  u.SetDx(0xFFFF);
  b.m->cpu().CallFar(FarPtr{q.Bx(), q.es}, u);
  // Asking for FFFFh paragraphs is the usual way to learn the largest free block. B1h with DX = 0
  // says that none are left at all.
  EXPECT_EQ(u.Bl(), 0xB1);
  EXPECT_EQ(u.Dx(), 0);
  Regs a;
  a.SetAx(0x0700);
  b.m->cpu().CallFar(FarPtr{q.Bx(), q.es}, a);
  EXPECT_EQ(a.Ax(), 1);
  Regs fr;
  fr.SetAx(0x0800);
  b.m->cpu().CallFar(FarPtr{q.Bx(), q.es}, fr);
  // In KB: 64 for the high memory area and 2048 for expanded memory, which is the 128 pages of 16
  // KB counted below. That leaves 960.
  EXPECT_EQ(fr.Dx(), 3072 - 64 - 2048);
  // EMS counts the two programs that hold pages.
  Regs e = b.Int(0x67, 0x4200);
  // 120 of the 128 pages are free, so the two programs hold eight between them.
  EXPECT_EQ(e.Bx(), 120);
  EXPECT_EQ(e.Dx(), 128);
}

TEST(MachineDrivers, MouseDriverFollowsTheHostMouseReports) {
  Booted b("386");
  b.Int(0x33, 0x0000);
  b.m->Mouse(host::MouseReport{10, 5, 1});
  Regs r = b.Int(0x33, 0x0003);
  // The report is in text cells and the driver answers in pixels, eight to a cell each way: column
  // 10 gives 80 and row 5 gives 40.
  EXPECT_EQ(r.Cx(), 80);
  EXPECT_EQ(r.Dx(), 40);
  EXPECT_EQ(r.Bx(), 1);
  b.m->Mouse(host::MouseReport{10, 5, 0});
  // Function 06h takes a button number in BX and returns how often that button was released since
  // the last such call. The press and release above make one.
  EXPECT_EQ(b.Int(0x33, 0x0006, [] {
              Regs q;
              q.SetBx(0);
              return q;
            }()).Bx(),
            1);
}

TEST(MachineDrivers, FaultsTurnTheManagerOffAndGrantTheUmb) {
  Booted b("386", {"ems:inactive", "xms:umb-success"});
  const FarPtr v67 = b.m->cpu().GetVector(0x67);
  char name[8];
  b.m->memory().ReadFar(v67.seg, 0x0A, name, 8);
  // The vector is still there, but the changed first letter makes a program that looks for the
  // device name miss the manager.
  EXPECT_EQ(std::string(name, 8), "$MMXXXX0");
  EXPECT_EQ(b.Int(0x67, 0x4000).Ah(), 0x80);
  Regs q = b.Int(0x2F, 0x4310);
  Regs u;
  u.SetAx(0x1000);
  u.SetDx(0xFFFF);
  b.m->cpu().CallFar(FarPtr{q.Bx(), q.es}, u);
  // The same request as in the test without faults, where it fails with B1h. Here it reports
  // success and a segment.
  EXPECT_EQ(u.Ax(), 1);
  EXPECT_NE(u.Bx(), 0);
}

TEST(MachineDrivers, NetworkMachineHasItsAdapterMemory) {
  Booted b("net");
  Memory& mem = b.m->memory();
  // The shadowed video BIOS is writable; the boot ROM is not.
  const uint8_t v = mem.Read8(0xC000, 0x100);
  // Writing the complement guarantees a value that differs from the old one, so the read back
  // cannot match by chance.
  mem.Write8(0xC000, 0x100, uint8_t(~v));
  EXPECT_EQ(mem.Read8(0xC000, 0x100), uint8_t(~v));
  EXPECT_EQ(mem.Read8(0xCC00, 0), 0x55);
  // The ROM header gives its length in 512-byte units: 10h is 8 KB.
  EXPECT_EQ(mem.Read8(0xCC00, 2), 0x10);
  mem.Write8(0xCC00, 0x100, 0x5A);
  EXPECT_NE(mem.Read8(0xCC00, 0x100), 0x5A);
  mem.Write8(0xD000, 0x10, 0xA5);
  EXPECT_EQ(mem.Read8(0xD000, 0x10), 0xA5) << "the card's shared RAM";
  // D400h is 16 KB above the start of the RAM at D000h.
  EXPECT_EQ(mem.Read8(0xD400, 0x10), 0xFF) << "nothing decodes past it";
  // The resident network programs own their blocks and environments.
  ASSERT_EQ(b.m->drivers()->residents().size(), 2u);
  for (const auto& r : b.m->drivers()->residents()) {
    // A memory control block's word at offset 1 is its owner's PSP. The program's block and its
    // environment's block must both name this resident, or DOS would count them as another
    // program's.
    EXPECT_EQ(mem.Read16(uint16_t(r.psp - 1), 1), r.psp);
    EXPECT_EQ(mem.Read16(r.psp, 0x2C), r.environment);
    EXPECT_EQ(mem.Read16(uint16_t(r.environment - 1), 1), r.psp);
  }
  Regs q = b.Int(0x2F, 0x7A00);
  Regs c;
  // Function 9 of the IPX entry at ES:DI writes the machine's address to ES:SI: four network
  // bytes, then six node bytes. Offsets 3 and 9 are the last byte of each part.
  c.SetBx(0x0009);
  c.es = 0x9000;
  b.m->cpu().CallFar(FarPtr{q.Di(), q.es}, c);
  EXPECT_EQ(mem.Read8(0x9000, 3), 0xCD);
  EXPECT_EQ(mem.Read8(0x9000, 9), 0xD4);
}

TEST(MachineDrivers, PsTwoHasItsExtendedBiosDataArea) {
  Booted b("ps2");
  Regs r = b.Int(0x15, 0xC100);
  EXPECT_FALSE(r.Cf());
  // 9FC0h is 639 KB in paragraphs, so the area takes the last KB below 640 KB. The memory size at
  // 40:13 must be lowered to match, or programs would be given that KB as their own.
  EXPECT_EQ(r.es, 0x9FC0);
  EXPECT_EQ(b.m->memory().Read16(0x40, 0x13), 639);
}

}  // namespace
}  // namespace pc
