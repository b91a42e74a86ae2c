#include "kernel/session_menus.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

#include "kernel/options.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "ui/test_machine.h"

namespace kv {
namespace {

// The session menus on a booted AT with a scripted key source; the options
// record and the OverlayBlock sit in machine memory.
class SessionMenusTest : public ::testing::Test {
 protected:
  static constexpr pc::FarPtr kBlockAt{0x0000, 0x4000};
  static constexpr pc::FarPtr kOptionsAt{0x0000, 0x4100};

  SessionMenusTest()
      : block(mem(), kBlockAt), lists(m.screen, m.windows, block), menus(lists),
        keys(m.screen, m.sound), prompt(keys), questions(keys, prompt, m.windows) {
    OverlayBlock b{};
    b.linkActive = 1;
    b.linkIrq = 4;
    b.linkPortBase = 0x3F8;
    WriteRecord(mem(), kBlockAt, b);
    WriteRecord(mem(), kOptionsAt, DefaultOptions());
    WindowOptions plain;
    plain.explodingWindows = 0;
    plain.sound = 0;
    m.windows.SetOptions(plain);
    MenuHooks mh;
    mh.getKey = [this] { return Next(); };
    lists.SetHooks(mh);
    keys.SetMaxWaitPolls(10'000);  // a question with no key answers Esc soon
  }
  // Questions read the keyboard itself, through the BIOS.
  void TypeKey(uint16_t word) {
    pc::Regs r;
    r.SetAh(0x05);
    r.SetCx(word);
    m.machine.cpu().Int(0x16, r);
  }
  pc::Memory& mem() { return m.machine.memory(); }
  int Next() {
    if (script.empty()) {
      if (++overruns > 20) throw std::runtime_error("menu never ended");
      ADD_FAILURE() << "key script ran out";
      return key::kEsc;
    }
    const int k = script.front();
    script.pop_front();
    return k;
  }
  void Run(std::vector<int> k, SessionHooks hooks) {
    script.assign(k.begin(), k.end());
    hooks.optionsChanged = [this] { ++optionsChanges; };
    session.emplace(keys, prompt, lists, menus, questions, kOptionsAt, std::move(hooks));
    session->Run();
    EXPECT_TRUE(script.empty());
  }
  OptionsRecord Options() { return ReadRecord<OptionsRecord>(mem(), kOptionsAt); }

  testkit::UiMachine m;
  OverlayFields block;
  PickLists lists;
  MenuSystem menus;
  KeyReader keys;
  PromptLine prompt;
  Questions questions;
  std::optional<SessionMenus> session;
  std::deque<int> script;
  int overruns = 0;
  int optionsChanges = 0;
};

TEST_F(SessionMenusTest, EscMovesToQuitInsteadOfLeaving) {
  Run({key::kEsc, key::kEnter}, {});
  EXPECT_EQ(session->offlineSelection(), kQuitToDos);
  EXPECT_EQ(m.Text(23, 0, 33), kOfflineMenuTitle);
  const OverlayBlock b = ReadRecord<OverlayBlock>(mem(), kBlockAt);
  EXPECT_EQ(+b.linkActive, 0);
  EXPECT_EQ(+b.linkIrq, 0);
  EXPECT_EQ(+b.linkPortBase, 0);
}

// Explosions are suppressed in the window manager, not in the record: a
// save of the options during the session must not write the user's
// exploding windows as off.
TEST_F(SessionMenusTest, DialAndAnswerTurnExplodingOffUntilTheMenuIsBack) {
  struct Case {
    int key;
    int row;
  };
  for (const Case c : {Case{'D', 3}, Case{'A', 4}}) {
    std::vector<int> calls;
    int suppressedAfterDial = -1;
    int recordAfterDial = -1;
    SessionHooks h;
    auto dial = [&](int x, int y) {
      calls.push_back(x * 100 + y);
      return 0;  // no link: nothing connects
    };
    (c.key == 'D' ? h.dialController : h.answerController) = dial;
    h.isLinkOpen = [&] {
      if (!calls.empty() && suppressedAfterDial < 0) {
        suppressedAfterDial = m.windows.explosionsSuppressed() ? 1 : 0;
        recordAfterDial = Options().explodingWindows;
      }
      return false;
    };
    Run({c.key, key::kEsc, key::kEnter}, std::move(h));
    EXPECT_EQ(calls, std::vector<int>{2900 + c.row});
    EXPECT_EQ(suppressedAfterDial, 1);
    EXPECT_EQ(recordAfterDial, 1);
    EXPECT_EQ(+Options().explodingWindows, 1);
    EXPECT_FALSE(m.windows.explosionsSuppressed());  // the Offline menu lifts it
  }
}

// A session opened by the dial: the Online menu runs with explosions
// suppressed, and a save from there writes the user's own option.
TEST_F(SessionMenusTest, ASaveDuringASessionKeepsTheUsersExplodingWindows) {
  bool linkOpen = false;
  int saves = 0;
  uint8_t savedExploding = 9;
  bool suppressedOnline = false;
  SessionHooks h;
  h.dialController = [&](int, int) {
    linkOpen = true;
    return 1;
  };
  h.isLinkOpen = [&] { return linkOpen; };
  h.saveOptions = [&] {
    ++saves;
    savedExploding = Options().explodingWindows;
  };
  h.runDiagnostics = [&] {
    suppressedOnline = m.windows.explosionsSuppressed();
    h.saveOptions();  // as the main menu's Window settings would
    linkOpen = false;
  };
  Run({'D', key::kEsc, key::kEsc, key::kEnter}, h);
  EXPECT_TRUE(suppressedOnline);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(savedExploding, 1);
  EXPECT_FALSE(m.windows.explosionsSuppressed());
}

TEST_F(SessionMenusTest, SettingsSaveOnlyWhenTheDialogSaved) {
  int saves = 0;
  SessionHooks h;
  h.saveOptions = [&] { ++saves; };
  h.modemSettings = [](int, int) { return 0; };
  h.siteSettings = [](int x, int y) { return x == 29 && y == 6 ? 1 : 0; };
  h.windowSettings = [](int, int, OptionsRecord& o) {
    o.explodingWindows = 0;
    return 1;
  };
  Run({'M', 'R', 'W', key::kEsc, key::kEnter}, std::move(h));
  EXPECT_EQ(saves, 2);
  // The record follows the Window settings change.
  EXPECT_EQ(+Options().explodingWindows, 0);
}

TEST_F(SessionMenusTest, OnlineEscRunsTheDiagnosticsAndEndingASessionAsksFirst) {
  bool linkOpen = true;
  int diagnostics = 0, ends = 0;
  SessionHooks h;
  h.isLinkOpen = [&] { return linkOpen; };
  h.runDiagnostics = [&] {
    ++diagnostics;
    EXPECT_FALSE(session->returnToMenu());
  };
  h.endSession = [&] {
    ++ends;
    linkOpen = false;
  };
  // Esc: diagnostics; Quit, No: stays online; Quit, Yes: ends; then offline.
  TypeKey(0x316E);  // n
  TypeKey(0x1579);  // y
  Run({key::kEsc, 'Q', 'Q', key::kEsc, key::kEnter}, std::move(h));
  EXPECT_EQ(diagnostics, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(session->onlineSelection(), 0);
}

}  // namespace
}  // namespace kv
