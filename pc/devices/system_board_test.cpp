#include "pc/devices/system_board.h"

#include <gtest/gtest.h>

#include <memory>

namespace pc {
namespace {

struct BoardRig {
  explicit BoardRig(bool isXt, bool port92 = false) {
    ports.SetCostClocks(0);
    board = std::make_unique<SystemBoard>(
        ports, clock, pit, speaker, isXt, port92, [this](bool on) { a20 = on; },
        [this] { ++nmis; }, [this] { return cmosNmiMask; }, [this] { ++resets; },
        [this] { ++acks; });
  }
  Clock clock;
  Ports ports{clock};
  Pit pit{ports, clock, nullptr};
  Speaker speaker{pit, clock};
  bool a20 = false;
  int nmis = 0, resets = 0, acks = 0;
  bool cmosNmiMask = false;
  std::unique_ptr<SystemBoard> board;
};

TEST(SystemBoard, ParityLatchAndNmiMasking) {
  const struct {
    bool xt;
    uint8_t port61;   // the check-enable bits as written
    bool nmiMasked;   // AT: port 70h bit 7; XT: A0h bit 7 clear
    bool latched, nmi;
  } cases[] = {
      {false, 0x00, false, true, true},   // AT, parity checked, NMI open
      {false, 0x00, true, true, false},   // AT, NMI masked at 70h: latch only
      {false, 0x04, false, false, false}, // AT, parity check disabled
      {true, 0x00, false, true, true},    // XT, NMI enabled at A0h
      {true, 0x00, true, true, false},    // XT, NMI mask register clear
      {true, 0x10, false, false, false},  // XT, parity check disabled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "xt=" << c.xt << " 61h=" << int(c.port61));
    BoardRig r(c.xt);
    r.cmosNmiMask = c.nmiMasked;
    if (c.xt) r.ports.Out(0xA0, c.nmiMasked ? 0x00 : 0x80);
    r.ports.Out(0x61, c.port61);
    r.board->ParityError(0x12345);
    EXPECT_EQ(r.board->lastParityAddress(), 0x12345u);
    EXPECT_EQ(r.nmis, c.nmi ? 1 : 0);
    const uint8_t status = r.ports.In(c.xt ? 0x62 : 0x61);
    EXPECT_EQ((status & 0x80) != 0, c.latched);
    // Writing the disable bit clears the latch.
    r.ports.Out(0x61, uint8_t(c.port61 | (c.xt ? 0x30 : 0x0C)));
    EXPECT_EQ(r.ports.In(c.xt ? 0x62 : 0x61) & 0xC0, 0);
  }
}

TEST(SystemBoard, AtPort61StatusBits) {
  BoardRig r(false);
  r.ports.Out(0x61, 0xF3);  // the upper bits are read-only
  EXPECT_EQ(r.ports.In(0x61) & 0xCF, 0x03);
  EXPECT_EQ(r.board->port61(), 0x03);
  // The refresh bit flips every 15.085 us.
  const uint8_t first = r.ports.In(0x61) & 0x10;
  r.clock.Advance(Clock::FromUs(15) + 2);
  EXPECT_NE(r.ports.In(0x61) & 0x10, first);
  r.clock.Advance(216);
  EXPECT_EQ(r.ports.In(0x61) & 0x10, first);
  // Bit 5 follows timer 2's OUT: mode 0 drops it until terminal count.
  r.ports.Out(0x43, 0xB0);
  r.ports.Out(0x42, 10);
  r.ports.Out(0x42, 0);
  EXPECT_EQ(r.ports.In(0x61) & 0x20, 0);
  r.clock.Advance(12 * 20);
  EXPECT_EQ(r.ports.In(0x61) & 0x20, 0x20);
}

TEST(SystemBoard, XtPpiSwitchesAndKeyboardClear) {
  BoardRig r(true);
  r.board->SetXtSwitches(0x6D);
  r.ports.Out(0x61, 0x00);
  EXPECT_EQ(r.ports.In(0x62) & 0x0F, 0x0D);
  r.ports.Out(0x61, 0x08);
  EXPECT_EQ(r.ports.In(0x62) & 0x0F, 0x06);
  EXPECT_EQ(r.ports.In(0x61), 0x08);  // port B reads back as written
  r.ports.Out(0x61, 0x88);
  r.ports.Out(0x61, 0x08);
  EXPECT_EQ(r.acks, 1);  // one pulse, one acknowledge
  EXPECT_FALSE(r.ports.Claimed(0x92));
}

TEST(SystemBoard, Port92GatesA20AndResets) {
  BoardRig r(false, true);
  r.ports.Out(0x92, 0x02);
  EXPECT_TRUE(r.a20);
  EXPECT_EQ(r.ports.In(0x92), 0x02);
  r.ports.Out(0x92, 0x03);
  EXPECT_EQ(r.resets, 1);
  r.ports.Out(0x92, 0x00);
  EXPECT_FALSE(r.a20);
  EXPECT_EQ(r.resets, 1);
  BoardRig at(false);
  EXPECT_FALSE(at.ports.Claimed(0x92));
  EXPECT_FALSE(at.ports.Claimed(0x62));
}

}  // namespace
}  // namespace pc
