/*
 * Runs the system board checks against simulated AT devices that share one set of ports and one
 * clock. The fixture programs the timer, the CMOS and the master mask; the tests then stop, cut
 * off or damage devices and expect 1 from the matching check, or 0 where the failure belongs to
 * another one. Time passes for the checks when the wait callback advances the clock, so nothing
 * here sleeps.
 */
#include "tests/system_board_diag.h"

#include <gtest/gtest.h>

#include "pc/core/clock.h"
#include "pc/devices/cmos_rtc.h"
#include "pc/devices/dma.h"
#include "pc/devices/pic.h"
#include "pc/devices/pit.h"

namespace kv {
namespace {

// An AT system board: both DMA controllers and PICs, the timer running as
// the BIOS leaves it, a PS/2 CMOS with its extended part.
class SystemBoardCheckTest : public ::testing::Test {
 protected:
  // The devices take ports_ and clock_, and the callbacks of pit_ and cmos_ use pics_, so those
  // members must stay declared ahead of them; members are built in declaration order.
  SystemBoardCheckTest()
      : ports_(clock_),
        dma_(ports_, true),
        pics_(ports_, true),
        pit_(ports_, clock_, [this] { pics_.RaiseIrq(0); }),
        cmos_(ports_, clock_, pc::CmosKind::kPs2, [this] {
          if (irq8Wired_) pics_.RaiseIrq(8);
        }) {
    ports_.Out(0x43, 0x36);  // channel 0: mode 3, count 65536
    ports_.Out(0x40, 0);
    ports_.Out(0x40, 0);
    ports_.Out(0x43, 0x54);  // channel 1: mode 2, count 18
    ports_.Out(0x41, 18);
    cmos_.SetRegister(0x0A, 0x26);
    cmos_.SetRegister(0x0B, 0x02);
    cmos_.SetDateTime(1991, 5, 1, 10, 0, 0);
    ports_.Out(0x21, 0xB8);
  }
  std::function<void(uint32_t)> Wait() {
    return [this](uint32_t ms) { clock_.Advance(pc::Clock::FromMs(ms)); };
  }
  // Read when the callback fires, so a test can cut the wire after construction.
  bool irq8Wired_ = true;
  pc::Clock clock_{pc::Speed::kInstant};
  pc::Ports ports_;
  pc::Dma dma_;
  pc::PicPair pics_;
  pc::Pit pit_;
  pc::CmosRtc cmos_;
};

TEST_F(SystemBoardCheckTest, HealthyDevicesPassAndKeepTheirRegisters) {
  ports_.Out(0x0C, 0);
  ports_.Out(0x04, 0x34);
  ports_.Out(0x04, 0x12);
  cmos_.SetRegister(0x20, 0x5A);
  cmos_.SetExtended(0x7FF, 0xC3);
  EXPECT_EQ(RegisterCheck(), 0);
  EXPECT_EQ(DmaAddressCheck(ports_, false), 0);
  EXPECT_EQ(DmaAddressCheck(ports_, true), 0);
  EXPECT_EQ(PicMaskCheck(ports_, false), 0);
  EXPECT_EQ(PicMaskCheck(ports_, true), 0);
  EXPECT_EQ(IrqLatchCheck(ports_, false, Wait()), 0);
  EXPECT_EQ(IrqLatchCheck(ports_, true, Wait()), 0);
  EXPECT_EQ(cmos_.Register(0x0B), 0x02) << "periodic interrupt off again";
  EXPECT_EQ(TimerCountCheck(ports_, Wait()), 0);
  EXPECT_EQ(ClockTickCheck(ports_, Wait()), 0);
  EXPECT_EQ(CmosRamCheck(ports_, 0x10, 0x3F), 0);
  EXPECT_EQ(ExtendedCmosCheck(ports_), 0);
  // Resetting the flip-flop makes port 4 give the low byte 34h first, as it was written.
  ports_.Out(0x0C, 0);
  EXPECT_EQ(ports_.In(0x04), 0x34);
  EXPECT_EQ(ports_.In(0x04), 0x12);
  EXPECT_EQ(pics_.imr(), 0xB8);
  EXPECT_EQ(cmos_.Register(0x20), 0x5A);
  EXPECT_EQ(cmos_.Extended(0x7FF), 0xC3);
}

TEST_F(SystemBoardCheckTest, StoppedClockAndStuckCmosBitFail) {
  cmos_.SetClockStopped(true);
  EXPECT_EQ(ClockTickCheck(ports_, Wait()), 1);
  cmos_.SetStuckBits(0x31, 0x00, 0x04);
  EXPECT_EQ(CmosRamCheck(ports_, 0x10, 0x3F), 1);
  // Cell 31h lies just past this range, so its stuck bit must not be seen.
  EXPECT_EQ(CmosRamCheck(ports_, 0x10, 0x30), 0);
}

TEST_F(SystemBoardCheckTest, TimerThatDoesNotCountFails) {
  // Channel 0 reprogrammed without a count: it holds still.
  ports_.Out(0x43, 0x36);
  EXPECT_EQ(TimerCountCheck(ports_, Wait()), 1);
  EXPECT_EQ(IrqLatchCheck(ports_, false, Wait()), 0) << "left to the timer's own test";
}

TEST_F(SystemBoardCheckTest, DeadLinesAndRegistersFail) {
  pics_.SetDeadLine(0, true);
  EXPECT_EQ(IrqLatchCheck(ports_, false, Wait()), 1);
  pics_.SetDeadLine(0, false);
  pics_.SetDeadLine(8, true);
  EXPECT_EQ(IrqLatchCheck(ports_, true, Wait()), 1);
  dma_.SetDeadRegister(6, false, true);
  EXPECT_EQ(DmaAddressCheck(ports_, false), 0);
  EXPECT_EQ(DmaAddressCheck(ports_, true), 1);
  // Channel 0 still counts; one standing channel is enough to fail.
  pit_.SetStopped(1, true);
  EXPECT_EQ(TimerCountCheck(ports_, Wait()), 1);
}

// The clock's interrupt not reaching the slave fails line 8; a clock that
// stands still is left to the clock's own test.
TEST_F(SystemBoardCheckTest, Line8MustLatchWhenTheClockRequests) {
  // The clock still sets its flag in register C, so only the path to the controller is missing and
  // the check gives 1.
  irq8Wired_ = false;
  EXPECT_EQ(IrqLatchCheck(ports_, true, Wait()), 1);
  cmos_.SetClockStopped(true);
  EXPECT_EQ(IrqLatchCheck(ports_, true, Wait()), 0);
}

TEST(CmosStatusDetailsTest, OneLinePerConditionInOrder) {
  // Bits 0 and 1 of register E have no text, so 03h gives no line.
  EXPECT_TRUE(CmosStatusDetails(0x80, 0x03).empty());
  const std::vector<std::string> all = CmosStatusDetails(0x00, 0xFC);
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0], "CMOS battery is bad.");
  EXPECT_EQ(all[1], "CMOS RAM has lost power.");
  EXPECT_EQ(all[2], "CMOS Configuration checksum is bad.");
  EXPECT_EQ(all[3], "Invalid CMOS display/diskette information.");
  EXPECT_EQ(all[4], "Invalid CMOS memory size.");
  EXPECT_EQ(all[5], "Fixed disk boot error.");
  EXPECT_EQ(all[6], "Invalid CMOS RTC time.");
  EXPECT_EQ(CmosStatusDetails(0x80, 0x40), std::vector<std::string>{"CMOS Configuration checksum is bad."});
}

}  // namespace
}  // namespace kv
