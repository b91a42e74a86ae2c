#include "pc/bios/rom_image.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/bios/bios_test_rig.h"
#include "pc/core/machine_events.h"

namespace pc {
namespace {

using testkit::AtProfile;
using testkit::Rig;

std::string ReadText(Memory& mem, uint16_t seg, uint16_t off, size_t n) {
  std::string s;
  // Reads a fixed count instead of stopping at NUL, so terminators and binary filler end up in the
  // string too.
  for (size_t i = 0; i < n; ++i) s += char(mem.Read8(seg, uint16_t(off + i)));
  return s;
}

TEST(RomImage, FixedPointsAndChecksum) {
  Rig rig(AtProfile());
  Memory& m = rig.mem;
  EXPECT_EQ(ReadText(m, 0xF000, 0xFFF5, 8), "11/15/85");
  EXPECT_EQ(m.Read8(0xF000, 0xFFFE), 0xFC);
  // FFFF:0000 is a far jump to the reset handler.
  EXPECT_EQ(m.Read8(0xFFFF, 0x0000), 0xEA);
  // The far jump stores its offset word at bytes 1-2 and its segment word at bytes 3-4, after the
  // EAh opcode.
  FarPtr target{m.Read16(0xFFFF, 1), m.Read16(0xFFFF, 3)};
  EXPECT_TRUE(rig.cpu.IsNativeStub(target));
  EXPECT_EQ(m.Read8(0xF000, kRomDummyIret), 0xCF);
  EXPECT_EQ(RomSum(m, kSystemRomBase, kSystemRomSize), 0);
  // ROM ignores writes.
  m.Write8(0xF000, 0xFFFE, 0x00);
  EXPECT_EQ(m.Read8(0xF000, 0xFFFE), 0xFC);
}

TEST(RomImage, AtClassBiosFillsItsSixtyFourKilobytes) {
  // Erased kilobytes below F6000h only on the PC/XT, whose sockets there
  // stay empty; the AT-class BIOS holds code from F0000h.
  const struct {
    const char* name;
    Profile profile;
    bool erasedBelowF6000;
  } kCases[] = {{"xt", testkit::XtProfile(), true}, {"at", AtProfile(), false}};
  for (const auto& c : kCases) {
    Rig rig(c.profile);
    int erasedKb = 0;
    for (uint32_t kb = 0; kb < 0x6000; kb += 1024) {
      bool allFF = true;
      for (uint32_t i = 0; i < 1024; ++i) allFF = allFF && rig.mem.Read8(0xF000, uint16_t(kb + i)) == 0xFF;
      erasedKb += allFF;
    }
    EXPECT_EQ(erasedKb, c.erasedBelowF6000 ? 24 : 0) << c.name;
    std::string low = ReadText(rig.mem, 0xF000, 0, 0x6000);
    EXPECT_EQ(low.find_first_of("C("), std::string::npos) << c.name;
  }
}

TEST(RomImage, ConfigurationTable) {
  Profile p = AtProfile();
  p.bios.revision = 3;
  p.bios.featureByte = 0x74;
  Rig rig(p);
  Regs r = rig.Call(0x15, 0xC000);
  ASSERT_EQ(r.Ah(), 0);
  EXPECT_FALSE(r.Cf());
  // The length word is stored low byte first and does not count itself: 8 covers model, submodel,
  // revision and five feature bytes.
  const uint8_t expect[] = {8, 0, 0xFC, 0x01, 3, 0x74};
  for (size_t i = 0; i < sizeof expect; ++i)
    EXPECT_EQ(rig.mem.Read8(r.es, uint16_t(r.Bx() + i)), expect[i]) << "byte " << i;
}

TEST(RomImage, CopyrightForms) {
  struct Case {
    CopyrightForm form;
    // The single form needs the explicit length 9 to keep its NUL; the longer forms compare the
    // repeated letters only, 16 and 32 bytes.
    std::string expect;
  } cases[] = {
      {CopyrightForm::kSingle, std::string("(C) ACME\0", 9)},
      {CopyrightForm::kDoubled, "((CC))  AACCMMEE"},
      {CopyrightForm::kQuadrupled, "((((CCCC))))    AAAACCCCMMMMEEEE"},
  };
  for (const Case& c : cases) {
    Profile p = AtProfile();
    p.bios.copyright = "(C) ACME";
    p.bios.copyrightSeg = 0xFE00;
    p.bios.copyrightOff = 0x0010;
    p.bios.copyrightForm = c.form;
    Rig rig(p);
    EXPECT_EQ(ReadText(rig.mem, 0xFE00, 0x0010, c.expect.size()), c.expect) << int(c.form);
    EXPECT_EQ(RomSum(rig.mem, kSystemRomBase, kSystemRomSize), 0);
  }
}

TEST(RomImage, CopyrightOverBiosTablesIsRejected) {
  Profile p = AtProfile();
  // 6200h - 4 = 61FCh, so from segment F000h the text would start in the stub area and run into
  // the configuration table.
  p.bios.copyrightOff = kRomConfigTable - 4;
  Memory mem(640, 0);
  EXPECT_THROW(BuildSystemRom(mem, p), MachineFault);
}

TEST(RomImage, FixedDiskTablesThroughVectors) {
  Profile p = AtProfile();
  // Type 2 already holds 615/4/17 and is kept. Type 47 is outside 1..46, so drive 1 gets slot 48 +
  // 1 = 49 at 6300h + 310h = 6610h, and its 12 heads set control bit 3.
  p.fixedDisks = {FixedDiskProfile{615, 4, 17, 2}, FixedDiskProfile{987, 12, 35, 47}};
  Rig rig(p);
  struct Case {
    uint8_t vector;
    uint16_t cylinders;
    uint8_t heads, sectors, control;
  } cases[] = {{0x41, 615, 4, 17, 0x00}, {0x46, 987, 12, 35, 0x08}};
  for (const Case& c : cases) {
    FarPtr t = rig.cpu.GetVector(c.vector);
    EXPECT_EQ(rig.mem.Read16(t.seg, uint16_t(t.off + kDiskTabCylinders)), c.cylinders);
    EXPECT_EQ(rig.mem.Read8(t.seg, uint16_t(t.off + kDiskTabHeads)), c.heads);
    EXPECT_EQ(rig.mem.Read8(t.seg, uint16_t(t.off + kDiskTabSectors)), c.sectors);
    EXPECT_EQ(rig.mem.Read8(t.seg, uint16_t(t.off + kDiskTabControl)), c.control);
  }
  // The types form one table: type 1 lies (2 - 1) paragraphs below drive 0's entry.
  FarPtr t = rig.cpu.GetVector(0x41);
  EXPECT_EQ(rig.mem.Read16(t.seg, uint16_t(t.off - 16)), 306);
  EXPECT_EQ(rig.mem.Read16(t.seg, uint16_t(t.off - 16 + kDiskTabLanding)), 305);
  EXPECT_EQ(rig.mem.Read16(t.seg, uint16_t(t.off - 32)), 0);  // type 0: no drive
}

TEST(RomImage, OptionRomHeaderAndChecksum) {
  Memory mem(640, 0);
  // 700 bytes plus one for the checksum round up to 1024, hence the block count of 2 in the
  // header.
  std::vector<uint8_t> image(700, 0x90);
  uint32_t len = PlaceOptionRom(mem, 0xC8000, image);
  EXPECT_EQ(len, 1024u);
  EXPECT_EQ(mem.ReadPhys(0xC8000), 0x55);
  EXPECT_EQ(mem.ReadPhys(0xC8001), 0xAA);
  EXPECT_EQ(mem.ReadPhys(0xC8002), 2);
  EXPECT_EQ(RomSum(mem, 0xC8000, len), 0);
  EXPECT_EQ(mem.KindAt(0xC8000), RegionKind::kRom);
  // C8100h leaves 100h under the 7FFh mask, so it is refused before anything is mapped.
  EXPECT_THROW(PlaceOptionRom(mem, 0xC8100, image), MachineFault);
}

}  // namespace
}  // namespace pc
