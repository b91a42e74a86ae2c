/*
 * Tests the parallel port through its three registers, first bare, then with the wrap plug, then
 * with a printer. The fixtures own the clock, ports and adapter and count interrupts. Expected
 * status bytes include bits 0-2, which read 1, and bit 7, which is the inverse of the busy pin.
 */
#include "pc/devices/parallel_port.h"

#include <gtest/gtest.h>

#include "pc/devices/parallel_devices.h"

namespace pc {
namespace {

constexpr uint16_t kBase = 0x378;

class ParallelPortTest : public ::testing::Test {
 protected:
  ParallelPortTest() : ports_(clock_), lpt_(ports_, kBase, [this] { ++irqs_; }) {
    ports_.SetCostClocks(0);  // the ack pulse is only 5 us long
  }
  // Reads through the I/O port, so the device's StatusPolled runs too; ParallelPort::Status would
  // skip it.
  uint8_t Status() { return ports_.In(kBase + 1); }

  Clock clock_;
  Ports ports_;
  ParallelPort lpt_;
  int irqs_ = 0;
};

TEST_F(ParallelPortTest, DataLatchesAndControlReadsBackFiveBits) {
  for (int v : {0x00, 0xFF, 0x01, 0x80, 0xAA}) {
    ports_.Out(kBase, uint8_t(v));
    EXPECT_EQ(ports_.In(kBase), v);
  }
  ports_.Out(kBase + 2, 0xFF);
  EXPECT_EQ(ports_.In(kBase + 2), 0xFF);
  ports_.Out(kBase + 2, 0x05);
  EXPECT_EQ(ports_.In(kBase + 2), 0xE5);
  ports_.Out(kBase + 1, 0x00);
  // 07h plus bits 3-6 for the four high lines gives 7Fh. Bit 7 is 0 because the floating busy line
  // is high.
  EXPECT_EQ(Status(), 0x7F) << "nothing attached: inputs float high, and status is no latch";
}

TEST_F(ParallelPortTest, LatchAndStatusFaults) {
  lpt_.SetLatchBroken(true);
  ports_.Out(kBase, 0xAA);
  // A broken latch reads FFh, so the pattern written must be something else for the fault to show.
  EXPECT_NE(ports_.In(kBase), 0xAA);
  lpt_.SetStatusStuckZero(true);
  EXPECT_EQ(Status(), 0x00);
}

// Each row: what the program writes, and the status bits 3-7 it must read
// through the wrap plug.
struct WrapCase {
  uint8_t data;
  uint8_t control;
  uint8_t status;
};

TEST_F(ParallelPortTest, WrapPlugLoopsEachOutputToItsInput) {
  ParallelWrapPlug plug;
  lpt_.Attach(&plug);
  const WrapCase cases[] = {
      // pin 2 -> 15: data bit 0 to status bit 3
      {0x01, 0x00, 0x3F},
      {0x00, 0x00, 0x37},
      // pin 14 -> 12: control bit 1 (inverted) to status bit 5
      {0x00, 0x02, 0x17},
      // pin 16 -> 10: control bit 2 (as is) to status bit 6
      {0x00, 0x04, 0x77},
      // pin 17 -> 11: control bit 3 (inverted) to status bit 7 (inverted again)
      {0x00, 0x08, 0xB7},
      // pin 1 -> 13: control bit 0 (inverted) to status bit 4
      {0x00, 0x01, 0x27},
      {0x01, 0x0F, 0xCF},
  };
  // For data 01h and control 0Fh the control pins are 0Fh ^ 0Bh = 04h, only nInit high. That gives
  // 07h + 08h (nError) + 40h (nAck) + 80h (busy low) = CFh.
  for (const auto& c : cases) {
    ports_.Out(kBase, c.data);
    ports_.Out(kBase + 2, c.control);
    EXPECT_EQ(Status(), c.status) << std::hex << "data " << int(c.data) << " control " << int(c.control);
  }
}

TEST_F(ParallelPortTest, OpenWrapPlugWireReadsHigh) {
  // Each row drives its wire low, so that opening it changes the bit. Pins 15 and 10 name the
  // input end of a wire, 14 and 17 the output end.
  struct Case {
    int pin;
    uint8_t control;
    uint8_t bit;
  } cases[] = {{15, 0x00, 0x08}, {14, 0x02, 0x20}, {10, 0x00, 0x40}, {17, 0x08, 0x80}};
  for (const auto& c : cases) {
    ParallelWrapPlug plug;
    lpt_.Attach(&plug);
    ports_.Out(kBase, 0x00);
    ports_.Out(kBase + 2, c.control);
    uint8_t wired = Status() & c.bit;
    plug.SetWireOpen(c.pin);
    uint8_t open = Status() & c.bit;
    // An open input floats high; status bit 7 shows pin 11 inverted.
    EXPECT_EQ(open, c.bit == 0x80 ? 0 : c.bit) << "pin " << c.pin;
    EXPECT_NE(open, wired) << "pin " << c.pin;
    lpt_.Attach(nullptr);
  }
}

TEST_F(ParallelPortTest, InterruptOnAckFallingEdgeOnlyWhenEnabled) {
  ParallelWrapPlug plug;  // Init (pin 16) drives nAck (pin 10)
  lpt_.Attach(&plug);
  // Control bit 2 drives nInit and so nAck: 04h to 00h is a falling edge with the interrupt off.
  // The same edge from 14h to 10h has enable bit 4 set.
  ports_.Out(kBase + 2, 0x04);
  ports_.Out(kBase + 2, 0x00);
  EXPECT_EQ(irqs_, 0);
  ports_.Out(kBase + 2, 0x14);
  ports_.Out(kBase + 2, 0x10);
  EXPECT_EQ(irqs_, 1);
  ports_.Out(kBase + 2, 0x14);
  EXPECT_EQ(irqs_, 1) << "rising edge";
}

// Declared in the derived fixture, the printer is destroyed before the port and unplugs itself
// then.
class PrinterTest : public ParallelPortTest {
 protected:
  PrinterTest() : printer_(clock_) { lpt_.Attach(&printer_); }
  // The data must be latched before the strobe, since the port passes on the latch. The last write
  // raises nStrobe again, ready for the next falling edge.
  void Print(uint8_t b) {
    ports_.Out(kBase, b);
    ports_.Out(kBase + 2, 0x0D);  // strobe low, Init high, SelectIn
    ports_.Out(kBase + 2, 0x0C);
  }
  Printer printer_;
};

TEST_F(PrinterTest, CapturesBytesAndIsBusyForTheSetTime) {
  ports_.Out(kBase + 2, 0x0C);
  EXPECT_EQ(Status(), 0xDF) << "ready: not busy, ack high, selected, no error";
  printer_.SetBusyMs(2);
  Print('A');
  EXPECT_EQ(Status() & 0x80, 0) << "busy";
  Print('X');  // lost while busy
  clock_.Advance(Clock::FromMs(2));
  // Exactly at the end of the 2 ms the printer is no longer busy (bit 7 set) and nAck is low (bit
  // 6 clear).
  EXPECT_EQ(Status() & 0xC0, 0x80) << "ack pulse after busy";
  // 10 us outlasts the 5 us pulse; a byte strobed during the pulse would be lost.
  clock_.Advance(Clock::FromUs(10));
  EXPECT_EQ(Status(), 0xDF);
  Print('B');
  clock_.Advance(Clock::FromMs(3));
  EXPECT_EQ(printer_.CapturedText(), "AB");
  EXPECT_EQ(printer_.lostBytes(), 1u);
}

TEST_F(PrinterTest, StatesShowOnTheStatusPins) {
  ports_.Out(kBase + 2, 0x0C);
  struct Case {
    PrinterState state;
    uint8_t status;
  } cases[] = {
      {PrinterState::kReady, 0xDF},
      {PrinterState::kOffline, 0xC7},
      {PrinterState::kPaperOut, 0xF7},
      {PrinterState::kError, 0xD7},
      {PrinterState::kBusy, 0x57},
  };
  for (const auto& c : cases) {
    printer_.SetState(c.state);
    EXPECT_EQ(Status(), c.status) << int(c.state);
    Print('z');
    // Without this wait the byte taken in the ready state would still hold nAck low, and the next
    // row would read bit 6 as 0.
    clock_.Advance(Clock::FromUs(10));  // past the ack pulse
  }
  clock_.Advance(Clock::FromMs(1));
  EXPECT_EQ(printer_.CapturedText(), "z") << "only the ready printer takes the byte";
  printer_.SetState(PrinterState::kReady);
  // Control 08h clears bit 2, which reaches nInit uninverted, so even a ready printer reports
  // busy.
  ports_.Out(kBase + 2, 0x08);  // nInit low: resetting
  EXPECT_EQ(Status() & 0x80, 0);
}

TEST_F(PrinterTest, AckInterruptAtTheEndOfEachByte) {
  // 0Ch with bit 4, the interrupt enable, added. The strobe writes keep that bit set, since the
  // edge counts only if it is on at that moment.
  ports_.Out(kBase + 2, 0x1C);
  printer_.SetBusyMs(1);
  for (char c : std::string("hi")) {
    ports_.Out(kBase, uint8_t(c));
    ports_.Out(kBase + 2, 0x1D);
    ports_.Out(kBase + 2, 0x1C);
    // 2 ms covers the 1 ms busy time and the pulse, so the next byte finds the printer ready.
    clock_.Advance(Clock::FromMs(2));
  }
  EXPECT_EQ(irqs_, 2);
  EXPECT_EQ(printer_.CapturedText(), "hi");
}

TEST_F(PrinterTest, StatusSequenceIsConsumedOnePerRead) {
  ports_.Out(kBase + 2, 0x0C);
  PinsIn offline{.nError = false, .select = false, .paperEnd = false, .nAck = true, .busy = true};
  PinsIn busy{.nError = true, .select = true, .paperEnd = false, .nAck = true, .busy = true};
  printer_.SetStatusSequence({offline, busy});
  ports_.Out(kBase, 0x55);  // writes do not consume the sequence
  // 07h + 40h for nAck, with busy high keeping bit 7 at 0. The second entry adds nError and
  // select: 47h + 08h + 10h = 5Fh.
  EXPECT_EQ(Status(), 0x47);
  EXPECT_EQ(Status(), 0x5F);
  // The list has run out, so the printer's own ready state shows again.
  EXPECT_EQ(Status(), 0xDF);
  EXPECT_EQ(printer_.sequenceLeft(), 0u);
}

}  // namespace
}  // namespace pc
