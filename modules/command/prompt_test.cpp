#include "modules/command/prompt.h"

#include <gtest/gtest.h>

namespace cmd {
namespace {

TEST(ExpandPrompt, Codes) {
  PromptContext ctx;
  ctx.cwd = "C:\\DOS";
  ctx.drive = 'C';
  ctx.version = "MS-DOS Version 3.30";
  ctx.year = 1993, ctx.month = 12, ctx.day = 31, ctx.weekday = 5;
  ctx.hour = 9, ctx.minute = 5, ctx.second = 7, ctx.hundredths = 3;
  struct Case {
    const char* spec;
    const char* out;
  } cases[] = {
      {kDefaultPrompt, "C:\\DOS>"},
      {"$n$g", "C>"},
      {"$l$b$q$$", "<|=$"},
      {"[$p]$_$v", "[C:\\DOS]\r\nMS-DOS Version 3.30"},
      {"$t", " 9:05:07.03"},
      {"$d", "Fri 12-31-1993"},
      {"a$xb$", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandPrompt(c.spec, ctx), c.out) << c.spec;
}

}  // namespace
}  // namespace cmd
