/*
 * Feeds raw scan codes to INT 09h through a test rig and checks what comes out at INT 16h, in the
 * BIOS data area, in the recorded port writes and on the rig's clock. A table-driven suite covers
 * the translation from scan codes to BIOS words, once through the enhanced read and once through
 * the basic one. The remaining tests cover what a table row cannot express: held shift bits,
 * acknowledgement, interception, Ctrl-Break, reboot, a full buffer and pause. Every test builds
 * its own rig, so shift and toggle state starts afresh.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "pc/bios/bios_test_rig.h"
#include "pc/core/machine_events.h"

namespace pc {
namespace {

using testkit::AtProfile;
using testkit::Rig;
using testkit::XtProfile;

// Empties the key buffer by peeking with function fn + 1 and reading with fn, so 10h pairs with
// 11h and 00h with 01h. The peek comes first because a read on an empty buffer would wait for a
// key. The limit of 20 ends the loop even if ZF never gets set.
std::vector<uint16_t> Drain(Rig& rig, uint8_t fn) {
  std::vector<uint16_t> out;
  for (int i = 0; i < 20; ++i) {
    Regs r = rig.Call(0x16, uint16_t((fn + 1) << 8));
    if (r.Zf()) break;
    out.push_back(rig.Call(0x16, uint16_t(fn << 8)).Ax());
  }
  return out;
}

// One row of the table: the bytes as the keyboard sends them, with E0 prefixes and releases (make
// code + 80h) written out.
struct KeyCase {
  const char* name;
  std::vector<uint8_t> codes;
  uint16_t enhanced;  // what INT 16h 10h returns; 0 = no key
  uint16_t basic;     // what INT 16h 00h returns; 0 = dropped
};

class Translation : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Translation, ScanCodesGiveBiosWords) {
  const KeyCase& c = GetParam();
  for (uint8_t fn : {uint8_t(0x10), uint8_t(0x00)}) {
    Rig rig(AtProfile());
    for (uint8_t code : c.codes) rig.Keys({code});
    std::vector<uint16_t> got = Drain(rig, fn);
    uint16_t want = fn ? c.enhanced : c.basic;
    // Zero stands for an empty buffer, so a row cannot expect the real word 0000h; the Ctrl-Break
    // test checks that one.
    if (want == 0) {
      EXPECT_TRUE(got.empty()) << c.name;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.name << " fn " << int(fn);
      EXPECT_EQ(got[0], want) << c.name << " fn " << int(fn);
    }
  }
}

// In "alt keypad 6 5" the makes 4Dh and 4Ch build 0 * 10 + 6 = 6, then 6 * 10 + 5 = 65, and
// releasing Alt stores 0041h with no scan code. The rows where the two words differ show the basic
// read turning 48E0h into 4800h and dropping 8DE0h.
INSTANTIATE_TEST_SUITE_P(
    Keys, Translation,
    ::testing::Values(
        KeyCase{"a", {0x1E, 0x9E}, 0x1E61, 0x1E61},
        KeyCase{"shift a", {0x2A, 0x1E, 0x9E, 0xAA}, 0x1E41, 0x1E41},
        KeyCase{"caps a", {0x3A, 0xBA, 0x1E}, 0x1E41, 0x1E41},
        KeyCase{"caps shift a", {0x3A, 0xBA, 0x36, 0x1E}, 0x1E61, 0x1E61},
        KeyCase{"caps 1 stays a digit", {0x3A, 0xBA, 0x02}, 0x0231, 0x0231},
        KeyCase{"shift 1", {0x2A, 0x02}, 0x0221, 0x0221},
        KeyCase{"ctrl c", {0x1D, 0x2E, 0xAE, 0x9D}, 0x2E03, 0x2E03},
        KeyCase{"alt x", {0x38, 0x2D, 0xAD, 0xB8}, 0x2D00, 0x2D00},
        KeyCase{"right alt x", {0xE0, 0x38, 0x2D}, 0x2D00, 0x2D00},
        KeyCase{"shift tab", {0x2A, 0x0F}, 0x0F00, 0x0F00},
        KeyCase{"enter", {0x1C}, 0x1C0D, 0x1C0D},
        KeyCase{"F1", {0x3B}, 0x3B00, 0x3B00},
        KeyCase{"alt F10", {0x38, 0x44}, 0x7100, 0x7100},
        KeyCase{"F11", {0x57}, 0x8500, 0},
        KeyCase{"shift F12", {0x2A, 0x58}, 0x8800, 0},
        KeyCase{"keypad up", {0x48}, 0x4800, 0x4800},
        KeyCase{"numlock keypad 8", {0x45, 0xC5, 0x48}, 0x4838, 0x4838},
        KeyCase{"grey up", {0xE0, 0x48, 0xE0, 0xC8}, 0x48E0, 0x4800},
        KeyCase{"grey up under numlock", {0x45, 0xC5, 0xE0, 0x48}, 0x48E0, 0x4800},
        KeyCase{"ctrl grey up", {0x1D, 0xE0, 0x48}, 0x8DE0, 0},
        KeyCase{"grey enter", {0xE0, 0x1C}, 0xE00D, 0x1C0D},
        KeyCase{"grey slash", {0xE0, 0x35}, 0xE02F, 0x352F},
        KeyCase{"fake shift before grey home", {0xE0, 0x2A, 0xE0, 0x47}, 0x47E0, 0x4700},
        KeyCase{"alt esc", {0x38, 0x01}, 0x0100, 0},
        KeyCase{"alt keypad 6 5", {0x38, 0x4D, 0xCD, 0x4C, 0xCC, 0xB8}, 0x0041, 0x0041},
        KeyCase{"shift release", {0x2A, 0xAA, 0x1E}, 0x1E61, 0x1E61}),
    [](const auto& info) {
      std::string n = info.param.name;
      // Test names may hold only letters, digits and underscores, so "shift a" becomes "shift_a".
      // The cast keeps isalnum defined for negative char values.
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(Int09, ShiftStateBits) {
  Rig rig(AtProfile());
  // Left Shift, right Ctrl (E0 1D) and left Alt go down and stay down.
  rig.Keys({0x2A, 0xE0, 0x1D, 0x38});
  EXPECT_EQ(rig.Call(0x16, 0x0200).Al(), kKfLeftShift | kKfCtrl | kKfAlt);
  uint16_t ext = rig.Call(0x16, 0x1200).Ax();
  EXPECT_EQ(ext >> 8, 0x04 | 0x02);  // right Ctrl, left Alt held
  rig.Keys({0xE0, 0x9D, 0xB8, 0xAA});
  EXPECT_EQ(rig.Call(0x16, 0x0200).Al(), 0);
  // Toggles change once per press, not on typematic repeats.
  rig.Keys({0x3A, 0x3A, 0x3A, 0xBA});
  EXPECT_EQ(rig.Call(0x16, 0x0200).Al(), kKfCaps);
}

TEST(Int09, XtAcknowledgesThroughPort61) {
  Rig rig(XtProfile());
  // The acknowledge pulse sets bit 7 and then restores the old value, so 0Ch gives one write of
  // 8Ch followed by 0Ch.
  rig.port61 = 0x0C;
  rig.Keys({0x1E});
  ASSERT_GE(rig.writes.size(), 2u);
  EXPECT_EQ(rig.Count(0x61, 0x8C), 1u);
  EXPECT_EQ(rig.port61, 0x0C);
  EXPECT_EQ(rig.writes.back(), std::make_pair(uint16_t(0x20), uint8_t(0x20)));  // EOI last
}

TEST(Int09, AtKeyboardInterceptCanEatKeys) {
  Rig rig(AtProfile());
  // A resident program that swallows every code.
  uint32_t owner = rig.cpu.NewOwner();
  FarPtr saved = rig.cpu.GetVector(0x15);
  // Clearing CF on AH=4Fh tells INT 09h that the code is used up; other calls go on to the handler
  // saved above.
  rig.cpu.SetVector(0x15, rig.cpu.InstallStub(FarPtr{0x0100, 0x0050}, [&](Regs& r) {
    if (r.Ah() == 0x4F) {
      r.SetCf(false);
      return;
    }
    rig.cpu.CallFar(saved, r);
  }, owner));
  rig.Keys({0x1E});
  EXPECT_TRUE(rig.Call(0x16, 0x0100).Zf());
  // An eaten code still needs its EOI, or the interrupt controller would hold back further
  // keyboard interrupts.
  EXPECT_EQ(rig.Count(0x20, 0x20), 1u);
}

TEST(Int09, CtrlBreakFlushesFlagsAndCallsInt1B) {
  Rig rig(AtProfile());
  int breaks = 0;
  rig.cpu.SetVector(0x1B, rig.cpu.InstallStub(FarPtr{0x0100, 0x0050}, [&](Regs&) { ++breaks; },
                                               rig.cpu.NewOwner()));
  rig.Keys({0x1E, 0x1F, 0x1D, 0xE0, 0x46, 0xE0, 0xC6});
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(rig.mem.Read8(kBdaSeg, kBdaBreak) & 0x80, 0x80);
  // The two letters typed before the break are gone, and only the null key is left.
  EXPECT_EQ(Drain(rig, 0x10), std::vector<uint16_t>{0x0000});
}

TEST(Int09, CtrlAltDelRequestsWarmReboot) {
  Rig rig(AtProfile());
  rig.Keys({0x1D, 0x38});
  // The reboot leaves the handler as an exception. Ctrl and Alt go down outside the try block, so
  // only the Del make may throw.
  try {
    rig.Keys({0x53});
    FAIL() << "no reboot";
  } catch (const RebootRequest& r) {
    EXPECT_TRUE(r.warm);
  }
  EXPECT_EQ(rig.mem.Read16(kBdaSeg, kBdaResetFlag), kWarmBootMagic);
}

TEST(Int09, FullBufferBeepsAndKeepsOldKeys) {
  Rig rig(AtProfile());
  // Repeated makes without a release each store a key, so the sixteenth finds the buffer full.
  for (int i = 0; i < 16; ++i) rig.Keys({0x1E});
  std::vector<uint16_t> got = Drain(rig, 0x10);
  EXPECT_EQ(got.size(), 15u);  // one slot always stays free
  EXPECT_GE(rig.Count(0x43, 0xB6), 1u);
}

TEST(Int09, PauseHoldsUntilNextKeyWhichIsEaten) {
  Rig rig(AtProfile());
  // The next key arrives while INT 09h is holding the pause.
  rig.clock.After(Clock::FromMs(300), [&] {
    rig.scan.push_back(0x1E);
    Regs r;
    rig.cpu.Int(0x09, r);
  });
  rig.Keys({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
  // INT 09h must not have returned before the timer fired, so the clock has reached at least 300
  // ms.
  EXPECT_GE(rig.clock.Now(), Clock::FromMs(300));
  EXPECT_EQ(rig.mem.Read8(kBdaSeg, kBdaKbFlags2) & kKf2Pause, 0);
  EXPECT_TRUE(Drain(rig, 0x10).empty());
  rig.Keys({0x1E});
  EXPECT_EQ(Drain(rig, 0x10), std::vector<uint16_t>{0x1E61});
}

}  // namespace
}  // namespace pc
