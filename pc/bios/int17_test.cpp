/*
 * Runs INT 17h against an emulated printer on a parallel port and checks status bytes, captured
 * text, control port writes and the virtual time spent. The fixture wires up port and printer,
 * fills the BIOS data area fields that PrinterBios reads and installs its handler. Call then goes
 * through the interrupt vector, and Fault changes the printer's behaviour from a text spec.
 */
#include "pc/bios/int17.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/bios/bda.h"
#include "pc/devices/parallel_devices.h"
#include "pc/devices/parallel_port.h"
#include "pc/profile/fault_spec.h"

namespace pc {
namespace {

constexpr uint16_t kLpt1 = 0x378;

// LPT1 with a printer on it, LPT2 listed as absent (port word 0).
class Int17Test : public testing::Test {
 protected:
  Int17Test() : ports_(clock_), mem_(640, 0), cpu_(mem_, clock_, CpuType::k8088), lpt_(ports_, kLpt1),
                printer_(clock_), bios_(mem_, ports_, cpu_, clock_) {
    lpt_.Attach(&printer_);
    printer_.SetBusyMs(1);
    mem_.Write16(kBdaSeg, kBdaLptBase, kLpt1);
    mem_.Write16(kBdaSeg, kBdaLptBase + 2, 0);
    mem_.Write8(kBdaSeg, kBdaLptTimeout, 1);  // one unit: short time-outs
    bios_.Install(FarPtr{0x0000, 0x0060});
  }

  uint8_t Call(uint8_t fn, uint8_t al = 0, uint16_t dx = 0) {
    Regs r;
    r.SetAh(fn);
    r.SetAl(al);
    r.SetDx(dx);
    cpu_.Int(0x17, r);
    EXPECT_EQ(r.Al(), al) << "AL comes back unchanged";
    return r.Ah();
  }
  void Fault(const char* text) {
    std::string error;
    auto f = ParseFaultSpec(text, &error);
    ASSERT_TRUE(f) << error;
    ASSERT_TRUE(ApplyPrinterFault(printer_, *f));
  }

  // Members are built in this order and destroyed in reverse: cpu_ must outlive bios_, whose
  // destructor calls RemoveOwner on it.
  Clock clock_;
  Ports ports_;
  Memory mem_;
  Cpu cpu_;
  ParallelPort lpt_;
  Printer printer_;
  PrinterBios bios_;
};

TEST_F(Int17Test, EachPrinterStateGivesItsStatusByteAndOnlyReadyPrints) {
  struct Case {
    PrinterState state;
    uint8_t status;     // AH=02h
    uint8_t afterPrint; // AH=00h
  } cases[] = {
      {PrinterState::kReady, 0x90, 0x10},  // busy with the byte just taken
      {PrinterState::kOffline, 0x88, 0x88},
      {PrinterState::kPaperOut, 0xB8, 0xB8},
      {PrinterState::kError, 0x98, 0x98},
      {PrinterState::kBusy, 0x18, 0x19},   // never frees: the call times out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.state));
    printer_.SetState(c.state);
    printer_.ClearCaptured();
    EXPECT_EQ(Call(0x02), c.status);
    // Offline, out of paper and error still read as not busy (bit 7 set), so the handler strobes
    // without waiting and the printer must ignore the byte. The busy state runs out the count and
    // adds bit 0: 18h becomes 19h.
    EXPECT_EQ(Call(0x00, 'P'), c.afterPrint);
    EXPECT_EQ(printer_.CapturedText(), c.state == PrinterState::kReady ? "P" : "");
    clock_.Advance(Clock::FromMs(2));  // let a taken byte finish
  }
}

TEST_F(Int17Test, PrintWaitsOutABusyPrinterThenSendsEveryByte) {
  for (char c : std::string("AB\r\n")) EXPECT_EQ(Call(0x00, uint8_t(c)), 0x10);
  EXPECT_EQ(printer_.CapturedText(), "AB\r\n");
  EXPECT_EQ(printer_.lostBytes(), 0u);
  // Each byte after the first waited out the printer's 1 ms.
  EXPECT_GE(clock_.Now(), 3 * Clock::FromMs(1));
  // Three waits of 1 ms, with two 100 us gaps of margin apiece, stay under 3.6 ms.
  EXPECT_LT(clock_.Now(), 3 * (Clock::FromMs(1) + 2 * PrinterBios::kPollGap));
}

TEST_F(Int17Test, ReadyAfterPollsCountsEveryStatusRead) {
  // Of the 4 busy reads, two go to the status calls and two to the print call's polling; its third
  // read finds the printer ready.
  Fault("printer:ready-after:1:4");
  EXPECT_EQ(Call(0x02), 0x18);
  EXPECT_EQ(Call(0x02), 0x18);
  // The print call polls through the last two busy reads, then prints.
  Ticks before = clock_.Now();
  EXPECT_EQ(Call(0x00, 'x'), 0x10);
  // Two gaps between the polls, plus the bus time of the port accesses.
  EXPECT_GE(clock_.Now() - before, 2 * PrinterBios::kPollGap);
  EXPECT_LT(clock_.Now() - before, 3 * PrinterBios::kPollGap);
  EXPECT_EQ(printer_.CapturedText(), "x");
  clock_.Advance(Clock::FromMs(2));
  EXPECT_EQ(Call(0x02), 0x90);
}

TEST_F(Int17Test, TimeOutFollowsTheCountOfThatPrinter) {
  struct Case {
    uint8_t count;
    uint32_t units;
  } cases[] = {{1, 1}, {3, 3}, {0, 256}};  // 0 wraps to 256
  Fault("printer:busy:1");
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.count));
    mem_.Write8(kBdaSeg, kBdaLptTimeout, c.count);
    Ticks before = clock_.Now();
    EXPECT_EQ(Call(0x00, 'q') & 0x01, 0x01);
    // 3 units are 3 * 4096 polls * 100 us = 1.2288 s of virtual time; a count of 0 gives 256
    // units, about 104.9 s.
    const Ticks wait = uint64_t(c.units) * PrinterBios::kPollsPerUnit * PrinterBios::kPollGap;
    EXPECT_GE(clock_.Now() - before, wait);
    EXPECT_LT(clock_.Now() - before, wait + wait / 10) << "polls' bus time on top";
  }
  EXPECT_EQ(printer_.CapturedText(), "");
}

TEST_F(Int17Test, HungPrinterTakesOneByteThenTimesOut) {
  Fault("printer:timeout:1");
  EXPECT_EQ(Call(0x00, '1'), 0x10);
  // The first byte left the printer busy, so this call waits out the count and adds the time-out
  // bit to 10h. The status call after it does not wait, so bit 0 is clear again.
  EXPECT_EQ(Call(0x00, '2'), 0x11);
  EXPECT_EQ(Call(0x02), 0x10);
  EXPECT_EQ(printer_.CapturedText(), "1");
}

TEST_F(Int17Test, StateFaultsSetThePrinterState) {
  struct Case {
    const char* fault;
    uint8_t status;
  } cases[] = {
      {"printer:offline:1", 0x88}, {"printer:paper-out:1", 0xB8}, {"printer:error:1", 0x98}, {"printer:busy:1", 0x18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Fault(c.fault);
    EXPECT_EQ(Call(0x02), c.status);
  }
  std::string error;
  // This spec must parse, since the result is dereferenced; the area check then refuses it.
  EXPECT_FALSE(ApplyPrinterFault(printer_, *ParseFaultSpec("cmos:absent", &error)));
}

TEST_F(Int17Test, InitialisePulsesInitAndKeepsTheInterruptEnable) {
  std::vector<uint8_t> control;
  // 1Ch is interrupt enable 10h, select 08h and run 04h. It is written before the trace starts, so
  // the lists hold just the handler's writes: 18h drops nInit, 1Dh adds the strobe.
  ports_.Out(kLpt1 + 2, 0x1C);
  ports_.SetTrace([&](const Ports::Access& a) {
    if (a.write && a.port == kLpt1 + 2) control.push_back(a.value);
  });
  EXPECT_EQ(Call(0x01), 0x90);
  EXPECT_EQ(control, (std::vector<uint8_t>{0x18, 0x1C}));
  control.clear();
  EXPECT_EQ(Call(0x00, 'z'), 0x10);
  EXPECT_EQ(control, (std::vector<uint8_t>{0x1D, 0x1C}));
}

TEST_F(Int17Test, AbsentPrinterAnswersZeroWithoutTouchingAPort) {
  // Printer 1 has port word 0; 3 and FFFFh exceed the limit in PortBase and return before the port
  // word is looked up.
  for (uint16_t dx : {1, 2, 3, 0xFFFF}) {
    SCOPED_TRACE(dx);
    uint64_t accesses = ports_.accessCount();
    for (uint8_t fn : {0, 1, 2}) EXPECT_EQ(Call(fn, 'a', dx), 0x00);
    EXPECT_EQ(ports_.accessCount(), accesses);
  }
  EXPECT_EQ(printer_.CapturedText(), "");
}

}  // namespace
}  // namespace pc
