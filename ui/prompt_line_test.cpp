/*
 * Draws prompt texts on a simulated machine and reads row 24 back, both characters and attributes.
 * The table-driven test sets a hold count and an online state, draws one text and compares the row
 * as runs of cells in one colour. Separate tests cover the cancel legend, the pick list text and
 * the hold count, which lives in the screen state and not in the PromptLine object.
 */
#include "ui/prompt_line.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/keys_test_rig.h"

namespace kv {
namespace {

using testkit::InputMachine;

// Default scheme: bars 17h (backdrop 7 on prompt background 1), key words
// 1Eh (prompt colour 1), other text 1Bh (prompt colour 2).
constexpr uint8_t kBarAttr = 0x17, kKeyAttr = 0x1E, kPlainAttr = 0x1B;

struct Span {
  // First column on row 24; the run covers as many cells as the text has characters, blanks
  // included.
  int column;
  std::string text;
  uint8_t attribute;
};

struct PromptCase {
  const char* name;
  // Written straight into the screen state, so a case can begin at any depth without calling
  // HoldPrompt.
  uint16_t hold;
  bool session;
  std::string text;
  // Describes columns 0 to 69 at most; the test body adds the Esc legend from column 70 on.
  std::vector<Span> expect;
};

class PromptLineTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptLineTest, LayoutAndColours) {
  const PromptCase& c = GetParam();
  InputMachine m;
  m.keys.SetHooks({.controllerSession = [&] { return c.session; }});
  // No expected run uses '#' or attribute 70h, so a cell that was not drawn fails on both counts.
  m.Paint('#', 0x70);
  m.screen.SetCurrentWindow(20, 5, 40, 10);  // the row is drawn whole-screen regardless
  m.screen.state().promptHold = c.hold;
  PromptLine prompt(m.keys);
  prompt.SetPromptLine(c.text);
  // The right part is the same in every case.
  std::vector<Span> all = c.expect;
  all.push_back({70, "\263", kBarAttr});
  all.push_back({71, "Esc", kKeyAttr});
  all.push_back({74, " Exit", kPlainAttr});
  all.push_back({79, "\263", kBarAttr});
  for (const Span& s : all) {
    EXPECT_EQ(m.Text(s.column, 24, int(s.text.size())), s.text) << "at " << s.column;
    // Compared cell by cell because Text returns characters without their colours.
    for (int i = 0; i < int(s.text.size()); ++i)
      EXPECT_EQ(m.Attr(s.column + i, 24), s.attribute) << "at " << s.column + i;
  }
  EXPECT_EQ(m.Char(0, 23), '#');  // nothing above the row
}

// Text starts at column 8 with the help legend and at 0 under a hold. Blank runs must reach column
// 69: in Legends " Remove" ends at 24, so 45 blanks fill 25 to 69. The 90-character text keeps 70
// characters for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptLineTest,
    ::testing::Values(
        PromptCase{"Legends", 0, false, "\263A Add\263Del Remove",
                   {{0, "\263", kBarAttr}, {1, "F1", kKeyAttr}, {3, " Help", kPlainAttr},
                    {8, "\263", kBarAttr}, {9, "A", kKeyAttr}, {10, " Add", kPlainAttr},
                    {14, "\263", kBarAttr}, {15, "Del", kKeyAttr}, {18, " Remove", kPlainAttr},
                    {25, std::string(45, ' '), kPlainAttr}}},
        PromptCase{"Centred", 0, false, "Working",  // 39 - 7 / 2 = 36
                   {{8, "\263", kBarAttr}, {9, std::string(27, ' '), kPlainAttr},
                    {36, "Working", kPlainAttr}, {43, " ", kPlainAttr}}},
        PromptCase{"HeldNotCentred", 1, false, "Working",
                   {{0, "Working", kPlainAttr}, {7, std::string(63, ' '), kPlainAttr}}},
        PromptCase{"HeldLegends", 2, false, "\263F2 Format\263",
                   {{0, "\263", kBarAttr}, {1, "F2", kKeyAttr}, {3, " Format", kPlainAttr},
                    {10, "\263", kBarAttr}, {11, std::string(59, ' '), kPlainAttr}}},
        // The legend's trailing blank takes the cell of the second bar.
        PromptCase{"Online", 0, true, "",
                   {{0, "\263", kBarAttr}, {1, " Online ", kPlainAttr}, {9, " ", kPlainAttr}}},
        PromptCase{"CutBeforeTheEscLegend", 1, false, std::string(90, 'x'),
                   {{0, std::string(70, 'x'), kPlainAttr}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PromptLineTest, CancelReplacesTheExitLegend) {
  InputMachine m;
  PromptLine prompt(m.keys);
  prompt.SetPromptLine("");
  prompt.SetCancelPrompt();
  // This legend has 12 cells against 10 for Exit, so it begins at column 68 and covers the last
  // two cells of the text area.
  EXPECT_EQ(m.Text(68, 24, 12), "\263Esc Cancel\263");
  EXPECT_EQ(m.Attr(68, 24), kBarAttr);
  EXPECT_EQ(m.Attr(69, 24), kKeyAttr);
  EXPECT_EQ(m.Attr(72, 24), kPlainAttr);
}

TEST(PromptLineTest, PickListPromptStartsAtTheTextArea) {
  InputMachine m;
  PromptLine prompt(m.keys);
  prompt.SetPickListPrompt();
  EXPECT_EQ(m.Text(8, 24, 17), "\263\030\031 Select option");
  EXPECT_EQ(m.Attr(9, 24), kKeyAttr);
  EXPECT_EQ(m.Attr(12, 24), kPlainAttr);
}

// The count goes 0, 0 on the early release, 2 after two holds, 1, then 2 inside the scope, 1 after
// it and 0 at the end.
TEST(PromptLineTest, HoldCountsUpAndDownButNeverBelowZero) {
  InputMachine m;
  PromptLine prompt(m.keys);
  EXPECT_TRUE(prompt.IsPromptFree());
  prompt.HoldPrompt(1);
  EXPECT_TRUE(prompt.IsPromptFree());
  prompt.HoldPrompt(0);
  prompt.HoldPrompt(0);
  EXPECT_EQ(+m.screen.state().promptHold, 2);
  prompt.HoldPrompt(1);
  EXPECT_FALSE(prompt.IsPromptFree());
  {
    PromptHold scoped(prompt);
    EXPECT_EQ(+m.screen.state().promptHold, 2);
  }
  prompt.HoldPrompt(1);
  EXPECT_TRUE(prompt.IsPromptFree());
}

}  // namespace
}  // namespace kv
