/*
 * Runs each question against typed keys on a simulated machine, then checks the answer, the cells
 * drawn and what was put back. Keys are queued before the call because the questions block until
 * one is accepted. Where the screen has to be seen during the wait, the idle hook takes a copy and
 * then types the key that ends it.
 */
#include "ui/questions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/keys_test_rig.h"
#include "ui/numbers.h"

namespace kv {
namespace {

using testkit::InputMachine;
namespace word = testkit::word;

// The base is built first, so keys and windows exist before the prompt and the questions that
// refer to them.
struct Rig : InputMachine {
  Rig() : prompt(keys), questions(keys, prompt, windows) {}
  PromptLine prompt;
  Questions questions;
};

TEST(AskYesNoTest, AnswersAndEcho) {
  const struct {
    std::vector<uint16_t> keys;
    int answer;
    // '#' is the painted background and means that nothing was echoed.
    char echoed;
  } cases[] = {
      {{word::Char('y')}, 1, 'Y'},
      {{word::Char('N')}, 0, 'N'},
      {{word::kEsc}, 27, '#'},
      {{word::Char('x'), word::kF1, word::Char('y')}, 1, 'Y'},  // others are echoed and ignored
  };
  for (const auto& c : cases) {
    Rig m;
    m.Paint('#', 0x07);
    for (uint16_t k : c.keys) m.Type(k);
    EXPECT_EQ(m.questions.AskYesNo(2, 3, "Erase"), c.answer);
    EXPECT_EQ(m.Text(2, 3, 12), "Erase? (Y/N)");
    EXPECT_EQ(m.Attr(2, 3), 0x1B);  // heading colour
    // "Erase? (Y/N)" takes columns 2 to 13 and 14 stays free, so the echo lands at 15, in upper
    // case.
    EXPECT_EQ(m.Char(15, 3), c.echoed);
    if (c.echoed != '#') {
      EXPECT_EQ(m.Attr(15, 3), 0x1F);  // information colour 1
    }
  }
}

TEST(ShowErrorLineTest, ShownUntilAKeyThenTheRowComesBack) {
  Rig m;
  m.Paint('#', 0x1E);
  std::string during;
  uint8_t attr = 0;
  m.onIdle = [&] {
    // Acts on the second idle call only, so the answer is typed once and the copy is taken while
    // the error is showing.
    if (m.idleCalls != 2) return;
    during = m.Text(0, 24, 25);
    attr = m.Attr(0, 24);
    m.Type(word::Char('x'));
  };
  // If this key were accepted, the wait would end before the idle hook ran and the copy would stay
  // empty.
  m.Type(word::Char('q'));  // typed before: flushed, not taken as the answer
  m.questions.ShowErrorLine("Disk full");
  EXPECT_EQ(during, "    Error: Disk full     ");
  EXPECT_EQ(attr, 0x4F);
  EXPECT_EQ(m.Text(0, 24, 80), std::string(80, '#'));
  EXPECT_EQ(m.Attr(40, 24), 0x1E);
  EXPECT_EQ(m.keys.PeekKey(), 0);
}

TEST(WaitDoneTest, EscOrAllowedF10) {
  const struct {
    bool f10;
    int result;
  } cases[] = {{false, 27}, {true, 370}};
  for (const auto& c : cases) {
    Rig m;
    int refresh = 0;
    m.keys.SetHooks({.continuousRefresh = [&] { ++refresh; }});
    // Unlike the error line, this wait takes keys typed ahead. 'a' is skipped in both cases, and
    // F10 is skipped unless allowed, which leaves Esc to finish.
    m.Type({word::Char('a'), word::kF10, word::kEsc});
    EXPECT_EQ(m.questions.WaitDone(c.f10), c.result);
    EXPECT_EQ(m.Text(30, 24, 18), "Done, press ESC...");  // centred: 39 - 18 / 2
    EXPECT_EQ(refresh, 1);
  }
}

TEST(ChooseDisplayFormatTest, KeysSetTheFormatAndTheRowComesBack) {
  const struct {
    std::vector<uint16_t> keys;
    uint8_t format;
  } cases[] = {
      {{word::Char('d')}, 1},
      {{word::Char('x'), word::Char('H')}, 0},
      {{word::kEsc}, 2},  // unchanged
  };
  for (const auto& c : cases) {
    Rig m;
    const pc::FarPtr block{.off = 0, .seg = 0x3000};
    // A reader of its own, tied to a known memory block, lets the test watch byte 253 there:
    // choosing a format clears it and Esc leaves it alone.
    KeyReader keys(m.screen, m.sound, block);
    PromptLine prompt(keys);
    Questions questions(keys, prompt, m.windows);
    m.machine.memory().Write8(0x3000, 253, 0x5A);
    m.Paint('#', 0x07);
    // Neither D (1) nor H (0) gives 2, so an unchanged format can be told apart.
    SetDisplayFormat(m.screen, 2);
    for (uint16_t k : c.keys) m.Type(k);
    questions.ChooseDisplayFormat(1);
    EXPECT_EQ(GetDisplayFormat(m.screen), c.format);
    EXPECT_EQ(m.machine.memory().Read8(0x3000, 253), c.format == 2 ? 0x5A : 0);
    EXPECT_EQ(m.Text(0, 24, 80), std::string(80, '#'));
    EXPECT_TRUE(prompt.IsPromptFree());
  }
}

TEST(ChooseDisplayFormatTest, PromptIsDrawnUnderAHold) {
  Rig m;
  m.Paint('#', 0x07);
  std::string shown;
  int helps = 0;
  m.keys.SetHooks({.showHelp = [&] { ++helps; }});
  // Idle is reached once F1 has been consumed. The copy must be taken here because the row is
  // restored before the call returns.
  m.onIdle = [&] {
    shown = m.Text(0, 24, 31);
    m.Type(word::Char('h'));
  };
  m.Type(word::kF1);  // an ordinary key under the hold: asks again
  m.questions.ChooseDisplayFormat(1);
  EXPECT_EQ(shown, "Display format\263H Hex\263D Decimal\263");
  EXPECT_EQ(helps, 0);
  EXPECT_EQ(GetDisplayFormat(m.screen), 0);
}

TEST(MessageBoxTest, WaitsForARealKeyAndGivesTheWindowBack) {
  Rig m;
  m.Paint('#', 0x07);
  m.Type(word::Char('k'));
  m.questions.MessageBox("Saved");
  // The width is the five letters of the text plus 3; the text sits on the top row, one cell in
  // from the left.
  const WindowRect box = WindowGeometry(15, 14, 5 + 3, 1, 0);
  EXPECT_EQ(m.Text(box.left + 1, box.top, 5), "Saved");
  EXPECT_EQ(m.windows.openWindows(), 0u);
  EXPECT_EQ(m.keys.PeekKey(), 0);
}

TEST(SetFormatPromptTest, LegendOrEmpty) {
  Rig m;
  m.questions.SetFormatPrompt(1);
  EXPECT_EQ(m.Text(8, 24, 11), "\263F2 Format\263");
  m.questions.SetFormatPrompt(0);
  // The bar at column 8 belongs to the row itself; the ten blanks show that the old legend was
  // wiped.
  EXPECT_EQ(m.Text(8, 24, 11), "\263          ");
}

}  // namespace
}  // namespace kv
