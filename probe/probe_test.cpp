#include "probe/probe.h"

#include <gtest/gtest.h>

#include "probe/test_image_builder.h"

namespace kv {
namespace {

using testkit::ImageBuilder;
using testkit::Lin;

// FarPtr lists the offset first, so {0x0000, 0x0A01} in the fixture means 0A01:0000. A link of
// FFFF:FFFF ends the chain.
constexpr pc::FarPtr kEnd{0xFFFF, 0xFFFF};

// NUL in the DOS data segment, a loaded block driver, a loaded character
// driver, then the DOS devices: CON, the 3-unit DOS block device, COM1.
struct ChainFixture {
  FakeMachine m;
  SilentProbeServices s;
  ImageBuilder b{m};
  explicit ChainFixture(uint8_t driverUnits = 3, std::string_view driverName = {}) {
    b.Device(0x0200, 0x0048, {0x0000, 0x0A01}, 0x8004, "NUL     ");
    b.Device(0x0A01, 0x0000, {0x0000, 0x0D01}, 0x0800, driverName, driverUnits);
    b.Device(0x0D01, 0x0000, {0x0023, 0x0070}, 0xC000, "VXANSI  ");
    b.Device(0x0070, 0x0023, {0x0035, 0x0070}, 0x8013, "CON     ");
    b.Device(0x0070, 0x0035, {0x0047, 0x0070}, 0x0800, {}, 3);
    b.Device(0x0070, 0x0047, kEnd, 0x8000, "COM1    ");
  }
};

// Block devices nearer the end of the chain have the lower letters. The 3-unit DOS device holds A:
// to C:, so the loaded driver in front of it starts at drive 3, D:, whatever its own unit count.
TEST(DeviceChain, WalksFromNulWithDriveLettersRunningBackwards) {
  struct Case {
    uint8_t units;
    std::string_view name8;
    const char* expected;
  } cases[] = {
      {3, {}, "D: - F:"},
      {2, {}, "D:, E:"},
      {1, {}, "D:"},
      {0, {}, "D:"},  // 0 units counts as one
      {3, std::string_view("\x03RAMDSK\0", 8), "RAMDSK"},
  };
  for (const Case& c : cases) {
    // In the named case the first byte of the name field is the unit count 3 and RAMDSK follows;
    // the builder then ignores the separate unit argument.
    ChainFixture f(c.units, c.name8);
    Probe p(f.m, f.s);
    DeviceInfo d;
    ASSERT_EQ(p.findFirstDevice(d), 1);
    EXPECT_EQ(d.segment, 0x0070);
    // NUL was written at 0200:0048, linear 2048h. It is reported relative to segment 0070h, so the
    // offset is 2048h - 700h = 1948h, the same byte.
    EXPECT_EQ(d.offset, Lin(0x0200, 0x48) - 0x700);
    EXPECT_STREQ(d.name, "NUL     ");
    ASSERT_EQ(p.nextDevice(d), 1);
    EXPECT_STREQ(d.name, c.expected) << int(c.units);
    EXPECT_EQ(d.firstDrive, 3);
    EXPECT_EQ(d.units, c.units ? c.units : 1);
    const auto chain = p.DeviceChain();
    ASSERT_EQ(chain.size(), 6u);
    EXPECT_STREQ(chain[1].name, c.expected);
    EXPECT_STREQ(chain[4].name, "A: - C:");
    EXPECT_EQ(chain[4].firstDrive, 0);
    EXPECT_STREQ(chain[5].name, "COM1    ");
  }
}

TEST(DeviceChain, EndsAtFfffAndAtARevisit) {
  ChainFixture f;
  Probe p(f.m, f.s);
  DeviceInfo d;
  ASSERT_EQ(p.deviceAt(5, d), 1);
  EXPECT_STREQ(d.name, "COM1    ");
  EXPECT_EQ(p.nextDevice(d), 0);
  EXPECT_STREQ(d.name, "COM1    ");  // left as it was
  EXPECT_EQ(p.deviceAt(6, d), 0);

  // COM1 links back to the loaded block driver: a loop.
  f.b.Device(0x0070, 0x0047, {0x0000, 0x0A01}, 0x8000, "COM1    ");
  Probe q(f.m, f.s);
  // COM1 now leads to 0A01:0000, which was already visited, so the chain stays at six entries.
  EXPECT_EQ(q.DeviceChain().size(), 6u);
  EXPECT_EQ(q.deviceAt(6, d), 0);
  EXPECT_EQ(q.deviceAt(100000, d), 0);
  EXPECT_EQ(q.emsDriverState(), 0);
}

TEST(DeviceChain, CharacterDeviceWithoutPrintableNameIsChar) {
  ChainFixture f;
  f.b.Device(0x0D01, 0x0000, {0x0023, 0x0070}, 0xC000, std::string_view("\x01\x02\0\0\0\0\0\0", 8));
  Probe p(f.m, f.s);
  DeviceInfo d;
  ASSERT_EQ(p.deviceAt(2, d), 1);
  EXPECT_STREQ(d.name, "CHAR");
}

TEST(DeviceChain, NoNulDevice) {
  FakeMachine m;
  SilentProbeServices s;
  Probe p(m, s);
  DeviceInfo d;
  EXPECT_EQ(p.findFirstDevice(d), 0);
  EXPECT_TRUE(p.DeviceChain().empty());
  EXPECT_EQ(p.emsDriverState(), 0);
}

// EMMQXXX0 differs from the accepted name in one letter only, so a matching beginning is not
// enough.
TEST(EmsDriverState, ByDeviceName) {
  struct Case {
    std::string_view name;
    int state;
  } cases[] = {
      {"EMMXXXX0", 2}, {"emmxxxx0", 2}, {"$MMXXXX0", 1}, {"XMMXXXX0", 0}, {"EMMQXXX0", 0},
  };
  for (const Case& c : cases) {
    ChainFixture f;
    f.b.Device(0x0D01, 0x0000, {0x0023, 0x0070}, 0xC000, c.name);
    Probe p(f.m, f.s);
    EXPECT_EQ(p.emsDriverState(), c.state) << c.name;
  }
}

// --- copyright notices ---

std::string Doubled(std::string_view s, int times) {
  std::string out;
  // Repeats each character in place: AB with 2 gives AABB, with 4 AAAABBBB.
  for (char c : s) out.append(size_t(times), c);
  return out;
}

TEST(ScanCopyright, SingleDoubledAndQuadrupledForms) {
  const std::string notice = "COPR. VEXA 1984";
  struct Case {
    int times;
    std::string stored;
  } cases[] = {
      {1, std::string("\x01\x02") + notice + std::string(1, '\0')},
      {2, Doubled("\x01\x02", 1) + Doubled(notice, 2) + std::string(64, '\0')},
      {4, std::string("\x07") + Doubled("(C) 1993 Vexa Inc.", 4) + std::string(128, '\0')},
  };
  for (const Case& c : cases) {
    FakeMachine m;
    SilentProbeServices s;
    Probe p(m, s);
    m.Fill(0xFE000, 'C', 0x40);  // candidates that are not notices
    // After the leading bytes the doubled notice starts at FE042h and the quadrupled one at
    // FE041h, so a search in steps of the repeat count would miss the latter's start.
    m.LoadText(0xFE000 + 0x40, c.stored);
    std::string text;
    ASSERT_EQ(p.scanCopyright(0xFE00, 0x2000, text), 1) << c.times;
    EXPECT_EQ(text, c.times == 4 ? "(C) 1993 Vexa Inc." : notice);
  }
}

TEST(ScanCopyright, DoubledFormNeedsPairsAndLimitEndsTheSearch) {
  FakeMachine m;
  SilentProbeServices s;
  Probe p(m, s);
  // "((CC))" followed by bytes that are not pairs is not a notice.
  m.LoadText(0xF0010, "((CC))AB CD EF GH IJ KL MN OP QR ST UV WX YZ 12 34 56 78 90 ab");
  std::string text;
  EXPECT_EQ(p.scanCopyright(0xF000, 0x100, text), 0);
  EXPECT_EQ(text, "");
  m.LoadText(0xF0200, "(C) late");
  EXPECT_EQ(p.scanCopyright(0xF000, 0x100, text), 0);
  // The notice begins at offset 200h, exactly the limit, and its text runs beyond it. The limit
  // bounds where a notice may start, not where it ends.
  EXPECT_EQ(p.scanCopyright(0xF000, 0x200, text), 1);
  EXPECT_EQ(text, "(C) late");
}

TEST(ScanDriverCopyright, TakesTheProductNameBeforeTheNotice) {
  FakeMachine m;
  SilentProbeServices s;
  Probe p(m, s);
  const std::string text = "Vexa XMS Driver, Version 2.60 - 04/05/91 (C) Copyright Vexa Corp. 1988-1991";
  m.Fill(0x2020, 0x00, 1);
  m.LoadText(0x2021, text + "\r\n$");
  std::string got;
  ASSERT_EQ(p.scanDriverCopyright(0x0202, 0x1190, got), 1);
  EXPECT_EQ(got, text);

  // At most 64 bytes back.
  m.Fill(0x3000, 'a', 100);
  m.LoadText(0x3064, "COPR. X");
  ASSERT_EQ(p.scanDriverCopyright(0x0300, 0x200, got), 1);
  // The notice is at 3064h, and 64 bytes back is 3024h, so 36 of the 100 letters from 3000h on are
  // left out.
  EXPECT_EQ(got, std::string(64, 'a') + "COPR. X");
  EXPECT_EQ(p.scanDriverCopyright(0x0300, 0x10, got), 0);
  EXPECT_EQ(got, "");
}

// --- MCBs, owners and environments ---

TEST(EnvString, StringsLengthsAndProgramPath) {
  FakeMachine m;
  SilentProbeServices s;
  ImageBuilder b(m);
  b.Env(0x1300, {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"}, "C:\\NET\\VXNB.COM");
  Probe p(m, s);
  std::string out;
  EXPECT_EQ(p.envString(0, 0x1300, out, 100), 23);
  EXPECT_EQ(out, "COMSPEC=C:\\COMMAND.COM");
  // 11 characters, their NUL and the empty string that closes the environment make 13. The stored
  // length is counted, although maxLength cuts the copy to 4.
  EXPECT_EQ(p.envString(1, 0x1300, out, 4), 13);  // the last one: +1 more
  EXPECT_EQ(out, "PATH");
  // Index 2 is past the last string, so the result is 0, yet out receives the program path. Only
  // the return value tells that the strings have ended.
  EXPECT_EQ(p.envString(2, 0x1300, out, 100), 0);
  EXPECT_EQ(out, "C:\\NET\\VXNB.COM");
  EXPECT_EQ(p.EnvProgramPath(0x1300), "C:\\NET\\VXNB.COM");

  // A string without "=" ends the environment; a 240-character one too.
  b.Env(0x1400, {"A=1", "JUNK", "B=2"});
  EXPECT_EQ(p.envString(1, 0x1400, out, 100), 0);
  b.Env(0x1500, {std::string(240, 'Q') + "=1"});
  EXPECT_EQ(p.envString(0, 0x1500, out, 100), 0);
  // An environment of one endless string stops by itself.
  m.Fill(Lin(0x2000), 'Z', 0x10000);
  EXPECT_EQ(p.envString(0, 0x2000, out, 100), 0);
}

// Without an environment, the MCB name counts here for dosKind 7 or for a block above A000h. A
// digit or an inner blank rejects the name, but with manager value 4 a blank just ends it.
TEST(OwnerName, EnvironmentPathMcbNameAndFallback) {
  struct Case {
    const char* what;
    uint8_t dosKind;
    uint16_t psp;
    bool withEnv;
    std::string_view mcbName;
    uint8_t emsManager;
    int found;
    const char* name;
  } cases[] = {
      {"path after the environment", 3, 0x1313, true, {}, 0, 1, "VXNB.COM"},
      {"DOS 3.3 below A000h, no environment", 3, 0x0A3F, false, "IGNORED", 0, 0, "MCB 0A3Fh"},
      {"DOS 5 MCB name", 7, 0x0A3F, false, "mouse", 0, 1, "MOUSE"},
      {"eight letters", 7, 0x0A3F, false, "ABCDEFGH", 0, 1, "ABCDEFGH"},
      {"digit ends the name badly", 7, 0x0A3F, false, "EMM386", 0, 0, "MCB 0A3Fh"},
      {"blank ends it badly", 7, 0x0A3F, false, "AB CD", 0, 0, "MCB 0A3Fh"},
      {"386MAX upper block: blank ends", 3, 0xC801, false, "AB CD", 4, 1, "AB"},
      {"upper block on DOS 3", 3, 0xC801, false, "MOUSE", 0, 1, "MOUSE"},
  };
  for (const Case& c : cases) {
    FakeMachine m;
    SilentProbeServices s;
    ImageBuilder b(m);
    MemoryMap map{};
    map.dosKind = c.dosKind;
    EmsInfo ems{};
    ems.manager = c.emsManager;
    b.Mcb(uint16_t(c.psp - 1), 'M', c.psp, 0x100, c.mcbName);
    if (c.withEnv) {
      b.Psp(c.psp, 0x1300);
      b.Mcb(0x12FF, 'M', c.psp, 0x10);
      b.Env(0x1300, {"A=B"}, "C:\\NET\\vxnb.com");
    } else {
      b.Psp(c.psp, 0);
    }
    Probe p(m, s);
    p.UseRecords(&map, &ems, nullptr);
    char out[kOwnerNameMin];
    // A result of 0 still leaves usable text in out, made from the segment, such as MCB 0A3Fh.
    EXPECT_EQ(p.ownerName(c.psp, out, sizeof out), c.found) << c.what;
    EXPECT_STREQ(out, c.name) << c.what;
  }
}

TEST(OwnerName, OutputIsAlwaysTerminatedAndFullNamesFit) {
  FakeMachine m;
  SilentProbeServices s;
  ImageBuilder b(m);
  b.Mcb(0x1312, 'M', 0x1313, 0x100);
  b.Psp(0x1313, 0x1300);
  b.Mcb(0x12FF, 'M', 0x1313, 0x10);
  b.Env(0x1300, {"A=B"}, "C:\\FILENAME.EXT");
  Probe p(m, s);
  char full[kOwnerNameMin];
  EXPECT_EQ(p.ownerName(0x1313, full, sizeof full), 1);
  EXPECT_STREQ(full, "FILENAME.EXT");
  char small[9];
  // The 'x' bytes make a missing NUL show. Nine bytes hold eight characters, and a cut name still
  // counts as found.
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(p.ownerName(0x1313, small, sizeof small), 1);
  EXPECT_STREQ(small, "FILENAME");
}

TEST(ReadMcb, SignatureOwnerAndSize) {
  FakeMachine m;
  SilentProbeServices s;
  ImageBuilder b(m);
  b.Mcb(0x1180, 'M', 0x1181, 0x0150);
  b.Mcb(0x12D1, 'Q', 0x1181, 0x002E);
  Probe p(m, s);
  McbInfo mcb;
  ASSERT_EQ(p.readMcb(0x11800, mcb), 1);
  EXPECT_EQ(mcb.signature, 'M');
  EXPECT_EQ(mcb.owner, 0x1181);
  // 150h paragraphs plus one for the header: 151h * 16 = 1510h bytes.
  EXPECT_EQ(mcb.size, 0x1510u);
  EXPECT_EQ(p.readMcb(0x12D10, mcb), 0);
  // FFFF:FFFF is linear 10FFEFh, so this header starts one byte beyond real-mode reach.
  EXPECT_EQ(p.readMcb(0x10FFF0, mcb), 0);  // past the HMA
  MemoryMap map{};
  map.firstMcb = 0x0A00;
  p.UseRecords(&map, nullptr, nullptr);
  EXPECT_EQ(p.firstMcbAddress(), 0xA000u);
}

// --- EMS page map, physical pages, XMS, EBDA, CMOS ---

struct EmsFixture {
  FakeMachine m;
  SilentProbeServices s;
  uint8_t allocAh = 0, saveAh = 0, restoreAh = 0;
  std::vector<uint16_t> released;
  EmsFixture() {
    // The handler captures this, so a fixture must stay where it was built. Handle 7 is given out
    // only when the allocation succeeds.
    m.OnInt(0x67, [this](pc::Regs& r) {
      switch (r.Ah()) {
        case 0x43: r.SetAh(allocAh); if (!allocAh) r.SetDx(0x0007); break;
        case 0x47: r.SetAh(saveAh); break;
        case 0x48: r.SetAh(restoreAh); break;
        case 0x45: released.push_back(r.Dx()); r.SetAh(0); break;
        // Other handles fail with 83h but leave 99 in BX, so a caller that skips the AH check
        // returns 99 instead of 0.
        case 0x4C: r.SetAh(r.Dx() == 7 ? 0 : 0x83); r.SetBx(r.Dx() == 7 ? 12 : 99); break;
        default: break;
      }
    });
  }
};

TEST(EmsPageMap, ErrorsAndTheHandleNeverLeaks) {
  struct Case {
    uint8_t alloc, save, restore;
    int saved, restored;
    const char* error;
    size_t releasedAfterCalls;  // before the helper goes away
  } cases[] = {
      {0x85, 0, 0, 0, -1, "No more handles available", 0},
      {0x87, 0, 0, 0, -1, "No more EMS memory available", 0},
      {0, 0x80, 0, 0, -1, "Can't save page map", 1},
      {0, 0, 0, 1, 1, "", 1},
      {0, 0, 0x80, 1, 0, "Can't restore page map", 0},
  };
  for (const Case& c : cases) {
    EmsFixture f;
    f.allocAh = c.alloc;
    f.saveAh = c.save;
    f.restoreAh = c.restore;
    {
      // The inner block ends the Probe before the fixture, so a release made by the destructor is
      // recorded and can be counted afterwards.
      Probe p(f.m, f.s);
      EXPECT_EQ(p.emsSavePageMap(), c.saved) << c.error;
      if (c.restored >= 0) {
        EXPECT_EQ(p.emsRestorePageMap(), c.restored) << c.error;
      }
      EXPECT_EQ(f.s.lastError, c.error);
      // A failed save gives the handle back at once and so does a good restore, but a failed
      // restore keeps it, and the saved map with it.
      EXPECT_EQ(f.released.size(), c.releasedAfterCalls) << c.error;
    }
    // Whatever happened, no handle is left once the helper is gone.
    EXPECT_EQ(f.released.size(), c.saved ? 1u : c.releasedAfterCalls) << c.error;
  }
}

TEST(EmsPageMap, ExplicitReleaseAfterAFailedRestore) {
  EmsFixture f;
  f.restoreAh = 0x80;
  Probe p(f.m, f.s);
  ASSERT_EQ(p.emsSavePageMap(), 1);
  EXPECT_EQ(p.emsRestorePageMap(), 0);
  EXPECT_TRUE(p.HoldsPageMapHandle());
  p.emsReleasePageMapHandle();
  EXPECT_FALSE(p.HoldsPageMapHandle());
  EXPECT_EQ(f.released, std::vector<uint16_t>{7});
  EXPECT_EQ(p.emsHandlePages(7), 12);
  EXPECT_EQ(p.emsHandlePages(8), 0);
}

TEST(EmsPhysicalPage, OnlyFromASuccessfulAnswer) {
  FakeMachine m;
  SilentProbeServices s;
  uint8_t ah = 0;
  m.OnInt(0x67, [&](pc::Regs& r) {
    if (r.Ax() != 0x5800) return;
    r.SetAh(ah);
    if (ah) return;  // the buffer is left as it was
    const uint32_t at = Lin(r.es, r.Di());
    const uint16_t pairs[][2] = {{0xD000, 0}, {0xD400, 1}, {0xD800, 2}, {0xDC00, 3}, {0xE000, 4}};
    for (int i = 0; i < 5; ++i) {
      m.Poke16(at + i * 4, pairs[i][0]);
      m.Poke16(at + i * 4 + 2, pairs[i][1]);
    }
  });
  EmsInfo ems{};
  ems.state = 2;
  // One less than the handler's five pairs, so E000h lies in the buffer but outside the search.
  ems.physicalPages = 4;
  Probe p(m, s);
  p.UseRecords(nullptr, &ems, nullptr);
  EXPECT_EQ(p.emsPhysicalPage(0xD800, 0x8000), 2);
  EXPECT_EQ(p.emsPhysicalPage(0xE000, 0x8000), 0);  // beyond the page count
  // The earlier answer, with D800h as page 2, still sits at 8000:0 when this call fails.
  ah = 0x84;
  EXPECT_EQ(p.emsPhysicalPage(0xD800, 0x8000), 0);  // stale buffer ignored
  ah = 0;
  ems.state = 1;
  EXPECT_EQ(p.emsPhysicalPage(0xD800, 0x8000), 0);
}

TEST(XmsCallEbdaAndCmos, ThroughTheMachine) {
  FakeMachine m;
  SilentProbeServices s;
  Probe p(m, s);
  pc::Regs r;
  r.SetAx(0x0800);
  EXPECT_EQ(p.xmsCall(r), 0);
  XmsInfo xms{};
  xms.entrySegment = 0x0202;
  xms.entryOffset = 0x0170;
  m.OnFarCall({0x0170, 0x0202}, [](pc::Regs& q) {
    q.SetAx(0x1234);
    q.SetDx(896);
    q.ds = 0x55;
  });
  p.UseRecords(nullptr, nullptr, &xms);
  EXPECT_EQ(p.xmsCall(r), 1);
  EXPECT_EQ(r.Ax(), 0x1234);
  EXPECT_EQ(r.Dx(), 896);
  EXPECT_EQ(r.ds, 0x55);

  EXPECT_EQ(p.ebdaSegment(), 0);
  m.OnInt(0x15, [](pc::Regs& q) {
    if (q.Ax() == 0xC100) q.es = 0x9FC0;
  });
  EXPECT_EQ(p.ebdaSegment(), 0x9FC0);
  m.OnInt(0x15, [](pc::Regs& q) {
    q.es = 0x9FC0;
    q.SetCf(true);
  });
  // ES holds the same segment as before, but carry marks a failure, so it does not count.
  EXPECT_EQ(p.ebdaSegment(), 0);

  m.SetPort(0x71, 0x21);
  m.SetPort(0x76, 0x04);
  EXPECT_EQ(p.cmosRead(0x8F), 0x21);
  p.cmosWrite(0x10, 0x40);
  EXPECT_EQ(p.extCmosRead(0x018E), 0x04);
  p.extCmosWrite(0x0123, 0x99);
  // Port writes only, in order: an index goes out before its data. Extended address 018Eh is split
  // into 8Eh for port 74h and 01h for 75h, and 76h carries the data.
  const std::vector<std::pair<uint16_t, uint8_t>> expected = {
      {0x70, 0x8F}, {0x70, 0x10}, {0x71, 0x40}, {0x74, 0x8E}, {0x75, 0x01},
      {0x74, 0x23}, {0x75, 0x01}, {0x76, 0x99}};
  EXPECT_EQ(m.outs, expected);
}

}  // namespace
}  // namespace kv
