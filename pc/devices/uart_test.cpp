#include "pc/devices/uart.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/core/clock.h"
#include "pc/core/ports.h"
#include "pc/lines/wrap_plug.h"

namespace pc {
namespace {

constexpr uint16_t kBase = 0x3F8;
constexpr uint16_t RBR = kBase, THR = kBase, DLL = kBase, IER = kBase + 1, DLM = kBase + 1, IIR = kBase + 2,
                   FCR = kBase + 2, LCR = kBase + 3, MCR = kBase + 4, LSR = kBase + 5, MSR = kBase + 6,
                   SCR = kBase + 7;

// A line that records what the UART puts on it.
class RecordingLine : public SerialLine {
 public:
  struct Sent {
    uint8_t byte;
    Ticks at;
  };
  explicit RecordingLine(Clock& clock) : clock_(clock) {}
  void Attach(SerialEndpoint* e) override { endpoint = e; }
  void Transmit(uint8_t b) override { sent.push_back({b, clock_.Now()}); }
  void SetControl(LineControl c) override { controls.push_back(c); }

  SerialEndpoint* endpoint = nullptr;
  std::vector<Sent> sent;
  std::vector<LineControl> controls;

 private:
  Clock& clock_;
};

class UartTest : public ::testing::Test {
 protected:
  explicit UartTest(UartKind kind = UartKind::k16450)
      : ports_(clock_), uart_(ports_, clock_, kBase, kind, [this](bool up) {
          irq_ = up;
          if (up) ++rises_;
        }) {
    uart_.Attach(&line_);
  }
  uint8_t In(uint16_t p) { return ports_.In(p); }
  void Out(uint16_t p, uint8_t v) { ports_.Out(p, v); }
  void SetFormat(uint16_t divisor, uint8_t lcr) {
    Out(LCR, 0x80);
    Out(DLL, uint8_t(divisor));
    Out(DLM, uint8_t(divisor >> 8));
    Out(LCR, lcr);
  }
  // Runs virtual time to `t` (absolute).
  void RunTo(Ticks t) {
    if (t > clock_.Now()) clock_.Advance(t - clock_.Now());
  }

  Clock clock_{Speed::kInstant};
  Ports ports_;
  RecordingLine line_{clock_};
  Uart uart_;
  bool irq_ = false;
  int rises_ = 0;
};

class Uart16550Test : public UartTest {
 protected:
  Uart16550Test() : UartTest(UartKind::k16550) {}
};

TEST(UartChipTest, EachChipAnswersItsOwnProbes) {
  struct Case {
    UartKind kind;
    uint8_t scratchRead;  // after writing 55h
    uint8_t iirAfterFcr;  // after writing FCR 01h
  } cases[] = {
      {UartKind::k8250, 0xFF, 0x01},
      {UartKind::k16450, 0x55, 0x01},
      {UartKind::k16550, 0x55, 0xC1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Clock clock;
    Ports ports(clock);
    Uart u(ports, clock, kBase, c.kind, {});
    // Reset state: the inventory's probe wants IIR bits 3-7 clear.
    EXPECT_EQ(ports.In(IER), 0x00);
    EXPECT_EQ(ports.In(IIR), 0x01);
    EXPECT_EQ(ports.In(LCR), 0x00);
    EXPECT_EQ(ports.In(MCR), 0x00);
    EXPECT_EQ(ports.In(LSR), 0x60);
    EXPECT_EQ(ports.In(MSR), 0x00);
    ports.Out(SCR, 0x55);
    EXPECT_EQ(ports.In(SCR), c.scratchRead);
    ports.Out(FCR, 0x01);
    EXPECT_EQ(ports.In(IIR), c.iirAfterFcr);
    ports.Out(FCR, 0x00);
    EXPECT_EQ(ports.In(IIR), 0x01);
  }
}

TEST_F(UartTest, DlabSwitchesOffsetsZeroAndOneToTheDivisorLatch) {
  Out(LCR, 0x83);
  Out(DLL, 0x30);
  Out(DLM, 0x01);
  EXPECT_EQ(In(DLL), 0x30);
  EXPECT_EQ(In(DLM), 0x01);
  EXPECT_EQ(In(LCR), 0x83);
  Out(LCR, 0x03);
  // IER keeps only its four enable bits; the divisor stays latched.
  Out(IER, 0xFF);
  EXPECT_EQ(In(IER), 0x0F);
  Out(IER, 0x00);
  EXPECT_EQ(uart_.Divisor(), 0x130u);
  EXPECT_TRUE(line_.sent.empty());  // writing DLL sent nothing
  Out(MCR, 0xFF);
  EXPECT_EQ(In(MCR), 0x1F);
}

TEST_F(UartTest, CharacterTimeFollowsDivisorAndFormat) {
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    double us;  // start + data + parity + stop bits at 1.8432 MHz / 16 / divisor
  } cases[] = {
      {12, 0x03, 1041.667},       // 9600 8N1: 10 bits
      {48, 0x1A, 4166.667},       // 2400 7E1: 10 bits
      {384, 0x07, 36666.667},     // 300 8N2: 11 bits
      {1, 0x04, 65.104},          // 115200 5 bits with 1.5 stop bits: 7.5 bits
      {1, 0x0F, 104.167},         // 115200 8O2: 12 bits
      {0, 0x03, 5688888.9},       // divisor 0 is 65536
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divisor);
    SetFormat(c.divisor, c.lcr);
    line_.sent.clear();
    const Ticks start = clock_.Now();
    Out(THR, 0x41);
    const Ticks written = clock_.Now();  // the OUT itself costs bus time
    ASSERT_TRUE(line_.sent.empty());     // not before the last bit has left
    RunTo(written + Clock::FromUs(uint64_t(c.us * 1.1)));
    ASSERT_EQ(line_.sent.size(), 1u);
    const double us = double(line_.sent[0].at - start) * 1e6 / double(kOscHz);
    EXPECT_NEAR(us, c.us, 1.0 + double(written - start) * 1e6 / double(kOscHz));
    EXPECT_EQ(uart_.CharacterTicks(), Ticks(c.us * double(kOscHz) / 1e6 + 0.5));
  }
}

// Characters that reach a UART still at its reset rate (divisor 0: seconds
// a character) must not hold back the ones after the program sets its rate.
TEST_F(UartTest, SettingTheRateRestartsAReceiverBusyAtTheResetRate) {
  for (uint8_t b : {0x52, 0x49, 0x4E, 0x47}) line_.endpoint->Receive(b);
  EXPECT_EQ(In(LSR) & 0x01, 0x01);  // the first is in at once
  EXPECT_EQ(In(RBR), 0x52 & 0x1F);  // five data bits at reset
  SetFormat(12, 0x03);              // 9600 8N1
  std::vector<uint8_t> got;
  const Ticks deadline = clock_.Now() + Clock::FromMs(10);
  while (clock_.Now() < deadline && got.size() < 3) {
    RunTo(clock_.Now() + Clock::FromUs(100));
    if (In(LSR) & 0x01) got.push_back(In(RBR));
  }
  EXPECT_EQ(got, (std::vector<uint8_t>{0x49, 0x4E, 0x47}));
}

TEST_F(UartTest, ThreAndTemtFollowTheShiftRegister) {
  SetFormat(12, 0x03);
  const Ticks c = uart_.CharacterTicks();
  Out(THR, 0x01);
  const Ticks t0 = clock_.Now();
  // THR moved straight into the idle shift register.
  EXPECT_EQ(In(LSR) & 0x60, 0x20);
  Out(THR, 0x02);
  EXPECT_EQ(In(LSR) & 0x60, 0x00);
  RunTo(t0 + c);
  EXPECT_EQ(In(LSR) & 0x60, 0x20);  // the second character is shifting
  RunTo(t0 + 2 * c + 10);
  EXPECT_EQ(In(LSR) & 0x60, 0x60);
  ASSERT_EQ(line_.sent.size(), 2u);
  EXPECT_EQ(line_.sent[0].byte, 0x01);
  EXPECT_EQ(line_.sent[1].byte, 0x02);
  EXPECT_GE(line_.sent[1].at - line_.sent[0].at, c);
}

TEST_F(UartTest, IirNamesTheHighestPriorityCauseAndEachReadClearsItsOwn) {
  SetFormat(12, 0x03);
  Out(IER, 0x0F);
  // A modem status change, a finished character (THRE), two received
  // characters (data and an overrun).
  line_.endpoint->SetStatus(LineStatus{true, false, false, false});
  Out(THR, 0x55);
  RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  line_.endpoint->Receive(0x11);
  RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  line_.endpoint->Receive(0x22);
  EXPECT_EQ(In(IIR), 0x06);  // line status
  EXPECT_EQ(In(LSR) & 0x03, 0x03);
  EXPECT_EQ(In(IIR), 0x04);  // received data
  EXPECT_EQ(In(RBR), 0x22);  // the overrun overwrote the first
  EXPECT_EQ(In(IIR), 0x02);  // THRE: this read acknowledges it
  EXPECT_EQ(In(IIR), 0x00);  // modem status
  EXPECT_EQ(In(MSR), 0x11);
  EXPECT_EQ(In(IIR), 0x01);
}

TEST_F(UartTest, ThreInterruptRaisedByEnablingItAndClearedByThrWrite) {
  SetFormat(12, 0x03);
  Out(IER, 0x02);
  EXPECT_EQ(In(IIR), 0x02);
  EXPECT_EQ(In(IIR), 0x01);
  Out(IER, 0x02);  // enabling it again while THR is empty raises it again
  EXPECT_EQ(In(IIR), 0x02);
  Out(IER, 0x02);
  Out(THR, 0x41);  // goes straight to the shift register: THR empty again
  EXPECT_EQ(In(IIR), 0x02);
  Out(THR, 0x42);  // waits in THR
  EXPECT_EQ(In(IIR), 0x01);
  RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  EXPECT_EQ(In(IIR), 0x02);
}

TEST_F(UartTest, LsrReadClearsOverrunButNotDataReady) {
  SetFormat(12, 0x03);
  line_.endpoint->Receive(0x31);
  RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  line_.endpoint->Receive(0x32);
  EXPECT_EQ(In(LSR), 0x63);
  EXPECT_EQ(In(LSR), 0x61);
  EXPECT_EQ(In(RBR), 0x32);
  EXPECT_EQ(In(LSR), 0x60);
  EXPECT_EQ(In(RBR), 0x32);  // an empty RBR keeps its last character
}

TEST_F(Uart16550Test, FifoKeepsSixteenAndLosesTheSeventeenth) {
  SetFormat(1, 0x03);
  Out(FCR, 0x07);
  for (int i = 0; i < 17; ++i) {
    line_.endpoint->Receive(uint8_t(i));
    RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  }
  EXPECT_EQ(In(LSR) & 0x03, 0x03);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(In(RBR), i);
  EXPECT_EQ(In(LSR) & 0x03, 0x00);
}

TEST_F(Uart16550Test, ReceivedDataInterruptAtTheTriggerLevelTimeOutBelowIt) {
  for (uint8_t bits : {0, 1, 2, 3}) {
    const int level = std::vector<int>{1, 4, 8, 14}[bits];
    SCOPED_TRACE(level);
    SetFormat(1, 0x03);
    Out(FCR, uint8_t(0x07 | bits << 6));
    Out(IER, 0x01);
    // The last level's final character still holds the receiver for one
    // character time; start each level with it idle.
    RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
    for (int i = 0; i < level - 1; ++i) {
      line_.endpoint->Receive(uint8_t(i));
      RunTo(clock_.Now() + uart_.CharacterTicks());
    }
    // Below the trigger level and before the time-out: nothing yet.
    EXPECT_EQ(In(IIR), 0xC1);
    line_.endpoint->Receive(0x7F);
    EXPECT_EQ(In(IIR), 0xC4);
    EXPECT_EQ(In(RBR), level == 1 ? 0x7F : 0x00);
    if (level > 1) {
      // Under the level: four character times of quiet give the time-out.
      EXPECT_EQ(In(IIR), 0xC1);
      RunTo(clock_.Now() + 4 * uart_.CharacterTicks() + 1);
      EXPECT_EQ(In(IIR), 0xCC);
      In(RBR);
      EXPECT_EQ(In(IIR), 0xC1);  // the read restarts the time-out
    }
    Out(IER, 0x00);
  }
}

TEST_F(Uart16550Test, TransmitFifoTakesSixteenBytesBeforeThreDrops) {
  SetFormat(12, 0x03);
  Out(FCR, 0x01);
  for (int i = 0; i < 20; ++i) Out(THR, uint8_t(i));  // 1 shifting + 16 queued, 3 lost
  EXPECT_EQ(In(LSR) & 0x60, 0x00);
  RunTo(clock_.Now() + 18 * uart_.CharacterTicks());
  EXPECT_EQ(In(LSR) & 0x60, 0x60);
  ASSERT_EQ(line_.sent.size(), 17u);
  EXPECT_EQ(line_.sent.back().byte, 16);
}

TEST_F(UartTest, MsrDeltasFollowTheInputs) {
  struct Step {
    LineStatus in;
    uint8_t msr;  // first read: status bits and deltas; a second read shows no deltas
  } steps[] = {
      {{true, false, false, false}, 0x11},   // CTS up: DCTS
      {{true, true, false, false}, 0x32},    // DSR up: DDSR
      {{true, true, true, false}, 0x70},     // RI up: no delta on the leading edge
      {{true, true, false, false}, 0x34},    // RI down: TERI
      {{true, true, false, true}, 0xB8},     // DCD up: DDCD
      {{false, false, false, false}, 0x0B},  // all down
  };
  for (const auto& s : steps) {
    line_.endpoint->SetStatus(s.in);
    EXPECT_EQ(In(MSR), s.msr);
    EXPECT_EQ(In(MSR), s.msr & 0xF0);
  }
}

TEST_F(UartTest, ModemControlAndBreakReachTheLine) {
  line_.controls.clear();
  Out(MCR, 0x01);
  Out(MCR, 0x03);
  Out(MCR, 0x0B);  // OUT2 is not on the connector: no change
  Out(LCR, 0x43);
  ASSERT_EQ(line_.controls.size(), 3u);
  EXPECT_EQ(line_.controls[0], (LineControl{true, false, false}));
  EXPECT_EQ(line_.controls[1], (LineControl{true, true, false}));
  EXPECT_EQ(line_.controls[2], (LineControl{true, true, true}));
}

TEST_F(UartTest, LoopModeTurnsTheChipOnItself) {
  SetFormat(12, 0x03);
  Out(MCR, 0x0B);
  Out(IER, 0x01);
  line_.controls.clear();
  Out(MCR, 0x1B);  // LOOP with DTR, RTS, OUT2
  // The line sees marking and inactive outputs.
  ASSERT_EQ(line_.controls.size(), 1u);
  EXPECT_EQ(line_.controls[0], LineControl{});
  // MCR outputs come back on the MSR inputs.
  EXPECT_EQ(In(MSR) & 0xF0, 0xB0);  // DTR->DSR, RTS->CTS, OUT2->DCD
  Out(MCR, 0x14);                   // OUT1 only
  EXPECT_EQ(In(MSR) & 0xF0, 0x40);  // OUT1->RI
  Out(MCR, 0x1B);
  In(MSR);
  // TX feeds RX after one character time; the line hears nothing.
  Out(THR, 0xA5);
  RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  EXPECT_TRUE(line_.sent.empty());
  EXPECT_EQ(In(LSR) & 0x01, 0x01);
  // The cause is there, but the interrupt output stays inactive.
  EXPECT_EQ(In(IIR), 0x04);
  EXPECT_FALSE(irq_);
  // A character from the line is not heard in LOOP mode.
  line_.endpoint->Receive(0x33);
  EXPECT_EQ(In(RBR), 0xA5);
  EXPECT_EQ(In(LSR) & 0x01, 0x00);
  Out(THR, 0x5A);
  RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  Out(MCR, 0x0B);  // out of LOOP mode: the waiting interrupt reaches the PIC
  EXPECT_TRUE(irq_);
  EXPECT_EQ(In(RBR), 0x5A);
  EXPECT_FALSE(irq_);
}

TEST_F(UartTest, LoopModeMasksDataToTheWordLength) {
  SetFormat(12, 0x00);  // 5 data bits
  Out(MCR, 0x10);
  Out(THR, 0xFF);
  RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  EXPECT_EQ(In(RBR), 0x1F);
}

TEST_F(UartTest, IrqNeedsOut2NoLoopAnEnableAndACause) {
  struct Case {
    uint8_t mcr, ier;
    bool data;
    bool irq;
  } cases[] = {
      {0x08, 0x01, true, true},   {0x00, 0x01, true, false}, {0x18, 0x01, true, false},
      {0x08, 0x00, true, false},  {0x08, 0x01, false, false}, {0x08, 0x0E, true, false},
      {0x0B, 0x0F, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.mcr) << " " << int(c.ier) << " " << c.data);
    Out(MCR, 0x00);
    Out(IER, 0x00);
    while (In(LSR) & 0x01) In(RBR);
    In(MSR);
    if (c.data) {
      RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
      line_.endpoint->Receive(0x44);
    }
    Out(IER, c.ier);
    In(IIR);  // acknowledges THRE, which ier 0Eh would otherwise show
    Out(MCR, c.mcr);
    In(MSR);  // and the deltas the MCR change made in LOOP mode
    EXPECT_EQ(irq_, c.irq);
    EXPECT_EQ(uart_.IrqAsserted(), c.irq);
  }
}

TEST_F(UartTest, IrqRisesAgainForEachNewCause) {
  SetFormat(12, 0x03);
  Out(MCR, 0x08);
  Out(IER, 0x01);
  line_.endpoint->Receive(0x01);
  EXPECT_EQ(rises_, 1);
  In(RBR);
  EXPECT_FALSE(irq_);
  RunTo(clock_.Now() + uart_.CharacterTicks());
  line_.endpoint->Receive(0x02);
  EXPECT_EQ(rises_, 2);
}

TEST_F(UartTest, IncomingCharactersAreClockedInAtTheUartsRate) {
  SetFormat(12, 0x03);
  const Ticks c = uart_.CharacterTicks();
  for (uint8_t b : {0x61, 0x62, 0x63}) EXPECT_TRUE(line_.endpoint->Receive(b));
  const Ticks t0 = clock_.Now();
  EXPECT_EQ(In(RBR), 0x61);  // an idle receiver takes the first at once
  EXPECT_EQ(In(LSR) & 0x01, 0x00);
  RunTo(t0 + c);
  EXPECT_EQ(In(RBR), 0x62);
  RunTo(t0 + 2 * c);
  EXPECT_EQ(In(RBR), 0x63);
  EXPECT_EQ(uart_.inputQueued(), 0u);
}

TEST_F(UartTest, InputQueueIsBounded) {
  SetFormat(12, 0x03);
  size_t taken = 0;
  while (taken < 2 * Uart::kInputQueue && line_.endpoint->Receive(0x20)) ++taken;
  // One went straight into RBR; the queue holds the rest.
  EXPECT_EQ(taken, Uart::kInputQueue + 1);
}

TEST_F(UartTest, UnpacedCharactersMoveWithoutDelayAndWaitForRoom) {
  uart_.SetPaced(false);
  SetFormat(0x180, 0x03);
  Out(THR, 0x41);
  Out(THR, 0x42);
  ASSERT_EQ(line_.sent.size(), 2u);
  EXPECT_EQ(In(LSR) & 0x60, 0x60);
  for (uint8_t b : {1, 2, 3}) line_.endpoint->Receive(b);
  // Nothing overruns: the next character comes in as RBR is read.
  EXPECT_EQ(In(LSR), 0x61);
  EXPECT_EQ(In(RBR), 1);
  EXPECT_EQ(In(RBR), 2);
  EXPECT_EQ(In(RBR), 3);
  EXPECT_EQ(In(LSR), 0x60);
}

TEST_F(UartTest, WrapPlugReturnsCharactersAndLoopsControlToStatus) {
  WrapPlug plug;
  uart_.Attach(&plug);
  SetFormat(12, 0x03);
  Out(MCR, 0x01);
  EXPECT_EQ(In(MSR) & 0xF0, 0xE0);  // DTR -> DSR, RI, DCD
  Out(MCR, 0x03);
  EXPECT_EQ(In(MSR) & 0xF0, 0xF0);  // RTS -> CTS
  Out(THR, 0x5C);
  RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  EXPECT_EQ(In(LSR) & 0x01, 0x01);
  EXPECT_EQ(In(RBR), 0x5C);
  uart_.Attach(nullptr);
  EXPECT_EQ(In(MSR) & 0xF0, 0x00);  // unplugged: every input low
}

TEST_F(UartTest, AbsentChipReadsFloatingBus) {
  uart_.SetAbsent(true);
  for (uint16_t p = kBase; p < kBase + 8; ++p) EXPECT_EQ(In(p), 0xFF);
  Out(MCR, 0x0B);
  Out(THR, 0x41);
  uart_.SetAbsent(false);
  EXPECT_EQ(In(MCR), 0x00);
  EXPECT_TRUE(line_.sent.empty());
}

TEST_F(UartTest, BrokenLoopbackLosesOrGarblesData) {
  SetFormat(12, 0x03);
  Out(MCR, 0x10);
  uart_.SetLoopbackLost(true);
  Out(THR, 0x40);
  RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  EXPECT_EQ(In(LSR) & 0x01, 0x00);
  uart_.SetLoopbackLost(false);
  uart_.SetLoopbackGarbled(true);
  Out(THR, 0x40);
  RunTo(clock_.Now() + uart_.CharacterTicks() + 1);
  EXPECT_EQ(In(RBR), 0x41);
}

TEST_F(UartTest, BrokenIrqLineNeverReachesThePic) {
  uart_.SetIrqBroken(true);
  Out(MCR, 0x08);
  Out(IER, 0x02);
  EXPECT_EQ(In(IIR), 0x02);
  EXPECT_FALSE(irq_);
  EXPECT_EQ(rises_, 0);
}

}  // namespace
}  // namespace pc
