/*
 * Drives UtilitiesMenu through a scripted main program: pullDowns holds the menu's answers in
 * order, errorLines the error lines shown. Each Run writes a fresh block naming the menu, and the
 * entries left in pullDowns show how far the loop got.
 */
#include "utilities/utilities_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

constexpr pc::FarPtr kBlock{0, 0x2200};

class UtilitiesMenuTest : public ::testing::Test {
 protected:
  UtilitiesMenuTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {
    // The drive question reads the equipment word: one diskette drive.
    rig.cpu.SetVector(0x11, rig.cpu.InstallStub({0x0000, 0x0070}, [](pc::Regs& r) { r.SetAx(0x0001); },
                                                rig.cpu.NewOwner()));
  }
  void Run(uint8_t menu) {
    // Zeroed, so each menu column is 0 and Run works out column 2 for the items.
    OverlayBlock b{};
    b.currentMenu = menu;
    WriteRecord(rig.mem, kBlock, b);
    // No hardware is passed, which is why terminal mode counts as not built in the cases below.
    UtilitiesMenu(client, {kBlock, {}, {}}).Run();
  }
  FakeMainProgram rig;
  ServiceClient client;
};

TEST_F(UtilitiesMenuTest, ItemsNotBuiltYetAreNotAvailable) {
  const struct {
    uint8_t menu;
    uint16_t items;
    std::vector<uint16_t> notBuilt;
  } cases[] = {{kBenchmarksPullDown, 6, {0, 1, 2, 3, 4, 5}},
               {kFilesPullDown, 3, {}},
               {kUtilitiesPullDown, 5, {1, 2, 3, kTerminalModeItem}}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(int(tc.menu));
    for (uint16_t item = 0; item < tc.items; ++item) {
      const bool notBuilt = std::find(tc.notBuilt.begin(), tc.notBuilt.end(), item) != tc.notBuilt.end();
      rig.errorLines.clear();
      // The item first, then 27 for Esc, which is past every item count and ends Run.
      rig.pullDowns = {item, 27};
      Run(tc.menu);
      // A built item asks for its drive first; the empty key script answers Esc.
      ASSERT_EQ(rig.errorLines.size(), notBuilt ? 1u : 0u) << item;
      if (notBuilt) {
        EXPECT_EQ(rig.errorLines[0], "This function is not available");
      }
      EXPECT_TRUE(rig.pullDowns.empty());
    }
    // One past the last item is not an item of this pull-down.
    rig.errorLines.clear();
    // The item count itself must end Run; the 0 after it would be taken as a choice if the loop
    // went on.
    rig.pullDowns = {tc.items, 0};
    Run(tc.menu);
    EXPECT_TRUE(rig.errorLines.empty());
    EXPECT_EQ(rig.pullDowns.size(), 1u);
  }
}

TEST_F(UtilitiesMenuTest, LeavesOnEscLeftAndRight) {
  for (const uint16_t key : {uint16_t(27), uint16_t(331), uint16_t(333)}) {
    rig.errorLines.clear();
    rig.pullDowns = {key, 0};
    Run(kFilesPullDown);
    EXPECT_EQ(rig.pullDowns.size(), 1u) << key;
    EXPECT_TRUE(rig.errorLines.empty());
  }
}

TEST_F(UtilitiesMenuTest, OtherMenusAreNotItsOwn) {
  for (const uint8_t menu : {0, 1, 3, 6, 7, 255}) {
    rig.pullDowns = {0, 27};
    Run(menu);
    // Both answers are left: Run returned before it opened a pull-down.
    EXPECT_EQ(rig.pullDowns.size(), 2u) << int(menu);
  }
}

}  // namespace
}  // namespace kv
