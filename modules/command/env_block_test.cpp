#include "modules/command/env_block.h"

#include <gtest/gtest.h>

namespace cmd {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(EnvironmentBlock, ParsesStringsAndKeepsTheProgramPath) {
  std::string raw("PATH=C:\\DOS\0COMSPEC=C:\\COMMAND.COM\0\0\x01\0C:\\COMMAND.COM\0garbage", 59);
  EnvironmentBlock env = ParseEnvironment(Bytes(raw));
  EXPECT_EQ(env.vars, (std::vector<std::string>{"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"}));
  EXPECT_EQ(GetVar(env, "comspec"), "C:\\COMMAND.COM");
  EXPECT_FALSE(GetVar(env, "COMSPE"));
  std::vector<uint8_t> back = SerializeEnvironment(env, true);
  EXPECT_EQ(back, Bytes(std::string_view(raw).substr(0, 53)));
}

TEST(EnvironmentBlock, SetMovesTheStringToTheEndAndEmptyRemoves) {
  EnvironmentBlock env;
  SetVar(env, "path", "A");
  SetVar(env, "X", "1");
  SetVar(env, "Path", "B");
  EXPECT_EQ(env.vars, (std::vector<std::string>{"X=1", "PATH=B"}));
  SetVar(env, "x", "");
  EXPECT_EQ(env.vars, (std::vector<std::string>{"PATH=B"}));
  EXPECT_EQ(SerializeEnvironment({}, true), (std::vector<uint8_t>{0, 0}));
}

TEST(EnvironmentBlock, FitsDroppingThePathBeforeGivingUp) {
  EnvironmentBlock env = ParseEnvironment(Bytes(std::string("A=1\0\0\x01\0X.COM\0", 14)));
  ASSERT_EQ(env.trailer.size(), 8u);
  EXPECT_EQ(FitEnvironment(env, 14)->size(), 13u);  // strings 5 + trailer 8
  EXPECT_EQ(FitEnvironment(env, 12)->size(), 5u);   // trailer dropped
  EXPECT_FALSE(FitEnvironment(env, 4));
}

}  // namespace
}  // namespace cmd
