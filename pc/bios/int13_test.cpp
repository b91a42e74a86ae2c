// INT 13h: drive parameters, readiness and type, and the PC/XT diskette
// BIOS that predates function 08h.

#include <gtest/gtest.h>

#include "pc/bios/bda.h"
#include "pc/bios/bios_test_rig.h"
#include "pc/bios/rom_image.h"

namespace pc {
namespace {

using testkit::AtProfile;
using testkit::Rig;
using testkit::XtProfile;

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
  if (c.xt) p.bios.diskParams = false;
  p.fixedDisks = {FixedDiskProfile{}};
  Rig rig(p);
  rig.bios.Install();
  Regs in;
  in.SetDl(c.dl);
  Regs r = rig.Call(0x13, c.ax, in);
  EXPECT_EQ(r.Cf(), c.cf);
  EXPECT_EQ(r.Ah(), c.ah);
  if (c.ax == 0x0800 && !c.cf) {
    EXPECT_EQ(r.Ax(), 0);
    EXPECT_EQ(r.Bx(), c.bx);
    EXPECT_EQ(r.Cx(), c.cx);
    EXPECT_EQ(r.Dh(), c.dx >> 8);
    EXPECT_EQ(r.Dl(), c.dx & 0xFF);
    if (!(c.dl & 0x80)) {
      EXPECT_EQ(r.es, kBiosSeg);
      EXPECT_EQ(r.Di(), kRomDisketteTable);
    }
  }
  if (c.ax == 0x1500 && (c.dl & 0x80) && !c.cf && c.ah == 3) {
    EXPECT_EQ((uint32_t(r.Cx()) << 16) | r.Dx(), uint32_t(c.dx));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Int13Test, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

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
