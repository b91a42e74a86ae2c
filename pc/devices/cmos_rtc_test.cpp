/*
 * Exercises the clock chip through its ports, as a program would, and uses the direct accessors
 * for setup and cross-checks. Time moves when a test advances the virtual clock, so results can be
 * pinned to a single tick. The fixture counts interrupt callbacks in irqs_, and tests read
 * register C to release the line before they expect another. Tests about lifetime, faults and
 * saved images build their own clock, ports and device, because they need separate or short-lived
 * objects.
 */
#include "pc/devices/cmos_rtc.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

constexpr Ticks kSecond = kOscHz;

class CmosRtcTest : public ::testing::Test {
 protected:
  explicit CmosRtcTest(CmosKind kind = CmosKind::kAt)
      : ports_(clock_), rtc_(ports_, clock_, kind, [this] { ++irqs_; }) {
    ports_.SetCostClocks(0);  // keep port accesses from moving time in timing tests
  }
  uint8_t Read(uint8_t reg) {
    // Selecting the index first is required, since port 71h acts on whatever index was written
    // last.
    ports_.Out(0x70, reg);
    return ports_.In(0x71);
  }
  void Write(uint8_t reg, uint8_t v) {
    ports_.Out(0x70, reg);
    ports_.Out(0x71, v);
  }
  void ExtWrite(uint16_t addr, uint8_t v) {
    // The address is latched in two halves, and both must be written before the data port is used.
    ports_.Out(0x74, uint8_t(addr));
    ports_.Out(0x75, uint8_t(addr >> 8));
    ports_.Out(0x76, v);
  }
  uint8_t ExtRead(uint16_t addr) {
    ports_.Out(0x74, uint8_t(addr));
    ports_.Out(0x75, uint8_t(addr >> 8));
    return ports_.In(0x76);
  }
  // Runs time forward, reading C after each interrupt as the INT 70h handler does.
  int CountInterrupts(Ticks span) {
    Ticks end = clock_.Now() + span;
    int counted = 0;
    // The guard ends the loop after 100000 waits, so a clock that stops moving cannot hang the
    // test.
    for (int guard = 0; clock_.Now() < end && guard < 100000; ++guard) {
      clock_.WaitForEvent(end - clock_.Now());
      // A wait may end on an event that raised no interrupt, such as the once-a-second update with
      // UIE off.
      if (irqs_) {
        counted += irqs_;
        irqs_ = 0;
        // Without this read the line stays active and the count would stop at 1.
        Read(CmosRtc::kRegC);
      }
    }
    return counted;
  }

  // Declared before the ports and the device, so it is destroyed last; the device still needs the
  // clock to cancel its events.
  Clock clock_;
  Ports ports_;
  CmosRtc rtc_;
  int irqs_ = 0;
};

// Same fixture with the 128-cell part and the extended ports present.
class Ps2CmosTest : public CmosRtcTest {
 protected:
  Ps2CmosTest() : CmosRtcTest(CmosKind::kPs2) {}
};

// One starting time and the register bytes expected one update later. The format is kept apart
// from SET so it can be written with and without it.
struct RolloverCase {
  const char* name;
  uint8_t format;            // register B bits: binary, 24 hour
  uint8_t start[7];          // registers 0, 2, 4, 6, 7, 8, 9 as written
  uint8_t expected[7];
};

// Each row needs a carry to stop at the right field. For noon, 11h decodes to 11, becomes 12 and
// is stored as 12h with the PM bit, 92h; at midnight 91h becomes 12h and the day moves on.
TEST_F(CmosRtcTest, OneUpdateCarriesThroughEveryField) {
  constexpr uint8_t kBcd24 = CmosRtc::k24Hour;
  constexpr uint8_t kBin24 = CmosRtc::k24Hour | CmosRtc::kBinary;
  constexpr uint8_t kBcd12 = 0;
  const RolloverCase cases[] = {
      // sec min hour dow day mon year
      {"bcd new year", kBcd24, {0x59, 0x59, 0x23, 6, 0x31, 0x12, 0x99}, {0x00, 0x00, 0x00, 7, 0x01, 0x01, 0x00}},
      {"bcd leap february", kBcd24, {0x59, 0x59, 0x23, 6, 0x28, 0x02, 0x92}, {0x00, 0x00, 0x00, 7, 0x29, 0x02, 0x92}},
      {"bcd plain february", kBcd24, {0x59, 0x59, 0x23, 5, 0x28, 0x02, 0x91}, {0x00, 0x00, 0x00, 6, 0x01, 0x03, 0x91}},
      {"bcd 30-day month", kBcd24, {0x59, 0x59, 0x23, 2, 0x30, 0x04, 0x90}, {0x00, 0x00, 0x00, 3, 0x01, 0x05, 0x90}},
      {"bcd 31st is kept", kBcd24, {0x59, 0x59, 0x23, 2, 0x30, 0x05, 0x90}, {0x00, 0x00, 0x00, 3, 0x31, 0x05, 0x90}},
      {"bcd decade digit", kBcd24, {0x59, 0x09, 0x19, 1, 0x09, 0x09, 0x89}, {0x00, 0x10, 0x19, 1, 0x09, 0x09, 0x89}},
      {"binary new year", kBin24, {59, 59, 23, 7, 31, 12, 99}, {0, 0, 0, 1, 1, 1, 0}},
      {"binary leap february", kBin24, {59, 59, 23, 1, 28, 2, 96}, {0, 0, 0, 2, 29, 2, 96}},
      {"binary month end", kBin24, {59, 59, 23, 1, 30, 6, 91}, {0, 0, 0, 2, 1, 7, 91}},
      {"12 hour noon", kBcd12, {0x59, 0x59, 0x11, 3, 0x15, 0x06, 0x91}, {0x00, 0x00, 0x92, 3, 0x15, 0x06, 0x91}},
      {"12 hour pm to 1", kBcd12, {0x59, 0x59, 0x92, 3, 0x15, 0x06, 0x91}, {0x00, 0x00, 0x81, 3, 0x15, 0x06, 0x91}},
      {"12 hour midnight", kBcd12, {0x59, 0x59, 0x91, 3, 0x15, 0x06, 0x91}, {0x00, 0x00, 0x12, 4, 0x16, 0x06, 0x91}},
  };
  // Registers 1, 3 and 5 are the alarm bytes and play no part in the carry.
  const uint8_t regs[7] = {0, 2, 4, 6, 7, 8, 9};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SET holds updates off while the fields are half written, and the format has to be in place
    // already for the later decoding.
    Write(CmosRtc::kRegB, CmosRtc::kSet | c.format);
    for (int i = 0; i < 7; ++i) Write(regs[i], c.start[i]);
    Write(CmosRtc::kRegB, c.format);
    clock_.Advance(kSecond);  // exactly one update falls in any one-second span
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Read(regs[i]), c.expected[i]) << "register " << int(regs[i]);
  }
}

TEST_F(CmosRtcTest, OneLongAdvanceRunsEveryUpdate) {
  // One hour before February, so the carry has to run through the hour, day and month.
  rtc_.SetDateTime(1991, 1, 31, 23, 0, 0);
  // A single call has to run 3600 updates, each of which queues the next from inside the event.
  clock_.Advance(3600 * kSecond);
  auto dt = rtc_.GetDateTime();
  EXPECT_EQ(dt.month, 2);
  EXPECT_EQ(dt.day, 1);
  EXPECT_EQ(dt.hour, 0);
  EXPECT_EQ(dt.minute, 0);
  EXPECT_EQ(dt.second, 0);
}

// The inner scope ends the device while the clock and ports live on, which exposes any event or
// port claim left behind.
TEST(CmosRtcLifetimeTest, DestroyedClockLeavesNoEvents) {
  Clock clock;
  Ports ports(clock);
  {
    CmosRtc rtc(ports, clock, CmosKind::kAt, [] {});
    ports.Out(0x70, CmosRtc::kRegB);
    // Both enables are on, so a periodic event is queued as well as the update.
    ports.Out(0x71, CmosRtc::k24Hour | CmosRtc::kPie | CmosRtc::kUie);
    clock.Advance(Clock::FromMs(10));
  }
  // The largest tick value here means that the queue is empty.
  EXPECT_EQ(clock.NextEventTime(), UINT64_MAX);
  EXPECT_FALSE(ports.Claimed(0x71));
}

TEST_F(CmosRtcTest, SetDateTimeUsesCurrentFormatAndCentury) {
  // Register B still holds its power-on value, so the fields come back in BCD and 24-hour form.
  rtc_.SetDateTime(2024, 2, 29, 13, 5, 7);
  EXPECT_EQ(Read(9), 0x24);
  EXPECT_EQ(Read(8), 0x02);
  EXPECT_EQ(Read(7), 0x29);
  EXPECT_EQ(Read(4), 0x13);
  EXPECT_EQ(Read(6), 5);  // a Thursday
  EXPECT_EQ(Read(CmosRtc::kRegCentury), 0x20);
  Write(CmosRtc::kRegB, CmosRtc::kBinary);  // binary, 12 hour
  rtc_.SetDateTime(1999, 12, 31, 23, 59, 58);
  // Hour 23 is 11 PM, so the binary value 11 carries the PM bit: 8Bh.
  EXPECT_EQ(Read(4), 0x80 | 11);
  EXPECT_EQ(Read(9), 99);
  // The century stays BCD even though register B now selects binary.
  EXPECT_EQ(Read(CmosRtc::kRegCentury), 0x19);
  // From 23:59:58 the second update reaches midnight. The year goes from 99 to 00 while the
  // century byte stays 19, which reads back as 1900.
  clock_.Advance(2 * kSecond);
  auto dt = rtc_.GetDateTime();
  EXPECT_EQ(dt.year, 1900);  // the chip leaves the century to the BIOS
  EXPECT_EQ(dt.month, 1);
  EXPECT_EQ(dt.day, 1);
  EXPECT_EQ(dt.hour, 0);
}

// Probes both sides of the lead time, the last tick before the update and a moment just after it,
// where the next update is again almost a second away.
TEST_F(CmosRtcTest, UipRisesOnlyInTheLast244usBeforeTheUpdate) {
  // The first update after power-on is one second in.
  struct Probe {
    Ticks at;
    bool uip;
  } probes[] = {
      {kSecond - Clock::FromUs(300), false},
      {kSecond - Clock::FromUs(240), true},
      {kSecond - 1, true},
      {kSecond + Clock::FromUs(10), false},
      {2 * kSecond - Clock::FromUs(100), true},
  };
  for (const auto& p : probes) {
    // Probe times are absolute and in rising order; this turns each one into a step from the
    // current time.
    clock_.Advance(p.at - clock_.Now());
    EXPECT_EQ((Read(CmosRtc::kRegA) & CmosRtc::kUip) != 0, p.uip) << "at " << p.at;
  }
  Write(CmosRtc::kRegB, CmosRtc::kSet | CmosRtc::k24Hour);
  // Lands 100 us before the third update, where UIP would be high if SET were off.
  clock_.Advance(3 * kSecond - Clock::FromUs(100) - clock_.Now());
  EXPECT_EQ(Read(CmosRtc::kRegA) & CmosRtc::kUip, 0) << "no update cycle while SET";
}

TEST_F(CmosRtcTest, SetFreezesTheTimeAndClearsUie) {
  rtc_.SetDateTime(1991, 5, 5, 10, 0, 0);
  Write(CmosRtc::kRegB, CmosRtc::k24Hour | CmosRtc::kUie);
  // UIE is requested together with SET, and the chip must drop it.
  Write(CmosRtc::kRegB, CmosRtc::kSet | CmosRtc::k24Hour | CmosRtc::kUie);
  EXPECT_EQ(Read(CmosRtc::kRegB) & CmosRtc::kUie, 0);
  clock_.Advance(5 * kSecond);
  EXPECT_EQ(Read(0), 0x00);
  EXPECT_EQ(irqs_, 0);
  Write(CmosRtc::kRegB, CmosRtc::k24Hour);
  // The once-a-second events kept coming under SET without changing the time, so the first one
  // after release counts normally.
  clock_.Advance(kSecond);
  EXPECT_EQ(Read(0), 0x01);
}

TEST_F(CmosRtcTest, UpdateAndAlarmInterruptsHoldTheLineUntilCIsRead) {
  // With rate 0 PF cannot be set, so register C can be compared with exact values below.
  Write(CmosRtc::kRegA, CmosRtc::kDividerRun);  // no periodic flag in the way
  rtc_.SetDateTime(1991, 5, 5, 10, 0, 0);
  Write(1, 0x03);  // alarm at any hour and minute, second 3
  // C0h and FFh both have the top two bits set, so either form works as a wildcard.
  Write(3, 0xC0);
  Write(5, 0xFF);
  Write(CmosRtc::kRegB, CmosRtc::k24Hour | CmosRtc::kUie);
  clock_.Advance(kSecond);
  EXPECT_EQ(irqs_, 1);
  // UF is already pending and the line is still held, so the second update makes no callback.
  clock_.Advance(kSecond);
  EXPECT_EQ(irqs_, 1) << "line still active: no new edge";
  EXPECT_EQ(Read(CmosRtc::kRegC), CmosRtc::kIrqf | CmosRtc::kUf);
  EXPECT_EQ(Read(CmosRtc::kRegC), 0x00) << "reading C clears it";

  // UIE goes off here, which leaves the alarm as the only source that can interrupt.
  Write(CmosRtc::kRegB, CmosRtc::k24Hour | CmosRtc::kAie);
  clock_.Advance(kSecond);  // second 3: alarm
  EXPECT_EQ(irqs_, 2);
  // UF is latched in the same update even though it is not enabled; AF is what sets IRQF.
  EXPECT_EQ(Read(CmosRtc::kRegC), CmosRtc::kIrqf | CmosRtc::kAf | CmosRtc::kUf);
  clock_.Advance(kSecond);
  EXPECT_EQ(irqs_, 2);
  EXPECT_EQ(Read(CmosRtc::kRegC), CmosRtc::kUf) << "update flag alone raises no IRQF";
}

TEST_F(CmosRtcTest, PeriodicInterruptFollowsTheRateSelect) {
  struct Rate {
    uint8_t rs;
    int hz;
  } rates[] = {{6, 1024}, {3, 8192}, {1, 256}, {2, 128}, {15, 2}, {10, 64}};
  for (const auto& r : rates) {
    SCOPED_TRACE(int(r.rs));
    Write(CmosRtc::kRegA, uint8_t(CmosRtc::kDividerRun | r.rs));
    Write(CmosRtc::kRegB, CmosRtc::k24Hour | CmosRtc::kPie);
    // Clears what the previous rate left pending. Changing B may also have raised an interrupt, so
    // the counter is reset after it.
    Read(CmosRtc::kRegC);
    irqs_ = 0;
    // The one-second span need not start on a period boundary, so one interrupt more or less is
    // accepted.
    EXPECT_NEAR(CountInterrupts(kSecond), r.hz, 1);
    Write(CmosRtc::kRegB, CmosRtc::k24Hour);
  }
  // The same steps with PIE on but no rate selected must give no interrupt at all.
  Write(CmosRtc::kRegA, CmosRtc::kDividerRun);  // rate 0: no periodic interrupt
  Write(CmosRtc::kRegB, CmosRtc::k24Hour | CmosRtc::kPie);
  Read(CmosRtc::kRegC);
  irqs_ = 0;
  EXPECT_EQ(CountInterrupts(kSecond), 0);
}

TEST_F(CmosRtcTest, PeriodicFlagWithoutInterruptNeedsNoEvents) {
  Write(CmosRtc::kRegA, CmosRtc::kDividerRun | 6);
  Write(CmosRtc::kRegB, CmosRtc::k24Hour);
  Read(CmosRtc::kRegC);
  // With PIE off no periodic event is queued, so the next event must be the update, far more than
  // 2 ms away.
  Ticks nextUpdate = clock_.NextEventTime();
  EXPECT_GT(nextUpdate - clock_.Now(), Clock::FromMs(2)) << "only the once-a-second update is queued";
  // Two boundaries pass at 1024 Hz, yet PF is one bit: the first read reports it and the second
  // finds nothing new.
  clock_.Advance(Clock::FromMs(2));
  EXPECT_EQ(Read(CmosRtc::kRegC), CmosRtc::kPf);
  EXPECT_EQ(Read(CmosRtc::kRegC), 0);
  EXPECT_EQ(irqs_, 0);
}

TEST_F(CmosRtcTest, StoppedDividerStopsTheClockAndRestartsHalfASecondLater) {
  rtc_.SetDateTime(1991, 5, 5, 10, 0, 0);
  // The divider bits no longer match the running pattern, so the update event is cancelled.
  Write(CmosRtc::kRegA, 0x70);  // divider held in reset
  clock_.Advance(3 * kSecond);
  EXPECT_EQ(Read(0), 0x00);
  Write(CmosRtc::kRegA, 0x26);
  // Stops one tick short of the half second, so that the next single tick must bring the update.
  clock_.Advance(kSecond / 2 - 1);
  EXPECT_EQ(Read(0), 0x00);
  clock_.Advance(1);
  EXPECT_EQ(Read(0), 0x01);

  // The fault stops time without touching register A, and UIP must stay low as well.
  rtc_.SetClockStopped(true);
  clock_.Advance(3 * kSecond);
  EXPECT_EQ(Read(0), 0x01);
  EXPECT_EQ(Read(CmosRtc::kRegA) & CmosRtc::kUip, 0);
}

TEST_F(CmosRtcTest, ChecksumCoversConfigurationBytesAsRead) {
  // The range 10h to 2Dh holds 30 cells, which gives the factor below.
  for (int r = 0x10; r <= 0x2D; ++r) Write(uint8_t(r), 0x11);
  Write(0x2E, 0xAA);  // outside the range: no effect
  EXPECT_EQ(rtc_.ComputeChecksum(), 30 * 0x11);
  Write(0x12, 0xFF);
  EXPECT_EQ(rtc_.ComputeChecksum(), 29 * 0x11 + 0xFF);
  // With 10h and 12h one cell, the sum is what a program reading them gets.
  rtc_.SetAlias10to12(true);
  // Cell 12h still stores FFh, but a read of 12h now goes to 10h and gets 11h. The two reads
  // therefore add 2 * 11h to the 28 other cells.
  EXPECT_EQ(rtc_.ComputeChecksum(), 28 * 0x11 + 2 * 0x11);
}

TEST_F(CmosRtcTest, IndexDecodingAndNmiLatch) {
  Write(0x10, 0x5A);
  // 50h with bit 6 dropped is 10h, the cell just written.
  EXPECT_EQ(Read(0x50), 0x5A) << "AT part: index bit 6 does not decode";
  // One write sets both the index, 0Fh, and the NMI mask in bit 7.
  ports_.Out(0x70, 0x8F);
  EXPECT_TRUE(rtc_.NmiMasked());
  ports_.Out(0x70, 0x0F);
  EXPECT_FALSE(rtc_.NmiMasked());
  EXPECT_EQ(Read(CmosRtc::kRegD), CmosRtc::kVrt);
  rtc_.SetBatteryBad(true);
  EXPECT_EQ(Read(CmosRtc::kRegD), 0x00);
}

// Each row injects one fault, writes one register and checks what a read returns. In the stuck row
// 0Fh loses bit 0 and gains bit 7, giving 8Eh; the ignored write leaves the initial 00h.
TEST_F(CmosRtcTest, FaultsChangeWhatTheProgramSees) {
  struct Case {
    const char* name;
    std::function<void(CmosRtc&)> inject;
    uint8_t reg;
    uint8_t write;
    uint8_t expectReg;
    uint8_t expect;
  } cases[] = {
      {"absent", [](CmosRtc& r) { r.SetAbsent(true); }, 0x20, 0x55, 0x20, 0xFF},
      {"alias 10h/12h", [](CmosRtc& r) { r.SetAlias10to12(true); }, 0x10, 0x34, 0x12, 0x34},
      {"writes ignored", [](CmosRtc& r) { r.SetWriteIgnored(true); }, 0x21, 0x55, 0x21, 0x00},
      {"stuck bits", [](CmosRtc& r) { r.SetStuckBits(0x22, 0x01, 0x80); }, 0x22, 0x0F, 0x22, 0x8E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clock clock;
    Ports ports(clock);
    // The interrupt callback is empty here, which the device allows by testing it before the call.
    CmosRtc rtc(ports, clock, CmosKind::kAt, {});
    c.inject(rtc);
    ports.Out(0x70, c.reg);
    ports.Out(0x71, c.write);
    ports.Out(0x70, c.expectReg);
    EXPECT_EQ(ports.In(0x71), c.expect);
    // One entry, because the index writes to port 70h are not logged.
    EXPECT_EQ(rtc.writeLog().size(), 1u) << "the attempt is logged either way";
  }
}

TEST_F(CmosRtcTest, AliasFaultMakesTheTwoRegistersOverwriteEachOther) {
  rtc_.SetAlias10to12(true);
  Write(0x10, 0x24);
  // Both writes land in cell 10h, so the later value wins at either index, while 11h beside it is
  // untouched.
  Write(0x12, 0xF0);
  EXPECT_EQ(Read(0x10), 0xF0);
  EXPECT_EQ(Read(0x11), 0x00);
}

TEST(CmosRtcNoneTest, OnlyTheNmiLatchOrNothing) {
  Clock clock;
  Ports ports(clock);
  {
    // Scoped so that its port claim is gone before the second device is checked.
    CmosRtc rtc(ports, clock, CmosKind::kNone, {});
    ports.Out(0x70, 0x80);
    // The latch works although there is no CMOS behind it.
    EXPECT_TRUE(rtc.NmiMasked());
    ports.Out(0x71, 0x12);
    EXPECT_EQ(ports.In(0x71), 0xFF);
    EXPECT_TRUE(rtc.Save().empty());
    EXPECT_EQ(clock.NextEventTime(), UINT64_MAX);
  }
  // Without port 70h the constructor returns before it claims anything.
  CmosRtc xt(ports, clock, CmosKind::kNone, {}, /*hasPort70=*/false);
  EXPECT_FALSE(ports.Claimed(0x70));
  EXPECT_FALSE(ports.Claimed(0x71));
}

TEST_F(CmosRtcTest, WriteLogKeepsTheLatestWrites) {
  for (int i = 0; i < 1100; ++i) Write(0x20, uint8_t(i));
  ASSERT_EQ(rtc_.writeLog().size(), CmosRtc::kWriteLogSize);
  EXPECT_EQ(rtc_.writeLog().back().value, uint8_t(1099));
  // Of 1100 writes the first 76 have been dropped, so the oldest entry left is write number 76.
  EXPECT_EQ(rtc_.writeLog().front().value, uint8_t(1100 - 1024));
  EXPECT_EQ(ports_.Claimed(0x74), false) << "no extended CMOS on the AT part";
}

TEST_F(Ps2CmosTest, ExtendedCmosDecodesElevenAddressBits) {
  ExtWrite(0x186, 0x08);
  EXPECT_EQ(ExtRead(0x186), 0x08);
  // 986h without bit 11 is 186h, so it reads the byte stored above.
  EXPECT_EQ(ExtRead(0x986), 0x08);
  ExtWrite(0x800, 0x77);
  EXPECT_EQ(ExtRead(0x000), 0x77);
  EXPECT_EQ(rtc_.Extended(0), 0x77);
  // The limit is the first address that refuses writes: 3FFh is still stored, and 400h keeps its
  // initial 0.
  rtc_.SetExtendedWritableLimit(0x400);
  ExtWrite(0x3FF, 0x01);
  ExtWrite(0x400, 0x01);
  EXPECT_EQ(ExtRead(0x3FF), 0x01);
  EXPECT_EQ(ExtRead(0x400), 0x00);
  // On the AT part these two indexes would share a cell and the second write would replace the
  // first.
  Write(0x50, 0x12);
  Write(0x10, 0x34);
  EXPECT_EQ(Read(0x50), 0x12) << "the PS/2 part has 128 cells";
}

TEST_F(Ps2CmosTest, SaveLoadRoundTripAndRejectsBadImages) {
  Write(0x10, 0x40);
  Write(0x2E, 0x01);
  // 7Fh is the last standard cell and 7FFh the last extended byte, so a copy that ends early would
  // show.
  Write(0x7F, 0x99);
  ExtWrite(0x7FF, 0xA5);
  std::vector<uint8_t> image = rtc_.Save();

  Clock clock;
  Ports ports(clock);
  CmosRtc copy(ports, clock, CmosKind::kPs2, {});
  ASSERT_TRUE(copy.Load(image));
  EXPECT_EQ(copy.Register(0x10), 0x40);
  EXPECT_EQ(copy.Register(0x2E), 0x01);
  EXPECT_EQ(copy.Register(0x7F), 0x99);
  EXPECT_EQ(copy.Extended(0x7FF), 0xA5);
  // Saving again compares the whole image, header and clock cells included, not just the bytes
  // sampled above.
  EXPECT_EQ(copy.Save(), image);

  std::vector<uint8_t> shortImage(image.begin(), image.end() - 1);
  std::vector<uint8_t> badMagic = image;
  badMagic[0] ^= 0xFF;
  std::vector<uint8_t> longImage = image;
  longImage.push_back(0);
  Clock atClock;
  Ports atPorts(atClock);
  CmosRtc at(atPorts, atClock, CmosKind::kAt, {});
  std::vector<uint8_t> atImage = at.Save();
  // Between them the images fail on size and on magic. The empty one shows that the size is
  // checked before any byte is read.
  for (const auto& bad : {shortImage, badMagic, longImage, atImage, std::vector<uint8_t>{}}) {
    EXPECT_FALSE(copy.Load(bad));
  }
  EXPECT_EQ(copy.Register(0x10), 0x40) << "a rejected image changes nothing";
  EXPECT_FALSE(at.Load(image)) << "PS/2 image into an AT part";
  // The same image that the PS/2 part refused is accepted by its own kind.
  EXPECT_TRUE(at.Load(atImage));
}

}  // namespace
}  // namespace pc
