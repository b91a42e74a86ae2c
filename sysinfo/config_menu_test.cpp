/*
 * Runs ConfigMenu against a scripted main program: `pullDowns` and `picks` hold the answers of the
 * menu and the list, and `windows`, `errorLines` and `services` record what the views did. Each
 * script ends with a leaving key, or the loop would go on asking. The records are blank apart from
 * a few block fields, so the tests check which view opens rather than its contents.
 */
#include "sysinfo/config_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "overlay/records/memory_map.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "overlay/service_numbers.h"
#include "probe/fake_machine.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

constexpr pc::FarPtr kBlock{0, 0x2200}, kMap{0, 0x2300}, kEms{0, 0x2400}, kXms{0, 0x2500};

class ConfigMenuTest : public ::testing::Test {
 protected:
  ConfigMenuTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {
    OverlayBlock b{};
    b.menuColumns[0] = 1;
    b.cpuType = 7;
    b.mouseType = 0xFF;
    WriteRecord(rig.mem, kBlock, b);
    WriteRecord(rig.mem, kMap, MemoryMap{});
    WriteRecord(rig.mem, kEms, EmsInfo{});
    WriteRecord(rig.mem, kXms, XmsInfo{});
  }
  // A new menu object for each run: its row and item members start at 0, while the block in
  // `rig.mem` carries over from one run to the next.
  void Run() {
    ConfigMenu menu(client, {kBlock, kMap, kEms, kXms}, machine);
    menu.Run();
  }
  FakeMainProgram rig;
  ServiceClient client;
  FakeMachine machine;
};

// An empty title means a window without a title, null means no window at all. kConfigDos is left
// to its own test, as it also needs entries in `picks`.
TEST_F(ConfigMenuTest, BuiltItemsRunAndTheOthersSayTheyAreNotAvailable) {
  const struct {
    uint16_t item;
    const char* window;  // title of the window it opens, or null
    int notAvailable;
  } cases[] = {
      {kConfigSystem, "System Configuration", 0},
      {kConfigCmos, "", 0},
      {kConfigInterrupts, "Interrupts and DMA Assignments", 0},
      {kConfigMemoryMap, "", 0},
      {kConfigEms, "EMM Information", 0},
      {kConfigXms, "", 0},
      {kConfigNetwork, nullptr, 0},  // no IPX on the fake: "IPX not found"
      {kConfigPos, "", 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.item);
    rig.windows.clear();
    rig.errorLines.clear();
    rig.pullDowns = {tc.item, 27};
    Run();
    // The view's window is the last one opened (a notice may come first).
    ASSERT_EQ(rig.windows.empty(), tc.window == nullptr);
    if (tc.window) {
      EXPECT_EQ(rig.windows.back().title, tc.window);
    }
    EXPECT_EQ(int(rig.errorLines.size()), tc.notAvailable);
    if (tc.notAvailable) {
      EXPECT_EQ(rig.errorLines[0], "This function is not available");
    }
    // The 27 was consumed too, so the pull-down came up again after the view.
    EXPECT_TRUE(rig.pullDowns.empty());
  }
}

TEST_F(ConfigMenuTest, LeavesOnEscLeftAndRight) {
  // 331 and 333 are 256 plus the scan codes of Left (4Bh) and Right (4Dh). The item queued behind
  // the key must remain, which shows that the menu asked only once.
  for (const uint16_t key : {uint16_t(27), uint16_t(331), uint16_t(333)}) {
    rig.services.clear();
    rig.pullDowns = {key, kConfigSystem};
    Run();
    EXPECT_EQ(rig.pullDowns.size(), 1u) << key;
  }
}

TEST_F(ConfigMenuTest, DosInformationListRemembersItsItem) {
  rig.pullDowns = {kConfigDos, 27};
  rig.picks = {1, 2, 27};
  Run();
  ASSERT_EQ(rig.pickCalls.size(), 3u);
  // Column 3 is the menu column 1 from the fixture plus 2.
  EXPECT_EQ(rig.pickCalls[0].x, 3);
  EXPECT_EQ(rig.pickCalls[0].y, 7);
  EXPECT_EQ(rig.pickCalls[0].help, "DOS");
  EXPECT_EQ(rig.pickCalls[0].items, "Overview$Device drivers$Environment$");
  EXPECT_EQ(rig.pickCalls[0].initial, 0);
  EXPECT_EQ(rig.pickCalls[1].initial, 1);
  EXPECT_EQ(rig.pickCalls[2].initial, 2);
  // Each choice opens its view: the device list, then the environment.
  EXPECT_TRUE(rig.errorLines.empty());
  ASSERT_EQ(rig.windows.size(), 2u);
  EXPECT_EQ(rig.windows[0].title, "DOS Device Drivers");
  // The blank map has environment segment 0, hence 0000h in the title.
  EXPECT_EQ(rig.windows[1].title, "Master Environment Table at 0000h");
  int redraws = 0;
  for (uint8_t s : rig.services) redraws += s == service::RedrawMenus;
  // One redraw after each of the two views; leaving the list with 27 adds none.
  EXPECT_EQ(redraws, 2);
}

}  // namespace
}  // namespace kv
