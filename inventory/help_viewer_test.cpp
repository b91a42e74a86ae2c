/*
 * Runs the help viewer to its end against a simulated main program and then checks what that
 * program recorded. The fixture builds one small help file, the Run helper queues the keys and
 * starts the viewer, and the tests read back windows, scroll calls, messages and printed text.
 * Keys are scripted, so a test whose viewer reaches a scrolling window needs a list that finally
 * leaves it, usually with Esc.
 */
#include "inventory/help_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory/help_file.h"
#include "overlay/key_codes.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;
// Run passes the directory in lower case without a closing backslash, and the long-topic test
// passes it in upper case with one; both have to arrive at this name.
constexpr char kFile[] = "C:\\RKV\\RKV.HLP";

std::vector<std::string> Lines(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("line " + std::to_string(i + 1));
  return out;
}

class HelpViewerTest : public ::testing::Test {
 protected:
  HelpViewerTest() : client(rig.cpu, rig.mem, {0, 0x2000}) {
    // The first five characters of each heading are the key and the rest is the title, so
    // "RKV00Dial Controller" is key RKV00. A "?" in a key matches any character there, and
    // "~RKV00" in place of a title sends the reader on to that topic.
    rig.files[kFile] = FormatHelpFile({
        {"RKV00Dial Controller", {"\002Heading\001 text", "second"}},
        {"RKV01Answer Controller", Lines(25)},
        {"MAIN?Menu bar", {"bar"}},
        {"MORE0Modem settings", {"modem"}},
        {"MUCH0Mouse", {"mouse"}},
        {"ZZZZ0~RKV00", {}},
    });
  }
  void Run(std::string topic, std::initializer_list<uint16_t> keys) {
    rig.scrollKeys = keys;
    RunHelpViewer(client, "c:\\rkv", topic);
  }
  // The last window's title row, whole-screen.
  std::string TitleRow() { return rig.Row(rig.windows.back().y + 1); }
  FakeMainProgram rig;
  ServiceClient client;
};

TEST_F(HelpViewerTest, ShowsTheTopicInAWindowJustHighEnough) {
  Run("RKV00", {key::kEsc});
  ASSERT_EQ(rig.windows.size(), 1u);
  const auto& w = rig.windows[0];
  EXPECT_EQ(w.x, 2);
  EXPECT_EQ(w.y, 5);
  EXPECT_EQ(w.width, 72);
  EXPECT_EQ(w.height, 3);  // two lines and the title row
  EXPECT_EQ(w.title, kHelpWindowTitle);
  EXPECT_TRUE(w.f10);
  EXPECT_NE(TitleRow().find("Dial Controller"), std::string::npos);
  // The bytes 2 and 1 in the topic text switch colour and take up no cell: "Heading" starts at
  // column 4, after a one-column margin, and "text" at column 12.
  EXPECT_EQ(rig.At(3, 7, 15), " Heading text  ");
  EXPECT_EQ(rig.AttrAt(4, 7), testkit::kColourHeading);
  EXPECT_EQ(rig.AttrAt(12, 7), testkit::kColourInfo1);
  EXPECT_EQ(rig.At(3, 8, 8), " second ");
  EXPECT_EQ(rig.prompts.back(), kHelpTopicPrompt);
  EXPECT_EQ(rig.scrollCalls.back().rows, 2);
  EXPECT_EQ(rig.scrollCalls.back().total, 2);
  EXPECT_TRUE(rig.messages.empty());
  // Everything given back: the three blocks, the file, the prompt.
  EXPECT_EQ(rig.freed.size(), 3u);
  EXPECT_EQ(rig.openHandles, 0);
  EXPECT_EQ(rig.holds, 0);
  EXPECT_EQ(rig.saves, rig.restores);
}

TEST_F(HelpViewerTest, LongTopicShowsTenLinesAndScrollsThroughAll) {
  rig.scrollKeys = {key::kDown, key::kEsc};
  RunHelpViewer(client, "C:\\RKV\\", "RKV01");
  // Ten text rows plus the title row; the other fifteen lines are reached by scrolling.
  EXPECT_EQ(rig.windows[0].height, 11);
  EXPECT_EQ(rig.scrollCalls[0].rows, 10);
  EXPECT_EQ(rig.scrollCalls[0].total, 25);
  EXPECT_EQ(rig.At(4, 16, 7), "line 10");
}

TEST_F(HelpViewerTest, WildcardAndRedirectKeysFindTheirTopics) {
  Run("MAIN7", {key::kEsc});
  EXPECT_NE(TitleRow().find("Menu bar"), std::string::npos);
  rig.windows.clear();
  Run("ZZZZ0", {key::kEsc});
  EXPECT_NE(TitleRow().find("Dial Controller"), std::string::npos);
}

TEST_F(HelpViewerTest, F1GoesToTheIndexWhereALetterJumpsAndEnterShowsTheTopic) {
  // Each key ends one scroll call, so the five keys give calls 0 to 4: topic, index, index after
  // the letter, chosen topic, index again.
  Run("RKV00", {key::kF1, 'M', key::kEnter, key::kF1, key::kEsc});
  // Topic, index, chosen topic, index again.
  ASSERT_EQ(rig.windows.size(), 4u);
  const auto& index = rig.windows[1];
  EXPECT_EQ(index.x, 20);
  EXPECT_EQ(index.y, 2);
  EXPECT_EQ(index.width, 36);
  EXPECT_EQ(index.height, 17);
  EXPECT_TRUE(index.title.empty());
  // The redirect at the end is not listed.
  EXPECT_EQ(rig.scrollCalls[1].total, 5);
  EXPECT_EQ(rig.scrollCalls[1].rows, 16);
  // "M": fewer than 16 titles from "Menu bar", so the list ends at the
  // last title and the cursor sits on it.
  EXPECT_EQ(rig.scrollCalls[2].first, 0);
  EXPECT_EQ(rig.scrollCalls[2].cursor, 2);
  EXPECT_NE(rig.Row(rig.windows[2].y + 1).find("Menu bar"), std::string::npos);
  // The index reopens where it was left.
  EXPECT_EQ(rig.scrollCalls[4].cursor, 2);
  EXPECT_EQ(rig.holds, 0);
}

TEST_F(HelpViewerTest, ALetterWithNoTitleChangesNothing) {
  // Call 1 receives the Down key, call 2 the Q and call 3 the Esc, so comparing calls 2 and 3
  // shows the position just before and just after the letter.
  Run("RKV00", {key::kF1, key::kDown, 'Q', key::kEsc});
  EXPECT_EQ(rig.scrollCalls[3].cursor, rig.scrollCalls[2].cursor);
  EXPECT_EQ(rig.scrollCalls[3].first, rig.scrollCalls[2].first);
}

TEST_F(HelpViewerTest, UnknownKeySaysSoAndOpensTheIndex) {
  Run("XYZW3", {key::kEsc});
  EXPECT_EQ(rig.messages, std::vector<std::string>{"Help error, Key=XYZW3"});
  ASSERT_EQ(rig.windows.size(), 1u);
  // Width 36 identifies the index; a topic window is 72 wide.
  EXPECT_EQ(rig.windows[0].width, 36);
}

TEST_F(HelpViewerTest, MissingFileShowsNothing) {
  rig.files.clear();
  // No keys are needed because the viewer returns before it scrolls anything. The three memory
  // blocks are still given back.
  Run("RKV00", {});
  EXPECT_TRUE(rig.windows.empty());
  EXPECT_TRUE(rig.messages.empty());
  EXPECT_EQ(rig.holds, 0);
  EXPECT_EQ(rig.freed.size(), 3u);
}

TEST_F(HelpViewerTest, DamagedFilesAreRefusedWithTheReadError) {
  const auto whole = rig.files[kFile];
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    size_t windows;
  };
  std::vector<uint8_t> pastEnd = FormatHelpFile({{"RKV00Dial", {"x"}}});
  pastEnd[4] = 0xF0;  // the text offset beyond the file
  pastEnd[5] = 0xFF;
  // The first two files fail while the table is being read, before any window opens. The third has
  // a sound table, so one window is already up when fetching the text fails.
  const Case cases[] = {
      {"the table cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 40), 0},
      {"a name without its NUL", std::vector<uint8_t>(whole.begin(), whole.begin() + 20), 0},
      {"text past the end", pastEnd, 1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    rig.messages.clear();
    rig.windows.clear();
    rig.files[kFile] = tc.file;
    const auto before = rig.files;
    Run("RKV00", {key::kEsc});
    EXPECT_EQ(rig.messages, std::vector<std::string>{kHelpReadError});
    EXPECT_EQ(rig.windows.size(), tc.windows);
    EXPECT_EQ(rig.files, before);
    EXPECT_EQ(rig.openHandles, 0);
    EXPECT_EQ(rig.holds, 0);
  }
}

TEST_F(HelpViewerTest, F10PrintsTheTitleAndEveryLine) {
  Run("RKV00", {key::kF10, key::kEsc});
  EXPECT_EQ(rig.printTitles, std::vector<std::string>{"Help"});
  EXPECT_EQ(rig.printSubtitles, std::vector<std::string>{""});
  const std::vector<std::string> want = {"Dial Controller", " ", " ", "Heading", "text", " ", "second"};
  // The colour codes do not reach the printer; the first line comes out as the separate pieces
  // "Heading" and "text".
  EXPECT_EQ(rig.printed, want);
  // The window comes back after printing.
  EXPECT_EQ(rig.windows.size(), 2u);
}

}  // namespace
}  // namespace kv
