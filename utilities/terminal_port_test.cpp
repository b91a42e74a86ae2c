/*
 * Runs TerminalPort against a fake UART made of register hooks, DOS memory calls and byte queues.
 * UartRig keeps the divisor latch apart from the data and interrupt enable registers, choosing by
 * bit 7 of line control as a real UART does. Tests put bytes in with its Receive and find sent
 * ones in tx. Nothing here raises an interrupt by itself: the ring test calls OnInterrupt after
 * each byte.
 */
#include "utilities/terminal_port.h"

#include <gtest/gtest.h>

#include <deque>

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "probe/fake_machine.h"

namespace kv {
namespace {

constexpr uint16_t kBase = 0x2F8;

// A UART's registers as latches, DOS's allocate and free, and a line
// status that says what the test wants.
struct UartRig {
  // Offsets 0, 1 and 5 get hooks over their latches, as one plain stored value cannot model them.
  UartRig() {
    for (uint16_t r = 0; r < 7; ++r) m.Latch(uint16_t(kBase + r), 0);
    m.OnPortRead(kBase + 5, [this] { return lsr; });
    m.OnPortRead(kBase + 0, [this] {
      if (m.In(kBase + 3) & 0x80) return dll;
      if (rx.empty()) return uint8_t(0);
      const uint8_t b = rx.front();
      rx.pop_front();
      // Data ready drops only with the last queued byte, so several bytes can wait at once.
      if (rx.empty()) lsr &= uint8_t(~0x01);
      return b;
    });
    m.OnPortWrite(kBase + 0, [this](uint8_t v) {
      if (m.In(kBase + 3) & 0x80) {
        dll = v;
      } else {
        tx.push_back(v);
      }
    });
    m.OnPortRead(kBase + 1, [this] { return (m.In(kBase + 3) & 0x80) ? dlm : ier; });
    m.OnPortWrite(kBase + 1, [this](uint8_t v) { ((m.In(kBase + 3) & 0x80) ? dlm : ier) = v; });
    m.Latch(0x21, 0xB8);
    m.OnInt(0x21, [this](pc::Regs& r) {
      if (r.Ah() == 0x48) {
        // Carry set is how DOS reports a failed allocation, here with error 8 for too little
        // memory.
        if (refuse) {
          r.SetCf(true);
          r.SetAx(8);
        } else {
          r.SetCf(false);
          r.SetAx(0x5000);
        }
      } else if (r.Ah() == 0x49) {
        ++freed;
        r.SetCf(false);
      }
    });
  }
  void Receive(uint8_t b) {
    rx.push_back(b);
    lsr |= 0x01;
  }
  FakeMachine m;
  // Line status starts with the transmitter empty and no byte waiting; the other three are the
  // values Close has to bring back.
  uint8_t lsr = 0x60, dll = 0x0C, dlm = 0x00, ier = 0x05;
  std::deque<uint8_t> rx;
  std::vector<uint8_t> tx;
  bool refuse = false;
  int freed = 0;
};

TEST(TerminalPortTest, DivisorAndLineControl) {
  EXPECT_EQ(TerminalPort::Divisor(2400), 48);
  EXPECT_EQ(TerminalPort::Divisor(150), 768);
  EXPECT_EQ(TerminalPort::Divisor(76800), 1);
  EXPECT_EQ(TerminalPort::Divisor(153600), 1);  // never 0
  EXPECT_EQ(TerminalPort::LineControl(0, 1, 8), 0x03);
  EXPECT_EQ(TerminalPort::LineControl(1, 1, 7), 0x0A);
  // 5 << 3 is 0x28, the second stop bit adds 4 and 8 data bits add 3: 0x2F.
  EXPECT_EQ(TerminalPort::LineControl(5, 2, 8), 0x2F);
}

TEST(TerminalPortTest, CloseLeavesThePortAsItWasFound) {
  UartRig rig;
  rig.m.Out(kBase + 3, 0x1B);  // 7E1 found
  rig.m.Out(kBase + 4, 0x0B);
  TerminalPort port(rig.m, nullptr);
  ASSERT_TRUE(port.Open({kBase, 2400, 8, 0, 1, 0}));
  EXPECT_EQ(rig.dll, 48);
  EXPECT_EQ(rig.dlm, 0);
  EXPECT_EQ(rig.m.In(kBase + 3), 0x03);
  EXPECT_EQ(rig.ier, 0);
  // The refused second open must not save the registers again, or Close would restore the
  // terminal's values as if they were the ones found.
  EXPECT_FALSE(port.Open({kBase, 2400, 8, 0, 1, 0}));  // open already
  ASSERT_TRUE(port.Close());
  EXPECT_EQ(rig.dll, 0x0C);
  EXPECT_EQ(rig.dlm, 0x00);
  EXPECT_EQ(rig.ier, 0x05);  // the interrupt enable register too
  EXPECT_EQ(rig.m.In(kBase + 3), 0x1B);
  EXPECT_EQ(rig.m.In(kBase + 4), 0x0B);
  EXPECT_EQ(rig.m.In(0x21), 0xB8);
  EXPECT_EQ(rig.freed, 1);
  EXPECT_FALSE(port.Close());
}

TEST(TerminalPortTest, RefusedMemoryRefusesTheOpen) {
  UartRig rig;
  rig.refuse = true;
  TerminalPort port(rig.m, nullptr);
  EXPECT_FALSE(port.Open({kBase, 2400, 8, 0, 1, 0}));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(rig.m.outs.empty());  // the port is not touched
}

TEST(TerminalPortTest, SendGivesUpOnAStuckTransmitter) {
  UartRig rig;
  TerminalPort port(rig.m, nullptr);
  ASSERT_TRUE(port.Open({kBase, 2400, 8, 0, 1, 0}));
  EXPECT_TRUE(port.Send('A'));
  rig.lsr = 0x00;  // THRE never comes
  EXPECT_FALSE(port.Send('B'));
  EXPECT_EQ(rig.tx, (std::vector<uint8_t>{'A'}));
  // Time was spent waiting, so the refusal came after the quick polls and not at once.
  EXPECT_GT(rig.m.waitedMs, 0u);
}

TEST(TerminalPortTest, PolledReceive) {
  UartRig rig;
  TerminalPort port(rig.m, nullptr);
  uint8_t b = 0;
  EXPECT_FALSE(port.Receive(&b));  // not open
  ASSERT_TRUE(port.Open({kBase, 2400, 8, 0, 1, 0}));
  EXPECT_FALSE(port.Receive(&b));
  rig.Receive('x');
  ASSERT_TRUE(port.Receive(&b));
  EXPECT_EQ(b, 'x');
}

// With an interrupt line: the ring keeps 127 unread bytes and drops what
// comes after, instead of losing them all when the writer laps the reader.
TEST(TerminalPortTest, AFullRingDropsTheNewBytes) {
  UartRig rig;
  pc::Memory mem{640, 0};
  pc::Clock clock;
  pc::Cpu cpu(mem, clock, pc::CpuType::k80286);
  TerminalPort port(rig.m, &cpu);
  ASSERT_TRUE(port.Open({kBase, 9600, 8, 0, 1, 3}));
  EXPECT_EQ(rig.m.In(0x21), 0xB8 & ~0x08);  // IRQ 3 unmasked
  EXPECT_EQ(rig.ier, 0x01);
  EXPECT_EQ(rig.m.In(kBase + 4), 0x09);     // DTR and OUT2
  // Bytes 0 to 126 fill the ring and the remaining 73 are dropped, so the reader gets an unbroken
  // run from 0.
  for (int i = 0; i < 200; ++i) {
    rig.Receive(uint8_t(i));
    port.OnInterrupt();
  }
  uint8_t b = 0;
  int n = 0;
  for (; n < 300 && port.Receive(&b); ++n) EXPECT_EQ(b, uint8_t(n));
  EXPECT_EQ(n, TerminalPort::kRingBytes - 1);
  ASSERT_TRUE(port.Close());
  EXPECT_EQ(rig.m.In(0x21), 0xB8);
}

}  // namespace
}  // namespace kv
