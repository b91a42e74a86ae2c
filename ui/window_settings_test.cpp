/*
 * Checks the stepping rule for a single setting, then the whole dialog by playing key scripts into
 * it. The fixture gives PickLists a getKey hook that takes keys from a queue; Run fills the queue,
 * opens the dialog on the fixture's options record and checks that the script was used up. Tests
 * then look at the result, the record and the cells still on screen. The monochrome fixture does
 * the same on an adapter that offers fewer rows.
 */
#include "ui/window_settings.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include <cstring>
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "ui/test_machine.h"

namespace kv {
namespace {

TEST(StepWindowSettingTest, WrapsPerKindOfRow) {
  struct Case {
    int row;
    uint8_t value;
    int step;
    uint8_t want;
  };
  const Case cases[] = {
      {0, 1, +1, 0},  {1, 0, -1, 1},  {2, 1, -1, 0},    // on/off rows toggle
      {3, 3, +1, 0},  {3, 0, -1, 3},                    // frame style 0..3
      {4, 15, +1, 0}, {4, 0, -1, 15}, {11, 7, +1, 8},   // foregrounds 0..15
      {6, 7, +1, 0},  {10, 0, -1, 7}, {14, 7, +1, 0}, {16, 0, -1, 7},  // backgrounds 0..7
  };
  // The unary plus makes the byte print as a number, not a character.
  for (const Case& c : cases)
    EXPECT_EQ(StepWindowSetting(c.row, c.value, c.step), c.want) << c.row << " " << +c.value;
}

class WindowSettingsTest : public ::testing::Test {
 protected:
  static constexpr pc::FarPtr kBlockAt{0x0000, 0x4000};

  explicit WindowSettingsTest(bool mono = false)
      : m("at", mono), block(m.machine.memory(), kBlockAt), lists(m.screen, m.windows, block),
        keys(m.screen, m.sound), prompt(keys) {
    WriteRecord(m.machine.memory(), kBlockAt, OverlayBlock{});
    // These are the window manager's own options, not the record being edited: with explosions and
    // sound off, OpenWindow draws the dialog without tones or delays.
    WindowOptions plain;
    plain.explodingWindows = 0;
    plain.sound = 0;
    m.windows.SetOptions(plain);
    MenuHooks hooks;
    hooks.getKey = [this] {
      // Returning Esc after the failure lets the dialog end; otherwise a script one key short
      // would leave it asking for keys forever.
      if (script.empty()) {
        ADD_FAILURE() << "key script ran out";
        return key::kEsc;
      }
      const int k = script.front();
      script.pop_front();
      return k;
    };
    lists.SetHooks(hooks);
    // The display defaults.
    const uint8_t display[] = {14, 15, 7, 11, 7, 14, 1, 0, 5, 14, 11, 1, 0, 1, 1, 1, 1, 1};
    // Fills 18 consecutive bytes starting at optionKeyColor, so the values must stay in the order
    // of the record, which is not that of the dialog rows.
    std::memcpy(&options.optionKeyColor, display, sizeof display);
  }
  int Run(std::vector<int> keysToPress) {
    script.assign(keysToPress.begin(), keysToPress.end());
    const int r = WindowSettingsDialog(lists, prompt, 29, 3, options);
    EXPECT_TRUE(script.empty());
    return r;
  }
  // Window row r, cell c of the dialog (interior from column 30, row 4).
  std::string Cells(int c, int r, int n) { return m.Text(30 + c, 4 + r, n); }

  // Declaration order is construction order: block, lists, keys and prompt are each built from
  // members above them.
  testkit::UiMachine m;
  OverlayFields block;
  PickLists lists;
  KeyReader keys;
  PromptLine prompt;
  std::deque<int> script;
  OptionsRecord options{};
};

int Down(int n, std::vector<int>& v) {
  for (int i = 0; i < n; ++i) v.push_back(key::kDown);
  return n;
}

TEST_F(WindowSettingsTest, EnterSavesTheSteppedValuesWithTheBackdropBackgroundZero) {
  // Starts nonzero so that the 0 checked below has to come from the save.
  options.backdropBackground = 3;
  std::vector<int> k;
  Down(10, k);  // Window background color, 1
  k.insert(k.end(), {key::kLeft, key::kLeft});  // 1 -> 0 -> 7
  k.insert(k.end(), {key::kUp, key::kUp, key::kUp, key::kUp, key::kUp, key::kUp});  // Option key color
  k.insert(k.end(), {key::kRight});  // 14 -> 15
  k.insert(k.end(), {key::kRight});  // 15 -> 0
  k.insert(k.end(), {key::kUp, key::kLeft});  // Window Frame: double -> single
  k.insert(k.end(), {key::kUp, key::kUp, key::kUp, key::kRight});  // Exploding windows off
  k.push_back(key::kEnter);
  EXPECT_EQ(Run(k), 1);
  EXPECT_EQ(+options.windowBackground, 7);
  EXPECT_EQ(+options.optionKeyColor, 0);
  EXPECT_EQ(+options.frameStyle, 0);
  EXPECT_EQ(+options.explodingWindows, 0);
  EXPECT_EQ(+options.backdropBackground, 0);
  EXPECT_EQ(+options.headingColor, 11);  // untouched rows keep their values
  EXPECT_EQ(Cells(25, 3, 11), "Single line");
  EXPECT_EQ(Cells(25, 0, 3), "Off");
}

TEST_F(WindowSettingsTest, EscLeavesTheRecordAsItWas) {
  const OptionsRecord before = options;
  // Steps rows 0, 1 and 3 before Esc, so a dialog that wrote to the record as it went would fail
  // the comparison.
  EXPECT_EQ(Run({key::kRight, key::kDown, key::kRight, key::kDown, key::kDown, key::kRight,
                 key::kEsc}),
            0);
  EXPECT_EQ(std::memcmp(&before, &options, sizeof options), 0);
}

TEST_F(WindowSettingsTest, LabelsEndBeforeColumn24AndUpWrapsToTheLastRow) {
  // Up from the first row reaches "Inactive background" (0..7 wrap).
  EXPECT_EQ(Run({key::kUp, key::kLeft, key::kEnter}), 1);
  EXPECT_EQ(+options.inactiveBackground, 0);
  // Labels are right-aligned to end in column 23: 17 characters start at column 7 and 19 start at
  // column 5.
  EXPECT_EQ(Cells(24 - 17, 0, 17), "Exploding windows");
  EXPECT_EQ(Cells(24 - 19, 16, 19), "Inactive background");
}

class MonoWindowSettingsTest : public WindowSettingsTest {
 protected:
  MonoWindowSettingsTest() : WindowSettingsTest(true) {}
};

TEST_F(MonoWindowSettingsTest, OnlyTheFourSwitchRowsAndNoColoursWritten) {
  options.optionKeyColor = 9;
  // Up from row 0 wraps to "Window Frame", the last row a mono screen offers.
  EXPECT_EQ(Run({key::kUp, key::kRight, key::kDown, key::kDown, key::kDown, key::kDown,
                 key::kRight, key::kEnter}),
            1);
  // Down four times from row 3 goes round to row 3 again: the frame style
  // stepped twice.
  EXPECT_EQ(+options.frameStyle, 3);
  EXPECT_EQ(+options.optionKeyColor, 9);
  EXPECT_EQ(+options.explodingWindows, 1);
}

}  // namespace
}  // namespace kv
