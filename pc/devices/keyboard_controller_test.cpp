/*
 * Drives the keyboard controller through its I/O ports as a program would, on a clock that the
 * tests move by hand. KbdRig joins a controller to counters for IRQ1 and reset and a flag for A20.
 * A test queues scan codes or writes commands, lets byte times pass, then checks port reads and
 * counters. Bytes from the keyboard side need the clock to advance, while the controller's own
 * replies are expected at once.
 */
#include "pc/devices/keyboard_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/devices/pit.h"
#include "pc/devices/speaker.h"
#include "pc/devices/system_board.h"

namespace pc {
namespace {

constexpr Ticks kByte = KeyboardController::kByteDelay;

// The controller comes last because it is built from the clock and ports, and its callbacks write
// the counters and flag declared before it. Being last, it is also destroyed first.
struct KbdRig {
  explicit KbdRig(KeyboardKind kind)
      : kbd(ports, clock, kind, 0x1C, [this] { ++irqs; }, [this](bool on) { a20 = on; },
            [this] { ++resets; }) {
    // Port accesses must add no time of their own, or the exact byte-time checks would drift.
    ports.SetCostClocks(0);
  }
  // Waits a byte time and reads whatever the keyboard side delivered.
  std::vector<uint8_t> Drain(int max) {
    std::vector<uint8_t> got;
    for (int i = 0; i < max; ++i) {
      clock.Advance(kByte);
      // Status bit 0 says a byte is waiting. The first byte time without one ends the drain, so
      // max only caps the count.
      if (!(ports.In(0x64) & 0x01)) break;
      got.push_back(ports.In(0x60));
    }
    return got;
  }
  Clock clock;
  Ports ports{clock};
  int irqs = 0, resets = 0;
  bool a20 = false;
  KeyboardController kbd;
};

TEST(KeyboardController, AtDeliversOneByteAtATimeWithIrq1) {
  KbdRig r(KeyboardKind::kAt);
  EXPECT_EQ(r.ports.In(0x64), 0x1C);  // idle status
  const uint8_t codes[] = {0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8};
  r.kbd.QueueScanCodes(codes);
  EXPECT_EQ(r.kbd.pending(), 6u);
  EXPECT_EQ(r.ports.In(0x64) & 0x01, 0);  // a byte takes a byte time to arrive
  std::vector<uint8_t> got;
  for (int i = 0; i < 6; ++i) {
    r.clock.Advance(kByte);
    // Idle status 1Ch plus bit 0, output buffer full.
    ASSERT_EQ(r.ports.In(0x64), 0x1D);
    EXPECT_EQ(r.irqs, i + 1);
    // Unread, the byte stays and nothing overtakes it.
    r.clock.Advance(5 * kByte);
    EXPECT_EQ(r.irqs, i + 1);
    got.push_back(r.ports.In(0x60));
    EXPECT_EQ(r.ports.In(0x64) & 0x01, 0);
  }
  EXPECT_EQ(got, std::vector<uint8_t>(std::begin(codes), std::end(codes)));
  EXPECT_EQ(r.kbd.pending(), 0u);
}

TEST(KeyboardController, XtWaitsForThe61hPulse) {
  KbdRig r(KeyboardKind::kXt);
  Pit pit(r.ports, r.clock, nullptr);
  Speaker speaker(pit, r.clock);
  // The board is here so that the 61h pulse reaches XtAcknowledge by way of a real port write.
  SystemBoard board(r.ports, r.clock, pit, speaker, true, false, nullptr, nullptr, nullptr,
                    nullptr, [&] { r.kbd.XtAcknowledge(); });
  EXPECT_FALSE(r.ports.Claimed(0x64));
  const uint8_t codes[] = {0x2C, 0xAC};
  r.kbd.QueueScanCodes(codes);
  r.clock.Advance(kByte);
  EXPECT_EQ(r.irqs, 1);
  EXPECT_EQ(r.ports.In(0x60), 0x2C);
  r.clock.Advance(10 * kByte);
  EXPECT_EQ(r.ports.In(0x60), 0x2C);  // reading does not free the register
  EXPECT_EQ(r.irqs, 1);
  // Bit 7 goes high and back low around the value just read, which leaves the other bits of 61h as
  // they were.
  const uint8_t b = r.ports.In(0x61);
  r.ports.Out(0x61, uint8_t(b | 0x80));
  r.ports.Out(0x61, b);
  EXPECT_EQ(r.ports.In(0x60), 0x00);
  // Clearing the register does not deliver the next code at once; it takes a byte time again.
  r.clock.Advance(kByte);
  EXPECT_EQ(r.irqs, 2);
  EXPECT_EQ(r.ports.In(0x60), 0xAC);
}

TEST(KeyboardController, CommandByteControlsIrqAndKeyboardLine) {
  KbdRig r(KeyboardKind::kAt);
  r.ports.Out(0x64, 0x20);
  EXPECT_EQ(r.ports.In(0x64), 0x1D);  // reply at once; status bit 3: last was a command
  EXPECT_EQ(r.irqs, 1);               // a controller reply interrupts too
  EXPECT_EQ(r.ports.In(0x60), 0x45);
  // After command 60h the next write to 60h goes to the command byte, not to the keyboard. 44h
  // differs from the 45h read above only in bit 0, the IRQ1 enable.
  r.ports.Out(0x64, 0x60);
  r.ports.Out(0x60, 0x44);  // IRQ1 off
  EXPECT_EQ(r.ports.In(0x64) & 0x08, 0);
  const uint8_t code[] = {0x1C};
  r.kbd.QueueScanCodes(code);
  r.clock.Advance(kByte);
  EXPECT_EQ(r.ports.In(0x64) & 0x01, 0x01);
  // The byte still lands in the buffer with interrupts off, so a polling program can read it.
  EXPECT_EQ(r.irqs, 1);
  EXPECT_EQ(r.ports.In(0x60), 0x1C);
  // ADh holds key codes back; AEh lets them through.
  r.ports.Out(0x64, 0xAD);
  r.kbd.QueueScanCodes(code);
  r.clock.Advance(10 * kByte);
  EXPECT_EQ(r.ports.In(0x64) & 0x01, 0);
  r.ports.Out(0x64, 0xAE);
  EXPECT_EQ(r.Drain(2), std::vector<uint8_t>{0x1C});
}

TEST(KeyboardController, OutputPortGatesA20AndReset) {
  KbdRig r(KeyboardKind::kAt);
  r.ports.Out(0x64, 0xD1);
  // DFh and DDh differ only in bit 1, which gates A20. Both keep bit 0 set, so neither write may
  // trigger a reset.
  r.ports.Out(0x60, 0xDF);
  EXPECT_TRUE(r.a20);
  r.ports.Out(0x64, 0xD0);
  EXPECT_EQ(r.ports.In(0x60), 0xDF);
  r.ports.Out(0x64, 0xD1);
  r.ports.Out(0x60, 0xDD);
  EXPECT_FALSE(r.a20);
  EXPECT_EQ(r.resets, 0);
  r.ports.Out(0x64, 0xFE);
  EXPECT_EQ(r.resets, 1);
}

TEST(KeyboardController, ControllerAndKeyboardCommandReplies) {
  const struct {
    bool toController;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> reply;
  } cases[] = {
      {true, {0xAA}, {0x55}},
      {true, {0xAB}, {0x00}},
      {true, {0xA9}, {0x00}},
      {false, {0xFF}, {0xFA, 0xAA}},
      {false, {0xF2}, {0xFA, 0xAB, 0x41}},
      {false, {0xED, 0x07}, {0xFA, 0xFA}},
      {false, {0xF3, 0x20}, {0xFA, 0xFA}},
      {false, {0xEE}, {0xEE}},
      {false, {0xF5}, {0xFA}},
      {false, {0x12}, {0xFE}},
  };
  // A fresh rig per row keeps replies or half-finished commands from leaking into the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.bytes[0]));
    KbdRig r(KeyboardKind::kAt);
    std::vector<uint8_t> got;
    if (c.toController) {
      r.ports.Out(0x64, c.bytes[0]);
      got.push_back(r.ports.In(0x60));
    } else {
      for (uint8_t b : c.bytes) {
        r.ports.Out(0x60, b);
        // Draining after each byte collects the acknowledge to a command before its data byte is
        // sent. Four reads are more than the longest reply, three bytes.
        auto part = r.Drain(4);
        got.insert(got.end(), part.begin(), part.end());
      }
    }
    EXPECT_EQ(got, c.reply);
  }
}

TEST(KeyboardController, LedsAndDisabledKeyboardHoldKeys) {
  KbdRig r(KeyboardKind::kAt);
  const uint8_t code[] = {0x10};
  // F5h stops key codes but not command replies, so the queued 10h stays back while FAh comes
  // through.
  r.ports.Out(0x60, 0xF5);
  r.kbd.QueueScanCodes(code);
  EXPECT_EQ(r.Drain(4), std::vector<uint8_t>{0xFA});
  r.ports.Out(0x60, 0xED);
  r.ports.Out(0x60, 0x05);
  EXPECT_EQ(r.kbd.leds(), 0x05);
  r.ports.Out(0x60, 0xF4);
  // Three acknowledges, for EDh, its data byte 05h and F4h, come out ahead of the key that was
  // queued before them.
  EXPECT_EQ(r.Drain(4), (std::vector<uint8_t>{0xFA, 0xFA, 0xFA, 0x10}));
}

TEST(KeyboardController, QueueIsBounded) {
  KbdRig r(KeyboardKind::kAt);
  std::vector<uint8_t> many(KeyboardController::kMaxQueue + 100, 0x1E);
  r.kbd.QueueScanCodes(many);
  // Of 1124 bytes offered, 1024 stay. The clock has not moved, so none has been read.
  EXPECT_EQ(r.kbd.pending(), KeyboardController::kMaxQueue);
}

}  // namespace
}  // namespace pc
