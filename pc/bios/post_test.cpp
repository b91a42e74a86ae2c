/*
 * Runs Bios::Post on rigs with different profiles and checks what it leaves behind: the BIOS data
 * area, CMOS bytes, port writes, screen lines and virtual time. Most setup happens before Post, by
 * editing CMOS or memory directly or by planting a memory fault. GoodCmos provides contents that
 * pass the checksum, so a test can then break one thing at a time.
 */
#include <gtest/gtest.h>

#include "pc/bios/bios_test_rig.h"

namespace pc {
namespace {

using testkit::AtProfile;
using testkit::Rig;
using testkit::Screen;
using testkit::XtProfile;

// The checksum is computed last, over 10h to 2Dh, with its high byte at 2Eh. The hour in register
// 04h lies outside that range, as do the diagnostic and battery bytes.
void GoodCmos(Rig& rig) {
  uint8_t* c = rig.cmos.data();
  c[0x15] = 0x80, c[0x16] = 0x02;  // 640 KB
  c[0x17] = 0x80, c[0x18] = 0x01;  // 384 KB
  c[0x04] = 0x12;                  // 12:00:00
  uint16_t sum = 0;
  for (int r = 0x10; r <= 0x2D; ++r) sum = uint16_t(sum + c[r]);
  c[0x2E] = uint8_t(sum >> 8), c[0x2F] = uint8_t(sum);
}

// What one machine must show after POST. A 0 in com or lpt means that the port word stays empty,
// and lines lists text that must appear among the rest.
struct Expect {
  const char* name;
  Profile profile;
  uint16_t equipment;
  uint16_t com[4];
  uint16_t lpt[3];
  uint16_t memKb;
  uint8_t disks;
  std::vector<std::string> lines;
};

TEST(Post, DataAreaAndScreenPerMachine) {
  // The AT word 8443h is 8000h for two parallel ports, 0400h for two serial ports, 0040h for two
  // drives, 0002h for the coprocessor and 0001h for diskettes present.
  Expect cases[] = {
      {"xt", XtProfile(), 0x5261, {0x3F8, 0, 0, 0}, {0x378, 0, 0}, 640, 1,
       {"8088 processor", "No coprocessor", "Base memory 640 KB OK", "Diskette drive B: 360 KB",
        "Fixed disk 0: 615 cylinders, 4 heads, 17 sectors (20 MB)", "Serial port COM1 at 3F8h",
        "Parallel port LPT1 at 378h", "Game port"}},
      {"at", AtProfile(), 0x8443, {0x3F8, 0x2F8, 0, 0}, {0x378, 0x278, 0}, 640, 1,
       {"80286 processor", "80287 coprocessor", "Base memory 640 KB OK",
        "Extended memory 384 KB OK", "Diskette drive A: 1.2 MB", "Diskette drive B: 1.44 MB",
        "Serial port COM2 at 2F8h", "Parallel port LPT2 at 278h"}},
  };
  for (Expect& e : cases) {
    Rig rig(e.profile);
    GoodCmos(rig);
    rig.mem.Write8(kBdaSeg, 0xB0, 0x77);  // POST starts from a clean data area
    Screen s;
    rig.bios.Post(s);
    Memory& m = rig.mem;
    EXPECT_EQ(m.Read16(kBdaSeg, kBdaEquipment), e.equipment) << e.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.Read16(kBdaSeg, uint16_t(2 * i)), e.com[i]) << e.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Read16(kBdaSeg, uint16_t(8 + 2 * i)), e.lpt[i]) << e.name;
    EXPECT_EQ(m.Read16(kBdaSeg, kBdaMemoryKb), e.memKb) << e.name;
    EXPECT_EQ(m.Read8(kBdaSeg, kBdaDiskCount), e.disks) << e.name;
    EXPECT_EQ(m.Read16(kBdaSeg, kBdaKbHead), 0x1E);
    EXPECT_EQ(m.Read16(kBdaSeg, kBdaKbTail), 0x1E);
    EXPECT_EQ(m.Read16(kBdaSeg, kBdaKbStart), 0x1E);
    EXPECT_EQ(m.Read16(kBdaSeg, kBdaKbEnd), 0x3E);
    EXPECT_EQ(m.Read8(kBdaSeg, 0xB0), 0);
    // The vendor line must come first, so nothing may be printed during the early setup.
    EXPECT_EQ(s.lines.front(), e.profile.bios.vendor);
    for (const auto& l : e.lines) EXPECT_TRUE(s.Has(l)) << e.name << ": " << l;
    EXPECT_FALSE(s.Has("CMOS checksum error")) << e.name;
    EXPECT_TRUE(rig.cpu.InterruptsEnabled());
  }
}

TEST(Post, ProgramsInterruptControllersAndTimer) {
  struct Case {
    Profile p;
    std::vector<std::pair<uint16_t, uint8_t>> seq;
  } cases[] = {
      {XtProfile(), {{0x20, 0x13}, {0x21, 0x08}, {0x21, 0x01}, {0x21, 0xBC},
                     {0x43, 0x36}, {0x40, 0x00}, {0x40, 0x00}, {0x43, 0x54}, {0x41, 0x12}}},
      {AtProfile(), {{0x20, 0x11}, {0x21, 0x08}, {0x21, 0x04}, {0x21, 0x01},
                     {0xA0, 0x11}, {0xA1, 0x70}, {0xA1, 0x02}, {0xA1, 0x01},
                     {0x21, 0xB8}, {0xA1, 0x9D}, {0x43, 0x36}, {0x40, 0x00}, {0x40, 0x00}}},
  };
  for (const Case& c : cases) {
    Rig rig(c.p);
    Screen s;
    rig.bios.Post(s);
    // Stops the test before the loop could index past the recorded writes.
    ASSERT_GE(rig.writes.size(), c.seq.size());
    // Compared from the first recorded write, so no port output may come ahead of the controller
    // setup. Later writes are ignored.
    for (size_t i = 0; i < c.seq.size(); ++i) EXPECT_EQ(rig.writes[i], c.seq[i]) << i;
  }
}

TEST(Post, TickCountFromTheRealTimeClock) {
  Rig rig(AtProfile());
  GoodCmos(rig);
  Screen s;
  rig.bios.Post(s);
  // GoodCmos sets the clock to 12:00:00, which is half of a day's ticks.
  EXPECT_EQ(rig.mem.Read32(kBdaSeg, kBdaTicks), 0x1800B0u / 2);
}

TEST(Post, CmosChecksAndDiagnosticStatus) {
  Rig rig(AtProfile());
  GoodCmos(rig);
  rig.cmos[0x10] ^= 0x01;  // breaks the checksum
  rig.cmos[0x0D] = 0x00;   // battery lost
  Screen s;
  rig.bios.Post(s);
  EXPECT_TRUE(s.Has("CMOS checksum error"));
  EXPECT_TRUE(s.Has("CMOS battery failed"));
  // 80h is the battery bit and 40h the checksum bit.
  EXPECT_EQ(rig.cmos[0x0E] & 0xC0, 0xC0);
  // 384 is 0180h, stored as 80h in register 30h and 01h in 31h.
  EXPECT_EQ(rig.cmos[0x30] | rig.cmos[0x31] << 8, 384);  // what POST found

  Rig other(AtProfile());
  GoodCmos(other);
  other.cmos[0x15] = 0x00, other.cmos[0x16] = 0x02;  // says 512 KB
  // The sum is made good again, because CheckCmos compares sizes only when the checksum matches.
  uint16_t sum = 0;
  for (int r = 0x10; r <= 0x2D; ++r) sum = uint16_t(sum + other.cmos[r]);
  other.cmos[0x2E] = uint8_t(sum >> 8), other.cmos[0x2F] = uint8_t(sum);
  Screen s2;
  other.bios.Post(s2);
  EXPECT_TRUE(s2.Has("CMOS memory size mismatch"));
  EXPECT_EQ(other.cmos[0x0E] & 0x10, 0x10);
}

TEST(Post, MemoryFaultIsReportedAndWarmBootSkipsTheTest) {
  Rig rig(XtProfile());
  rig.mem.SetFault(0x2A123, ByteFault{0x01, 0, false, false});
  // 1000:0000 is physical 10000h, inside the range that the cold test overwrites and restores.
  rig.mem.Write8(0x1000, 0x0000, 0x5C);  // the test keeps memory contents
  Screen s;
  rig.bios.Post(s);
  EXPECT_TRUE(s.Has("Memory error at 20000h"));
  EXPECT_EQ(rig.mem.Read8(0x1000, 0x0000), 0x5C);
  Ticks coldTime = rig.clock.Now();

  Rig warm(XtProfile());
  // The same fault goes unreported here, which shows that the warm boot did not test memory.
  warm.mem.SetFault(0x2A123, ByteFault{0x01, 0, false, false});
  warm.mem.Write16(kBdaSeg, kBdaResetFlag, kWarmBootMagic);
  Screen s2;
  warm.bios.Post(s2);
  EXPECT_FALSE(s2.Has("Memory error at 20000h"));
  EXPECT_TRUE(s2.Has("Base memory 640 KB OK"));
  EXPECT_LT(warm.clock.Now(), coldTime);  // the count took virtual time
  EXPECT_EQ(warm.mem.Read16(kBdaSeg, kBdaResetFlag), 0);
}

TEST(Post, ExtendedBiosDataAreaOnPs2) {
  Profile p = AtProfile();
  p.bus = Bus::kMca;
  p.cmos = CmosKind::kPs2;
  p.mouse = MouseKind::kPs2;
  p.bios.featureByte = 0x74;  // bit 2: extended data area
  Rig rig(p);
  Screen s;
  rig.bios.Post(s);
  EXPECT_EQ(rig.mem.Read16(kBdaSeg, kBdaMemoryKb), 639);
  // 639 KB * 64 paragraphs = 40896 = 9FC0h, the last KB below 640 KB.
  EXPECT_EQ(rig.mem.Read16(kBdaSeg, kBdaEbdaSeg), 0x9FC0);
  EXPECT_EQ(rig.mem.Read8(0x9FC0, 0), 1);
  EXPECT_EQ(rig.mem.Read16(kBdaSeg, kBdaEquipment) & 0x0004, 0x0004);
  // INT 15h function C1h must return the same segment in ES, and INT 12h below the reduced size.
  Regs r = rig.Call(0x15, 0xC100);
  EXPECT_FALSE(r.Cf());
  EXPECT_EQ(r.es, 0x9FC0);
  EXPECT_EQ(rig.Call(0x12, 0).Ax(), 639);
  EXPECT_TRUE(s.Has("PS/2 mouse"));
}

TEST(Post, OptionRomInitRuns) {
  Rig rig(AtProfile());
  int inits = 0;
  std::vector<uint8_t> image(512, 0);
  uint32_t len = PlaceOptionRom(rig.mem, 0xC8000, image);
  rig.cpu.InstallStub(FarPtr{0x0003, 0xC800}, [&](Regs&) { ++inits; }, rig.cpu.NewOwner());
  // Sealing comes after the stub is installed. The second image is left unsealed, so
  // ScanOptionRoms skips it.
  SealRom(rig.mem, 0xC8000, len);
  // A ROM whose sum is off is not run.
  len = PlaceOptionRom(rig.mem, 0xD0000, image);
  // Adding 100 instead of 1 makes a wrongly run ROM easy to tell from a first ROM that ran twice.
  rig.cpu.InstallStub(FarPtr{0x0003, 0xD000}, [&](Regs&) { inits += 100; }, rig.cpu.NewOwner());
  Screen s;
  rig.bios.Post(s);
  EXPECT_EQ(inits, 1);
}

}  // namespace
}  // namespace pc
