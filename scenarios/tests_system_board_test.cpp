// The CPU (Main System) group in a session: what each machine has decides
// which tests read "N/A", and an injected system-board fault fails the test
// that exists for it, with its detail lines in RKV's log buffer only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pc/devices/cmos_rtc.h"
#include "pc/machine/machine.h"
#include "scenarios/tests_menu_rig.h"

namespace pc {
namespace {

// Tests, Run tests individually, CPU (Main System): every applicable test.
constexpr char kRunCpuGroup[] =
    "key Enter\n"
    "wait \"CPU (Main System) Tests\" 5000\n"
    "key Enter\n"
    "wait \"Select all tests\" 5000\n"
    "key Enter\n"
    "wait \"Testing Complete\" 900000\n"
    "dump\n"
    "key Enter\n";

constexpr std::array<const char*, 13> kTitles = {
    "CPU Register",       "CPU Functionality",  "NPU Register",      "NPU Functionality",
    "DMA Channel 0 to 3", "DMA Channel 4 to 7", "Interrupts 0 to 7", "Interrupts 8 to 15",
    "Timer Channel",      "Real Time Clock",    "CMOS Information",  "CMOS RAM",
    "Extended CMOS RAM",
};

class TestsSystemBoardTest : public scenario::TestsMenuRig {
 protected:
  static std::string Line(int test, const std::string& word) {
    return std::string(kTitles[size_t(test - 1)]) + " test " + word;
  }
  // The word each test shows, as a string of P(assed), F(ailed), N(/A).
  static std::string Words(const std::string& screen) {
    std::string words;
    for (int t = 1; t <= 13; ++t) {
      char w = '?';
      for (auto [letter, word] : {std::pair{'P', "Passed"}, {'F', "Failed"}, {'N', "N/A"}})
        if (screen.find("  " + Line(t, word)) != std::string::npos) w = letter;
      words.push_back(w);
    }
    return words;
  }
};

// What the machine has decides the words: no coprocessor, one DMA
// controller and PIC and no CMOS on the XT; no extended CMOS on the AT.
TEST_F(TestsSystemBoardTest, EachMachineRunsWhatItHas) {
  const struct {
    const char* profile;
    const char* words;
  } cases[] = {
      {"xt", "PPNNPNPNPNNNN"},
      {"at", "PPPPPPPPPPPPN"},
      {"ps2", "PPNNPPPPPPPPP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    std::array<uint8_t, 64> cmosAfter{};
    const Outcome o = RunInTestsMenu(c.profile, kRunCpuGroup, {}, [&](Machine& m) {
      if (m.cmos())
        for (uint8_t r = 0x10; r < 0x40; ++r) cmosAfter[r] = m.cmos()->Register(r);
    });
    EXPECT_TRUE(o.failures.empty()) << o.failures;
    EXPECT_EQ(Words(o.screen), c.words) << o.screen;
    if (std::string(c.profile) != "xt") {
      // A machine that ran no test keeps the same setup bytes.
      std::array<uint8_t, 64> cmosUntested{};
      RunInTestsMenu(c.profile, "", {}, [&](Machine& m) {
        for (uint8_t r = 0x10; r < 0x40; ++r) cmosUntested[r] = m.cmos()->Register(r);
      });
      EXPECT_EQ(cmosAfter, cmosUntested);
    }
  }
}

// Each system-board fault fails its test and only that one.
TEST_F(TestsSystemBoardTest, EachFaultFailsItsTest) {
  const struct {
    const char* fault;
    const char* words;
  } cases[] = {
      {"cmos:battery-bad", "PPPPPPPPPPFPN"},
      {"cmos:stuck:0x31:0:0x04", "PPPPPPPPPPPFN"},
      {"cmos:clock-stopped", "PPPPPPPPPFPPN"},
      // The checksum bytes read wrong, so writing them fails as well.
      {"cmos:checksum-bad", "PPPPPPPPPPFFN"},
      {"pic:dead-line:0", "PPPPPPFPPPPPN"},
      {"pic:dead-line:8", "PPPPPPPFPPPPN"},
      {"pit:stopped:1", "PPPPPPPPFPPPN"},
      {"dma:dead-register:1:address", "PPPPFPPPPPPPN"},
      {"dma:dead-register:5:address", "PPPPPFPPPPPPN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const Outcome o = RunInTestsMenu("at", kRunCpuGroup, {c.fault});
    EXPECT_TRUE(o.failures.empty()) << o.failures;
    EXPECT_EQ(Words(o.screen), c.words) << o.screen;
  }
}

// A flat battery (which POST also marks as lost power in register E) and
// two diagnostic bits: "Failed" first, then one detail
// line per condition in the log, none of them in the window.
TEST_F(TestsSystemBoardTest, CmosInformationLogsEachCondition) {
  const Outcome o = RunInTestsMenu("at", kRunCpuGroup, {"cmos:battery-bad", "cmos:stuck:0x0E:0:0x44"});
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  EXPECT_NE(o.screen.find(Line(11, "Failed")), std::string::npos) << o.screen;
  EXPECT_EQ(o.screen.find("CMOS battery is bad."), std::string::npos) << o.screen;
  EXPECT_TRUE(Holds(o.memory, "\x07" "CMOS Information test\x08" "Failed\x10"
                              "\x09" "CMOS battery is bad.\x10"
                              "\x09" "CMOS RAM has lost power.\x10"
                              "\x09" "CMOS Configuration checksum is bad.\x10"
                              "\x09" "Invalid CMOS RTC time.\x10"));
  // The checker: the lines in another order are not found.
  EXPECT_FALSE(Holds(o.memory, "\x09" "CMOS battery is bad.\x10"
                               "\x09" "Invalid CMOS RTC time.\x10"));
}

}  // namespace
}  // namespace pc
