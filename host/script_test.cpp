/*
 * Tests the parser, the runner and the escaping of messages without a real machine. A fake view
 * records keys and panel actions and keeps a clock that moves only when a test ticks it, so waits
 * and timeouts can be checked to the exact frame. Most runner tests go through a helper that
 * parses a script, calls Frame and then ticks, until Stop is thrown or the frames run out. Others
 * drive the runner by hand to reach Idle, the handover or Finish. Error texts are compared in
 * full, so a change of wording shows up here.
 */
#include "host/script.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "host/headless_front_end.h"
#include "host/keymap.h"

namespace host {
namespace {

// A machine that advances virtual time by one frame per call, drains a set
// number of key bytes per frame and lets a test change its screen.
class FakeMachine : public View {
 public:
  // Fills the screen with blanks: 0x0720 is the cell that Put writes for a space.
  FakeMachine() { screen_.cells.assign(80 * 25, 0x0720); }

  ScreenView Screen() override { return screen_; }
  // The bytes stay pending until Tick drains them, which is what makes the runner hold back the
  // next stroke.
  void Key(const KeyStroke& key) override {
    keys.push_back(key.scanCodes);
    pending_ += key.scanCodes.size();
  }
  void Mouse(const MouseReport&) override {}
  // Time stands still within a frame, so everything a script does in one call sees the same clock.
  Ticks Now() const override { return TicksFromMs(ms_); }
  size_t PendingKeyBytes() const override { return pending_; }
  // Records the action even when it is refused; "reset" is the one action that works.
  bool PanelAction(const std::string& action, std::string* message) override {
    actions.push_back(action);
    if (action == "reset") return true;
    *message = "no such action";
    return false;
  }

  // Cells are stored row by row, so row 12, column 40 is index 1000. There is no bounds check: the
  // text must fit on the screen.
  void Put(int row, int col, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
      screen_.cells[size_t(row * 80 + col) + i] = uint16_t(0x0700 | uint8_t(text[i]));
    ++screen_.generation;
  }
  // One frame of 10 ms; the keyboard takes `drainPerFrame` bytes.
  void Tick() {
    ms_ += 10;
    // Takes no more than is pending, since the unsigned count would otherwise wrap: 2 pending
    // bytes with a drain of 1000 leave 0.
    pending_ -= std::min(pending_, drainPerFrame);
  }

  std::vector<std::vector<uint8_t>> keys;
  std::vector<std::string> actions;
  size_t drainPerFrame = 1000;

 private:
  ScreenView screen_;
  uint64_t ms_ = 0;
  size_t pending_ = 0;
};

Script Parse(const std::string& text) {
  std::string error;
  std::optional<Script> s = ParseScript(text, "t.rkv", &error);
  EXPECT_TRUE(s.has_value()) << error;
  // A script that does not parse has already failed the test above; the empty one lets the test
  // run on.
  return s ? *s : Script{};
}

// An exit code of -1 means that no Stop came, as a script's own codes run from 0 to 255.
struct Outcome {
  bool halted = false;
  int exitCode = -1;
  int frames = 0;
  std::string out, err;
};

// Runs frames until the runner halts the machine or `maxFrames` pass.
// `onFrame` may change the fake's screen before each frame.
Outcome RunScript(const std::string& text, FakeMachine& m, int maxFrames = 2000,
            const std::function<void(int)>& onFrame = {}, bool exitAtEnd = true) {
  HeadlessFrontEnd inner;
  ScriptRunner runner(Parse(text), inner, exitAtEnd);
  std::ostringstream out, err;
  runner.SetStreams(out, err);
  Outcome o;
  for (; o.frames < maxFrames; ++o.frames) {
    // Runs before Frame, so a change made for frame 30 is seen by the script in frame 30.
    if (onFrame) onFrame(o.frames);
    try {
      runner.Frame(m);
    } catch (const Stop& h) {
      o.halted = true;
      o.exitCode = h.exitCode;
      // Leaves before the tick and the increment, so frames counts the completed frames before the
      // stop. On a fresh machine it is also the clock divided by 10 ms.
      break;
    }
    m.Tick();
  }
  o.out = out.str();
  o.err = err.str();
  return o;
}

TEST(ScriptParseTest, Errors) {
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"bogus", "t.rkv:1: unknown command bogus"},
      {"\n\nkey Nope", "t.rkv:3: unknown key Nope"},
      {"key", "t.rkv:1: key: missing argument"},
      {"key a b", "t.rkv:1: key: too many arguments"},
      {"type hello", "t.rkv:1: type: text must be in double quotes"},
      {"type \"\\xE9\"", "t.rkv:1: type: no key gives the character \\xE9"},
      {"wait \"abc", "t.rkv:1: unterminated string"},
      {"wait \"a\\q\"", "t.rkv:1: unknown escape \\q"},
      {"wait \"\\x4\"", "t.rkv:1: \\x needs two hex digits"},
      {"wait \"a\"b", "t.rkv:1: text after a closing quote"},
      {"wait \"a\" soon", "t.rkv:1: wait: bad timeout soon (milliseconds)"},
      {"expect 1 x \"a\"", "t.rkv:1: expect: row and column must be numbers"},
      {"expect 1 2 a", "t.rkv:1: expect: text must be in double quotes"},
      {"advance -5", "t.rkv:1: advance: bad time -5 (milliseconds)"},
      {"advance 99999999999", "t.rkv:1: advance: bad time 99999999999 (milliseconds)"},
      {"panel", "t.rkv:1: panel: missing argument"},
      {"modem", "t.rkv:1: modem: missing argument"},
      {"modem offline", "t.rkv:1: modem: unknown action offline (known: online)"},
      {"quit 256", "t.rkv:1: quit: exit code must be 0 to 255"},
      {"# ok\r\nquit 1 2", "t.rkv:2: quit: too many arguments"},
  };
  // The line number is part of each expected text. The cases with leading blank lines or a comment
  // ending in CR LF show that such lines are counted.
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, "t.rkv", &error).has_value()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ScriptParseTest, CommandsAndEscapes) {
  Script s = Parse(
      "# a comment\n"
      "\n"
      "KEY F1   # trailing comment\n"
      "key \"#\"\n"
      "type \"a\\\"b\\\\\\n\"\n"
      "wait \"\\xCD\\x01 # not a comment\" 250\n"
      "expect 24 79 \"x\"\n"
      "advance 100\n"
      "dump out.txt\n"
      "panel plug com1 wrap\n"
      "quit 3\n"
      "modem online\n"
      "MODEM online 555-0100\n");
  // Thirteen lines less the comment and the blank one. This has to be an ASSERT because the checks
  // below index the list.
  ASSERT_EQ(s.commands.size(), 11u);
  using K = ScriptCommand::Kind;
  EXPECT_EQ(s.commands[0].kind, K::kKey);
  EXPECT_EQ(s.commands[0].line, 3);
  // F1 goes down as 0x3B and up as 0xBB, the same code with the top bit set.
  EXPECT_EQ(s.commands[0].keys[0].scanCodes, (std::vector<uint8_t>{0x3B, 0xBB}));
  // Quoted, the '#' is a key and not the start of a comment.
  EXPECT_EQ(s.commands[1].keys[0].scanCodes, KeyForChar('#').scanCodes);
  EXPECT_EQ(s.commands[2].keys.size(), 5u);  // a " b \ Enter
  // A newline in the text is typed with the same key as a carriage return.
  EXPECT_EQ(s.commands[2].keys[4].scanCodes, KeyForChar('\r').scanCodes);
  EXPECT_EQ(s.commands[3].text, "\u2550\u263A # not a comment");  // escapes as the PC shows them
  EXPECT_EQ(s.commands[3].ms, 250u);
  EXPECT_EQ(s.commands[4].row, 24);
  EXPECT_EQ(s.commands[4].col, 79);
  EXPECT_EQ(s.commands[6].text, "out.txt");
  EXPECT_EQ(s.commands[7].text, "plug com1 wrap");
  EXPECT_EQ(s.commands[8].exitCode, 3);
  EXPECT_EQ(s.commands[9].kind, K::kPanel);
  EXPECT_EQ(s.commands[9].text, "modem online");
  // The command name was in capitals, yet the action text comes out in lower case with its
  // argument kept.
  EXPECT_EQ(s.commands[10].text, "modem online 555-0100");
  EXPECT_EQ(Parse("wait \"x\"").commands[0].ms, kDefaultWaitMs);
}

TEST(ScriptParseTest, EveryTruncationParsesOrNamesItsLine) {
  const std::string full =
      "key Alt+F4\ntype \"a\\x41\\\"\"\nwait \"\\xCD\" 10\nexpect 1 2 \"x\"\npanel reset\n";
  // Cuts the script at every length from nothing to the whole text, so that strings, escapes and
  // numbers end in odd places. Some cuts parse; the rest must give an error that starts with the
  // script name.
  for (size_t n = 0; n <= full.size(); ++n) {
    std::string error;
    std::optional<Script> s = ParseScript(full.substr(0, n), "t.rkv", &error);
    if (!s) {
      EXPECT_EQ(error.rfind("t.rkv:", 0), 0u) << n << ": " << error;
    }
  }
}

TEST(ScriptRunnerTest, WaitSucceedsWhenTextAppears) {
  FakeMachine m;
  Outcome o = RunScript("wait \"READY\" 1000\nquit 7", m, 2000, [&](int frame) {
    // At 300 ms the wait of 1000 ms is still open, and "READY." contains the text looked for.
    if (frame == 30) m.Put(12, 40, "READY.");
  });
  EXPECT_TRUE(o.halted);
  EXPECT_EQ(o.exitCode, 7);
  // The quit runs in the same frame in which the wait ends.
  EXPECT_EQ(o.frames, 30);
  EXPECT_EQ(o.err, "");
}

TEST(ScriptRunnerTest, WaitTimesOutInVirtualTime) {
  FakeMachine m;
  m.Put(0, 0, "Hello");
  Outcome o = RunScript("\nwait \"READY\" 200\nquit 0", m);
  EXPECT_TRUE(o.halted);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.frames, 20);  // 200 ms of 10 ms frames
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
            "script t.rkv:2: wait \"READY\" timed out after 200 ms");
  // The report also shows the screen, each row padded to its full width: 5 characters and 75
  // blanks make 80.
  EXPECT_NE(o.err.find("Hello" + std::string(75, ' ') + "\n"), std::string::npos);
}

TEST(ScriptRunnerTest, ExpectChecksAtOnce) {
  FakeMachine m;
  m.Put(3, 10, "Memory OK");
  // The text starts at column 10, so its "OK" is at column 17. The blanks after it belong to the
  // row and can be expected too.
  EXPECT_EQ(RunScript("expect 3 10 \"Memory OK\"\nexpect 3 17 \"OK  \"\nquit 4", m).exitCode, 4);
  Outcome o = RunScript("expect 3 10 \"Memory BAD\"\nquit 4", m);
  EXPECT_EQ(o.exitCode, 1);
  // An expect does not wait, so the failure comes in the first frame.
  EXPECT_EQ(o.frames, 0);
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
            "script t.rkv:1: expect 3 10 \"Memory BAD\" found \"Memory OK \"");
  // Past the right edge only what is there is found.
  EXPECT_EQ(RunScript("expect 0 78 \"abc\"", m).exitCode, 1);
}

TEST(ScriptRunnerTest, TypedKeysWaitForTheKeyboardToDrain) {
  FakeMachine m;
  m.drainPerFrame = 2;  // one make/break pair per frame
  // Stroke a goes out in frame 0, b in frame 1 and Enter in frame 2, each after the tick has
  // drained the pair before it.
  Outcome o = RunScript("type \"ab\"\nkey Enter\nquit", m);
  EXPECT_EQ(o.exitCode, 0);
  ASSERT_EQ(m.keys.size(), 3u);
  EXPECT_EQ(m.keys[0], KeyForChar('a').scanCodes);
  EXPECT_EQ(m.keys[1], KeyForChar('b').scanCodes);
  EXPECT_EQ(m.keys[2], KeyForChar('\r').scanCodes);
  EXPECT_EQ(o.frames, 2);  // one stroke per frame, quit right after the last
}

TEST(ScriptRunnerTest, KeyboardThatNeverDrainsFails) {
  FakeMachine m;
  // The first stroke goes out to an empty keyboard, but its bytes stay pending, so the second is
  // held back until the limit.
  m.drainPerFrame = 0;
  Outcome o = RunScript("key a\nkey b\nquit", m);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(m.keys.size(), 1u);
  // 10000 ms at 10 ms a frame is 1000 frames, within the 2000 that the helper allows by default.
  EXPECT_EQ(o.frames, int(kKeyDrainLimitMs / 10));
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
            "script t.rkv:2: the keyboard did not take keys for 10000 ms");
}

TEST(ScriptRunnerTest, AdvanceLetsTimePass) {
  FakeMachine m;
  Outcome o = RunScript("advance 500\nquit 2", m);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.frames, 50);
}

TEST(ScriptRunnerTest, EndOfScript) {
  FakeMachine m;
  // A program that keeps busy after the script ends is stopped after the
  // grace period; one that waits for input is stopped at once.
  Outcome headless = RunScript("advance 20", m);
  EXPECT_TRUE(headless.halted);
  EXPECT_EQ(headless.exitCode, 0);
  // Two frames reach the 20 ms of the advance, then 2000 ms of grace take 200 more, 202 in all.
  EXPECT_EQ(headless.frames, 2 + int(kEndGraceMs / 10));
  {
    HeadlessFrontEnd inner;
    // The machine's clock has already moved on, which does not matter, as an advance counts from
    // the time it starts.
    ScriptRunner runner(Parse("advance 20"), inner, true);
    runner.Frame(m);
    m.Tick();
    runner.Frame(m);
    m.Tick();
    runner.Frame(m);  // done, but the program is still running
    // The last Frame came within the grace period and did not throw; the idle call ends the run at
    // once.
    EXPECT_THROW(runner.Idle(m), Stop);
  }
  // With a terminal the machine keeps running once the script is done.
  Outcome terminal = RunScript("advance 20", m, 100, {}, false);
  EXPECT_FALSE(terminal.halted);
  // An empty script is over at the first frame and ends with code 0 after the grace period.
  EXPECT_EQ(RunScript("", m).exitCode, 0);
}

TEST(ScriptRunnerTest, AtTheEndTheTerminalIsHandedOverOnce) {
  for (bool exitAtEnd : {false, true}) {
    FakeMachine m;
    HeadlessFrontEnd inner;
    ScriptRunner runner(Parse("advance 20"), inner, exitAtEnd);
    int handed = 0;
    runner.SetOnHandOver([&] { ++handed; });
    try {
      // 400 frames are more than the 202 that a run with exitAtEnd needs to stop, so both outcomes
      // are reached.
      for (int frame = 0; frame < 400; ++frame) {
        runner.Frame(m);
        // The advance of 20 ms ends in the third frame, index 2. From there on the count must stay
        // at 1, which shows that the callback is not repeated.
        EXPECT_EQ(handed, !exitAtEnd && frame >= 2 ? 1 : 0) << frame;
        m.Tick();
      }
      // Reached only when the loop ran to its end without a Stop.
      EXPECT_FALSE(exitAtEnd);
    } catch (const Stop&) {
      EXPECT_TRUE(exitAtEnd);  // headless: stopped, nothing handed over
    }
    EXPECT_EQ(handed, exitAtEnd ? 0 : 1);
  }
}

TEST(ScriptRunnerTest, PanelAndDump) {
  FakeMachine m;
  m.Put(0, 0, "C:\\>");
  Outcome o = RunScript("panel reset\ndump\npanel fly away\nquit", m);
  // The refused action is recorded as well, with its two words joined into one string.
  EXPECT_EQ(m.actions, (std::vector<std::string>{"reset", "fly away"}));
  // The failed panel action stops the script, so the quit behind it, which would give 0, does not
  // run.
  EXPECT_EQ(o.exitCode, 1);
  // 4 characters, 76 blanks and the newline make 81 bytes for the first row.
  EXPECT_EQ(o.out.substr(0, 81), "C:\\>" + std::string(76, ' ') + "\n");
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 25);
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
            "script t.rkv:3: panel fly away: no such action");
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST(ScriptRunnerTest, ChecksLeftWhenTheMachineStopsAreMadeOnTheLastScreen) {
  const struct {
    const char* script;
    int status;
    const char* error;  // first line of the report
  } kCases[] = {
      {"wait \"Help\"\nexpect 3 5 \"WRONG\"\nquit 4", 1,
       "script t.rkv:2: expect 3 5 \"WRONG\" found \"     \" (the machine stopped first)"},
      {"wait \"Gone\" 100\n", 1, "script t.rkv:1: wait \"Gone\" not on the last screen (the machine stopped first)"},
      {"key a\nwait \"Help\"\nexpect 0 0 \"Help\"\nadvance 10\npanel reset\n", 0, ""},
      {"expect 0 0 \"Help\"\nquit 4\nexpect 0 0 \"never checked\"", 4, ""},
  };
  // Finish is called with no frame run, so it goes through each script from its first command.
  // Text checks are made at once whatever their timeout, a quit ends the list with its own code,
  // and the other commands in these scripts are passed over.
  for (const auto& c : kCases) {
    FakeMachine m;
    m.Put(0, 0, "Help");
    HeadlessFrontEnd inner;
    ScriptRunner runner(Parse(c.script), inner, true);
    std::ostringstream out, err;
    runner.SetStreams(out, err);
    // The program ended before the runner saw a frame, status 0.
    EXPECT_EQ(runner.Finish(m, 0), c.status) << c.script;
    // With nothing written, find gives npos and the comparison is with the empty string.
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')), c.error) << c.script;
    // Neither strokes nor panel actions may reach a machine that has stopped.
    EXPECT_TRUE(m.keys.empty());
    EXPECT_TRUE(m.actions.empty());
  }
}

TEST(ScriptRunnerTest, AStopTheScriptMadeKeepsItsStatus) {
  FakeMachine m;
  Outcome o = RunScript("quit 3\nexpect 0 0 \"not there\"", m);
  ASSERT_EQ(o.exitCode, 3);
  HeadlessFrontEnd inner;
  ScriptRunner runner(Parse("quit 3\nexpect 0 0 \"not there\""), inner, true);
  EXPECT_THROW(runner.Frame(m), Stop);
  // The expect after the quit would fail on this screen, but the script had already ended the run
  // itself.
  EXPECT_EQ(runner.Finish(m, 3), 3);
  // A wait under way when the machine stops is checked as well.
  ScriptRunner waiting(Parse("wait \"later\" 1000"), inner, true);
  std::ostringstream out, err;
  waiting.SetStreams(out, err);
  // Starts the wait, so Finish has to step back to a command that the position has already passed.
  waiting.Frame(m);
  m.Tick();
  EXPECT_EQ(waiting.Finish(m, 0), 1);
  m.Put(5, 5, "later");
  ScriptRunner seen(Parse("wait \"later\" 1000\nadvance 50"), inner, true);
  // The text is on the screen now: the wait ends in this frame and the advance is left under way.
  // Finish drops that one and keeps status 0.
  seen.Frame(m);
  EXPECT_EQ(seen.Finish(m, 0), 0);
}

TEST(ScriptTextTest, ControlBytesInMessagesAreShownEscaped) {
  const struct {
    std::string in, out;
  } kCases[] = {
      {"plain \u2550 text", "plain \u2550 text"},
      {"esc\x1b[2Jbell\x07", "esc\\x1B[2Jbell\\x07"},
      {"del\x7f c1\xc2\x9b bad\xff\xc3", "del\\x7F c1\\xC2\\x9B bad\\xFF\\xC3"},
      {"tab\tnl\n", "tab\\x09nl\\x0A"},
  };
  for (const auto& c : kCases) EXPECT_EQ(EscapeControls(c.in), c.out) << c.out;
  std::string error;
  EXPECT_FALSE(ParseScript("bogus\x1b]0;owned\x07", "t.rkv", &error));
  EXPECT_EQ(error, "t.rkv:1: unknown command bogus\\x1B]0;owned\\x07");
  FakeMachine m;
  // The escape byte stands unescaped in the script and is searched for as it is; only the report
  // shows it as \x1B.
  Outcome o = RunScript("wait \"a\x1b[31mb\" 10", m);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "script t.rkv:1: wait \"a\\x1B[31mb\" timed out after 10 ms");
}

}  // namespace
}  // namespace host
