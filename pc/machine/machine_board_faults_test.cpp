// System-board faults as a diagnostic sees them through the ports: a flat
// CMOS battery and a bad checksum after POST, a timer channel that stands,
// an interrupt line that never latches, a DMA register that reads FFFFh.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/io_ports.h"
#include "pc/bios/bios.h"
#include "pc/core/clock.h"
#include "pc/devices/pic.h"
#include "pc/machine/machine.h"
#include "testkit/booted_machine.h"
#include "testkit/temp_dir.h"

namespace pc {
namespace {

namespace io = kv;

// Collects what POST prints so a test can look for one message. Has compares whole lines, so a
// message with extra text around it does not count as found.
struct Captured : PostScreen {
  std::vector<std::string> lines;
  void Line(std::string_view t) override { lines.emplace_back(t); }
  bool Has(const std::string& t) const {
    for (const auto& l : lines)
      if (l == t) return true;
    return false;
  }
};

// A machine that has been through POST with the given faults. The member order matters: dir comes
// before m because m's options take their path from it, and m is destroyed first, while its
// directory still exists.
struct Board {
  explicit Board(std::vector<std::string> faults, const char* profile = "at")
      : m(testkit::BuiltinProfile(profile), Options(dir, std::move(faults))) {
    m.PowerOn();
    m.bios().Post(post);
  }
  static MachineOptions Options(const testkit::TempDir& d, std::vector<std::string> faults) {
    MachineOptions o;
    o.boot = BootMode::kNone;
    o.machineDir = d.string();
    o.faults = std::move(faults);
    return o;
  }
  // The index write selects the register that the following data read returns, so the two accesses
  // must stay together and in this order.
  uint8_t Cmos(uint8_t reg) {
    m.ports().Out(io::cmos::kIndex, reg);
    return m.ports().In(io::cmos::kData);
  }
  // The latch command freezes the count, so both byte reads belong to one moment. The low byte
  // comes out first and is read in its own statement, because C++ does not fix the order in which
  // the operands of | are evaluated: 34h then 12h gives 1234h.
  uint16_t LatchChannel0() {
    m.ports().Out(io::pit::kControl, io::pit::kLatchChannel0);
    uint8_t lo = m.ports().In(io::pit::kChannel0);
    return uint16_t(lo | m.ports().In(io::pit::kChannel0) << 8);
  }
  // The 8-bit port passes a 16-bit register in two halves. Clearing the flip-flop first makes the
  // next access the low byte, whatever was done before.
  uint16_t DmaRead(uint16_t port) {
    m.ports().Out(io::dma::kClearFlipFlop, 0);
    uint8_t lo = m.ports().In(port);
    return uint16_t(lo | m.ports().In(port) << 8);
  }
  void DmaWrite(uint16_t port, uint16_t v) {
    m.ports().Out(io::dma::kClearFlipFlop, 0);
    m.ports().Out(port, uint8_t(v));
    m.ports().Out(port, uint8_t(v >> 8));
  }
  testkit::TempDir dir{"board"};
  Machine m;
  Captured post;
};

TEST(BoardFaultsTest, FlatBatteryAndBadChecksumShowInRegistersDAndE) {
  struct Case {
    std::vector<std::string> faults;
    bool battery, checksum;
  } cases[] = {
      {{}, false, false},
      {{"cmos:battery-bad"}, true, false},
      {{"cmos:checksum-bad"}, false, true},
      {{"cmos:battery-bad", "cmos:checksum-bad"}, true, true},
  };
  for (const Case& c : cases) {
    Board b(c.faults);
    SCOPED_TRACE(c.faults.empty() ? "no fault" : c.faults.back());
    // The valid-RAM bit is set while the battery is good, so a clear bit is the sign of the fault.
    EXPECT_EQ((b.Cmos(io::cmos::kStatusD) & io::cmos::kStatusDValidRam) == 0, c.battery);
    const uint8_t diag = b.Cmos(io::cmos::kDiagnostic);
    EXPECT_EQ((diag & 0x80) != 0, c.battery);   // lost power
    EXPECT_EQ((diag & 0x40) != 0, c.checksum);  // configuration checksum bad
    EXPECT_EQ(b.post.Has("CMOS battery failed"), c.battery);
    EXPECT_EQ(b.post.Has("CMOS checksum error"), c.checksum);
  }
}

TEST(BoardFaultsTest, StoppedTimerChannelHoldsItsCount) {
  for (bool stopped : {false, true}) {
    Board b(stopped ? std::vector<std::string>{"pit:stopped:0"} : std::vector<std::string>{});
    const uint16_t first = b.LatchChannel0();
    // At the PC timer's input of about 1.193 MHz, 500 us is roughly 597 clocks, far short of a
    // full 65536-count period. A running channel therefore cannot have come round to the same
    // count.
    b.m.clock().Advance(Clock::FromUs(500));
    const uint16_t second = b.LatchChannel0();
    EXPECT_EQ(first == second, stopped) << first << " " << second;
  }
}

TEST(BoardFaultsTest, DeadInterruptLineNeverLatchesInIrr) {
  // One line on each controller. Both are input 3 of their chip (11 & 7 = 3), so the IRR bit
  // tested is 08h in either case.
  for (int line : {3, 11}) {
    for (bool dead : {false, true}) {
      Board b(dead ? std::vector<std::string>{"pic:dead-line:" + std::to_string(line)} : std::vector<std::string>{});
      const uint16_t mask = line < 8 ? io::pic::kMasterMask : io::pic::kSlaveMask;
      const uint16_t command = line < 8 ? io::pic::kMasterCommand : io::pic::kSlaveCommand;
      b.m.ports().Out(mask, 0xFF);  // held in IRR, not delivered
      b.m.pic().RaiseIrq(line);
      // Selects the request register for the next read of the command port.
      b.m.ports().Out(command, io::pic::kReadIrr);
      const bool latched = b.m.ports().In(command) & (1u << (line & 7));
      EXPECT_EQ(latched, !dead) << "IRQ " << line;
      // The other lines still work.
      b.m.pic().RaiseIrq(line ^ 1);
      b.m.ports().Out(command, io::pic::kReadIrr);
      // Flipping the low bit gives a neighbour on the same controller (3 gives 2, 11 gives 10), so
      // the port chosen above still applies.
      EXPECT_TRUE(b.m.ports().In(command) & (1u << ((line ^ 1) & 7)));
    }
  }
}

TEST(BoardFaultsTest, DeadDmaRegisterDoesNotReadBack) {
  for (const char* fault : {"", "dma:dead-register:1:address", "dma:dead-register:1:count"}) {
    Board b(*fault ? std::vector<std::string>{fault} : std::vector<std::string>{});
    SCOPED_TRACE(fault);
    b.DmaWrite(io::dma::AddressPort(1), 0x1234);
    b.DmaWrite(io::dma::CountPort(1), 0x0567);
    // Channel 2 is the control: its address must read back whichever channel 1 register is dead.
    b.DmaWrite(io::dma::AddressPort(2), 0x2345);
    const std::string f = fault;
    EXPECT_EQ(b.DmaRead(io::dma::AddressPort(1)), f.ends_with("address") ? 0xFFFF : 0x1234);
    EXPECT_EQ(b.DmaRead(io::dma::CountPort(1)), f.ends_with("count") ? 0xFFFF : 0x0567);
    EXPECT_EQ(b.DmaRead(io::dma::AddressPort(2)), 0x2345);
  }
}

TEST(BoardFaultsTest, FaultsNamingMissingHardwareAreRefused) {
  for (const char* bad : {"pic:dead-line:9", "dma:dead-register:5:address", "pit:stopped:3", "cmos:checksum-bad"}) {
    MachineOptions o;
    o.faults = {bad};
    Machine m(testkit::BuiltinProfile("xt"), o);
    std::string err;
    EXPECT_FALSE(m.Prepare(&err)) << bad;
  }
}

}  // namespace
}  // namespace pc
