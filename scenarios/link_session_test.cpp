// Whole sessions: RKV on a booted AT answers (or dials) through the Hayes
// modem on COM1, whose telephone line is an in-memory network; the
// Controller's protocol engine sits on the far end. The Controller's
// screen model is compared with the Remote's video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "host/headless_front_end.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "scenarios/controller_side.h"
#include "scenarios/scenario_rig.h"

namespace pc {
namespace {

using scenario::ControllerSide;
using scenario::kControllerAddress;
using scenario::kControllerPort;
using scenario::kModemPort;

// The Controller's screen model as text rows.
std::string ModelRow(const ctl::Engine& e, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s.push_back(char(e.screen().Char(row * 80 + c)));
  return s;
}
bool ModelShows(const ctl::Engine& e, const std::string& text) {
  for (int r = 0; r < 25; ++r)
    if (ModelRow(e, r).find(text) != std::string::npos) return true;
  return false;
}

// Cells of the Remote's text page that differ from the Controller's model.
// Cell (1,24) shows 'S' or 'R' while a packet moves and is never sent.
constexpr int kIndicatorCell = 24 * 80 + 1;
int DifferingCells(Machine& m, const ctl::Engine& e) {
  std::vector<uint8_t> video(4000);
  m.memory().ReadFar(0xB800, 0, video.data(), video.size());
  int differ = 0;
  for (int i = 0; i < 2000; ++i)
    if (i != kIndicatorCell &&
        (video[size_t(2 * i)] != e.screen().Char(i) || video[size_t(2 * i + 1)] != e.screen().Attribute(i)))
      ++differ;
  return differ;
}

class LinkSessionTest : public ::testing::Test {
 protected:
  LinkSessionTest()
      : dir_(scenario::FreshDir("rkv-link-test",
                                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(dir_ / "C");
  }

  MachineOptions Options() {
    MachineOptions o;
    o.machineDir = dir_.string();
    o.lines.network = &net_;
    o.lines.modemListen = "127.0.0.1:" + std::to_string(kModemPort);
    o.lines.dial = {"5550100=" + std::string(kControllerAddress) + ":" + std::to_string(kControllerPort)};
    return o;
  }

  // `prepared` runs once the lines exist: the modem listens from then on.
  int Run(Machine& m, ControllerSide& controller, const std::string& scriptText,
          const std::function<void()>& prepared = {}) {
    std::string err;
    EXPECT_TRUE(m.Prepare(&err)) << err;
    if (prepared) prepared();
    auto script = host::ParseScript(scriptText, "session.rkv", &err);
    EXPECT_TRUE(script) << err;
    if (!script) return -1;
    host::ScriptRunner runner(std::move(*script), controller, true);
    std::ostringstream out, errs;
    runner.SetStreams(out, errs);
    const int status = m.Run(runner);
    failure_ = errs.str();
    return status;
  }

  std::filesystem::path dir_;
  host::FakeNetwork net_;
  std::string failure_;
};

ctl::EngineOptions ControllerOptions() {
  ctl::EngineOptions o;
  o.hello.siteName = "Support Centre";
  return o;
}

constexpr const char* kToTheOfflineMenu = scenario::kScriptToOfflineMenu;

// Paced, characters take their line time; unpaced (--no-pacing) the UART
// and the modem move them at once, and the session must work the same.
class AnsweredSessionTest : public LinkSessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AnsweredSessionTest, KeepsTheControllersScreenEqualThroughMenus) {
  MachineOptions mo = Options();
  mo.lines.paced = GetParam();
  Machine m(scenario::Builtin("at"), mo);
  ControllerSide controller(net_, ControllerOptions());
  ctl::Engine& e = controller.engine();
  int differAtOnline = -1, differAtMainMenu = -1;
  // Online menu at the Controller: Enter from there opens the main menu.
  controller.Then([&] { return e.phase() == ctl::Engine::Phase::kSession && ModelShows(e, "Online Menu"); },
                  [&] {
                    differAtOnline = DifferingCells(m, e);
                    e.QueueKey(ctl::kKeyEnter);
                  });
  controller.Then([&] { return ModelShows(e, "Benchmarks"); }, [&] { e.QueueKey(0x4D00); });  // Right
  // The highlight moved on both sides.
  controller.Then([&] { return ModelRow(e, 0).find("\x10Tests\x11") != std::string::npos; },
                  [&] { differAtMainMenu = DifferingCells(m, e); });
  const int status = Run(m, controller,
                         std::string(kToTheOfflineMenu) +
                             "key a\n"
                             "wait \"Press Enter when modems are connected\" 5000\n"
                             "modem online\n"
                             "key Enter\n"
                             "wait \"Diagnostics Main Menu\" 20000\n"
                             "wait \"\\x10Tests\\x11\" 20000\n"
                             "advance 3000\n",
                         [&] { controller.Call(); });
  (void)status;
  EXPECT_TRUE(failure_.empty()) << failure_;
  ASSERT_TRUE(e.remoteHello()) << "no hello from the Remote; bytes in " << controller.bytesIn()
                                << ", packets " << e.stats().packets << ", junk " << e.stats().junk
                                << ", naks " << e.stats().naks << ", phase " << int(e.phase()) << " "
                                << e.endReason();
  EXPECT_EQ(e.remoteHello()->siteName, "Remote Site");
  EXPECT_EQ(differAtOnline, 0);
  EXPECT_EQ(differAtMainMenu, 0);
  EXPECT_EQ(DifferingCells(m, e), 0);
  EXPECT_EQ(controller.stepsLeft(), 0u);
  EXPECT_EQ(e.stats().naks, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, AnsweredSessionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Paced" : "Unpaced"; });

// The data of each packet in what the Remote sent, and the bytes outside
// packets (its ACKs and NAKs) skipped.
struct PacketSplitter {
  std::vector<std::vector<uint8_t>> packets;
  void Feed(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) {
      if (state_ == 0) {
        if (b == 0x02) state_ = 1;
      } else if (state_ == 1) {
        need_ = b;
        state_ = 2;
      } else if (state_ == 2) {
        need_ |= size_t(b) << 8;
        current_.clear();
        state_ = need_ ? 3 : 4;
      } else if (state_ == 3) {
        current_.push_back(b);
        if (current_.size() == need_) state_ = 4;
      } else {
        packets.push_back(current_);
        state_ = 0;
      }
    }
  }

 private:
  int state_ = 0;
  size_t need_ = 0;
  std::vector<uint8_t> current_;
};

// After the Controller's Hello the Remote's screen stays off until the
// Controller's first key: its exchanges are empty (02 01 00 FF FF), and the
// first screen it sends is the Online menu, whole.
TEST_F(LinkSessionTest, ExchangesAfterTheHandshakeAreEmptyUntilTheStartKey) {
  Machine m(scenario::Builtin("at"), Options());
  ControllerSide controller(net_, ControllerOptions());
  PacketSplitter remote;
  controller.TapReceived([&](std::span<const uint8_t> bytes, Ticks) { remote.Feed(bytes); });
  Run(m, controller,
      std::string(kToTheOfflineMenu) + scenario::kScriptAnswerByHand + "wait \"Online Menu\" 20000\nadvance 1000\n",
      [&] { controller.Call(); });
  EXPECT_TRUE(failure_.empty()) << failure_;
  size_t after = 0;
  while (after < remote.packets.size() && !remote.packets[after].empty() && remote.packets[after][0] == 0x40)
    ++after;
  ASSERT_GT(after, 0u) << "no hello";
  ASSERT_LT(after + 2, remote.packets.size());
  // The start key goes in the reply to the second packet after the hello's.
  EXPECT_EQ(remote.packets[after], std::vector<uint8_t>{0xFF});
  EXPECT_EQ(remote.packets[after + 1], std::vector<uint8_t>{0xFF});
  size_t screen = after;
  while (screen < remote.packets.size() && remote.packets[screen] == std::vector<uint8_t>{0xFF}) ++screen;
  ASSERT_LT(screen, remote.packets.size());
  ASSERT_FALSE(remote.packets[screen].empty());
  EXPECT_EQ(remote.packets[screen][0], 0x80) << "the first screen update";
  EXPECT_TRUE(ModelShows(controller.engine(), "Online Menu"));
}

// An options file of 24 bytes ("2.00" and the colours) leaves the modem's
// rate and IRQ 0, which the settings do not offer: the session runs at
// 2400 on COM1's IRQ 4, answered automatically (mode 0).
TEST_F(LinkSessionTest, AShortOptionsFileStillAnswersAt2400) {
  std::string opt = std::string("2.00") + std::string(2, '\0');
  for (int v : {14, 15, 7, 11, 7, 14, 1, 0, 5, 14, 11, 1, 0, 1, 1, 1, 1, 1}) opt.push_back(char(v));
  for (const char* at : {"RKV.OPT", "RKV/RKV.OPT"}) {
    std::filesystem::create_directories((dir_ / "C" / at).parent_path());
    std::ofstream(dir_ / "C" / at, std::ios::binary) << opt;
  }
  Machine m(scenario::Builtin("at"), Options());
  ControllerSide controller(net_, ControllerOptions());
  Run(m, controller,
      std::string(kToTheOfflineMenu) + "key a\nwait \"Modem is waiting to answer call.\" 5000\nwait \"Online Menu\" 30000\n",
      [&] { controller.Call(); });
  EXPECT_TRUE(failure_.empty()) << failure_;
  EXPECT_EQ(controller.engine().phase(), ctl::Engine::Phase::kSession);
}

// Ctrl-D from either end ends the session: the Remote shows why, and one
// key later the Offline menu, not a dead Online menu waiting for another.
TEST_F(LinkSessionTest, CtrlDFromEitherEndEndsTheSessionAndTheOfflineMenuReturns) {
  constexpr uint16_t kCtrlD = 0x2004;
  for (const bool fromController : {true, false}) {
    SCOPED_TRACE(fromController ? "Controller" : "Remote");
    host::FakeNetwork net;
    MachineOptions o = Options();
    o.lines.network = &net;
    o.machineDir = (dir_ / (fromController ? "c" : "r")).string();
    Machine m(scenario::Builtin("at"), o);
    ControllerSide controller(net, ControllerOptions());
    ctl::Engine& e = controller.engine();
    if (fromController)
      controller.Then([&] { return e.phase() == ctl::Engine::Phase::kSession && ModelShows(e, "Online Menu"); },
                      [&] { e.QueueKey(kCtrlD); });
    const std::string hangUp = fromController ? "" : "key Ctrl+D\n";
    Run(m, controller,
        std::string(kToTheOfflineMenu) +
            "key a\n"
            "wait \"Press Enter when modems are connected\" 5000\n"
            "modem online\n"
            "key Enter\n"
            "wait \"Online Menu\" 20000\n" +
            hangUp +
            "wait \"Session complete\" 20000\n"
            "wait \"Press any key to return to Offline Menu...\" 5000\n"
            "key Space\n"
            "wait \"Remote Test Site Menu\" 5000\n"
            "wait \"\\x10Answer Controller\" 2000\n",
        [&] { controller.Call(); });
    EXPECT_TRUE(failure_.empty()) << failure_;
    EXPECT_TRUE(e.ended());
  }
}

// BIOS key codes of the characters a test types at the Controller.
uint16_t TypedKey(char c) {
  static const std::string kRow = "QWERTYUIOP";   // scan codes 10h..19h
  static const std::string kHome = "ASDFGHJKL";   // 1Eh..26h
  static const std::string kBottom = "ZXCVBNM";   // 2Ch..32h
  if (c == '\r') return ctl::kKeyEnter;
  if (c == ' ') return 0x3920;
  for (const auto& [keys, first] : {std::pair{kRow, 0x10}, {kHome, 0x1E}, {kBottom, 0x2C}}) {
    const size_t i = keys.find(c);
    if (i != std::string::npos) return uint16_t((first + int(i)) << 8 | uint8_t(c));
  }
  return 0;
}

// The link keeps running under the diagnostics overlay and under
// COMMAND.COM: the Controller opens the OS shell, types a command there,
// leaves it, and its screen stays the Remote's all the way.
TEST_F(LinkSessionTest, ControllerDrivesTheOsShellThroughTheOverlay) {
  Machine m(scenario::Builtin("at"), Options());
  ControllerSide controller(net_, ControllerOptions());
  ctl::Engine& e = controller.engine();
  auto type = [&](const std::string& text) {
    for (char c : text) e.QueueKey(TypedKey(c));
  };
  int differInShell = -1;
  controller.Then([&] { return e.phase() == ctl::Engine::Phase::kSession && ModelShows(e, "Online Menu"); },
                  [&] { e.QueueKey(ctl::kKeyEnter); });
  controller.Then([&] { return ModelRow(e, 0).find("\x10" "Config\x11") != std::string::npos; },
                  [&] { e.QueueKey(0x4B00); });  // Left: Other
  controller.Then([&] { return ModelRow(e, 0).find("\x10Other\x11") != std::string::npos; },
                  [&] { e.QueueKey(ctl::kKeyEnter); });
  controller.Then([&] { return ModelShows(e, "OS shell"); }, [&] {
    e.QueueKey(0x5000);  // Down
    e.QueueKey(ctl::kKeyEnter);
  });
  controller.Then([&] { return ModelShows(e, "C:\\>"); }, [&] { type("VER\r"); });
  controller.Then([&] { return ModelShows(e, "C:\\>VER"); }, [] {});
  controller.Then([&] { return ModelShows(e, "Version"); }, [&] {
    differInShell = DifferingCells(m, e);
    type("EXIT\r");
  });
  controller.Then([&] { return ModelShows(e, "Press any key for"); }, [] {});
  controller.Then([&] { return ModelShows(e, "Select Main Menu Option"); }, [] {});
  Run(m, controller,
      std::string(kToTheOfflineMenu) +
          "key a\n"
          "wait \"Press Enter when modems are connected\" 5000\n"
          "modem online\n"
          "key Enter\n"
          "wait \"Type 'EXIT' for\" 30000\n"
          "wait \"Press any key for\" 30000\n"
          "advance 1000\n"
          "key Space\n"
          "wait \"Select Main Menu Option\" 30000\n"
          "advance 3000\n",
      [&] { controller.Call(); });
  EXPECT_TRUE(failure_.empty()) << failure_.substr(0, failure_.find('\n'));
  EXPECT_EQ(controller.stepsLeft(), 0u);
  EXPECT_EQ(differInShell, 0);
  EXPECT_EQ(DifferingCells(m, e), 0);
}

// A paste at the Controller: every key reaches the Remote's chat window,
// though two exchanges can run before the Remote takes a key.
TEST_F(LinkSessionTest, ControllerPasteIntoChatLosesNoKey) {
  Machine m(scenario::Builtin("at"), Options());
  ControllerSide controller(net_, ControllerOptions());
  ctl::Engine& e = controller.engine();
  const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AND ASKS WHY IT SLEEPS";
  controller.Then([&] { return e.phase() == ctl::Engine::Phase::kSession && ModelShows(e, "Online Menu"); },
                  [&] { e.QueueKey(0x2E03); });  // Ctrl-C: chat
  controller.Then([&] { return ModelShows(e, "Chat"); }, [&] {
    for (char c : text) e.QueueKey(TypedKey(c));
  });
  Run(m, controller,
      std::string(kToTheOfflineMenu) +
          "key a\n"
          "wait \"Press Enter when modems are connected\" 5000\n"
          "modem online\n"
          "key Enter\n"
          "wait \"Chat\" 30000\n"
          "wait \"" + text + "\" 30000\n",
      [&] { controller.Call(); });
  EXPECT_TRUE(failure_.empty()) << failure_;
}

// Ctrl-Break at the Remote puts a key of code 0 in the BIOS buffer: the
// session's keys must still reach the Online menu after it.
TEST_F(LinkSessionTest, CtrlBreakOnLineLeavesTheKeyboardWorking) {
  Machine m(scenario::Builtin("at"), Options());
  ControllerSide controller(net_, ControllerOptions());
  ctl::Engine& e = controller.engine();
  bool moved = false;
  controller.Then([&] { return ModelShows(e, "\x10" "Controller send files"); }, [&] {
    e.QueueKey(0x4800);  // Up, from the Controller
  });
  controller.Then([&] { return ModelShows(e, "\x10" "Diagnostics Main Menu"); }, [&] { moved = true; });
  Run(m, controller,
      std::string(kToTheOfflineMenu) +
          "key a\n"
          "wait \"Press Enter when modems are connected\" 5000\n"
          "modem online\n"
          "key Enter\n"
          "wait \"Remote KV - Online Menu\" 30000\n"
          "advance 2000\n"
          "key CtrlBreak\n"
          "advance 2000\n"
          "key Down\n"
          "wait \"\\x10" "Controller send files\" 10000\n"
          "wait \"\\x10" "Diagnostics Main Menu\" 10000\n",
      [&] { controller.Call(); });
  EXPECT_TRUE(failure_.empty()) << failure_;
  EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace pc
