/*
 * Drives PosRegisters through its ports and checks the result there and through the public
 * accessors. GoogleTest builds a new fixture for each test, so option bytes changed by one do not
 * reach the next.
 */
#include "pc/devices/pos.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

class PosTest : public ::testing::Test {
 protected:
  // Slot 0 starts enabled, slot 1 is empty, and slot 2 holds a card with its enable bit clear.
  PosTest()
      : ports_(clock_),
        pos_(ports_, {McaSlot{0x8EFE, {0x01, 0x22, 0x33, 0x44}}, McaSlot{}, McaSlot{0xDDFF, {0x00, 0, 0, 0}}}) {}
  uint16_t IdInSetup(uint8_t slot) {
    ports_.Out(0x96, uint8_t(0x08 | slot));
    uint16_t id = uint16_t(ports_.In(0x100) | (ports_.In(0x101) << 8));
    ports_.Out(0x96, 0x00);
    return id;
  }
  Clock clock_;
  Ports ports_;
  PosRegisters pos_;
};

TEST_F(PosTest, SlotSelectionGivesEachSlotsId) {
  struct Case {
    uint8_t slot;
    uint16_t id;
  } cases[] = {{0, 0x8EFE}, {1, 0xFFFF}, {2, 0xDDFF}, {5, 0xFFFF}, {7, 0xFFFF}};
  // Slots 5 and 7 lie past the end of the list and read like an empty one.
  for (const auto& c : cases) EXPECT_EQ(IdInSetup(c.slot), c.id) << int(c.slot);
}

TEST_F(PosTest, OptionBytesOnlyInSetup) {
  EXPECT_EQ(ports_.In(0x100), 0xFF) << "nothing in setup";
  ports_.Out(0x96, 0x08);
  EXPECT_EQ(ports_.In(0x103), 0x22);
  ports_.Out(0x102, 0x00);
  ports_.Out(0x105, 0x99);
  ports_.Out(0x100, 0x00);  // id registers are read-only
  EXPECT_EQ(ports_.In(0x100), 0xFE);
  EXPECT_FALSE(pos_.CardEnabled(0));
  EXPECT_EQ(pos_.slots()[0].pos[3], 0x99);
  ports_.Out(0x96, 0x00);
  ports_.Out(0x102, 0x01);  // out of setup: ignored
  EXPECT_FALSE(pos_.CardEnabled(0));
  ports_.Out(0x96, 0x0A);
  ports_.Out(0x102, 0x01);
  EXPECT_TRUE(pos_.CardEnabled(2));
}

TEST_F(PosTest, SystemBoardSetupTakesPrecedence) {
  ports_.Out(0x96, 0x08);
  // Bit 7 clear selects the board although 96h still enables slot 0; 100h then reads FFh, as the
  // board has no id.
  ports_.Out(0x94, 0x7F);
  EXPECT_EQ(ports_.In(0x100), 0xFF);
  ports_.Out(0x102, 0xA5);
  EXPECT_EQ(ports_.In(0x102), 0xA5);
  ports_.Out(0x94, 0xFF);
  EXPECT_EQ(ports_.In(0x102), 0x01) << "back to the slot's own option byte";
}

}  // namespace
}  // namespace pc
