#include "inventory/overlay0_runs.h"

#include <gtest/gtest.h>

#include "inventory/command_line_help.h"
#include "pc/core/ports.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

TEST(Overlay0RunsTest, CommandLineHelpDrawsFromABlockOfItsOwnAndFreesIt) {
  struct Case {
    const char* name;
    bool roomForTexts;
  };
  for (const Case c : {Case{"room", true}, Case{"no room", false}}) {
    SCOPED_TRACE(c.name);
    testkit::FakeMainProgram fake;
    if (!c.roomForTexts) fake.segLimit = fake.nextSeg;
    pc::Ports ports{fake.clock};
    pc::ProgramEnv env{fake.mem, ports, fake.cpu, 0x2000};
    ServiceClient client(fake.cpu, fake.mem);
    RunCommandLineHelp(env, client);
    if (c.roomForTexts) {
      ASSERT_EQ(fake.windows.size(), 1u);
      EXPECT_EQ(fake.windows[0].title, kCommandLineHelpWindowTitle);
      EXPECT_EQ(fake.allocated, 1);
      EXPECT_EQ(fake.freed, std::vector<uint16_t>{0x3000});
    } else {
      // Without a block the texts have nowhere to go: nothing is drawn.
      EXPECT_TRUE(fake.windows.empty());
      EXPECT_TRUE(fake.freed.empty());
    }
  }
}

}  // namespace
}  // namespace kv
