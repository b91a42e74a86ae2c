#include "kernel/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/keys.h"
#include "ui/prompt_line.h"
#include "ui/test_machine.h"

namespace kv {
namespace {

TEST(ParseSwitchesTest, FirstTwoLettersAfterTheSlashFoldedToUpperCase) {
  struct Case {
    const char* tail;
    RkvSwitches want;
  };
  const Case cases[] = {
      {"", {}},
      {" /ns", {.noSnow = true}},
      {" /Ns", {.noSnow = true}},
      {" /NSX", {.noSnow = true}},
      {" -NS NS /N", {}},
      {" /ap /Md\t/uD", {.allPorts = true, .memoryDetail = true, .umaDetail = true}},
      {" /?", {.help = true}},
      {" /Hxyz", {.help = true}},
      {" /h", {.help = true}},
      {" /XY /A /AP/MD", {.allPorts = true}},  // one argument: only "AP" counts
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSwitches(c.tail), c.want) << "'" << c.tail << "'";
}

TEST(ApplySwitchesTest, SetsTheBlockFlags) {
  OverlayBlock b{};
  ApplySwitches(ParseSwitches(" /AP /NS"), b);
  EXPECT_EQ(+b.allPorts, 1);
  EXPECT_EQ(+b.noSnow, 1);
  EXPECT_EQ(+b.memoryDetail, 0);
  EXPECT_EQ(+b.umaDetail, 0);
}

TEST(ConfigItemsTest, DisabledByWhatTheInventoryFound) {
  OverlayBlock bare{};
  EmsInfo noEms{};
  XmsInfo noXms{};
  // Zeroed records stand for a machine where nothing was found, so each of the five conditions
  // fires.
  EXPECT_EQ(ConfigItemsToDisable(bare, noEms, noXms), (std::vector<int>{1, 5, 6, 7, 8}));

  OverlayBlock full{};
  full.cmosKind = 1;
  full.networkKind = 2;
  full.mcaBus = 1;
  EmsInfo ems{};
  ems.state = 1;  // inactive still counts as a driver
  XmsInfo xms{};
  xms.version = 300;
  EXPECT_EQ(ConfigItemsToDisable(full, ems, xms), std::vector<int>{});
  // Only the value 1 keeps item 8; other nonzero values disable it just as 0 does.
  full.mcaBus = 2;
  EXPECT_EQ(ConfigItemsToDisable(full, ems, xms), std::vector<int>{8});
}

TEST(DefaultTestSettingsTest, RangesFollowTheMachine) {
  OverlayBlock b{};
  // The two sizes differ on purpose of telling them apart: the plain extended range must use 3072
  // and the XMS range 2048.
  b.cmosExtMemCfgKb = 3072;
  b.cmosExtMemKb = 2048;
  EmsInfo ems{};
  XmsInfo xms{};

  TestSettings t = DefaultTestSettings(b, 0x9FFFF, ems, xms);
  EXPECT_EQ(+t.passes, 1u);
  EXPECT_EQ(+t.serialMaxBaud, 9600u);
  EXPECT_EQ(+t.baseEndKb, 640u);
  EXPECT_EQ(+t.extStartKb, 1024u);
  EXPECT_EQ(+t.extEndKb, 4096u);
  EXPECT_EQ(+t.allMemory[kExtendedMemory], 1);
  EXPECT_EQ(+t.allMemory[kEmsMemory], 0);
  EXPECT_EQ(+t.allMemory[kXmsMemory], 0);
  EXPECT_EQ(+t.disketteMask, 15);
  EXPECT_EQ(+t.parallelMask, 15);

  // A memory manager owns extended memory: no plain extended range.
  xms.version = 300;
  ems.state = 2;
  ems.version = 40;
  ems.totalKb = 1024;
  t = DefaultTestSettings(b, 0x9FFFF, ems, xms);
  // The range stays at the zero it was initialized with, although the configured size is still
  // 3072.
  EXPECT_EQ(+t.extEndKb, 0u);
  EXPECT_EQ(+t.allMemory[kExtendedMemory], 0);
  EXPECT_EQ(+t.emsEndKb, 1024u);
  EXPECT_EQ(+t.allMemory[kEmsMemory], 1);
  EXPECT_EQ(+t.xmsEndKb, 2048u);
  EXPECT_EQ(+t.allMemory[kXmsMemory], 1);
}

TEST(LogFilePathTest, ProgramDirectoryUpperCased) {
  // No separator is added, so the directory has to bring its own trailing backslash.
  EXPECT_EQ(LogFilePath("c:\\rkv\\"), "C:\\RKV\\KV.LOG");
  EXPECT_EQ(LogFilePath(""), "KV.LOG");
}

// INT 21h 48h over a budget of free bytes.
struct Budget {
  uint32_t freeBytes = 0;
  std::vector<uint16_t> asked;
  void Install(pc::Cpu& cpu) {
    // The stub captures this object's address, so the Budget must stay alive and in place while
    // the program under test makes its calls.
    cpu.SetVector(0x21, cpu.InstallStub(pc::FarPtr{0x0000, 0x0700},
                                        [this](pc::Regs& r) { Int21(r); }, cpu.NewOwner()));
  }
  void Int21(pc::Regs& r) {
    if (r.Ah() != 0x48) return;
    asked.push_back(r.Bx());
    // Widened before multiplying, because 4096 paragraphs or more would overflow 16 bits.
    const bool fits = uint32_t(r.Bx()) * 16 <= freeBytes;
    r.SetCf(!fits);
    // Success returns a segment in AX; failure sets carry and returns 8, the DOS code for
    // insufficient memory.
    r.SetAx(fits ? 0x3000 : 8);
  }
};

TEST(AllocateLogBufferTest, ShrinksBy512UntilDosHasRoom) {
  struct Case {
    uint32_t freeBytes;
    uint16_t size;
    uint16_t segment;
    size_t requests;
  };
  const Case cases[] = {
      {100000, 8192, 0x3000, 1},
      {8000, 7680, 0x3000, 2},
      {600, 512, 0x3000, 16},
      {511, 0, 0, 16},
  };
  for (const Case& c : cases) {
    testkit::UiMachine m;
    Budget dos;
    dos.freeBytes = c.freeBytes;
    dos.Install(m.machine.cpu());
    LogControl log{};
    log.bufferSize = 77;
    AllocateLogBuffer(m.machine.cpu(), log);
    EXPECT_EQ(+log.bufferSize, c.size) << c.freeBytes;
    EXPECT_EQ(+log.bufferSegment, c.segment) << c.freeBytes;
    ASSERT_EQ(dos.asked.size(), c.requests) << c.freeBytes;
    EXPECT_EQ(dos.asked.front(), 512);  // 8192 bytes in paragraphs
    EXPECT_EQ(dos.asked.back(), c.size ? c.size / 16 : 32);
  }
}

class WaitToBeginTest : public ::testing::Test {
 protected:
  WaitToBeginTest() : keys(m.screen, m.sound), prompt(keys) {}
  void TypeKey(uint16_t word) {
    pc::Regs r;
    r.SetAh(0x05);
    r.SetCx(word);
    m.machine.cpu().Int(0x16, r);
  }
  testkit::UiMachine m;
  KeyReader keys;
  PromptLine prompt;
};

TEST_F(WaitToBeginTest, AKeyEndsTheWaitAndIsConsumed) {
  m.screen.state().promptHold = 2;  // holds left over are released too
  TypeKey(0x1E61);                  // 'a'
  TypeKey(0x1F73);                  // 's' stays for the menu
  EXPECT_EQ(WaitToBegin(keys, prompt), 'a');
  EXPECT_TRUE(prompt.IsPromptFree());
  // The wait takes one key only, so the second is still queued.
  EXPECT_EQ(keys.GetKey(), 's');
}

TEST_F(WaitToBeginTest, TextBlinksAndTheTimeRunsOut) {
  // A run of n steps ends with step n - 1: 501 steps just reach the blanking at 500, and 751 just
  // reach the redraw at 750.
  struct Case {
    int steps;
    bool shown;
  };
  // Drawn at step 0, hidden at 500, drawn again at 750.
  for (const Case& c : {Case{1, true}, Case{499, true}, Case{501, false}, Case{751, true}}) {
    // Filling the screen with x first means that blanks found later were written by the wait
    // itself.
    m.Paint('x', 0x07);
    EXPECT_EQ(WaitToBegin(keys, prompt, c.steps), 0);
    // The 22 characters centred on column 39 start at 39 - 11 = 28, and the cleared strip starts
    // at 20.
    EXPECT_EQ(m.Text(28, 18, 22) == kPressAnyKeyText, c.shown) << c.steps;
    EXPECT_EQ(m.Text(20, 18, 8), std::string(8, ' ')) << c.steps;
    EXPECT_EQ(m.Text(0, 24, 8), std::string(8, ' ')) << "held prompt line: no help legend";
  }
}

TEST(StartupScreenTest, TitleAndGatheringTextInTheWindow) {
  testkit::UiMachine m;
  WindowOptions plain;
  plain.explodingWindows = 0;
  m.windows.SetOptions(plain);
  ShowStartupScreen(m.screen, m.windows, "Product", "2.00");
  EXPECT_EQ(m.Char(0, 0), 219);
  EXPECT_EQ(m.Char(79, 24), 219);
  // Window interior from column 4, row 3: centred on its column 36.
  EXPECT_EQ(m.Text(4 + 36 - 10, 3, 20), "Product Version 2.00");
  EXPECT_EQ(m.Text(4 + 36 - 18, 18, 37), kGatheringText);
}

}  // namespace
}  // namespace kv
