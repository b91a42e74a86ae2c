#include "pc/devices/dma.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

struct DmaRig {
  explicit DmaRig(bool second) : dma(ports, second) {}
  void Write16(uint16_t port, uint16_t v) {
    ports.Out(port, uint8_t(v));
    ports.Out(port, uint8_t(v >> 8));
  }
  uint16_t Read16(uint16_t port) {
    uint8_t lo = ports.In(port);
    return uint16_t(lo | (ports.In(port) << 8));
  }
  Clock clock;
  Ports ports{clock};
  Dma dma;
};

TEST(Dma, FlipFlopOrdersAddressAndCountBytes) {
  DmaRig r(true);
  r.ports.Out(0x0C, 0);
  r.Write16(0x04, 0x1234);  // channel 2 address
  r.Write16(0x05, 0x01FF);  // channel 2 count
  EXPECT_EQ(r.dma.channel(2).baseAddr, 0x1234);
  EXPECT_EQ(r.dma.channel(2).curCount, 0x01FF);
  EXPECT_EQ(r.Read16(0x04), 0x1234);
  // A stray read leaves the flip-flop on the high byte until cleared.
  EXPECT_EQ(r.ports.In(0x05), 0xFF);
  EXPECT_EQ(r.ports.In(0x05), 0x01);
  r.ports.In(0x05);
  r.ports.Out(0x0C, 0);
  EXPECT_EQ(r.Read16(0x05), 0x01FF);
  // Second controller: even ports, its own flip-flop cleared at D8h.
  r.ports.Out(0xD8, 0);
  r.Write16(0xC4, 0xBEEF);  // channel 5 address
  EXPECT_EQ(r.dma.channel(5).curAddr, 0xBEEF);
  EXPECT_EQ(r.Read16(0xC4), 0xBEEF);
  EXPECT_EQ(r.ports.In(0xC5), 0xFF);
}

TEST(Dma, PageRegistersAndScratchLatches) {
  const struct {
    uint16_t port;
    int channel;  // -1: a scratch latch
  } pages[] = {{0x87, 0}, {0x83, 1}, {0x81, 2}, {0x82, 3}, {0x8B, 5}, {0x89, 6},
               {0x8A, 7}, {0x8F, 4}, {0x80, -1}, {0x84, -1}, {0x8C, -1}};
  DmaRig at(true);
  for (const auto& p : pages) {
    const uint8_t v = uint8_t(0x10 + p.port);
    at.ports.Out(p.port, v);
    EXPECT_EQ(at.ports.In(p.port), v) << std::hex << p.port;
    if (p.channel >= 0) {
      EXPECT_EQ(at.dma.channel(p.channel).page, v);
    }
  }
  EXPECT_EQ(at.dma.page80(), 0x90);

  DmaRig xt(false);
  for (const auto& p : pages) {
    xt.ports.Out(p.port, 0x5A);
    const bool exists = p.channel >= 0 && p.channel < 4;
    EXPECT_EQ(xt.ports.In(p.port), exists ? 0x5A : 0xFF) << std::hex << p.port;
  }
  EXPECT_FALSE(xt.ports.Claimed(0xC0));
  EXPECT_EQ(xt.ports.In(0x8A), 0xFF);
}

TEST(Dma, MaskRegisters) {
  DmaRig r(false);
  EXPECT_EQ(r.ports.In(0x0F) & 0x0F, 0x0F);  // all masked from reset
  r.ports.Out(0x0E, 0);  // clear all masks
  EXPECT_FALSE(r.dma.channel(1).masked);
  r.ports.Out(0x0A, 0x05);  // mask channel 1
  EXPECT_TRUE(r.dma.channel(1).masked);
  r.ports.Out(0x0F, 0x0A);
  EXPECT_EQ(r.ports.In(0x0F) & 0x0F, 0x0A);
  r.ports.Out(0x0B, 0x56);  // channel 2: single, auto-init, write to memory
  EXPECT_EQ(r.dma.channel(2).mode, 0x56);
  r.ports.Out(0x0E, 0);
  r.ports.Out(0x0D, 0);  // master clear masks everything again
  EXPECT_EQ(r.ports.In(0x0F) & 0x0F, 0x0F);
}

TEST(Dma, TransferReachesTerminalCount) {
  DmaRig r(true);
  r.ports.Out(0x0C, 0);
  r.Write16(0x04, 0x0100);
  r.Write16(0x05, 99);        // 100 bytes
  r.ports.Out(0x81, 0x02);
  r.ports.Out(0x0B, 0x46);    // channel 2, single, no auto-init
  r.ports.Out(0x0A, 0x02);    // unmask
  EXPECT_EQ(r.dma.Address(2), 0x20100u);
  EXPECT_EQ(r.dma.Transfer(2, 60), 60u);
  EXPECT_EQ(r.dma.channel(2).curAddr, 0x013C);
  EXPECT_EQ(r.ports.In(0x08) & 0x04, 0);
  EXPECT_EQ(r.dma.Transfer(2, 60), 40u);  // stops at terminal count
  EXPECT_EQ(r.dma.channel(2).curCount, 0xFFFF);
  EXPECT_TRUE(r.dma.channel(2).masked);
  EXPECT_EQ(r.ports.In(0x08) & 0x04, 0x04);
  EXPECT_EQ(r.ports.In(0x08) & 0x04, 0);  // reading clears it
  EXPECT_EQ(r.dma.Transfer(2, 10), 0u);   // masked

  // Auto-initialise reloads and keeps going; word channels move words.
  r.ports.Out(0xD8, 0);
  r.Write16(0xC4, 0x8000);  // channel 5, word address
  r.Write16(0xC6, 9);       // 10 words
  r.ports.Out(0xD6, 0x55);  // channel 5, single, auto-init, write
  r.ports.Out(0x8B, 0x03);
  r.ports.Out(0xD4, 0x01);
  EXPECT_EQ(r.dma.Address(5), 0x30000u);  // 8000h words from page 02h
  EXPECT_EQ(r.dma.Transfer(5, 50), 50u);  // 25 words: two passes and 5
  EXPECT_EQ(r.dma.channel(5).curAddr, 0x8005);
  EXPECT_EQ(r.dma.channel(5).curCount, 4);
  EXPECT_FALSE(r.dma.channel(5).masked);
  EXPECT_EQ(r.ports.In(0xD0) & 0x02, 0x02);
}

}  // namespace
}  // namespace pc
