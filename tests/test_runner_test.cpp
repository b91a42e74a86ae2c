/*
 * Drives the test runner and its menus on an emulated 386 with no real keyboard or screen. A stub
 * on the service interrupt answers from queues that each test fills beforehand, while group
 * handlers feed invented result codes to the runner. The runner writes its log to a buffer in
 * emulated memory, and the tests read those raw bytes back together with the final word, the
 * prompts and the service calls. Scripts must be filled before the run or menu call that uses
 * them, since answers are taken from the front as requests arrive.
 */
#include "tests/test_runner.h"
#include "tests/memory_diag.h"
#include "tests/tests_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "overlay/key_codes.h"
#include "overlay/records/record_io.h"
#include "overlay/service_numbers.h"
#include "pc/core/clock.h"

namespace kv {
namespace {

using pc::FarPtr;
using pc::Regs;

// FarPtr takes the offset first and the segment second, so this is 1000:0010, linear 0x10010. The
// records and text areas here all lie at or above 0x10000, outside the 0 to 64 KB range that the
// memory test below runs over.
constexpr FarPtr kControl{0x0010, 0x1000};
constexpr uint16_t kBufferSegment = 0x2000;
constexpr FarPtr kLineArea{0x0000, 0x3000};
constexpr FarPtr kTextArea{0x0000, 0x3100};
constexpr FarPtr kLongArea{0x0000, 0x3200};

// The main program's side of interrupt FEh: keys from a script (Enter when
// it runs out), Escape polls from another, pick-list answers from a third;
// every other service answers 0.
class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest()
      : cpu(mem, clock, pc::CpuType::k80386),
        client(cpu, mem, kTextArea),
        log(mem, kControl, client, kLineArea),
        settings(std::make_unique<TestSettings>()),
        runner(client, log, *settings, facts, RunnerText{kLongArea}, 10) {
    // Interrupt FEh is routed to Serve, which has to be in place before the first service call of
    // a run.
    cpu.SetVector(0xFE, cpu.InstallStub(FarPtr{0x0000, 0x0F00}, [this](Regs& r) { Serve(r); }, cpu.NewOwner()));
    LogInitControl(mem, kControl, "C:\\RKV");
    // The control record lives in emulated memory, so its fields are set by segment and offset
    // there, not through a C++ object.
    mem.Write16(kControl.seg, uint16_t(kControl.off + offsetof(LogControl, bufferSegment)), kBufferSegment);
    mem.Write16(kControl.seg, uint16_t(kControl.off + offsetof(LogControl, bufferSize)), 8192);
    settings->passes = 1;
    // The column, 10, is the one given to the runner above; TestsMenu rebuilds the list with the
    // runner's column as well.
    BuildTestList(*settings, 10);
  }

  void Serve(Regs& r) {
    // The number is recorded before it is answered, so services with no case of their own are
    // counted too.
    services.push_back(r.Ah());
    uint16_t ax = 0;
    switch (r.Ah()) {
      case service::GetKeyUpper:
        ax = keys.empty() ? uint16_t(key::kEnter) : keys.front();
        if (!keys.empty()) keys.pop_front();
        // Reads answered by the default Enter count too, so a test can prove that a loop stopped
        // just where its script ended.
        ++keyReads;
        break;
      case service::CheckEscape:
        ax = escapes.empty() ? 0 : escapes.front();
        if (!escapes.empty()) escapes.pop_front();
        break;
      case service::PickList:
        // With the script used up the answer is 27, the ASCII code of Escape, and not 0, which
        // would choose the first item.
        ax = picks.empty() ? 27 : picks.front();
        if (!picks.empty()) picks.pop_front();
        break;
      case service::IsPromptFree: ax = 1; break;
      case service::GetMenuJump: ax = menuJump ? 1 : 0; break;
      case service::GetMouseCell:
        ax = 1;
        // The cell goes back in BX (column) and CX (row). It stays the same until the test changes
        // it, however many clicks are scripted.
        r.SetBx(mouseColumn);
        r.SetCx(mouseRow);
        break;
      // The text is copied out at once, so prompts keeps what the line said at that call even if
      // the memory is written over later.
      case service::SetPromptLine: prompts.push_back(CString({r.Di(), r.ds})); break;
      default: break;
    }
    r.SetAx(ax);
  }
  std::string CString(FarPtr at) {
    std::string s;
    // The limit of 400 bytes ends the read when no terminating zero turns up; the offset wraps
    // inside its segment.
    for (uint16_t i = 0; i < 400; ++i) {
      const uint8_t b = mem.Read8(at.seg, uint16_t(at.off + i));
      if (b == 0) break;
      s.push_back(char(b));
    }
    return s;
  }
  std::string Stored() {
    // The control record is read afresh at each call, so the result covers what was logged up to
    // that moment. The length comes from usedLength, not from a terminator, which keeps the
    // control bytes intact.
    const LogControl c = ReadRecord<LogControl>(mem, kControl);
    std::string s(c.usedLength, '\0');
    mem.ReadFar(c.bufferSegment, 0, s.data(), s.size());
    return s;
  }
  void Select(std::initializer_list<uint32_t> ids) {
    // Adds to the selection and clears nothing. Group headings are not implied: a group needs its
    // own id, such as 0x00000, beside those of its tests.
    for (uint32_t id : ids) SetTestSelected(*settings, id, true);
  }
  // A group handler that runs the CPU group's tests with given outcomes.
  void CpuTests(std::vector<std::vector<int>> outcomes) {
    // The outcomes are captured by value because the parameter is gone by the time RunSelection
    // calls the handler, which happens once per pass.
    runner.SetGroupHandler(kCpuGroup, [outcomes](TestRunner& r, uint32_t) {
      if (r.GroupStart(0) != 0) return;
      for (size_t t = 0; t < outcomes.size(); ++t) {
        // Test numbers start at 1. A nonzero answer means the test must not run, so no result is
        // set for it.
        if (r.TestStart(uint32_t(t + 1)) == 0)
          for (int code : outcomes[t]) r.SetTestResult(code);
        // Called for a refused test as well; that is how skipped and aborted tests still get their
        // line in the log.
        r.ReportTestResult();
      }
      r.GroupEnd();
    });
  }

  // C++ initialises members in the order of declaration, whatever the constructor's list says.
  // Memory and clock must therefore stay above cpu, and client, log, facts and settings above
  // runner.
  pc::Clock clock{pc::Speed::kInstant};
  pc::Memory mem{640, 0};
  pc::Ports ports{clock};
  pc::Cpu cpu;
  ServiceClient client;
  LogWriter log;
  MachineFacts facts;
  std::unique_ptr<TestSettings> settings;
  TestRunner runner;
  std::deque<uint16_t> keys, escapes, picks;
  std::vector<uint8_t> services;
  std::vector<std::string> prompts;
  int keyReads = 0;
  uint16_t mouseColumn = 0, mouseRow = 0;
  bool menuJump = false;
};

TEST_F(RunnerTest, ResultsAreStickyAndReportedOnceBeforeTheirDetails) {
  Select({0x00000, 0x00001, 0x00002, 0x00003});
  runner.SetGroupHandler(kCpuGroup, [](TestRunner& r, uint32_t) {
    if (r.GroupStart(0) != 0) return;
    // Each pair tries one way to lose a failure: N/A before it, a pass after it, and a second
    // failure on top. All three tests must end as Failed.
    const std::vector<std::vector<int>> outcomes = {{254, 1}, {1, 0}, {1, 1}};
    for (size_t t = 0; t < outcomes.size(); ++t) {
      if (r.TestStart(uint32_t(t + 1)) == 0)
        for (int code : outcomes[t]) {
          r.SetTestResult(code);
          if (code == 1) r.log().LogDetail("detail");
        }
      r.ReportTestResult();
      if (t == 2) {
        // The unary plus makes a temporary of the field, so EXPECT_EQ binds no reference to a
        // member of the record.
        EXPECT_EQ(+r.settings().testFailures, 2);
      }
    }
    // The group's count adds up the failures of its tests: 1 + 1 + 2 = 4.
    EXPECT_EQ(+r.settings().groupFailures, 4);
    r.GroupEnd();
  });
  runner.RunSelection();
  EXPECT_EQ(runner.finalWord(), "Testing Complete");
  const std::string log = Stored();
  // The literals are split after a hex escape because \x takes all the hex digits that follow:
  // "\x04CPU" would read the C as part of the number. "\x07Key" needs no split, as K is no hex
  // digit.
  EXPECT_NE(log.find("\x04" "CPU (Main System) Tests     Pass 1 of 1\x10"), std::string::npos) << log;
  EXPECT_NE(log.find("\x0f" "0000FFFF\x07" "CPU Register test\x08" "Failed\x10\x09" "detail\x10"), std::string::npos);
  // The closing \x0f is the start of the next test's entry, which proves that no second result or
  // detail follows.
  EXPECT_NE(log.find("\x0f" "0000FFFF\x07" "CPU Functionality test\x08" "Failed\x10\x09" "detail\x10\x0f"),
            std::string::npos);
  // Two failures give one result line and two details.
  EXPECT_NE(log.find("\x07" "NPU Register test\x08" "Failed\x10\x09" "detail\x10\x09" "detail\x10"), std::string::npos);
  // Not a test of the selection: nothing logged for it.
  EXPECT_EQ(log.find("NPU Functionality"), std::string::npos);
}

TEST_F(RunnerTest, ResultWords) {
  EXPECT_EQ(ResultWord(0), "Passed");
  EXPECT_EQ(ResultWord(1), "Failed");
  EXPECT_EQ(ResultWord(254), "N/A");
  EXPECT_EQ(ResultWord(255), "Completed");
  EXPECT_EQ(ResultWord(-1), "Skipped");
  EXPECT_EQ(ResultWord(-2), "Aborted");
  EXPECT_EQ(ResultWord(-3), "Aborted");
  // An empty word is a valid answer for -4, while a code without a word, such as 7, is shown with
  // its number.
  EXPECT_EQ(ResultWord(-4), "");
  EXPECT_EQ(ResultWord(7), "7 (result error)");
}

TEST_F(RunnerTest, GroupsNotBuiltReportNotApplicable) {
  // No handler is set for this group, so the N/A line must come from the runner itself.
  Select({0x70000, 0x70001});
  facts.block.linkActive = 0;
  runner.RunSelection();
  EXPECT_NE(Stored().find("\x07Key response test\x08N/A\x10"), std::string::npos) << Stored();
}

TEST_F(RunnerTest, PassesAndThePassPause) {
  Select({0x00000, 0x00001});
  CpuTests({{0}});
  settings->passes = 3;
  settings->pauseMode = kPauseBetweenPasses;
  runner.RunSelection();
  const std::string log = Stored();
  EXPECT_NE(log.find("Pass 3 of 3"), std::string::npos);
  EXPECT_EQ(log.find("Pass 4 of 3"), std::string::npos);
  int passPauses = 0;
  // " Completed " marks a pause between passes. The closing prompt says "Testing Complete ",
  // without the d, and is not counted.
  for (const auto& p : prompts) passPauses += p.find(" Completed ") != std::string::npos;
  EXPECT_EQ(passPauses, 2);  // after passes 1 and 2, not after the last
  // \263 is octal for byte B3h, the vertical bar of the PC character set.
  EXPECT_EQ(prompts.back(), "\263 Testing Complete \263Enter to Continue\263");
}

TEST_F(RunnerTest, EndlessPassesEndWithEscAtAPause) {
  Select({0x00000, 0x00001});
  CpuTests({{0}});
  settings->passes = 0;
  settings->pauseMode = kPauseBetweenPasses;
  // One key per pause: passes 1 and 2 are continued, pass 3 is ended. The Esc is essential, since
  // an empty script answers Enter and the run would go on.
  keys = {key::kEnter, key::kEnter, key::kEsc};
  runner.RunSelection();
  EXPECT_EQ(runner.finalWord(), "Testing Canceled");
  // With no total to show, the heading ends right after the pass number.
  EXPECT_NE(Stored().find("CPU (Main System) Tests     Pass 3\x10"), std::string::npos) << Stored();
  EXPECT_EQ(Stored().find("Pass 4"), std::string::npos);
}

TEST_F(RunnerTest, ARunThatStartsNoGroupEnds) {
  // Only absent devices selected, endless passes, no pause: one pass and
  // the run is over.
  Select({0x40000, 0x40001});
  // Only the first port gets an address, while the mask ticks bit 1, the second, so no ticked
  // device is present.
  facts.block.serialPort[0] = 0x3F8;
  settings->serialMask = 0x02;  // COM2, which does not exist
  settings->passes = 0;
  runner.RunSelection();
  EXPECT_EQ(runner.finalWord(), "Testing Complete");
  EXPECT_EQ(+settings->passNumber, 1u);
  EXPECT_EQ(Stored().find("Serial Port Tests"), std::string::npos);
}

TEST_F(RunnerTest, EscapeSkipAndAbortChoices) {
  Select({0x00000, 0x00001, 0x00002, 0x00003});
  CpuTests({{0}, {0}, {0}});
  escapes = {0, 1};   // Esc at the second test's start
  picks = {1};        // "Abort CPU (Main System) Tests"
  runner.RunSelection();
  EXPECT_EQ(runner.finalWord(), "Testing Canceled");
  const std::string log = Stored();
  EXPECT_NE(log.find("\x07" "CPU Register test\x08Passed\x10"), std::string::npos);
  EXPECT_NE(log.find("\x07" "CPU Functionality test\x08" "Aborted\x10"), std::string::npos);
  // The third test never starts, yet it is logged as Aborted: the handler goes on to report each
  // remaining test of the group.
  EXPECT_NE(log.find("\x07NPU Register test\x08" "Aborted\x10"), std::string::npos);
}

TEST_F(RunnerTest, AbortInBatchModeEndsOnlyTheGroup) {
  Select({0x00000, 0x00001, 0x00002, 0x70000, 0x70001});
  CpuTests({{0}, {0}});
  // The same choice, 1, cancels the whole run outside batch mode. Here the run must go on to group
  // 7, whose N/A line is the proof.
  settings->batchMode = 1;
  escapes = {1};
  picks = {1};
  runner.RunSelection();
  EXPECT_EQ(runner.finalWord(), "Testing Complete");
  const std::string log = Stored();
  EXPECT_NE(log.find("\x07" "CPU Register test\x08" "Aborted\x10"), std::string::npos) << log;
  EXPECT_NE(log.find("\x07Key response test\x08N/A\x10"), std::string::npos) << log;
}

TEST_F(RunnerTest, ErrorsPauseOnlyWhenAGroupFailed) {
  Select({0x00000, 0x00001});
  CpuTests({{1}});
  settings->pauseMode = kPauseOnErrors;
  runner.RunSelection();
  // Guards the index below. The error pause is the last prompt but one, because the closing prompt
  // follows it.
  ASSERT_GE(prompts.size(), 2u);
  EXPECT_EQ(prompts[prompts.size() - 2], "\263 Errors Found \263Enter to Continue\263");
}

// The check list: a click on a test row ticks it, Enter on a test row runs
// the ticked tests only, and the group heading is selected with them.
TEST_F(RunnerTest, CheckListClickTicksATest) {
  TestsMenu menu(client, runner);
  mouseColumn = 3;
  mouseRow = 2;  // "[ ] CPU Functionality test"
  // The click also moves the cursor to row 2. That matters for Enter, which on row 0 would take
  // all applicable tests, test 1 included.
  keys = {key::kClickNothing, key::kEnter};
  ASSERT_TRUE(menu.CheckList(kCpuGroup, 0));
  EXPECT_EQ(TestSelectionState(*settings, 0x00002), 1);
  EXPECT_EQ(TestSelectionState(*settings, 0x00001), 0);
  EXPECT_EQ(TestSelectionState(*settings, 0x00000), 1);
}

TEST_F(RunnerTest, CheckListEnterWithNothingTickedStaysOpen) {
  TestsMenu menu(client, runner);
  // Down leaves row 0 for test 1, where Enter counts the ticks and finds none. The third read
  // shows that the list stayed open until Esc.
  keys = {key::kDown, key::kEnter, key::kEsc};
  EXPECT_FALSE(menu.CheckList(kCpuGroup, 0));
  EXPECT_EQ(keyReads, 3);
  keys = {key::kEnter};  // from "Select all tests": every applicable test
  ASSERT_TRUE(menu.CheckList(kCpuGroup, 0));
  for (uint32_t t = 1; t <= 13; ++t) EXPECT_EQ(TestSelectionState(*settings, t), 1) << t;
}

TEST_F(RunnerTest, DeviceListNeedsATickedDevice) {
  TestsMenu menu(client, runner);
  facts.block.serialPort[0] = 0x3F8;
  facts.block.serialPort[1] = 0x2F8;
  settings->serialMask = 0x01;
  // Space clears COM1: Enter is refused until a click ticks COM2.
  mouseRow = 1;
  // The mask goes from 01h to 0 with Space, is refused by Enter, becomes 02h with the click on row
  // 1 and is then accepted. Rows count from 0 here, since this list has no "Select all" row.
  keys = {' ', key::kEnter, key::kClickNothing, key::kEnter};
  ASSERT_TRUE(menu.DeviceList(kSerialGroup));
  EXPECT_EQ(+settings->serialMask, 0x02);
  EXPECT_EQ(keyReads, 4);
}

// The chunks around the running routine are left alone; the others report
// every faulty byte twice, each run of the routine once.
TEST_F(RunnerTest, ChunksHoldingTheRoutineAreSkipped) {
  Select({0x10000, 0x10100, 0x10101});
  settings->baseStartKb = 0;
  settings->baseEndKb = 64;
  // The two middle faults lie near the routine at 0x8200 and must stay unseen; the outer two show
  // that testing resumes on both sides.
  for (uint32_t a : {0x7C05u, 0x8005u, 0x8405u, 0xC005u}) mem.SetFault(a, {.stuck1 = 0x01});
  MemoryDiag memory(runner, ChunkMachine{mem, ports, cpu, true}, 0x8200);
  // The diagnostic object is captured by reference, so it must outlive RunSelection.
  runner.SetGroupHandler(kMemoryGroup, [&memory](TestRunner&, uint32_t) { memory.RunGroup(); });
  runner.RunSelection();
  const std::string log = Stored();
  auto count = [&](const char* address) {
    // The star takes the place of bit 0 in the row 7 to 0, matching the stuck bit 01h.
    const std::string line = std::string("Address ") + address + ", Error bits 7654321*p";
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("00007C05"), 2);
  EXPECT_EQ(count("00008005"), 0);
  EXPECT_EQ(count("00008405"), 0);
  EXPECT_EQ(count("0000C005"), 2);
  EXPECT_NE(log.find("\x07Walking 1s test\x08" "Failed\x10"), std::string::npos);
}

TEST_F(RunnerTest, CancelBatchTestingAndMenuJumpsEndTheRun) {
  Select({0x00000, 0x00001, 0x00002, 0x70000, 0x70001});
  CpuTests({{0}, {0}});
  settings->batchMode = 1;
  escapes = {1};
  picks = {2};  // "Cancel batch testing"
  runner.RunSelection();
  EXPECT_EQ(runner.finalWord(), "Testing Canceled");
  EXPECT_EQ(Stored().find("Key response"), std::string::npos);

  // A menu-bar jump cancels as well, with no choice offered.
  menuJump = true;
  // The Escape script was used up by the first run, so this cancel can come only from the menu
  // jump.
  settings->batchMode = 0;
  // Services pile up over both runs, so the count so far is kept and compared afterwards.
  const size_t picksBefore = std::count(services.begin(), services.end(), service::PickList);
  runner.RunSelection();
  EXPECT_EQ(runner.finalWord(), "Testing Canceled");
  EXPECT_EQ(size_t(std::count(services.begin(), services.end(), service::PickList)), picksBefore);
}

}  // namespace
}  // namespace kv
