#include "pc/devices/pic.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

struct PicRig {
  explicit PicRig(bool slave) : pic(ports, slave) {}
  // The initialisation POST performs: vectors 08h and 70h, cascade on IR2.
  void Init(uint8_t masterMask, uint8_t slaveMask) {
    const bool slave = pic.hasSlave();
    ports.Out(0x20, slave ? 0x11 : 0x13);
    ports.Out(0x21, 0x08);
    if (slave) ports.Out(0x21, 0x04);
    ports.Out(0x21, 0x01);
    ports.Out(0x21, masterMask);
    if (slave) {
      ports.Out(0xA0, 0x11);
      ports.Out(0xA1, 0x70);
      ports.Out(0xA1, 0x02);
      ports.Out(0xA1, 0x01);
      ports.Out(0xA1, slaveMask);
    }
  }
  Clock clock;
  Ports ports{clock};
  PicPair pic;
};

TEST(Pic, PowerOnMasksEverythingButLatchesRequests) {
  PicRig r(false);
  EXPECT_EQ(r.ports.In(0x21), 0xFF);
  r.pic.RaiseIrq(1);
  r.pic.LowerIrq(1);
  EXPECT_FALSE(r.pic.IntrAsserted());
  EXPECT_EQ(r.pic.irr(), 0x02);
  r.ports.Out(0x21, 0xFD);  // unmask IRQ1: the latched edge is delivered
  ASSERT_TRUE(r.pic.IntrAsserted());
  EXPECT_EQ(r.pic.Acknowledge(), 0x09);
  EXPECT_EQ(r.pic.isr(), 0x02);
  EXPECT_EQ(r.pic.irr(), 0x00);
}

TEST(Pic, FullyNestedPriorityAndEoi) {
  PicRig r(false);
  r.Init(0x00, 0xFF);
  r.pic.RaiseIrq(5);
  r.pic.RaiseIrq(3);
  EXPECT_EQ(r.pic.Acknowledge(), 0x0B);  // IRQ3 outranks IRQ5
  // IRQ5 waits while IRQ3 is in service; IRQ3 again waits for its own EOI.
  r.pic.RaiseIrq(3);
  EXPECT_FALSE(r.pic.IntrAsserted());
  // A higher line nests inside.
  r.pic.RaiseIrq(0);
  ASSERT_TRUE(r.pic.IntrAsserted());
  EXPECT_EQ(r.pic.Acknowledge(), 0x08);
  EXPECT_EQ(r.pic.isr(), 0x09);
  r.ports.Out(0x20, 0x20);  // non-specific EOI ends the highest: IRQ0
  EXPECT_EQ(r.pic.isr(), 0x08);
  EXPECT_FALSE(r.pic.IntrAsserted());
  r.ports.Out(0x20, 0x63);  // specific EOI for IRQ3
  EXPECT_EQ(r.pic.isr(), 0x00);
  EXPECT_EQ(r.pic.Acknowledge(), 0x0B);  // the second IRQ3 edge
  r.ports.Out(0x20, 0x20);
  EXPECT_EQ(r.pic.Acknowledge(), 0x0D);
}

TEST(Pic, MaskedLineDoesNotBlockLowerOnes) {
  PicRig r(false);
  r.Init(0x01, 0xFF);  // IRQ0 masked
  r.pic.RaiseIrq(0);
  r.pic.RaiseIrq(4);
  EXPECT_EQ(r.pic.Acknowledge(), 0x0C);
  EXPECT_EQ(r.pic.irr(), 0x01);
}

TEST(Pic, Ocw3SelectsIrrOrIsrAndInitResets) {
  PicRig r(false);
  r.Init(0xFF, 0xFF);
  r.pic.RaiseIrq(6);
  r.ports.Out(0x21, 0x00);
  r.pic.RaiseIrq(7);
  r.pic.Acknowledge();
  r.ports.Out(0x20, 0x0A);
  EXPECT_EQ(r.ports.In(0x20), 0x80);  // IRR: IRQ7 waits
  r.ports.Out(0x20, 0x0B);
  EXPECT_EQ(r.ports.In(0x20), 0x40);  // ISR: IRQ6
  EXPECT_EQ(r.ports.In(0x20), 0x40);  // the selection sticks
  r.Init(0x00, 0xFF);                 // ICW1 clears the state
  EXPECT_EQ(r.pic.isr(), 0x00);
  EXPECT_EQ(r.pic.irr(), 0x00);
}

TEST(Pic, CascadeRanksSlaveAtIrq2) {
  PicRig r(true);
  r.Init(0x00, 0x00);
  r.pic.RaiseIrq(12);
  r.pic.RaiseIrq(3);
  EXPECT_EQ(r.ports.In(0x20) & 0x04, 0x04);  // the slave's request shows on IR2
  EXPECT_EQ(r.pic.Acknowledge(), 0x74);
  EXPECT_EQ(r.pic.isr(false), 0x04);
  EXPECT_EQ(r.pic.isr(true), 0x10);
  EXPECT_FALSE(r.pic.IntrAsserted());  // IRQ3 is below IRQ2
  r.pic.RaiseIrq(8);  // a higher slave line still waits for the master's EOI
  EXPECT_FALSE(r.pic.IntrAsserted());
  r.pic.RaiseIrq(0);
  EXPECT_EQ(r.pic.Acknowledge(), 0x08);
  r.ports.Out(0x20, 0x20);  // EOI IRQ0
  r.ports.Out(0xA0, 0x20);  // the handler of IRQ12: slave first, then master
  r.ports.Out(0x20, 0x20);
  EXPECT_EQ(r.pic.Acknowledge(), 0x70);  // IRQ8 before IRQ3
  r.ports.Out(0xA0, 0x20);
  r.ports.Out(0x20, 0x20);
  EXPECT_EQ(r.pic.Acknowledge(), 0x0B);
}

TEST(Pic, BusIrq2ReachesIrq9OnAnAt) {
  PicRig r(true);
  r.Init(0x00, 0x00);
  r.pic.RaiseIrq(2);
  EXPECT_EQ(r.pic.Acknowledge(), 0x71);
}

TEST(Pic, SpuriousAcknowledgeAnswersIrq7) {
  PicRig r(true);
  r.Init(0x00, 0x00);
  EXPECT_EQ(r.pic.Acknowledge(), 0x0F);
  EXPECT_EQ(r.pic.isr(), 0x00);
}

TEST(Pic, SlavePortsExistOnlyWithASlave) {
  PicRig xt(false);
  EXPECT_FALSE(xt.ports.Claimed(0xA0));
  EXPECT_EQ(xt.ports.In(0xA1), 0xFF);
  PicRig at(true);
  EXPECT_EQ(at.ports.In(0xA1), 0xFF);  // power-on mask
  at.ports.Out(0xA1, 0x5A);
  EXPECT_EQ(at.ports.In(0xA1), 0x5A);
}

TEST(Pic, PollCommandActsAsAcknowledge) {
  PicRig r(false);
  r.Init(0x00, 0xFF);
  r.pic.RaiseIrq(5);
  r.ports.Out(0x20, 0x0C);
  EXPECT_EQ(r.ports.In(0x20), 0x85);
  EXPECT_EQ(r.pic.isr(), 0x20);
}

}  // namespace
}  // namespace pc
