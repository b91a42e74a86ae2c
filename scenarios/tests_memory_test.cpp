// The Tests menu in a session: the Controller opens Tests, runs the memory
// tests of KVOVL3 on the booted machine, and the testing log and the screen
// show what an injected fault does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "host/script.h"
#include "pc/drivers/driver_set.h"
#include "host/view.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "scenarios/controller_side.h"
#include "scenarios/main_menu_session.h"
#include "scenarios/scenario_rig.h"
#include "scenarios/tests_menu_rig.h"

namespace pc {
namespace {

using scenario::ControllerSide;
using scenario::kModemPort;

// Tests, Run tests individually, Memory: the lists of the group.
constexpr char kToMemoryGroup[] =
    "key Enter\n"
    "wait \"CPU (Main System) Tests\" 5000\n"
    "key Down\n"
    "key Enter\n"
    "wait \"Base Memory tests\" 5000\n";
// The check list `downs` below Base Memory in the group.
std::string ToMemoryList(int downs) {
  std::string steps = kToMemoryGroup;
  for (int i = 0; i < downs; ++i) steps += "key Down\n";
  return steps + "key Enter\nwait \"Select all tests\" 5000\n";
}
const std::string kToBaseMemoryList = ToMemoryList(0);
// Enter (which starts the checked tests), then up to `ms` for the end of
// the run; dumps the screen and leaves it.
std::string RunToTheEnd(int ms) {
  return "key Enter\nwait \"Testing Complete\" " + std::to_string(ms) + "\ndump\nkey Enter\n";
}

// The EMS pages that hold nothing but a resident program's fill.
int ResidentEmsPages(Machine& m) {
  int pages = 0;
  for (uint16_t h = 0; h < 256; ++h)
    for (uint16_t page = 0;; ++page) {
      const auto bytes = m.drivers()->ems()->PageBytes(h, page);
      if (bytes.empty()) break;
      pages += std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == drivers::kResidentFill; });
    }
  return pages;
}

class TestsMemoryTest : public scenario::TestsMenuRig {};

// A bit stuck at 1 in free base memory: Walking 1s fails, its log line and
// error lines are in RKV's log buffer byte for byte, and the window shows
// the failed block and the address.
TEST_F(TestsMemoryTest, StuckBitFailsWalkingOnesWithItsAddressAndBit) {
  const Outcome o = RunInTestsMenu("386",
                                   std::string(kToBaseMemoryList) +
                                       "key Down\n"
                                       "key Space\n"
                                       "key Enter\n"
                                       "wait \"Base Memory tests     Pass 1 of 1\" 20000\n"
                                       "wait \"Testing Complete\" 600000\n"
                                       "dump\n"
                                       "key Enter\n",
                                   {"memory:stuck1:0x90005:0x08"});
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  EXPECT_NE(o.screen.find("Walking 1s test Failed"), std::string::npos) << o.screen;
  EXPECT_NE(o.screen.find("Address 00090005 bits 7654*210p"), std::string::npos) << o.screen;
  EXPECT_NE(o.screen.find("\u2502 FAILED \u2502"), std::string::npos) << o.screen;
  EXPECT_EQ(o.screen.find("Walking 0s test"), std::string::npos) << "only the chosen test runs";
  EXPECT_TRUE(Holds(o.memory, "\x04Memory Tests     Pass 1 of 1\x10\x05" "Base Memory tests\x10"));
  EXPECT_TRUE(Holds(o.memory, "\x0f" "0000FFFF\x07Walking 1s test\x08" "Failed\x10"
                              "\x0aMemory error        Address 00090005, Error bits 7654*210p\x10"
                              "\x0aMemory error        Address 00090005, Error bits 7654*210p\x10"));
  // The checker itself: a wrong bit is not found.
  EXPECT_FALSE(Holds(o.memory, "\x0aMemory error        Address 00090005, Error bits 765*3210p\x10"));
}

// A parity error in base memory, latched while NMI is masked: the AT shows
// it in port 61h with the mask in port 70h, the XT in port 62h with the
// mask in port A0h.
TEST_F(TestsMemoryTest, ParityTestFindsTheErrorOnAnAtAndAnXt) {
  for (const char* profile : {"at", "xt"}) {
    SCOPED_TRACE(profile);
    const Outcome o = RunInTestsMenu(profile,
                                     std::string(kToBaseMemoryList) +
                                         "key Down\n"
                                         "key Down\n"
                                         "key Down\n"
                                         "key Space\n" +
                                         RunToTheEnd(600000),
                                     {"memory:parity:0x7F005"});
    EXPECT_TRUE(o.failures.empty()) << o.failures;
    EXPECT_NE(o.screen.find("Parity test Failed"), std::string::npos) << o.screen;
    EXPECT_TRUE(Holds(o.memory, "\x0f" "0000FFFF\x07Parity test\x08" "Failed\x10"
                                "\x0aParity error        Address 0007F005, Error bits 76543210*\x10"));
  }
}

// Esc during a run: Skip ends the test as "Skipped" and the next one runs;
// Abort outside batch mode ends the run after the group with the rest of
// its tests "Aborted".
TEST_F(TestsMemoryTest, EscapeOffersSkipAndAbort) {
  const Outcome o = RunInTestsMenu("386",
                                   std::string(kToBaseMemoryList) +
                                       "key Enter\n"
                                       "wait \"Walking 1s test Testing\" 20000\n"
                                       "key Esc\n"
                                       "wait \"Test Interrupted\" 20000\n"
                                       "wait \"Skip Walking 1s test\" 10000\n"
                                       "wait \"Abort Memory Tests\" 10000\n"
                                       "key Enter\n"
                                       "wait \"Walking 1s test Skipped\" 20000\n"
                                       "wait \"Walking 0s test Testing\" 20000\n"
                                       "key Esc\n"
                                       "wait \"Test Interrupted\" 20000\n"
                                       "key Down\n"
                                       "key Enter\n"
                                       "wait \"Testing Canceled\" 60000\n"
                                       "dump\n"
                                       "key Enter\n");
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  for (const char* line : {"Walking 1s test Skipped", "Walking 0s test Aborted", "Parity test Aborted",
                           "Pattern test Aborted"})
    EXPECT_NE(o.screen.find(line), std::string::npos) << line << "\n" << o.screen;
  EXPECT_TRUE(Holds(o.memory, "\x0f" "0000FFFF\x07Walking 1s test\x08Skipped\x10"
                              "\x0f" "0000FFFF\x07Walking 0s test\x08" "Aborted\x10"
                              "\x0f" "0000FFFF\x07Parity test\x08" "Aborted\x10"));
}

// Tests, Test settings: Esc leaves the record as it was, Enter saves it,
// and what was saved is there the next time the dialog opens.
TEST_F(TestsMemoryTest, TestSettingsDialogSavesOnlyWithEnter) {
  const Outcome o = RunInTestsMenu("386",
                                   "key Down\n"
                                   "key Down\n"
                                   "key Enter\n"
                                   "wait \"Number of passes:\" 5000\n"
                                   "key Left\n"
                                   "wait \"Continue until Escape pressed\" 5000\n"
                                   "key Esc\n"
                                   "advance 3000\n"
                                   "dump\n"
                                   "key Enter\n"
                                   "wait \"Number of passes:\" 5000\n"
                                   "dump\n"
                                   "key Right\n"
                                   "key Down\n"
                                   "key Right\n"
                                   "wait \"When errors occur\" 5000\n"
                                   "key Enter\n"
                                   "advance 3000\n"
                                   "dump\n"
                                   "key Enter\n"
                                   "wait \"Number of passes:\" 5000\n"
                                   "wait \"When errors occur\" 5000\n"
                                   "dump\n");
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  // Four dumps: closed, reopened after Esc, closed, reopened after Enter.
  std::vector<std::string> dumps;
  for (size_t at = 0, next; at < o.screen.size(); at = next) {
    next = o.screen.find(" Config ", at + 1);
    if (next == std::string::npos) next = o.screen.size();
    dumps.push_back(o.screen.substr(at, next - at));
  }
  ASSERT_EQ(dumps.size(), 4u) << o.screen;
  EXPECT_EQ(dumps[0].find("Number of passes:"), std::string::npos) << dumps[0];
  EXPECT_EQ(dumps[2].find("Number of passes:"), std::string::npos) << dumps[2];
  const size_t first = dumps[1].find("Number of passes:"), second = dumps[3].find("Number of passes:");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(dumps[1].substr(first, 30).find(":     1"), std::string::npos) << dumps[1];
  EXPECT_NE(dumps[3].substr(second, 30).find(":     2"), std::string::npos) << dumps[3];
  EXPECT_NE(o.screen.find("Extended memory start test range:"), std::string::npos);
}

// EMS and XMS on the 386: the page frame and the HMA with Walking 1s, then
// the read/write tests on the memory the drivers hand out; what resident
// programs hold is left as it was.
TEST_F(TestsMemoryTest, EmsAndXmsTestsPassOnThe386) {
  // Extended memory is disabled (XMS owns it): one Down reaches EMS.
  // Resident programs hold 4 EMS pages and a 64 KB XMS block.
  int residentPages = 0, residentBlocks = 0;
  auto countResident = [&](Machine& m) {
    auto* xms = m.drivers()->xms();
    ASSERT_TRUE(m.drivers()->ems() && xms);
    residentPages += ResidentEmsPages(m);
    for (uint16_t h = 1; h < 256; ++h) {
      const uint32_t start = xms->BlockStart(h);
      if (start == 0) continue;
      bool same = true;
      for (uint32_t i = 0; i < 64 * 1024 && same; ++i) same = m.memory().ReadPhys(start + i) == drivers::kResidentFill;
      residentBlocks += same;
    }
  };
  const Outcome o = RunInTestsMenu("386", ToMemoryList(1) +
                                              RunToTheEnd(900000) +
                                              "key Down\n"
                                              "key Enter\n"
                                              "wait \"Select all tests\" 5000\n" +
                                              RunToTheEnd(900000),
                                   {"ems:resident:4", "xms:resident:64"}, countResident);
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  EXPECT_EQ(residentPages, 4);
  EXPECT_EQ(residentBlocks, 1);
  for (const char* line : {"EMS pageframe test Passed", "EMS read/write test Passed", "XMS HMA test Passed",
                           "XMS read/write test Passed"})
    EXPECT_NE(o.screen.find(line), std::string::npos) << line << "\n" << o.screen;
}

// A bit stuck at 0 in the page frame: a byte read there and written back
// would lose that bit in whatever page is mapped. EMS read/write finds it in
// its own pages and never writes a resident program's page.
TEST_F(TestsMemoryTest, EmsReadWriteNeverWritesForeignPages) {
  int residentPages = 0;
  const Outcome o = RunInTestsMenu(
      "386",
      ToMemoryList(1) +
      "key Down\n"
      "key Down\n"
      "key Space\n" +
      RunToTheEnd(900000),
      {"ems:resident:4", "memory:stuck0:0xD0005:0x01"}, [&](Machine& m) { residentPages = ResidentEmsPages(m); });
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  EXPECT_EQ(residentPages, 4);
  EXPECT_NE(o.screen.find("EMS read/write test Failed"), std::string::npos) << o.screen;
  EXPECT_TRUE(Holds(o.memory, "\x0aMemory error        Address 000D0005, Error bits 7654321*p\x10"));
}

// Video RAM on the 386's Super VGA: every adapter's buffer it has passes;
// a bit stuck in plane 2 fails the tests whose modes reach that plane.
TEST_F(TestsMemoryTest, VideoRamTestsFindAStuckPlaneBit) {
  const std::string steps =
      ToMemoryList(3) +
      RunToTheEnd(900000);
  const Outcome healthy = RunInTestsMenu("386", steps);
  EXPECT_TRUE(healthy.failures.empty()) << healthy.failures;
  for (const char* line : {"CGA text RAM test Passed", "CGA graphics RAM test Passed", "EGA graphics RAM test Passed",
                           "MCGA graphics RAM test Passed", "VGA graphics RAM test Passed"})
    EXPECT_NE(healthy.screen.find(line), std::string::npos) << line << "\n" << healthy.screen;
  const Outcome faulty = RunInTestsMenu("386", steps, {"video:plane-stuck1:2:0x100:0x04"});
  EXPECT_TRUE(faulty.failures.empty()) << faulty.failures;
  // Chain 4 (mode 13h) reaches plane 2's byte 100h at offset 402h too;
  // the odd/even modes use planes 0 and 1 only.
  for (const char* line : {"CGA text RAM test Passed", "CGA graphics RAM test Passed", "EGA graphics RAM test Failed",
                           "MCGA graphics RAM test Failed", "VGA graphics RAM test Failed"})
    EXPECT_NE(faulty.screen.find(line), std::string::npos) << line << "\n" << faulty.screen;
}

// Batch testing: a file made in the editor is saved in the file's byte
// layout, and running it selects exactly its test; a damaged file is not a
// batch file and the name is asked again.
TEST_F(TestsMemoryTest, BatchFileSavedLoadedAndRun) {
  const std::filesystem::path rkvDir = dir_ / std::to_string(runs_ + 1) / "C" / "RKV";
  std::filesystem::create_directories(rkvDir);
  std::ofstream(rkvDir / "BAD.KVB", std::ios::binary) << std::string("B\x14", 2) + std::string(90, '\x01');
  const Outcome o = RunInTestsMenu("386",
                                   "key Down\n"
                                   "key Enter\n"
                                   "wait \"Create/edit batch test file\" 5000\n"
                                   "key Enter\n"
                                   "wait \"Batch Test File Name\" 5000\n"
                                   "type \"test\\r\"\n"
                                   "wait \"[ ] Game port Tests\" 5000\n"
                                   "key Down\n"
                                   "key Space\n"
                                   "wait \"[ ] Base Memory tests\" 5000\n"
                                   "key Down\n"
                                   "key Space\n"
                                   "wait \"[ ] Walking 1s test\" 5000\n"
                                   "key Down\n"
                                   "key Space\n"
                                   "advance 2000\n"
                                   "dump\n"
                                   "key End\n"
                                   "advance 2000\n"
                                   "key Up\n"
                                   "key Enter\n"
                                   "wait \"Batch Test File Name\" 5000\n"
                                   "type \"test\\r\"\n"
                                   "wait \"Testing Complete\" 600000\n"
                                   "dump\n"
                                   "key Enter\n"
                                   "advance 2000\n"
                                   "key Enter\n"
                                   "wait \"Batch Test File Name\" 5000\n"
                                   "type \"bad\\r\"\n"
                                   "advance 3000\n"
                                   "dump\n"
                                   "key Esc\n");
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  std::ifstream in(rkvDir / "TEST.KVB", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  // Header, the count 23 and a zero word, then the entries: the Memory
  // group and Base Memory selected with Walking 1s.
  ASSERT_EQ(file.size(), 77u + 4 + 23 * 4);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 20);
  EXPECT_EQ(file[77], 23);
  auto entry = [&](int i) {
    const size_t at = 81 + size_t(i) * 4;
    return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24);
  };
  EXPECT_EQ(entry(1), 0x80010000u);
  EXPECT_EQ(entry(2), 0x80010100u);
  EXPECT_EQ(entry(3), 0x80010101u);
  EXPECT_EQ(entry(4), 0x00010102u);
  // A batch run gives each group's screen back: the log shows the run.
  EXPECT_TRUE(Holds(o.memory, "\x04Memory Tests     Pass 1 of 1\x10\x05" "Base Memory tests\x10"
                              "\x0f" "0000FFFF\x07Walking 1s test\x08Passed\x10"));
  EXPECT_FALSE(Holds(o.memory, "\x07Walking 0s test\x08"));
  EXPECT_NE(o.screen.find("Testing Complete"), std::string::npos);
  // The damaged file: the completed name waits to be edited again.
  const size_t last = o.screen.rfind("Batch Test File Name");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(o.screen.find("C:\\RKV\\BAD.KVB", last), std::string::npos) << o.screen.substr(last);
}

// The group menu of "Run tests individually" in a session on every built-in
// profile: the link's serial port takes Video/Monitor, Keyboard, Mouse and
// Game port away, drawn in another colour than the groups that apply.
TEST_F(TestsMemoryTest, GroupMenuDisablesTheConsoleGroupsWhileTheLinkIsActive) {
  const char* names[] = {"CPU (Main System) Tests", "Memory Tests", "Diskette Drive Tests", "Fixed Disk Drive Tests",
                         "Serial Port Tests", "Parallel Port Tests", "Video/Monitor Tests", "Keyboard Tests",
                         "Mouse Tests", "Game port Tests"};
  for (const char* profile : {"xt", "xt-dual", "at", "386", "ps2", "net"}) {
    SCOPED_TRACE(profile);
    std::vector<uint8_t> attribute(10, 0);
    const Outcome o = RunInTestsMenu(profile,
                                     "key Enter\n"
                                     "wait \"CPU (Main System) Tests\" 5000\n"
                                     "advance 2000\n",
                                     {}, [&](Machine& m) {
                                       const host::ScreenView v = m.Screen();
                                       for (int row = 0; row < v.rows; ++row) {
                                         std::string text;
                                         for (int col = 0; col < v.cols; ++col)
                                           text += char(v.cells[size_t(row * v.cols + col)] & 0x7F);
                                         for (int g = 0; g < 10; ++g) {
                                           const size_t at = text.find(std::string(names[g]).substr(1));
                                           if (at == std::string::npos || at == 0) continue;
                                           attribute[size_t(g)] = uint8_t(v.cells[size_t(row * v.cols + int(at))] >> 8);
                                         }
                                       }
                                     });
    EXPECT_TRUE(o.failures.empty()) << o.failures;
    // CPU carries the cursor now; Memory always applies.
    ASSERT_NE(attribute[0], 0);
    ASSERT_NE(attribute[1], 0);
    for (int g = 6; g <= 9; ++g) {
      ASSERT_NE(attribute[size_t(g)], 0) << names[g];
      EXPECT_NE(attribute[size_t(g)], attribute[1]) << names[g];
      EXPECT_EQ(attribute[size_t(g)], attribute[6]) << names[g];
    }
  }
}

// A memory manager with no handle to give: EMS read/write is skipped, with
// the driver's reason on the error line (which waits for a key).
TEST_F(TestsMemoryTest, EmsWithoutHandlesSkipsReadWrite) {
  const Outcome o = RunInTestsMenu("386",
                                   ToMemoryList(1) +
                                   "key Enter\n"
                                   "wait \"No more handles available\" 60000\n"
                                   "advance 2000\n" +
                                   RunToTheEnd(60000),
                                   {"ems:no-handles"});
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  EXPECT_NE(o.screen.find("EMS pageframe test Passed"), std::string::npos) << o.screen;
  EXPECT_NE(o.screen.find("EMS read/write test Skipped"), std::string::npos) << o.screen;
}

// The same bit with all eight tests: each test whose patterns write that
// bit as 0 fails with the address and the bit; Parity and Checkerboard (AAh
// has bit 3 set) cannot see it.
TEST_F(TestsMemoryTest, StuckBitFailsEveryTestThatCanSeeIt) {
  const Outcome o = RunInTestsMenu("386",
                                   std::string(kToBaseMemoryList) +
                                       RunToTheEnd(600000),
                                   {"memory:stuck1:0x90005:0x08"});
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  const struct {
    const char* name;
    const char* word;
    const char* type;
  } cases[] = {
      {"Walking 1s test", "Failed", "Memory"},  {"Walking 0s test", "Failed", "Memory"},
      {"Parity test", "Passed", nullptr},       {"Address test", "Failed", "Addressing"},
      {"Bit stuck test", "Failed", "Memory"},   {"Checkerboard test", "Passed", nullptr},
      {"Inverted checkerboard test", "Failed", "Memory"}, {"Pattern test", "Failed", "Memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(o.screen.find(std::string(c.name) + " " + c.word), std::string::npos) << o.screen;
    std::string record = std::string("\x0f" "0000FFFF\x07") + c.name + "\x08" + c.word + "\x10";
    if (c.type) {
      std::string line = std::string(c.type) + " error";
      line.resize(20, ' ');
      line += "Address 00090005, Error bits 7654*210p";
      record += "\x0a" + line + "\x10\x0a" + line + "\x10";
    }
    EXPECT_TRUE(Holds(o.memory, record)) << c.name;
  }
}

// XMS read/write tests only its own block: a resident program's block with
// a bit stuck at 0 (a byte read there and written back would lose it)
// keeps its bytes.
TEST_F(TestsMemoryTest, XmsReadWriteNeverWritesForeignBlocks) {
  // Where the resident block lies: the first run finds it.
  uint32_t start = 0;
  auto find = [&](Machine& m) {
    for (uint16_t h = 1; h < 256 && start == 0; ++h) {
      const uint32_t at = m.drivers()->xms()->BlockStart(h);
      if (at != 0 && m.memory().ReadPhys(at) == drivers::kResidentFill && m.memory().ReadPhys(at + 1) == drivers::kResidentFill)
        start = at;
    }
  };
  RunInTestsMenu("386", "", {"xms:resident:64"}, find);
  ASSERT_NE(start, 0u);
  char fault[64];
  std::snprintf(fault, sizeof fault, "memory:stuck0:0x%X:0x01", start + 5);
  bool intact = false;
  const Outcome o = RunInTestsMenu(
      "386",
      ToMemoryList(2) +
      "key Down\n"
      "key Down\n"
      "key Space\n" +
      RunToTheEnd(900000),
      {"xms:resident:64", fault}, [&](Machine& m) {
        // The cell itself, under the fault: what was stored there.
        m.memory().ClearFault(start + 5);
        intact = true;
        for (uint32_t i = 0; i < 64 * 1024; ++i) intact = intact && m.memory().ReadPhys(start + i) == drivers::kResidentFill;
      });
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  EXPECT_TRUE(intact);
  EXPECT_NE(o.screen.find("XMS read/write test Passed"), std::string::npos) << o.screen;
}

// Extended memory on the AT (no memory manager owns it): a stuck bit above
// 1 MB is found at its linear address.
TEST_F(TestsMemoryTest, ExtendedMemoryStuckBitOnTheAt) {
  const Outcome o = RunInTestsMenu("at",
                                   "key Enter\n"
                                   "wait \"CPU (Main System) Tests\" 5000\n"
                                   "key Down\n"
                                   "key Enter\n"
                                   "wait \"Extended Memory tests\" 5000\n"
                                   "key Down\n"
                                   "key Enter\n"
                                   "wait \"Select all tests\" 5000\n"
                                   "key Down\n"
                                   "key Space\n" +
                                   RunToTheEnd(600000),
                                   {"memory:stuck0:0x140005:0x80"});
  EXPECT_TRUE(o.failures.empty()) << o.failures;
  EXPECT_NE(o.screen.find("Extended Memory tests     Pass 1 of 1"), std::string::npos) << o.screen;
  EXPECT_NE(o.screen.find("Testing from 1024K to 1408K, 384K memory."), std::string::npos) << o.screen;
  EXPECT_NE(o.screen.find("Walking 1s test Failed"), std::string::npos) << o.screen;
  EXPECT_TRUE(Holds(o.memory, "\x0aMemory error        Address 00140005, Error bits *6543210p\x10"));
}

}  // namespace
}  // namespace pc
