// A screenshot of a graphics mode shows video memory through the
// adapter's own palette: CGA's fixed colours, the VGA's DAC.

#include <gtest/gtest.h>

#include "host/screenshot.h"
#include "pc/machine/machine.h"
#include "testkit/booted_machine.h"

namespace pc {
namespace {

TEST(MachineScreenshotTest, GraphicsModesRenderThroughTheirPalette) {
  struct Case {
    uint8_t mode;
    int width, height;
    uint16_t seg;
    uint8_t byte;      // written at offset 0
    uint32_t first;    // the first pixel's colour
  } cases[] = {
      {0x13, 320, 200, 0xA000, 0x04, 0xAA0000},  // DAC 4: red
      {0x04, 320, 200, 0xB800, 0xC0, 0xFFFFFF},  // pixel 0 = 3: palette 1's white
      {0x06, 640, 200, 0xB800, 0x80, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    MachineOptions o;
    o.boot = BootMode::kNone;
    testkit::BootedMachine b(testkit::BuiltinProfile("386"), o);
    Machine& m = b.machine();
    Regs r;
    r.SetAx(c.mode);
    m.cpu().Int(0x10, r);
    m.memory().Write8(c.seg, 0, c.byte);
    // The DAC programmed through its ports: entry 5 pure green.
    m.ports().Out(0x3C8, 5);
    for (uint8_t v : {0, 63, 0}) m.ports().Out(0x3C9, v);
    if (c.mode == 0x13) m.memory().Write8(c.seg, 1, 5);
    host::Picture p = host::RenderScreen(m.Screen(), nullptr);
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, c.height);
    EXPECT_EQ(p.pixels[0], c.first) << std::hex << p.pixels[0];
    if (c.mode == 0x13) {
      EXPECT_EQ(p.pixels[1], 0x00FF00u) << std::hex << p.pixels[1];
    }
    EXPECT_EQ(p.pixels[size_t(c.width) * 100 + 10], 0u);
  }
}

TEST(MachineScreenshotTest, VgaTextColoursFollowTheAttributePalette) {
  MachineOptions o;
  o.boot = BootMode::kNone;
  testkit::BootedMachine b(testkit::BuiltinProfile("386"), o);
  Machine& m = b.machine();
  Regs r;
  r.SetAx(0x0003);
  m.cpu().Int(0x10, r);
  m.memory().Write16(0xB800, 0, 0x01DB);  // a full block in colour 1 on black
  std::vector<uint8_t> font = {0x36, 0x04, 0x00, 2};
  for (int g = 0; g < 256; ++g) font.insert(font.end(), {0xFF, 0xFF});
  auto f = host::ConsoleFont::Parse(font, nullptr);
  ASSERT_TRUE(f);
  EXPECT_EQ(host::RenderScreen(m.Screen(), &*f).pixels[0], 0x0000AAu);  // blue, as set up
  // Palette entry 1 made red (EGA colour 04h) through the attribute controller.
  m.ports().In(0x3DA);
  m.ports().Out(0x3C0, 0x01);
  m.ports().Out(0x3C0, 0x04);
  m.ports().Out(0x3C0, 0x20);
  EXPECT_EQ(host::RenderScreen(m.Screen(), &*f).pixels[0], 0xAA0000u);
}

}  // namespace
}  // namespace pc
