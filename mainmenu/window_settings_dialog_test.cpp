/*
 * Drives the dialog with scripted keys on a fake main program and compares the options record in
 * its memory before and after. One test covers saving and cancelling on a colour screen, the other
 * the shorter choice of rows in monochrome.
 */
#include "mainmenu/window_settings_dialog.h"

#include <gtest/gtest.h>

#include "overlay/key_codes.h"
#include "overlay/records/options_record.h"
#include "overlay/records/record_io.h"
#include "sysinfo/fake_main_program.h"
#include "ui/window_settings.h"

namespace kv {
namespace {

constexpr pc::FarPtr kOptions{0, 0x1000};

class WindowSettingsDialogTest : public ::testing::Test {
 protected:
  WindowSettingsDialogTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {
    // The frame style and window background start at their highest values so that one step right
    // wraps to 0, and backdropBackground is not 0 so that its reset on saving shows.
    OptionsRecord o{};
    o.explodingWindows = 1;
    o.frameStyle = 3;
    o.windowBackground = 7;
    o.backdropBackground = 5;
    WriteRecord(rig.mem, kOptions, o);
    // The BIOS video mode byte: 3 is a colour text mode, 7 the monochrome one.
    rig.mem.Write8(0x40, 0x49, 3);
  }
  OptionsRecord Options() { return ReadRecord<OptionsRecord>(rig.mem, kOptions); }
  testkit::FakeMainProgram rig;
  ServiceClient client;
};

TEST_F(WindowSettingsDialogTest, EnterStoresTheStepsAndEscNothing) {
  // Row 0 is toggled, up wraps to row 16, which is stepped, and six more ups lead to row 10.
  rig.keys = {key::kRight, key::kUp, key::kRight, key::kUp, key::kUp, key::kUp, key::kUp, key::kUp, key::kUp,
              key::kRight, key::kEnter};
  EXPECT_EQ(EditWindowSettings(client, 30, 7, kOptions), 1);
  OptionsRecord o = Options();
  EXPECT_EQ(o.explodingWindows, 0);        // row 0 toggled
  EXPECT_EQ(o.inactiveBackground, 1);      // row 16, reached by wrapping up
  EXPECT_EQ(o.windowBackground, 0);        // row 10 stepped from 7 past the background span
  EXPECT_EQ(o.backdropBackground, 0);
  EXPECT_EQ(rig.windows[0].title, kWindowSettingsTitle);
  EXPECT_EQ(rig.windows[0].height, kWindowSettingRows);

  rig.keys = {key::kRight, key::kDown, key::kRight, key::kEsc};
  const OptionsRecord before = Options();
  EXPECT_EQ(EditWindowSettings(client, 30, 7, kOptions), 0);
  const OptionsRecord after = Options();
  // Comparing whole records also covers the fields that no row shows.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(WindowSettingsDialogTest, MonochromeOffersTheSwitchesOnly) {
  rig.mem.Write8(0x40, 0x49, 7);
  rig.keys = {key::kUp, key::kRight, key::kEnter};  // up from row 0 is row 3, the frame
  EXPECT_EQ(EditWindowSettings(client, 30, 7, kOptions), 1);
  EXPECT_EQ(Options().frameStyle, 0);
  // Row 4 is the first one not offered in monochrome, so its label is inactive while that of row 3
  // keeps the heading colour.
  EXPECT_EQ(rig.AttrAt(31 + 23, 8 + 4), testkit::kColourInactive);
  EXPECT_EQ(rig.AttrAt(31 + 23, 8 + 3), testkit::kColourHeading);
}

}  // namespace
}  // namespace kv
