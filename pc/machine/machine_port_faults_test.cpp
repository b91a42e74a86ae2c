// Serial and parallel port faults as the port tests meet them: the wires
// of the wrap plugs, one at a time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/io_ports.h"
#include "pc/core/clock.h"
#include "pc/devices/uart.h"
#include "pc/machine/machine.h"
#include "testkit/booted_machine.h"
#include "testkit/temp_dir.h"

namespace pc {
namespace {

namespace uart = kv::uart;
namespace lpt = kv::lpt;

struct Ports {
  Ports(std::vector<std::string> faults, std::vector<std::string> com = {"wrap"}, const char* lpt1 = "wrap")
      : profile(testkit::BuiltinProfile("at")) {
    profile.dos.printers = {PrinterProfile{1, lpt1}};
    MachineOptions o;
    o.boot = BootMode::kNone;
    o.machineDir = dir.string();
    o.faults = std::move(faults);
    o.com = std::move(com);
    m = std::make_unique<Machine>(profile, o);
    prepared = m->Prepare(&error);
    if (prepared) m->PowerOn();
  }
  uint8_t In(uint16_t port) { return m->ports().In(port); }
  void Out(uint16_t port, uint8_t v) { m->ports().Out(port, v); }
  testkit::TempDir dir{"ports"};
  Profile profile;
  std::unique_ptr<Machine> m;
  bool prepared = false;
  std::string error;
};

// Each wire of the parallel plug: what drives it low, and the status bit
// that reads it (with its level when the wire is low).
struct LptWire {
  int pin;  // the output end
  uint8_t data, control;  // register values that pull the wire low
  uint8_t statusBit;
  bool bitWhenLow;  // the status bit while the wire is low
};
const LptWire kLptWires[] = {
    {2, 0x00, 0x04, lpt::kStatusError, false},
    {14, 0x01, 0x04 | lpt::kControlAutoFeed, lpt::kStatusPaperEnd, false},
    {16, 0x01, 0x00, lpt::kStatusAck, false},
    {17, 0x01, 0x04 | lpt::kControlSelectIn, lpt::kStatusNotBusy, true},
    {1, 0x01, 0x04 | lpt::kControlStrobe, lpt::kStatusSelect, false},
};

TEST(PortFaultsTest, ParallelWrapPlugWireOpenReadsHigh) {
  constexpr uint16_t base = 0x378;
  for (const LptWire& w : kLptWires) {
    for (bool open : {false, true}) {
      SCOPED_TRACE("pin " + std::to_string(w.pin) + (open ? " open" : ""));
      Ports p(open ? std::vector<std::string>{"parallel:wrap-open:1:" + std::to_string(w.pin)}
                   : std::vector<std::string>{});
      ASSERT_TRUE(p.prepared) << p.error;
      // All wires high first: data bit 0 set, control with only Init.
      p.Out(base + lpt::kData, 0x01);
      p.Out(base + lpt::kControl, 0x04);
      const uint8_t idle = p.In(base + lpt::kStatus);
      EXPECT_EQ(idle & 0xF8, 0x78);  // every input high, so BUSY reads 0
      p.Out(base + lpt::kData, w.data);
      p.Out(base + lpt::kControl, w.control);
      const bool bit = p.In(base + lpt::kStatus) & w.statusBit;
      const bool expectLowLevel = !open;
      EXPECT_EQ(bit, expectLowLevel ? w.bitWhenLow : !w.bitWhenLow);
    }
  }
  // An open wire needs the plug.
  Ports none({"parallel:wrap-open:1:15"}, {"wrap"}, "none");
  EXPECT_FALSE(none.prepared);
  EXPECT_NE(none.error.find("LPT1 has no wrap plug"), std::string::npos) << none.error;
}

TEST(PortFaultsTest, SerialWrapPlugWireOpenLeavesItsInputInactive) {
  const uint16_t b = uart::kCom1;
  struct Case {
    const char* wire;
    uint8_t msrLost;  // modem status bits the open wire takes away
    bool echo;
  } cases[] = {
      {"", 0, true},
      {"cts", uart::kMsrCts, true},
      {"dsr", uart::kMsrDsr, true},
      {"dcd", uart::kMsrDcd, true},
      {"ri", uart::kMsrRi, true},
      {"rx", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    Ports p(*c.wire ? std::vector<std::string>{std::string("serial:wrap-open:1:") + c.wire} : std::vector<std::string>{});
    ASSERT_TRUE(p.prepared) << p.error;
    p.Out(b + uart::kLcr, uart::kLcrDlab);
    p.Out(b + uart::kDivisorLow, 12);
    p.Out(b + uart::kDivisorHigh, 0);
    p.Out(b + uart::kLcr, uart::kLcr8N1);
    p.Out(b + uart::kMcr, uart::kMcrDtr | uart::kMcrRts);
    const uint8_t all = uart::kMsrCts | uart::kMsrDsr | uart::kMsrDcd | uart::kMsrRi;
    EXPECT_EQ(p.In(b + uart::kMsr) & all, all & ~c.msrLost);
    p.Out(b + uart::kData, 0x5A);
    p.m->clock().Advance(p.m->uart(0)->CharacterTicks() * 3);
    EXPECT_EQ(bool(p.In(b + uart::kLsr) & uart::kLsrDataReady), c.echo);
  }
  Ports none({"serial:wrap-open:1:cts"}, {"none"});
  EXPECT_FALSE(none.prepared);
  EXPECT_NE(none.error.find("COM1 has no wrap plug"), std::string::npos) << none.error;
}

void Open9600(Ports& p, uint16_t b, uint8_t mcr) {
  p.Out(b + uart::kLcr, uart::kLcrDlab);
  p.Out(b + uart::kDivisorLow, 12);
  p.Out(b + uart::kDivisorHigh, 0);
  p.Out(b + uart::kLcr, uart::kLcr8N1);
  p.Out(b + uart::kMcr, mcr);
}

TEST(PortFaultsTest, InternalLoopbackBrokenOrWorking) {
  const uint16_t b = uart::kCom1;
  struct Case {
    const char* fault;
    bool arrives;
    uint8_t got;
  } cases[] = {
      {"", true, 0x5A},
      {"serial:loopback-broken:1", false, 0},
      {"serial:loopback-broken:1:lost", false, 0},
      {"serial:loopback-broken:1:garbled", true, 0x5B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // No plug: only the internal loop can bring the byte back.
    Ports p(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{}, {"none"});
    ASSERT_TRUE(p.prepared) << p.error;
    Open9600(p, b, uart::kMcrDtr | uart::kMcrLoop);
    p.Out(b + uart::kData, 0x5A);
    p.m->clock().Advance(p.m->uart(0)->CharacterTicks() * 3);
    const bool ready = p.In(b + uart::kLsr) & uart::kLsrDataReady;
    EXPECT_EQ(ready, c.arrives);
    if (ready) {
      EXPECT_EQ(p.In(b + uart::kData), c.got);
    }
  }
}

TEST(PortFaultsTest, InterruptLineWiredElsewhereOrNotAtAll) {
  const uint16_t b = uart::kCom1;
  struct Case {
    const char* fault;
    int line;  // where the request lands; -1 nowhere
  } cases[] = {
      {"", 4},
      {"serial:irq-unwired:1", -1},
      {"serial:irq-wired:1:5", 5},
      {"serial:irq-wired:1:3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Ports p(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
    ASSERT_TRUE(p.prepared) << p.error;
    p.Out(kv::pic::kMasterMask, 0xFF);  // requests stay in IRR
    Open9600(p, b, uart::kMcrDtr | uart::kMcrRts | uart::kMcrOut2);
    p.Out(b + uart::kIer, uart::kIerReceived);
    p.Out(b + uart::kData, 0x43);
    p.m->clock().Advance(p.m->uart(0)->CharacterTicks() * 3);
    p.Out(kv::pic::kMasterCommand, kv::pic::kReadIrr);
    const uint8_t irr = p.In(kv::pic::kMasterCommand) & 0xF8;
    EXPECT_EQ(irr, c.line < 0 ? 0 : 1u << c.line) << std::hex << int(irr);
  }
  // IRQ 8-15 need the second interrupt controller.
  MachineOptions o;
  o.faults = {"serial:irq-wired:1:9"};
  Machine xt(testkit::BuiltinProfile("xt"), o);
  std::string err;
  EXPECT_FALSE(xt.Prepare(&err));
  EXPECT_NE(err.find("only one interrupt controller"), std::string::npos) << err;
}

TEST(PortFaultsTest, AbsentUartAndStuckThre) {
  const uint16_t b = uart::kCom1;
  {
    Ports p({"serial:absent:1"});
    ASSERT_TRUE(p.prepared) << p.error;
    p.Out(b + uart::kScratch, 0x55);
    EXPECT_EQ(p.In(b + uart::kScratch), 0xFF);
    EXPECT_EQ(p.In(b + uart::kLsr), 0xFF);
    EXPECT_EQ(p.In(uart::kCom2 + uart::kLsr) & uart::kLsrThre, uart::kLsrThre);  // COM2 is there
  }
  struct Case {
    const char* fault;
    uint8_t idle, busy;  // LSR & (THRE | TEMT) idle, and just after a write
  } cases[] = {
      {"", 0x60, 0x00},
      {"serial:thre-stuck:1", 0x00, 0x00},
      {"serial:thre-stuck:1:0", 0x00, 0x00},
      {"serial:thre-stuck:1:1", 0x60, 0x60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Ports p(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{});
    ASSERT_TRUE(p.prepared) << p.error;
    Open9600(p, b, uart::kMcrDtr);
    const uint8_t bits = uart::kLsrThre | uart::kLsrTemt;
    EXPECT_EQ(p.In(b + uart::kLsr) & bits, c.idle);
    p.Out(b + uart::kData, 0x41);
    p.Out(b + uart::kData, 0x42);  // one in the shifter, one waiting
    EXPECT_EQ(p.In(b + uart::kLsr) & bits, c.busy);
    // Stuck at 0 there is no transmitter-empty interrupt either.
    p.m->clock().Advance(p.m->uart(0)->CharacterTicks() * 4);
    p.Out(b + uart::kIer, uart::kIerTransmitEmpty);
    const uint8_t iir = p.In(b + uart::kIir) & 0x07;
    EXPECT_EQ(iir, c.idle ? 0x02 : uart::kIirNonePending);
  }
}

}  // namespace
}  // namespace pc
