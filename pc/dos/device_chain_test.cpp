/*
 * Checks the chain code against headers laid out by hand and against the chains KernelLayout
 * builds for several DOS versions. The hand-made ones reach states a normal boot would not, such
 * as endless or circular links. Each test makes its own Memory, so no headers carry over. The
 * driver description test needs no machine at all and compares plain strings and attributes.
 */
#include "pc/dos/device_chain.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/dos/kernel_layout.h"

namespace pc::dos {
namespace {

// Only fills the struct; WriteDeviceHeader puts it in memory. The name must be padded to 8
// characters, since 8 bytes are copied whatever its length.
DeviceHeader Header(FarPtr at, FarPtr next, uint16_t attribute, const char* name) {
  DeviceHeader h;
  h.at = at;
  h.next = next;
  h.attribute = attribute;
  std::memcpy(h.name, name, 8);
  return h;
}

TEST(DeviceChain, NulScanNeedsTheAttribute) {
  Memory m(640, 0);
  EXPECT_FALSE(DeviceChain::FindNul(m).has_value());
  // A look-alike without attribute 8004h comes first and is passed over.
  WriteDeviceHeader(m, Header({0x0100, 0x0070}, {0xFFFF, 0xFFFF}, 0x8000, "NUL     "));
  // Name and segment are right here, so the attribute alone makes the scan refuse it.
  EXPECT_FALSE(DeviceChain::FindNul(m).has_value());
  WriteDeviceHeader(m, Header({0x0300, 0x0070}, {0xFFFF, 0xFFFF}, 0x8004, "NUL     "));
  auto nul = DeviceChain::FindNul(m);
  ASSERT_TRUE(nul.has_value());
  EXPECT_EQ(*nul, (FarPtr{0x0300, 0x0070}));
}

TEST(DeviceChain, WalkIsBoundedAndSeesCycles) {
  Memory m(640, 0);
  // 300 headers in a row, never terminated.
  for (int i = 0; i < 300; ++i) {
    // Segments go up by 2, which puts headers 32 bytes apart, enough for the 18 bytes each one
    // takes.
    WriteDeviceHeader(m, Header({0, uint16_t(0x1000 + 2 * i)}, {0, uint16_t(0x1002 + 2 * i)}, 0x8000, "X       "));
  }
  ChainWalk w = DeviceChain(m, {0, 0x1000}).Walk();
  // The walk stops after 256 of the 300, and neither flag is set because it met no end and no
  // repeat.
  EXPECT_EQ(w.headers.size(), size_t(DeviceChain::kMaxHeaders));
  EXPECT_FALSE(w.terminated);
  EXPECT_FALSE(w.cyclic);

  // Two headers pointing at each other, one through an aliased far pointer.
  WriteDeviceHeader(m, Header({0, 0x2000}, {0x0010, 0x2000}, 0x8000, "A       "));
  // 1FF0:0100 is linear 20000h, the same byte as 2000:0000. Comparing segment and offset
  // separately would miss the cycle.
  WriteDeviceHeader(m, Header({0x0010, 0x2000}, {0x0000 + 0x0100, 0x1FF0}, 0x8000, "B       "));
  w = DeviceChain(m, {0, 0x2000}).Walk();
  EXPECT_TRUE(w.cyclic);
  EXPECT_EQ(w.headers.size(), 2u);
}

// The COM4 rows show that the device set depends on the version. CONFIG guards against matching by
// prefix, and PRNTOOLONG goes over the 8-character limit.
TEST(DeviceChain, DeviceNamesAsTheFileSystemAsks) {
  struct Case {
    DosVersion version;
    const char* name;
    bool device;
  };
  const Case cases[] = {
      {DosVersion::k330, "PRN", true},       {DosVersion::k330, "prn", true},
      {DosVersion::k330, "LPT1    ", true},  {DosVersion::k330, "CLOCK$", true},
      {DosVersion::k330, "NUL", true},       {DosVersion::k330, "CON:", true},
      {DosVersion::k330, "COM4", true},      {DosVersion::k310, "COM4", false},
      {DosVersion::k211, "AUX", true},       {DosVersion::k330, "CONFIG", false},
      {DosVersion::k330, "", false},         {DosVersion::k330, "LPT4", false},
      {DosVersion::k330, "PRNTOOLONG", false},
  };
  for (const Case& c : cases) {
    Memory m(640, 0);
    Profile p;
    p.dos.version = c.version;
    KernelLayout k(m, p);
    k.Build();
    EXPECT_EQ(k.Devices().IsDeviceName(c.name), c.device) << c.name << " " << int(c.version);
  }
}

TEST(DeviceChain, BlockDeviceIsNotFoundByName) {
  Memory m(640, 0);
  Profile p;
  KernelLayout k(m, p);
  k.Build();
  // The block device's name bytes hold its unit count, never a name.
  std::string units("\x03", 1);
  // One byte passes the length checks, so the chain really is searched for it.
  EXPECT_FALSE(k.Devices().IsDeviceName(units));
}

// The rows cover lower case, options after a blank, a drive with no backslash, and a name cut to 8
// characters.
TEST(DescribeDriver, KnownAndUnknownDrivers) {
  struct Case {
    const char* line;
    const char* file;
    const char* header;  // nullptr: block device
  };
  const Case cases[] = {
      {"C:\\DOS\\HIMEM.SYS", "HIMEM", "XMMXXXX0"},
      {"ansi.sys /x", "ANSI", "CON     "},
      {"C:\\EMM386.EXE RAM", "EMM386", "EMMXXXX0"},
      {"D:MYDRIVER.SYS", "MYDRIVER", "MYDRIVER"},
      {"C:\\UTIL\\VERYLONGNAME.SYS", "VERYLONG", "VERYLONG"},
      {"RAMDRIVE.SYS 512", "RAMDRIVE", nullptr},
  };
  for (const Case& c : cases) {
    InstallableDriver d = DescribeDriver(c.line);
    EXPECT_EQ(d.fileName, c.file) << c.line;
    if (c.header) {
      EXPECT_TRUE(d.attribute & kAttrCharDevice) << c.line;
      EXPECT_EQ(std::string(d.headerName, 8), c.header) << c.line;
    } else {
      EXPECT_FALSE(d.attribute & kAttrCharDevice) << c.line;
      EXPECT_EQ(d.units, 1);
    }
    EXPECT_NE(d.text.find("(C)"), std::string::npos);
    // The resident image must hold header and text: HIMEM's 46h paragraphs are 1120 bytes.
    EXPECT_LT(d.text.size() + kDeviceHeaderSize, size_t(d.paras) * 16);
  }
}

}  // namespace
}  // namespace pc::dos
