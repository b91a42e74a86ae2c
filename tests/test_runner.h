#pragma once
// The runner every test group calls: passes over the selected groups, the
// progress windows and their headings, one result word per test, the
// testing log records, Escape with its "Test Interrupted" choice, and the
// pauses the Test Settings ask for.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "overlay/client/service_client.h"
#include "overlay/log/log_writer.h"
#include "overlay/records/test_settings.h"
#include "tests/test_catalogue.h"

namespace kv {

// Result codes of testResult.
inline constexpr int kResultPassed = 0;
inline constexpr int kResultFailed = 1;
inline constexpr int kResultNotApplicable = 254;
inline constexpr int kResultCompleted = 255;
inline constexpr int kResultSkipped = -1;
inline constexpr int kResultNotStarted = -4;

// Abort states.
inline constexpr int kAbortNone = 0;
inline constexpr int kAbortSkipTest = -1;
inline constexpr int kAbortGroup = -2;
inline constexpr int kAbortAll = -3;

enum PauseMode : uint8_t {
  kNoPause = 0,
  kPauseOnErrors = 1,
  kPauseBetweenGroups = 2,
  kPauseBetweenPasses = 3,
};

inline constexpr char kTestingCompleteText[] = "Testing Complete";
inline constexpr char kTestingCanceledText[] = "Testing Canceled";

// The word shown and logged for a result code ("" for -4).
std::string ResultWord(int code);

// Where the runner's texts go in the overlay's memory: the client's own two
// slots, and one longer area for pick-list items.
struct RunnerText {
  pc::FarPtr longArea;           // kLongTextSize bytes
  static constexpr uint16_t kLongTextSize = 1024;
};

class TestRunner {
 public:
  using GroupHandler = std::function<void(TestRunner&, uint32_t group)>;
  // Bound on the polls of one pause, so a script that never answers ends.
  static constexpr int kPauseKeyLimit = 1000000;
  // Bound on endless passes (passes 0) when no key ever ends them.
  static constexpr uint32_t kPassLimit = 1000000;

  // `client` needs its text area; `settings` is the overlay's working copy.
  TestRunner(ServiceClient& client, LogWriter& log, TestSettings& settings, MachineFacts& facts,
             RunnerText text, int testsColumn);

  // A group without a handler reports each selected test as "N/A".
  void SetGroupHandler(uint32_t group, GroupHandler handler);

  int GroupStart(uint32_t groupId);
  int SubgroupStart(uint32_t subgroup);
  int TestStart(uint32_t test);
  int SetTestResult(int code);
  void ReportTestResult();
  void SkipTest();
  void AbortGroup();
  int CheckInterrupt(bool withEscape);
  int GroupEnd();
  void RunSelection();

  // The tests that are not built yet: every selected test of the group
  // reads "N/A".
  static void NotApplicableGroup(TestRunner& runner, uint32_t group);
  // The same for one subgroup of a group that has subgroups.
  void NotApplicableSubgroup(uint32_t subgroup);
  // Each test of the current group or subgroup.
  void NotApplicableTests(uint32_t group);

  TestSettings& settings() { return s_; }
  ServiceClient& client() { return client_; }
  LogWriter& log() { return log_; }
  MachineFacts& facts() { return facts_; }
  int testsColumn() const { return testsColumn_; }
  pc::FarPtr LongText(std::string_view text);
  // The final word of the last run.
  const std::string& finalWord() const { return finalWord_; }

 private:
  // Heading text with the pass count: "Memory Tests     Pass 1 of 2".
  std::string PassHeading(std::string_view title) const;
  int CountSelectedTests(uint32_t base) const;
  void OpenProgressWindow(std::string_view heading, int tests);
  void PausePrompt(std::string_view word, bool offerAbort);
  void TestInterrupted();
  uint32_t CurrentId(uint32_t test) const;

  ServiceClient& client_;
  LogWriter& log_;
  TestSettings& s_;
  MachineFacts& facts_;
  RunnerText text_;
  int testsColumn_;
  std::array<GroupHandler, kGroupCount> handlers_{};
  std::string finalWord_;
  bool groupStarted_ = false;
};

}  // namespace kv
