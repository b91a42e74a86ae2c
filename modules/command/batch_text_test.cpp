/*
 * Checks how batch files are cut into lines, how parameters are numbered, how percent marks are
 * replaced and how labels are found. The environment is a small lambda that knows one variable, so
 * expansion runs here without a shell. Each test compares against literal results.
 */
#include "modules/command/batch_text.h"

#include <gtest/gtest.h>

namespace cmd {
namespace {

TEST(ExpandBatchLine, ParametersVariablesAndPercents) {
  // The name takes entry 0 and the tail gives three more, so %3 is the last one filled and %9 lies
  // past the end.
  std::vector<std::string> params = BatchParameters("TEST", " one,two  three");
  ASSERT_EQ(params.size(), 4u);
  auto env = [](std::string_view n) -> std::optional<std::string> {
    if (n == "PATH" || n == "path") return std::string("C:\\DOS");
    return std::nullopt;
  };
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"echo %0 %1 %3", "echo TEST one three"},
      {"echo [%9]", "echo []"},
      {"echo 100%%", "echo 100%"},
      {"set P=%PATH%;X", "set P=C:\\DOS;X"},
      {"echo %UNSET%!", "echo !"},
      {"echo 50%", "echo 50"},
      {"echo %1%2", "echo onetwo"},
      {"echo a%b", "echo ab"},  // a '%' that closes nothing goes
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandBatchLine(c.in, params, env), c.out) << c.in;
}

TEST(SplitBatchLines, LineEndsAndCtrlZ) {
  EXPECT_EQ(SplitBatchLines("a\r\nb\n\r\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(SplitBatchLines("a\r\nb\x1A\r\nignored"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SplitBatchLines("").empty());
}

TEST(FindLabel, FirstEightCharactersWithoutCase) {
  std::vector<std::string> lines = {"echo", ":start", "  :LongLabelName x", ":end"};
  // The result is one past the label's own index: ":start" is at 1. For ":end" on the last line it
  // is 4, equal to lines.size().
  EXPECT_EQ(FindLabel(lines, "START"), 2u);
  EXPECT_EQ(FindLabel(lines, "longlabeLXYZ"), 3u);
  EXPECT_EQ(FindLabel(lines, "End"), 4u);
  EXPECT_FALSE(FindLabel(lines, "nowhere"));
  EXPECT_FALSE(LabelOf("echo :x"));
}

}  // namespace
}  // namespace cmd
