/*
 * Checks the interrupt view at three levels: the device texts built from a block, the live serial
 * trial against a fake UART and 8259, and the drawn screen. The trial tests wire a device to one
 * line and let it answer only when that line is really enabled, so finding it proves the port,
 * mask and vector were set up together. They then look at what was left behind.
 */
#include "sysinfo/interrupts_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/io_ports.h"
#include "probe/fake_machine.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

OverlayBlock AtBlock() {
  OverlayBlock b{};
  b.irqLines = 16;
  b.dmaChannels = 8;
  b.fpuType = 3;
  b.mouseType = 0xFF;
  b.serialPort[0] = 0x3F8;
  b.serialPort[1] = 0x2F8;
  b.parallelPort[0] = 0x378;
  // Has no effect while the block has 16 lines, where the fixed disk goes on 14. It counts once a
  // test lowers irqLines to 8, and then puts the XT disk on 5.
  b.driveType[4] = 1;
  return b;
}

TEST(AssignInterrupts, FixedLinesAndPortsPerMachine) {
  std::vector<uint16_t> tried;
  const auto none = [&](uint16_t base, bool&) {
    tried.push_back(base);
    return 0;
  };
  IrqTexts t = AssignInterrupts(AtBlock(), none);
  EXPECT_EQ(t[0], "Timer output 0, ");
  EXPECT_EQ(t[2], "Cascade to 2nd 8259, ");
  EXPECT_EQ(t[13], "Coprocessor, ");
  EXPECT_EQ(t[14], "Fixed Disk, ");
  EXPECT_EQ(t[4], "COM1:, ");  // no answer: the usual lines
  EXPECT_EQ(t[3], "COM2:, ");
  EXPECT_EQ(t[7], "LPT1:, ");
  EXPECT_EQ(t[5], "");
  EXPECT_EQ(tried, (std::vector<uint16_t>{0x3F8, 0x2F8}));

  // An XT: eight lines, its fixed disk on 5, no cascade; COM3 and LPT2
  // have no usual line.
  OverlayBlock xt = AtBlock();
  xt.irqLines = 8;
  xt.dmaChannels = 4;
  xt.serialPort[2] = 0x3E8;
  xt.parallelPort[1] = 0x278;
  xt.mouseType = 2;
  xt.mouseIrq = 4;
  t = AssignInterrupts(xt, none);
  EXPECT_EQ(t[2], "");
  EXPECT_EQ(t[5], "XT Fixed Disk, ");
  EXPECT_EQ(t[13], "");
  // The order follows the order of the calls: the mouse is added before the serial ports.
  EXPECT_EQ(t[4], "Mouse, COM1:, ");
  EXPECT_EQ(t[kUnidentified], "COM3:, LPT2:, ");

  // The link's port is not tried: it is on the link's line. Esc on the
  // first trial ends the others.
  OverlayBlock linked = AtBlock();
  linked.serialPort[2] = 0x3E8;
  linked.linkActive = 1;
  linked.linkPortBase = 0x2F8;
  linked.linkIrq = 5;
  tried.clear();
  // COM1 is tried first and sets the flag, so COM3 is never tried and lands in the unidentified
  // text.
  t = AssignInterrupts(linked, [&](uint16_t base, bool& escaped) {
    tried.push_back(base);
    escaped = true;
    return 0;
  });
  EXPECT_EQ(tried, std::vector<uint16_t>{0x3F8});
  EXPECT_EQ(t[5], "COM2:, ");
  EXPECT_EQ(t[kUnidentified], "COM3:, ");
}

class SerialTrialTest : public ::testing::Test {
 protected:
  SerialTrialTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {
    machine.Latch(pic::kMasterMask, 0xB8);
    for (uint16_t reg = 0; reg < 8; ++reg) machine.Latch(uint16_t(0x3F8 + reg), 0);
    machine.SetPort(0x3F8 + uart::kLsr, uart::kLsrThre);
    rig.cpu.SetVector(0x0C, {0x1234, 0xF000});
    rig.cpu.SetVector(0x0D, {0x5678, 0xF000});
  }
  // A device on COM1 wired to `wire` that answers every byte it is sent.
  void EchoOn(int wire) {
    machine.OnPortWrite(0x3F8, [this, wire](uint8_t) {
      const bool enabled = (machine.In(0x3F8 + uart::kMcr) & uart::kMcrOut2) &&
                           !(machine.In(pic::kMasterMask) & (1u << wire));
      if (!enabled) return;
      machine.SetPort(0x3F8 + uart::kLsr, uart::kLsrThre | uart::kLsrDataReady);
      pc::Regs r;
      rig.cpu.Int(uint8_t(wire + 8), r);
      machine.SetPort(0x3F8 + uart::kLsr, uart::kLsrThre);
    });
  }
  FakeMainProgram rig;
  ServiceClient client;
  FakeMachine machine;
};

TEST_F(SerialTrialTest, FindsTheLineThatAnswersAndPutsEverythingBack) {
  EchoOn(5);
  OverlayBlock b = AtBlock();
  bool escaped = false;
  EXPECT_EQ(TrySerialLines(client, machine, {0, 0x2800}, b, 0x3F8, escaped), 5);
  EXPECT_FALSE(escaped);
  EXPECT_EQ(machine.In(pic::kMasterMask), 0xB8);
  EXPECT_EQ(rig.cpu.GetVector(0x0D).off, 0x5678);
  EXPECT_EQ(rig.cpu.GetVector(0x0C).off, 0x1234);
  EXPECT_EQ(machine.In(0x3F8 + uart::kIer), 0);
}

TEST_F(SerialTrialTest, TheLinksLineIsNeverTakenOver) {
  EchoOn(4);
  OverlayBlock b = AtBlock();
  b.linkActive = 1;
  b.linkPortBase = 0x2F8;
  b.linkIrq = 4;
  bool escaped = false;
  EXPECT_EQ(TrySerialLines(client, machine, {0, 0x2800}, b, 0x3F8, escaped), 0);
  // No write ever unmasked line 4, and its vector was never replaced.
  for (const auto& [port, value] : machine.outs) {
    if (port == pic::kMasterMask) {
      EXPECT_TRUE(value & 0x10) << int(value);
    }
  }
  EXPECT_EQ(rig.cpu.GetVector(0x0C).off, 0x1234);
}

TEST(InterruptsView, EightLinesAndTheUnidentifiedRow) {
  FakeMainProgram rig;
  ServiceClient client(rig.cpu, rig.mem, {0, 0x2000});
  OverlayBlock xt = AtBlock();
  xt.irqLines = 8;
  xt.dmaChannels = 4;
  xt.serialPort[2] = 0x3E8;
  OpenWindow(client, 1, 1, 76, 20, {}, true);
  // BCh has bit 0 clear and bit 2 set, so IRQ 0 reads as active and IRQ 2 as masked.
  DrawInterrupts(client, xt, 0xBC, 0xFF, AssignInterrupts(xt, nullptr));
  // Screen positions are two more than the window's: IRQ 0 is drawn at column 0, row 2 and read at
  // 2, 4.
  EXPECT_EQ(rig.At(2, 4, 48), " IRQ  0  Active  Timer output 0                 ");
  EXPECT_EQ(rig.At(2, 6, 48), " IRQ  2   ----                                  ");
  EXPECT_EQ(rig.At(2, 21, 32), " Unidentified devices   COM3:   ");
  EXPECT_EQ(rig.At(2, 12, 10), std::string(10, ' '));  // no IRQ 8
  EXPECT_EQ(rig.At(54, 6, 15), "DMA 2 Diskette ");
  EXPECT_EQ(rig.At(54, 8, 6), "      ");  // four channels only
}

}  // namespace
}  // namespace kv
