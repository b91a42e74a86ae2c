/*
 * Drives the selected groups through their passes and keeps the screen, the log and the abort
 * state in step. RunSelection calls a group's handler, which is expected to bracket its work with
 * GroupStart and GroupEnd, and to call TestStart, SetTestResult and ReportTestResult in that order
 * for a test. The calls communicate through the shared settings record: DescribeTest puts the
 * current identifier, titles and layout there, and the runner adds the result, failure counts and
 * abortState. An abort travels outward from a test to its group and, for kAbortAll, ends the run.
 */
#include "tests/test_runner.h"

#include <algorithm>
#include <vector>

#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"
#include "overlay/records/record_io.h"

namespace kv {
namespace {

constexpr uint8_t kRuleChar = 196;
constexpr int kRuleLimit = 77;
constexpr int kResultField = 7;
// The pause prompt's right end: a bar, "Esc" and " Abort tests".
constexpr int kPromptRow = 24;
// "Esc" fills columns 64 to 66, so the text starts at 67.
constexpr int kAbortBarColumn = 63, kAbortEscColumn = 64, kAbortTextColumn = 67;
constexpr int kPickListGone = 0xFF;  // pick-list answers above the items: Esc and the like

}  // namespace

std::string ResultWord(int code) {
  switch (code) {
    case kResultPassed: return "Passed";
    case kResultFailed: return "Failed";
    case kResultNotApplicable: return "N/A";
    case kResultCompleted: return "Completed";
    case kResultSkipped: return "Skipped";
    // The negative results match the abort states on purpose of use: TestStart stores abortState
    // in testResult, so -1 must read "Skipped" and -2 and -3 "Aborted".
    case -2:
    case -3: return "Aborted";
    case kResultNotStarted: return "";
    default: return std::to_string(code) + " (result error)";
  }
}

// Client, log, settings and facts are held by reference and must outlive the runner.
TestRunner::TestRunner(ServiceClient& client, LogWriter& log, TestSettings& settings, MachineFacts& facts,
                       RunnerText text, int testsColumn)
    : client_(client), log_(log), s_(settings), facts_(facts), text_(text), testsColumn_(testsColumn) {}

void TestRunner::SetGroupHandler(uint32_t group, GroupHandler handler) {
  if (group < kGroupCount) handlers_[group] = std::move(handler);
}

// With a long area, the text is cut to 1023 bytes plus the terminating zero. The next call
// overwrites the same area, so the pointer is good only until then.
pc::FarPtr TestRunner::LongText(std::string_view text) {
  if (text_.longArea.IsNull()) return client_.Text(text);
  const size_t n = std::min<size_t>(text.size(), RunnerText::kLongTextSize - 1);
  client_.memory().WriteFar(text_.longArea.seg, text_.longArea.off, text.data(), n);
  client_.memory().Write8(text_.longArea.seg, uint16_t(text_.longArea.off + n), 0);
  return text_.longArea;
}

// Needs currentGroup and currentSubgroup from an earlier start call: 0x10000, 1 and test 3 give
// 0x10103.
uint32_t TestRunner::CurrentId(uint32_t test) const {
  return s_.currentGroup | (s_.currentSubgroup << 8) | (test & 0xFF);
}

// passNumber counts finished passes, hence the + 1; the sum is 64 bits wide so it cannot wrap.
// With passes 0 the run is endless and " of N" is left out.
std::string TestRunner::PassHeading(std::string_view title) const {
  std::string heading(title);
  heading += "     Pass " + std::to_string(uint64_t(s_.passNumber) + 1);
  if (s_.passes != 0) heading += " of " + std::to_string(uint32_t(s_.passes));
  return heading;
}

// Adds the state itself, 1 or 0, and stops at the first -1, so a group's tests must be numbered
// from 1 without gaps. The low byte of `base` must be zero.
int TestRunner::CountSelectedTests(uint32_t base) const {
  int count = 0;
  for (uint32_t t = 1; t <= 0xFF; ++t) {
    const int state = TestSelectionState(s_, base + t);
    if (state < 0) break;
    count += state;
  }
  return count;
}

void TestRunner::OpenProgressWindow(std::string_view heading, int tests) {
  // A window without a fixed height grows by one line per selected test: height 5 with 7 tests
  // becomes 12. The cap keeps the sum within the byte that stores it.
  if (!s_.fixedHeight) s_.windowHeight = uint8_t(std::min(255, s_.windowHeight + tests));
  OpenWindow(client_, s_.windowX, s_.windowY, s_.windowWidth, s_.windowHeight, pc::FarPtr{}, false);
  // A window 76 wide gets a rule of 77 characters; wider ones stay at 77.
  RepeatCharAcross(client_, 0, 2, kRuleChar, uint16_t(std::min(int(s_.windowWidth) + 1, kRuleLimit)));
  UseHeadingColor(client_);
  PutTextCentred(client_, s_.windowWidth / 2, 0, heading);
  SetPromptLine(client_, client_.Text(""));
}

// Answers 0 when the group may run. Any other answer means no window was opened, and the caller
// must not run tests or call GroupEnd.
int TestRunner::GroupStart(uint32_t groupId) {
  SetRemoteRefresh(client_, true);
  if (!IsSelected(s_, groupId) || !DescribeTest(s_, groupId, testsColumn_)) return kResultNotStarted;
  if (s_.abortState == kAbortAll) return kAbortAll;
  // A skipped test or aborted group ends here; only kAbortAll carries over into the next group.
  s_.abortState = kAbortNone;
  // Groups with subgroups pass 0, as SubgroupStart counts the tests for its own window.
  const int tests = SubgroupCount(GroupOf(groupId)) == 0 ? CountSelectedTests(groupId & ~0xFFFFu) : 0;
  s_.groupFailures = 0;
  // TestStart moves down before it prints, so a layout row of 6 is stored as 5 and the first test
  // lands on 6.
  s_.currentRow = uint8_t(s_.currentRow - 1);
  const std::string heading = PassHeading(FieldText(s_.groupTitle));
  log_.LogGroup(heading);
  if (s_.groupWindow) OpenProgressWindow(heading, tests);
  groupStarted_ = true;
  return 0;
}

// Takes the group from currentGroup, so GroupStart must have succeeded first. Unlike GroupStart it
// also stops on kAbortGroup, which is how the remaining subgroups of an aborted group are passed
// over.
int TestRunner::SubgroupStart(uint32_t subgroup) {
  SetRemoteRefresh(client_, true);
  const uint32_t id = s_.currentGroup | ((subgroup & 0xFF) << 8);
  if (!IsSelected(s_, id) || !DescribeTest(s_, id, testsColumn_)) return kResultNotStarted;
  if (s_.abortState == kAbortGroup || s_.abortState == kAbortAll) return s_.abortState;
  s_.abortState = kAbortNone;
  const int tests = CountSelectedTests(id);
  // From here the count covers this subgroup alone, and GroupEnd reads it to decide on the error
  // pause.
  s_.groupFailures = 0;
  s_.currentRow = uint8_t(s_.currentRow - 1);
  log_.LogSubgroup(FieldText(s_.subgroupTitle));
  if (s_.subgroupWindow) OpenProgressWindow(PassHeading(FieldText(s_.subgroupTitle)), tests);
  return 0;
}

int TestRunner::TestStart(uint32_t test) {
  SetRemoteRefresh(client_, true);
  s_.testFailures = 0;
  s_.resultReported = 0;
  s_.testResult = kResultNotStarted;
  const uint32_t id = CurrentId(test);
  // testResult is still kResultNotStarted at this point, which makes a later ReportTestResult do
  // nothing for an unselected test.
  if (!DescribeTest(s_, id, testsColumn_) || !IsSelected(s_, id)) return kResultNotStarted;
  if (s_.showTestLines) {
    s_.currentRow = uint8_t(s_.currentRow + 1);
    UseHeadingColor(client_);
    PutTextRight(client_, s_.statusColumn, s_.currentRow, FieldText(s_.testTitle));
    UseOptionKeyColor(client_);
    PutText(client_, s_.statusColumn + 1, s_.currentRow, client_.Text("Testing"));
  }
  log_.LogTestStart("", -1, FieldText(s_.testTitle));
  // After an abort the remaining selected tests still get their line and log entry, with "Aborted"
  // as the result.
  if (s_.abortState == kAbortGroup || s_.abortState == kAbortAll) {
    s_.testResult = s_.abortState;
    ReportTestResult();
    return s_.abortState;
  }
  s_.abortState = kAbortNone;
  // No interruption gives 0, which is also kResultPassed, so a test counts as passed until
  // SetTestResult says otherwise.
  s_.testResult = int16_t(CheckInterrupt(true));
  return s_.testResult;
}

// Negative results and a failure are kept against later codes, but further failures still count:
// codes 1, 0, 1 leave result 1 and two failures.
int TestRunner::SetTestResult(int code) {
  if (s_.testResult < 0) return s_.testResult;
  if (s_.testResult != kResultFailed) s_.testResult = int16_t(code);
  // Any outcome other than passed, N/A or completed is an error, and each
  // one counts, so "When errors occur" pauses for it.
  if (code >= 1 && code <= 253) {
    s_.testFailures = uint16_t(s_.testFailures + 1);
    s_.groupFailures = uint16_t(s_.groupFailures + 1);
  }
  // The word goes out before any failure detail, so the test's log line
  // stays whole.
  if (code == kResultFailed) ReportTestResult();
  return s_.testResult;
}

// Writes one word per test; resultReported blocks repeats until TestStart clears it. That lets
// SetTestResult report a failure early while the caller still reports at the end.
void TestRunner::ReportTestResult() {
  if (s_.resultReported || s_.testResult == kResultNotStarted) return;
  const std::string word = ResultWord(s_.testResult);
  if (s_.showTestLines) {
    // Clears "Testing" first; otherwise "N/A" would leave "N/Ating" on the screen.
    BlankField(client_, s_.statusColumn + 1, s_.currentRow, kResultField);
    if (s_.testResult == kResultFailed)
      UseOptionKeyColor(client_);
    else
      UseInfoColor1(client_);
    PutText(client_, s_.statusColumn + 1, s_.currentRow, client_.Text(word));
  }
  log_.LogResult(word);
  s_.resultReported = 1;
}

// Sets the result directly, since SetTestResult would keep a failure, and leaves a stronger abort
// state in place.
void TestRunner::SkipTest() {
  s_.testResult = kResultSkipped;
  if (s_.abortState != kAbortGroup && s_.abortState != kAbortAll) s_.abortState = kAbortSkipTest;
  ReportTestResult();
}

// The current test reads "Skipped"; the group's later tests read "Aborted" through TestStart.
void TestRunner::AbortGroup() {
  s_.testResult = kResultSkipped;
  if (s_.abortState != kAbortAll) s_.abortState = kAbortGroup;
  ReportTestResult();
}

// A menu jump aborts everything without asking. With `withEscape` false the key is not polled and
// the question comes up as if Escape had been pressed.
int TestRunner::CheckInterrupt(bool withEscape) {
  if (GetMenuJump(client_)) {
    s_.abortState = kAbortAll;
    return s_.abortState;
  }
  const bool escape = withEscape ? CheckEscape(client_) : true;
  if (s_.abortState != kAbortGroup && s_.abortState != kAbortAll && s_.showTestLines && escape) TestInterrupted();
  return s_.abortState;
}

void TestRunner::TestInterrupted() {
  SetRemoteRefresh(client_, false);
  const uint16_t saved = SaveScreen(client_);
  struct Item {
    std::string text;
    int code;
  };
  // Rows depend on which titles are set, so each carries its own code: without a test title, row 0
  // is the group abort.
  std::vector<Item> items;
  if (s_.testTitle[0]) items.push_back({"Skip " + std::string(FieldText(s_.testTitle)), 0});
  if (s_.groupTitle[0]) items.push_back({"Abort " + std::string(FieldText(s_.groupTitle)), 1});
  if (s_.batchMode) items.push_back({"Cancel batch testing", 2});
  size_t w = 0;
  std::string list;
  for (const Item& i : items) {
    w = std::max(w, i.text.size());
    list += i.text + "$";
  }
  if (!items.empty()) {
    // Centres the window on the longest item: 30 characters give column 20 and width 38, with the
    // list at column 22.
    const int half = int(w / 2);
    OpenWindow(client_, 35 - half, 6, int(w) + 8, int(items.size()) + 3, client_.Text("Test Interrupted"), false);
    FlushKeys(client_);
    const uint16_t choice = PickList(client_, 37 - half, 7, 0, client_.Text("ABORT", 1), LongText(list));
    // Any answer beyond the items leaves abortState as it was, and testing goes on.
    if (choice < items.size() && choice < kPickListGone) {
      switch (items[choice].code) {
        case 0: s_.abortState = kAbortSkipTest; break;
        // Only batch mode goes on to the next group; otherwise aborting the group ends the run.
        case 1: s_.abortState = s_.batchMode ? kAbortGroup : kAbortAll; break;
        default: s_.abortState = kAbortAll; break;
      }
    }
  }
  if (saved) RestoreScreen(client_, saved);
  SetRemoteRefresh(client_, true);
}

// Also ends a subgroup. In error mode without failures it falls through to the plain Escape check.
// The caller must look at the answer, as Esc at either prompt gives kAbortAll.
int TestRunner::GroupEnd() {
  // Only a record that holds a field is finished, so a passing run in
  // failures-only mode stores no empty lines.
  if (s_.testResult != kResultNotStarted) log_.LogFinishPending();
  if (s_.pauseMode == kPauseOnErrors && s_.groupFailures > 0)
    PausePrompt("Errors Found", true);
  else if (s_.pauseMode == kPauseBetweenGroups)
    PausePrompt("Test Group Complete", true);
  else
    CheckInterrupt(true);
  return s_.abortState;
}

// Leaves remote refresh off; the next start call turns it on again. Running out of polls counts as
// Enter.
void TestRunner::PausePrompt(std::string_view word, bool offerAbort) {
  SetRemoteRefresh(client_, false);
  SetPromptLine(client_, client_.Text("\263 " + std::string(word) + " \263Enter to Continue\263"));
  if (offerAbort) {
    EnterFullScreen(client_);
    UsePromptColor1(client_);
    PutText(client_, kAbortBarColumn, kPromptRow, client_.Text("\263"));
    PutText(client_, kAbortEscColumn, kPromptRow, client_.Text("Esc"));
    UsePromptColor2(client_);
    PutText(client_, kAbortTextColumn, kPromptRow, client_.Text(" Abort tests"));
    LeaveFullScreen(client_);
  }
  Beep(client_);
  for (int i = 0; i < kPauseKeyLimit; ++i) {
    const uint16_t key = GetKeyUpper(client_);
    if (key == key::kEnter) break;
    // Esc works even when it is not offered, but after the final prompt finalWord_ is already
    // settled.
    if (key == key::kEsc) {
      s_.abortState = kAbortAll;
      break;
    }
  }
}

void TestRunner::RunSelection() {
  s_.passNumber = 0;
  finalWord_ = kTestingCompleteText;
  for (uint32_t pass = 0; pass < kPassLimit; ++pass) {
    // With passes 2, passNumber 0 and 1 run and 2 stops; passes 0 runs on to kPassLimit.
    if (s_.passes != 0 && s_.passNumber >= s_.passes) break;
    groupStarted_ = false;
    for (uint32_t g = 0; g < kGroupCount; ++g) {
      s_.testFailures = 0;
      s_.groupFailures = 0;
      s_.testResult = kResultNotStarted;
      s_.abortState = kAbortNone;
      const uint32_t id = g << 16;
      if (IsSelected(s_, id) && TestApplies(s_, facts_, id)) {
        HideMouse(client_);
        const uint16_t saved = s_.batchMode ? SaveScreen(client_) : 0;
        if (handlers_[g])
          handlers_[g](*this, g);
        else
          NotApplicableGroup(*this, g);
        if (saved) RestoreScreen(client_, saved);
        HideMouse(client_);
      }
      if (s_.abortState == kAbortAll) break;
    }
    // The break above leaves only the group loop; this one ends the passes, before the cancelled
    // pass is counted.
    if (s_.abortState == kAbortAll) {
      finalWord_ = kTestingCanceledText;
      break;
    }
    s_.passNumber = s_.passNumber + 1;
    // A pass in which no group started (only absent devices selected) would
    // repeat for ever with endless passes.
    if (!groupStarted_) break;
    // The last pass goes straight to the final prompt. With passes 0 the numbers 1, 2 and so on
    // differ from it, so the pause comes between endless passes too.
    if (s_.pauseMode == kPauseBetweenPasses && s_.passNumber != s_.passes)
      PausePrompt("Pass " + std::to_string(uint32_t(s_.passNumber)) + " Completed", true);
    if (s_.abortState == kAbortAll) {
      finalWord_ = kTestingCanceledText;
      break;
    }
  }
  PausePrompt(finalWord_, false);
  // Waits for the prompt to come free, giving up after 256 holds.
  for (int i = 0; i < 256 && !IsPromptFree(client_); ++i) HoldPrompt(client_, true);
}

void TestRunner::NotApplicableGroup(TestRunner& r, uint32_t group) {
  const int devices = DeviceItemCount(group);
  if (devices != 0) {
    // Device groups run once per device that exists and is selected.
    for (int d = 0; d < devices; ++d) {
      // Device d is selected by bit d of the mask, so device 2 needs the value 4.
      if (!DeviceExists(r.facts().block, group, d) || !(DeviceMask(r.settings(), group) & (1u << d))) continue;
      if (r.GroupStart(group << 16) != 0) return;
      const std::string name = DeviceItemName(group, d);
      r.log().LogDeviceLine(name);
      UseInfoColor1(r.client());
      PutTextCentred(r.client(), r.settings().windowWidth / 2, 1, name);
      r.NotApplicableTests(group);
      // Aborting the group ends only this device's run, because GroupStart clears that state for
      // the next device.
      if (r.GroupEnd() == kAbortAll) return;
    }
    return;
  }
  if (r.GroupStart(group << 16) != 0) return;
  const int subgroups = SubgroupCount(group);
  if (subgroups == 0) {
    r.NotApplicableTests(group);
    r.GroupEnd();
    return;
  }
  // Groups with subgroups end each subgroup on its own.
  for (int sub = 1; sub <= subgroups; ++sub) r.NotApplicableSubgroup(uint32_t(sub));
}

// Uses currentSubgroup for the count, so GroupStart or SubgroupStart must come first. A test that
// does not start with 0 keeps its own result instead of "N/A".
void TestRunner::NotApplicableTests(uint32_t group) {
  const int tests = TestCount(group, s_.currentSubgroup);
  for (int t = 1; t <= tests; ++t) {
    if (TestStart(uint32_t(t)) == 0) SetTestResult(kResultNotApplicable);
    ReportTestResult();
  }
}

void TestRunner::NotApplicableSubgroup(uint32_t subgroup) {
  const uint32_t group = GroupOf(s_.currentGroup);
  // A subgroup that did not start has nothing to finish, so GroupEnd and its pause are left out.
  if (SubgroupStart(subgroup) != 0) return;
  NotApplicableTests(group);
  GroupEnd();
}

}  // namespace kv
