/*
 * Drives a KeyReader on a booted machine and compares the codes it returns with the expected ones.
 * Keys go in through the BIOS buffer with `m.Type`, mouse reports come from a FakeMouse behind INT
 * 33h, and the rest of the interface is played by lambdas passed to SetHooks. InputMachine caps a
 * wait at 2000 polls, so a key that fails to arrive shows up as 27 instead of a hang. In the mouse
 * tests the driver is installed before ResetMouse, and the reports under test are usually loaded,
 * with `next` rewound, after it.
 */
#include "ui/keys.h"

#include <gtest/gtest.h>

#include "ui/keys_test_rig.h"
#include "ui/prompt_line.h"

namespace kv {
namespace {

using testkit::FakeMouse;
using testkit::InputMachine;
namespace word = testkit::word;

// `bios` is the raw word, scan code in the high byte and character in the low one; `code` is what
// GetKey must make of it.
struct KeyCase {
  uint16_t bios;
  int code;
};

TEST(KeyReaderTest, CodesOfKeysFromTheBiosBuffer) {
  // A zero low byte gives 256 + scan: F1 is 3B00h, so 256 + 59 = 315. The grey right arrow, 4DE0h,
  // has E0h in the low byte and still counts as a key without a character: 256 + 77 = 333. F10 is
  // the exception: 256 + 68 would be 324, but its code is 370.
  const KeyCase cases[] = {
      {word::Char('a'), 'a'}, {word::kEnter, 13},   {word::kEsc, 27},       {word::kBackspace, 8},
      {word::kF1, 315},       {word::kF2, 316},     {0x4300, 323},          {word::kF10, 370},
      {word::kUp, 328},       {word::kLeft, 331},   {word::kGreyRight, 333}, {word::kDel, 339},
      {0x4700, 327},          {0x5100, 337},        {0x5200, 338},          {0x4F00, 335},
      {word::Alt(0x10), 272}, {word::Alt(0x32), 306}, {word::Alt(0x1E), 286},
  };
  InputMachine m;
  // One machine serves all the cases, so a key that left something behind would make the next case
  // fail as well.
  for (const auto& c : cases) {
    m.Type(c.bios);
    EXPECT_EQ(m.keys.GetKey(), c.code) << std::hex << c.bios;
  }
}

TEST(KeyReaderTest, KeysOnlyTheEnhancedServiceKnowsNeverArrive) {
  // F11 and F12 come only through INT 16h 10h/11h, which the reader does not use.
  InputMachine m;
  m.Type({word::kF11, word::kF12, word::Char('x')});
  EXPECT_EQ(m.keys.GetKey(), 'x');
  // Zero here means F11 and F12 were dropped on the way to 'x', not left waiting behind it.
  EXPECT_EQ(m.keys.PeekKey(), 0);
}

TEST(KeyReaderTest, AltLetterTableByKeyboardRow) {
  // The cases sit on both sides of each row's ends. 281 is scan 19h (P) and 282 is 1Ah, the first
  // position after the letters of that row; 271 and 307 lie just outside the table.
  const struct {
    int code;
    uint8_t letter;
  } cases[] = {{271, 0}, {272, 'Q'}, {281, 'P'}, {282, 0}, {285, 0}, {286, 'A'}, {294, 'L'},
               {295, 0}, {299, 0},   {300, 'Z'}, {306, 'M'}, {307, 0}, {370, 0}};
  for (const auto& c : cases) EXPECT_EQ(AltLetter(c.code), c.letter) << c.code;
}

TEST(KeyReaderTest, AltLetterSetsTheJumpOnlyWhenAMenuMatches) {
  InputMachine m;
  std::vector<uint8_t> asked;
  // `menuJumpPending` stays empty, which means no jump is pending. That is why the second GetKey
  // can read Alt+Q at all instead of answering Esc again.
  m.keys.SetHooks({.jumpToLetter = [&](uint8_t l) {
    asked.push_back(l);
    return l == 'B';
  }});
  m.Type({word::Alt(0x30), word::Alt(0x10)});  // Alt+B, Alt+Q
  EXPECT_EQ(m.keys.GetKey(), 27);
  EXPECT_EQ(m.keys.GetKey(), 272);  // no menu starts with Q: the key itself
  EXPECT_EQ(asked, (std::vector<uint8_t>{'B', 'Q'}));
}

TEST(KeyReaderTest, PendingJumpTurnsEveryRequestIntoEscAndLeavesTheKeys) {
  InputMachine m;
  bool jump = true;
  m.keys.SetHooks({.menuJumpPending = [&] { return jump; }});
  m.Type(word::Char('k'));
  // The Esc comes from the jump, not from the buffer: 'k' stays unread through all three requests
  // and is delivered once `jump` is false.
  EXPECT_EQ(m.keys.PeekKey(), 27);
  EXPECT_EQ(m.keys.GetKey(), 27);
  EXPECT_EQ(m.keys.GetKey(), 27);
  jump = false;
  EXPECT_EQ(m.keys.GetKey(), 'k');
}

// An error prompt reads real keys past a pending jump, and sets no new
// jump from an Alt+letter; afterwards the jump is in force again.
TEST(KeyReaderTest, IgnoringTheJumpReadsRealKeysAndSetsNoNewOne) {
  InputMachine m;
  bool jump = true;
  int letters = 0;
  m.keys.SetHooks({.menuJumpPending = [&] { return jump; },
                   .jumpToLetter = [&](uint8_t) { ++letters; return true; }});
  m.Type({word::Char('k'), uint16_t(0x3000), word::Char('\r')});  // k, Alt+B, Enter
  EXPECT_EQ(m.keys.PeekKey(), 27);  // the jump's Esc, left pending
  {
    // Turning the setting on must also discard the Esc that PeekKey left pending, or the first
    // GetKey here would return 27 instead of 'k'.
    IgnoreMenuJump answering(m.keys);
    EXPECT_EQ(m.keys.GetKey(), 'k');
    EXPECT_EQ(m.keys.GetKey(), 256 + 0x30);
    EXPECT_EQ(letters, 0);
    {
      // The inner guard restores the setting it found, which is on, so leaving its scope must not
      // bring the jump back while the outer guard lives.
      IgnoreMenuJump nested(m.keys);
      EXPECT_EQ(m.keys.GetKey(), 13);
    }
    m.Type(word::Char('x'));
    EXPECT_EQ(m.keys.PeekKey(), 'x');  // still ignored after the inner one
    EXPECT_EQ(m.keys.GetKey(), 'x');
  }
  m.Type(word::Char('y'));
  // `jump` is still true, so with both guards gone the waiting 'y' is passed over and Esc comes
  // back.
  EXPECT_EQ(m.keys.GetKey(), 27);
}

TEST(KeyReaderTest, PeekKeepsTheKeyPending) {
  InputMachine m;
  m.Type({word::Char('1'), word::Char('2')});
  EXPECT_EQ(m.keys.PeekKey(), '1');
  EXPECT_EQ(m.keys.PeekKey(), '1');
  EXPECT_EQ(m.keys.GetKey(), '1');
  // GetKeyUpper leaves a digit as it is; only the letter typed next changes.
  EXPECT_EQ(m.keys.GetKeyUpper(), '2');
  m.Type(word::Char('q'));
  EXPECT_EQ(m.keys.GetKeyUpper(), 'Q');
}

// `hold` goes into promptHold and `mode` into videoMode; together with `session` they are the
// inputs that decide whether F1 opens help.
struct HelpCase {
  const char* name;
  uint16_t hold;
  bool session;
  uint8_t mode;
  bool helpOpens;
};

class HelpKeyTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpKeyTest, F1OpensHelpOnlyWhenAllowed) {
  const HelpCase& c = GetParam();
  InputMachine m;
  int helps = 0;
  m.keys.SetHooks({.controllerSession = [&] { return c.session; }, .showHelp = [&] { ++helps; }});
  m.screen.state().promptHold = c.hold;
  m.screen.state().videoMode = c.mode;
  m.Type({word::kF1, word::Char('z')});
  // When help opens, F1 is used up and the same GetKey goes on waiting, so it returns 'z'.
  // Otherwise F1 comes back as an ordinary key, 315.
  if (c.helpOpens) {
    EXPECT_EQ(m.keys.GetKey(), 'z');
    EXPECT_EQ(helps, 1);
  } else {
    EXPECT_EQ(m.keys.GetKey(), 315);
    EXPECT_EQ(helps, 0);
  }
}

// Each case after the first changes one input of it. Modes 3 and 7 are text modes and allow help;
// mode 4 is a graphics mode and does not.
INSTANTIATE_TEST_SUITE_P(Rules, HelpKeyTest,
                         ::testing::Values(HelpCase{"Colour", 0, false, 3, true},
                                           HelpCase{"Mono", 0, false, 7, true},
                                           HelpCase{"Held", 1, false, 3, false},
                                           HelpCase{"Session", 0, true, 3, false},
                                           HelpCase{"Graphics", 0, false, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A nonzero promptHold blocks help, so the flush can discard F1 like any other key. It has to put
// the hold back to 0 afterwards, or F1 would stay dead.
TEST(KeyReaderTest, FlushUnderItsOwnHoldNeverOpensHelp) {
  InputMachine m;
  int helps = 0;
  m.keys.SetHooks({.showHelp = [&] { ++helps; }});
  m.Type({word::kF1, word::Char('a'), word::kEnter});
  m.keys.FlushKeys();
  EXPECT_EQ(helps, 0);
  EXPECT_EQ(+m.screen.state().promptHold, 0);
  EXPECT_EQ(m.keys.PeekKey(), 0);
}

TEST(KeyReaderTest, CheckEscapeDrainsAndReportsEsc) {
  InputMachine m;
  // Esc sits in the middle on purpose: the drain must go on past it and take 'b' too. The last two
  // calls cover a buffer without Esc and an empty one.
  m.Type({word::Char('a'), word::kEsc, word::Char('b')});
  EXPECT_TRUE(m.keys.CheckEscape());
  EXPECT_EQ(m.keys.PeekKey(), 0);
  m.Type(word::Char('a'));
  EXPECT_FALSE(m.keys.CheckEscape());
  EXPECT_FALSE(m.keys.CheckEscape());
}

TEST(KeyReaderTest, WaitingSignalsIdleAndSpendsMachineTime) {
  InputMachine m;
  // The link delivers a key from the idle hook after a while.
  m.onIdle = [&] {
    // Idle counts before it runs the hook, so 'L' is typed during call 30. A final count of
    // exactly 30 shows the reader picked it up without idling again.
    if (m.idleCalls == 30) m.Type(word::Char('L'));
  };
  const auto before = m.machine.clock().Now();
  EXPECT_EQ(m.keys.GetKey(), 'L');
  EXPECT_EQ(m.idleCalls, 30);
  EXPECT_GT(m.machine.clock().Now(), before);
}

TEST(KeyReaderTest, AWaitThatNeverEndsGivesUpWithEsc) {
  InputMachine m;
  // Nothing is typed, so only the poll limit can end this wait; the idle count shows that the
  // limit was really used up first.
  m.keys.SetMaxWaitPolls(100);
  EXPECT_EQ(m.keys.GetKey(), 27);
  EXPECT_GE(m.idleCalls, 100);
}

TEST(KeyReaderTest, AWaitGivesUpOnlyWhileTheClockStandsStill) {
  // An idle user at a menu: the machine's clock runs (a timer tick passes
  // between polls), and the wait lasts until the key comes, however many
  // polls that takes.
  {
    InputMachine m;
    // Lifts the rig's limit of 2000 polls, so that only the standing-clock rule can end the wait.
    m.keys.SetMaxWaitPolls(KeyReader::kNoPollBound);
    m.keys.SetMaxStillPolls(100);
    m.onIdle = [&] {
      // A BIOS tick lasts about 55 ms, so 60 ms changes the tick count between polls. The wait
      // then survives 1000 idle calls although only 100 still polls are allowed.
      m.machine.clock().Advance(pc::Clock::FromMs(60));
      if (m.idleCalls == 1000) m.Type(word::Char('k'));
    };
    EXPECT_EQ(m.keys.GetKey(), 'k');
    EXPECT_EQ(m.idleCalls, 1000);
  }
  // A source that answers with the clock stopped gives up.
  {
    InputMachine m;
    m.keys.SetMaxWaitPolls(KeyReader::kNoPollBound);
    m.keys.SetMaxStillPolls(100);
    // Without the Advance the still polls add up, and the wait ends with Esc before idle call 1000
    // could type 'k'.
    m.onIdle = [&] {
      if (m.idleCalls == 1000) m.Type(word::Char('k'));
    };
    EXPECT_EQ(m.keys.GetKey(), 27);
    EXPECT_LT(m.idleCalls, 1000);
  }
}

TEST(KeyReaderTest, BeepSoundsOnlyWhenSoundIsOn) {
  for (bool on : {true, false}) {
    InputMachine m;
    int remote = 0;
    // A session is active in both rounds, so the test also shows that the sound option governs the
    // remote beep as well as the local one. The local tone spends 175 ms of machine time inside
    // Beep.
    m.keys.SetHooks({.controllerSession = [] { return true; },
                     .soundOn = [&] { return on; },
                     .controllerBeep = [&] { ++remote; }});
    const auto before = m.machine.clock().Now();
    m.keys.Beep();
    const auto ms = pc::Clock::ToMs(m.machine.clock().Now() - before);
    EXPECT_EQ(remote, on ? 1 : 0);
    if (on) EXPECT_GE(ms, 175u);
    else EXPECT_LT(ms, 1u);
  }
}

// --- mouse ---

TEST(MouseTest, NoDriverBehindABareIretVector) {
  InputMachine m;  // POST leaves every spare vector at an IRET
  EXPECT_FALSE(m.keys.ResetMouse());
  EXPECT_FALSE(m.keys.mouseOn());
  // The other form of a missing driver: an empty vector instead of one that points at an IRET.
  m.machine.cpu().SetVector(0x33, pc::FarPtr{});
  EXPECT_FALSE(m.keys.ResetMouse());
}

TEST(MouseTest, ResetPutsTheMouseHomeAndMovesAreReported) {
  InputMachine m;
  FakeMouse mouse;
  mouse.Install(m.machine.cpu());
  mouse.reports = {{0, 0, 0}, {80, 40, 0}};
  ASSERT_TRUE(m.keys.ResetMouse());
  EXPECT_EQ(mouse.resets, 1);
  EXPECT_EQ(mouse.sets, 1);
  // A move is nothing for PeekKey, and does not hide the keys that follow.
  EXPECT_EQ(m.keys.PeekKey(), 0);
  // The driver reports pixels and a text cell is 8 by 8, so (80, 40) is column 10, row 5.
  EXPECT_EQ(m.keys.mouseColumn(), 10);
  EXPECT_EQ(m.keys.mouseRow(), 5);
  m.Type(word::Char('k'));
  EXPECT_EQ(m.keys.PeekKey(), 'k');
  EXPECT_EQ(m.keys.GetKey(), 'k');
  // For GetKey a move is a key of its own.
  mouse.reports.push_back({160, 80, 0});
  // Both earlier reports were used up, so `next` stood at 2 and the pushed report is the one read
  // now: 160 / 8 = column 20.
  EXPECT_EQ(m.keys.GetKey(), 24);
  EXPECT_EQ(m.keys.mouseColumn(), 20);
  m.keys.HideMouse();
  EXPECT_FALSE(m.keys.mouseOn());
}

TEST(MouseTest, CellIsClampedToTheScreenAndWindowRelative) {
  // 5000 / 8 = 625 is clamped to column 79 and row 24. The window starts at column 10, row 5, so
  // column 31 is 21 inside it, and being outside on one axis sets both relative values to 255.
  const struct {
    int x, y;
    int column, row, windowColumn, windowRow;
  } cases[] = {
      {5000, 5000, 79, 24, 255, 255},  // past the screen
      {10 * 8, 5 * 8, 10, 5, 0, 0},    // the window's first cell
      {9 * 8, 6 * 8, 9, 6, 255, 255},  // left of it
      {31 * 8, 6 * 8, 31, 6, 21, 1},   // on the right frame column
      {32 * 8, 6 * 8, 32, 6, 255, 255},
      {12 * 8, 4 * 8, 12, 4, 255, 255},  // above
      {12 * 8, 11 * 8, 12, 11, 255, 255},  // below
  };
  for (const auto& c : cases) {
    InputMachine m;
    FakeMouse mouse;
    mouse.Install(m.machine.cpu());
    pc::Memory& mem = m.machine.memory();
    const pc::FarPtr block{.off = 0x0000, .seg = 0x3000};
    // The rig's own reader was built without a block, so a second one is needed to see the bytes
    // published: 315 and 316 hold the screen cell, 318 and 319 the cell within the window.
    KeyReader keys(m.screen, m.sound, block);  // publishes into a block
    m.screen.SetCurrentWindow(10, 5, 30, 10);
    ASSERT_TRUE(keys.ResetMouse());
    mouse.reports = {{c.x, c.y, 0}};
    // Rewinds the playback, since ResetMouse may already have used reports; without it the case
    // might not be the first one read.
    mouse.next = 0;
    EXPECT_EQ(keys.GetKey(), 24);
    EXPECT_EQ(mem.Read8(0x3000, 315), c.column) << c.x;
    EXPECT_EQ(mem.Read8(0x3000, 316), c.row) << c.y;
    EXPECT_EQ(keys.GetMouseCell().column, c.windowColumn) << c.x;
    EXPECT_EQ(mem.Read8(0x3000, 318), c.windowColumn) << c.x;
    EXPECT_EQ(mem.Read8(0x3000, 319), c.windowRow) << c.y;
  }
}

TEST(MouseTest, CursorIsTheComplementedAttributeWhileWaiting) {
  InputMachine m;
  FakeMouse mouse;
  mouse.Install(m.machine.cpu());
  m.Write(0, 0, "A", 0x1E);
  ASSERT_TRUE(m.keys.ResetMouse());
  uint8_t seen = 0;
  // The hook runs inside the driver call, in the middle of the wait, which is the moment to catch
  // the drawn cursor. By the time GetKey returns, the old attribute must be back.
  mouse.onRead = [&] {
    seen = m.Attr(0, 0);
    m.Type(word::Char('k'));
  };
  EXPECT_EQ(m.keys.GetKey(), 'k');
  EXPECT_EQ(seen, 0x61);  // ~1Eh with bit 7 clear
  EXPECT_EQ(m.Attr(0, 0), 0x1E);
  EXPECT_EQ(m.Char(0, 0), 'A');
}

// `column` and `row` are screen cells and `buttons` is the driver's bit mask: 1 left, 2 right, 3
// both.
struct ClickCase {
  const char* name;
  int column, row;
  int buttons;
  int code;
};

class ClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickTest, ClickMeansTheKeyOfItsLegend) {
  const ClickCase& c = GetParam();
  InputMachine m;
  FakeMouse mouse;
  mouse.Install(m.machine.cpu());
  PromptLine prompt(m.keys);
  // In the PC character set octal 263 is the vertical bar that starts a legend, and 030 to 033 are
  // the up, down, right and left arrows. The cases fix the layout: the bar before "A Add" is at
  // column 8 and the up arrow at 15.
  prompt.SetPromptLine("\263A Add\263\030\031 Move\263\033\032 Page\263F10 Quit");
  m.Write(0, 3, "\263Enter Save \263Xyz \263del  \263F3 Find \263Ins");
  m.Write(20, 0, " File   Tests ");
  int helps = 0;
  std::vector<int> barClicks;
  m.keys.SetHooks({.jumpToBarColumn =
                       [&](int col) {
                         barClicks.push_back(col);
                         // Splits the bar so that column 28 is a hit, which GetKey reports as Esc,
                         // and column 21 a miss, reported as 25.
                         return col >= 27;
                       },
                   .showHelp = [&] { ++helps; }});
  ASSERT_TRUE(m.keys.ResetMouse());
  // The offsets 3 and 5 put the pointer inside the cell: 11 * 8 + 3 = 91, and 91 / 8 is still 11.
  // The second report lets go of the button at the same place.
  mouse.reports = {{c.column * 8 + 3, c.row * 8 + 5, c.buttons}, {c.column * 8 + 3, c.row * 8 + 5, 0}};
  mouse.next = 0;
  m.onIdle = [&] {
    // Gives the wait something to end on when the click itself yields no key, as after the help
    // legend.
    if (m.idleCalls == 3) m.Type(word::Char('#'));
  };
  int code = m.keys.GetKey();
  // Jumping from the home position to the cell may be reported as a move first; that is not the
  // answer under test.
  if (code == 24) code = m.keys.GetKey();
  EXPECT_EQ(code, c.code);
  if (c.row == 24 && c.column <= 2) {
    EXPECT_EQ(helps, 1);
  }
}

// The legend is looked up from the bar to the left of the click, so column 25, the gap before
// "Page", still means the left arrow. Keys without a character keep their usual codes, as F3 = 256
// + 3Dh = 317. The right button gives Esc even on a legend, alone or with the left one.
INSTANTIATE_TEST_SUITE_P(
    Legends, ClickTest,
    ::testing::Values(
        // On the F1 legend help opens and the next key is the one typed.
        ClickCase{"HelpLegend", 1, 24, 1, '#'}, ClickCase{"EscExit", 72, 24, 1, 27},
        ClickCase{"EscExitWord", 76, 24, 1, 27}, ClickCase{"Letter", 11, 24, 1, 'A'},
        // Arrow legends mean arrow keys, never the control code 1Bh (Esc).
        ClickCase{"UpArrow", 15, 24, 1, 328}, ClickCase{"DownArrow", 16, 24, 1, 336},
        ClickCase{"LeftArrowWord", 25, 24, 1, 331}, ClickCase{"F10", 31, 24, 1, 370},
        ClickCase{"OnABar", 8, 24, 1, 25}, ClickCase{"EnterElsewhere", 3, 3, 1, 13},
        ClickCase{"OtherLegendElsewhere", 14, 3, 1, 25}, ClickCase{"DelAnyCase", 18, 3, 1, 339},
        ClickCase{"FunctionKey", 25, 3, 1, 317}, ClickCase{"Ins", 34, 3, 1, 338},
        ClickCase{"NoBarToTheLeft", 5, 10, 1, 25}, ClickCase{"RightButton", 11, 24, 2, 27},
        ClickCase{"BothButtons", 11, 24, 3, 27}, ClickCase{"MenuBarHit", 28, 0, 1, 27},
        ClickCase{"MenuBarMiss", 21, 0, 1, 25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MouseTest, HeldButtonRepeatsFasterThanTheFirstClick) {
  InputMachine m;
  FakeMouse mouse;
  mouse.Install(m.machine.cpu());
  m.Write(0, 5, "\263Ent");
  ASSERT_TRUE(m.keys.ResetMouse());
  // (16, 40) is column 2, row 5. The last report repeats, so the button stays down through both
  // calls.
  mouse.reports = {{16, 40, 1}};  // held down on "Ent"
  mouse.next = 0;
  auto& clock = m.machine.clock();
  auto t0 = clock.Now();
  EXPECT_EQ(m.keys.GetKey(), 13);
  const auto first = pc::Clock::ToMs(clock.Now() - t0);
  t0 = clock.Now();
  EXPECT_EQ(m.keys.GetKey(), 13);
  const auto repeat = pc::Clock::ToMs(clock.Now() - t0);
  EXPECT_GE(first, 150u);
  EXPECT_GE(repeat, 10u);
  // The upper bound is what tells the short repeat delay from a second full wait of 150 ms.
  EXPECT_LT(repeat, 50u);
}

TEST(MouseTest, ASessionSwitchesTheMouseOff) {
  InputMachine m;
  FakeMouse mouse;
  mouse.Install(m.machine.cpu());
  ASSERT_TRUE(m.keys.ResetMouse());
  // The session starts after the mouse was found. From then on the held button in the report must
  // give no click, and the reader must have turned the mouse off.
  m.keys.SetHooks({.controllerSession = [] { return true; }});
  mouse.reports = {{100, 100, 1}};
  mouse.next = 0;
  m.Type(word::Char('s'));
  EXPECT_EQ(m.keys.GetKey(), 's');
  EXPECT_EQ(m.keys.PeekKey(), 0);
  EXPECT_FALSE(m.keys.mouseOn());
}

}  // namespace
}  // namespace kv
