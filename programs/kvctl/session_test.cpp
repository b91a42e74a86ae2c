#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "controller/engine.h"
#include "host/headless_front_end.h"
#include "host/script.h"
#include "host/net/posix_socket.h"
#include "programs/kvctl/controller_view.h"
#include "programs/kvctl/session_loop.h"
#include "programs/kvctl/test_remote.h"
#include "programs/kvctl/transport.h"

namespace ctl {
namespace {

using namespace ctl::testkit;
constexpr uint64_t kPasses = 200000;

std::string RowText(const host::ScreenView& v, int row) {
  std::string s;
  for (int x = 0; x < v.cols; ++x) s.push_back(char(v.cells[size_t(row * v.cols + x)] & 0xFF));
  return s;
}

struct Loopback {
  host::PosixNetwork net;
  std::unique_ptr<Transport> line;
  ScriptedRemote remote;
  Loopback() {
    std::string error;
    line = AnswerTransport(net, host::ListenOptions{}, &error);
    remote.end.socket = net.Connect("127.0.0.1", line->listenPort());
  }
};

TEST(ControllerView, StatusLineKeysAndPanel) {
  Loopback lb;
  EngineOptions o;
  o.hello.colours = false;
  Engine engine(o);
  ControllerView view(engine, *lb.line, [] { return Millis(0); });
  host::ScreenView v = view.Screen();
  ASSERT_EQ(v.rows, 26);
  const std::string status = RowText(v, 25);
  // The port the Remote must call is shown whole; the keys still are.
  for (const char* k : {"^D Hang up", "^C Chat", "^S Pause", "^] Menu"})
    EXPECT_NE(status.find(k), std::string::npos) << k << " in " << status;
  const std::string waiting = "Waiting for a call on port " + std::to_string(lb.line->listenPort()) + " ";
  EXPECT_NE(status.find(waiting), std::string::npos) << status;
  EXPECT_LE(status.size(), 80u);
  // Without colours the Remote sends no attributes: plain grey on black.
  EXPECT_EQ(v.cells[0] >> 8, 0x07);

  view.Key(host::KeyStroke{{0x1D, 0x20, 0xA0, 0x9D}});  // Ctrl+D
  view.Key(host::KeyStroke{{0x1D, 0x9D}});              // nothing to send
  EXPECT_EQ(view.PendingKeyBytes(), 1u);
  std::string message;
  EXPECT_TRUE(view.PanelAction("hangup", &message));
  EXPECT_FALSE(view.PanelAction("reset", &message));
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(view.PanelAction("quit", &message));
  EXPECT_TRUE(view.quitRequested());
}

// The status stays whole as long as a shorter key legend makes room for it.
TEST(ControllerView, StatusLineGivesTheStatusRoom) {
  const std::string refusal = "Not overwriting C:\\IN\\REPORT.TXT: start kvctl with --allow-overwrite";
  const struct {
    std::string status;
    const char* keys;
    std::string shown;
  } kCases[] = {
      {"Connected to Remote Site", kHotkeys, "Connected to Remote Site"},
      {"Waiting for a call on port 65535", kHotkeysShort, "Waiting for a call on port 65535"},
      {refusal, kHotkeysShortest, refusal},
      {std::string(90, 'x'), kHotkeysShortest, std::string(70, 'x')},
  };
  for (const auto& c : kCases) {
    const std::string line = StatusLine(c.status, 80);
    ASSERT_EQ(line.size(), 80u) << line;
    EXPECT_EQ(line.substr(1, c.shown.size()), c.shown) << line;
    EXPECT_EQ(line[1 + c.shown.size()], ' ') << line;
    EXPECT_EQ(line.substr(79 - std::strlen(c.keys)), std::string(c.keys) + " ") << line;
  }
}

// The Ctrl-] menu offers what the Controller does: every item is an action
// the view takes (it may refuse it for now, not for ever).
TEST(ControllerView, MenuOffersOnlyTheControllersActions) {
  Loopback lb;
  Engine engine{EngineOptions{}};
  ControllerView view(engine, *lb.line, [] { return Millis(0); });
  const host::PanelMenu menu = ControllerMenu();
  EXPECT_EQ(menu.title(), kControllerMenuTitle);
  ASSERT_EQ(menu.items().back().action, "");
  for (const auto& item : menu.items()) {
    if (item.action.empty()) continue;
    std::string message;
    view.PanelAction(item.action, &message);
    EXPECT_EQ(message.find("has no"), std::string::npos) << item.label << ": " << message;
    EXPECT_NE(item.action.rfind("key ", 0), 0u) << item.label;
  }
}

// A script drives the Controller over loopback: it waits for the session,
// types, and hangs up; the Remote sees the keys one exchange at a time.
TEST(SessionLoop, ScriptTypesAndHangsUp) {
  Loopback lb;
  lb.remote.packets = {RemoteHelloPacket("Loopback"), FramePacket(Bytes{0x12, 0xFF}), FramePacket(Bytes{0xFF}),
                       FramePacket(Bytes{0x80, 0x82, 'H', 'i', 0x03, 0x1F, 0xFF})};
  lb.remote.endless = true;
  Engine engine(EngineOptions{});
  Millis clock = 0;
  ControllerView view(engine, *lb.line, [&] { return clock; });
  std::string error;
  auto script = host::ParseScript(
      "wait \"Connected to Loopback\" 5000\n"
      "wait \"Hi\" 5000\n"
      "type \"ab\"\n"
      "panel hangup\n"
      "wait \"Session complete\" 5000\n",
      "session.kvs", &error);
  ASSERT_TRUE(script) << error;
  host::HeadlessFrontEnd headless;
  host::ScriptRunner runner(std::move(*script), headless, true);
  std::ostringstream out, err;
  runner.SetStreams(out, err);
  LoopOptions options;
  options.stayAfterEnd = true;
  options.maxIterations = kPasses;
  const LoopResult r = RunSession(engine, *lb.line, view, runner, [&] { return clock; }, options, [&] {
    clock += 1;
    lb.remote.Step();
  });
  EXPECT_EQ(r.exitCode, 0) << err.str();
  EXPECT_EQ(engine.endReason(), "Session complete");
  // The keys went out once each, in order, and the hang-up last.
  Bytes keys;
  bool hangup = false;
  for (const Bytes& reply : lb.remote.replies) {
    if (reply.size() >= 5 && reply[0] == 0x81)
      for (size_t i = 1; i + 1 < reply.size() && (reply[i] | reply[i + 1]); i += 2) {
        keys.push_back(reply[i]);
        keys.push_back(reply[i + 1]);
      }
    if (reply.size() >= 2 && reply[reply.size() - 2] == 0x1B) hangup = true;
  }
  EXPECT_EQ(keys, (Bytes{0x0D, 0x1C, 0x61, 0x1E, 0x62, 0x30}));
  EXPECT_TRUE(hangup);
}

// A screen update writing `text` at the start of `row` (none when empty),
// with the cursor at column 0 of `cursorRow`.
Bytes UpdatePacket(int row, const std::string& text, int cursorRow) {
  Bytes d{0x80};
  const int cell = row * kScreenColumns;
  if (!text.empty()) {
    if (cell > 0) {
      d.push_back(uint8_t(0x20 | cell >> 8));
      d.push_back(uint8_t(cell));
    }
    d.push_back(uint8_t(0x60 | text.size() >> 8));
    d.push_back(uint8_t(text.size()));
    d.insert(d.end(), text.begin(), text.end());
  }
  d.insert(d.end(), {0x03, 0x02, 0x00, uint8_t(cursorRow), 0x1F, 0xFF});
  return FramePacket(d);
}

// The Controller's engine and view against a scripted Remote, pumped by hand.
struct Bench {
  Loopback lb;
  Engine engine{EngineOptions{}};
  Millis clock = 0;
  ControllerView view{engine, *lb.line, [this] { return clock; }};
  Bench() {
    lb.remote.packets = {RemoteHelloPacket("Bench"), FramePacket(Bytes{0x12, 0xFF}), FramePacket(Bytes{0xFF})};
    lb.remote.endless = true;
  }
  void Run(int passes) {
    for (int i = 0; i < passes; ++i) {
      lb.line->Poll();
      uint8_t buf[4096];
      for (size_t n; (n = lb.line->Read(buf, sizeof buf)) > 0;) engine.Receive(std::span<const uint8_t>(buf, n), clock);
      engine.Tick(clock);
      view.Pump();
      const Bytes out = engine.TakeOutput(clock);
      if (!out.empty()) lb.line->Write(out.data(), out.size());
      if (lb.line->state() == Transport::State::kClosed && !engine.ended()) engine.LineClosed(lb.line->Describe());
      clock += 1;
      lb.remote.Step();
    }
  }
  // The Remote shows this, and the exchanges after it go by.
  void Show(int row, const std::string& text, int cursorRow) {
    lb.remote.packets.push_back(UpdatePacket(row, text, cursorRow));
    Run(300);
  }
  // Every BIOS key the replies carried, in order.
  std::vector<uint16_t> Keys() const {
    std::vector<uint16_t> keys;
    for (const Bytes& reply : lb.remote.replies)
      if (reply.size() >= 5 && reply[0] == 0x81)
        for (size_t i = 1; i + 1 < reply.size() && (reply[i] | reply[i + 1]); i += 2)
          keys.push_back(uint16_t(reply[i] | reply[i + 1] << 8));
    return keys;
  }
  // Their characters, after the start key.
  std::string Typed() const {
    std::string s;
    const auto keys = Keys();
    for (size_t i = 1; i < keys.size(); ++i) s.push_back(char(keys[i] & 0xFF));
    return s;
  }
};

TEST(ControllerPanel, RebootIsCtrlRAndTransfersNeedTheOnlineMenu) {
  Bench b;
  std::string message;
  EXPECT_FALSE(b.view.PanelAction("reboot", &message)) << "before the session";
  b.Show(0, "Hi", 0);
  ASSERT_EQ(b.engine.phase(), Engine::Phase::kSession);
  // Not the Online menu; then its heading, but a dialog over its pick list.
  for (int screen = 0; screen < 2; ++screen) {
    if (screen == 1) {
      b.Show(0, kOnlineMenuTitle, 0);
      b.Show(24, kPickListPrompt, 0);
      b.Show(1, kFetchTitle, 2);
    }
    for (const char* action : {"fetch C:\\IN *.* C:\\BACK", "send C:\\DATA *.* C:\\IN", "fetch", "send"}) {
      message.clear();
      EXPECT_FALSE(b.view.PanelAction(action, &message)) << action;
      EXPECT_NE(message.find("Online menu"), std::string::npos) << message;
    }
  }
  EXPECT_TRUE(b.view.PanelAction("reboot", &message));
  b.Run(300);
  EXPECT_EQ(b.Keys(), (std::vector<uint16_t>{kKeyEnter, 0x1312}));
  // Hang-up ends the session, and then there is nothing left to end. The
  // Remote drops the line before it acknowledges: still an orderly end.
  b.lb.remote.dropOnHangup = true;
  EXPECT_TRUE(b.view.PanelAction("hangup", &message));
  b.Run(300);
  EXPECT_EQ(b.engine.endReason(), "Session complete");
  bool hangup = false;
  for (const Bytes& reply : b.lb.remote.replies) hangup |= reply.size() >= 2 && reply[reply.size() - 2] == 0x1B;
  EXPECT_TRUE(hangup);
  EXPECT_FALSE(b.view.PanelAction("hangup", &message));
}

// Each field is typed only once the Remote's editor is on its row: keys
// sent earlier would be eaten by the keyboard checks of its requests.
TEST(ControllerPanel, TransferDialogsAreFilledOneFieldAtATime) {
  struct Case {
    const char* action;
    uint16_t hotKey;
    const char* title;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"fetch C:\\IN *.TXT C:\\BACK", 0x2E43, kFetchTitle, {"C:\\IN", "*.TXT", "C:\\BACK"}},
      {"send C:\\DATA *.* C:\\IN", 0x1352, kSendTitle, {"C:\\DATA", "*.*", "C:\\IN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Bench b;
    b.Show(0, kOnlineMenuTitle, 0);
    b.Show(24, kPickListPrompt, 0);
    std::string message;
    ASSERT_TRUE(b.view.PanelAction(c.action, &message)) << message;
    b.Run(300);
    ASSERT_EQ(b.Keys().size(), 2u);
    EXPECT_EQ(b.Keys()[1], c.hotKey);
    // The window's title on its frame row 1; the first field is edited on row 2.
    b.Show(1, c.title, 1);
    EXPECT_EQ(b.Typed().size(), 1u) << "nothing before the editor is up";
    std::string want = b.Typed();
    for (int k = 0; k < 3; ++k) {
      b.Show(0, "", 2 + k);
      want += c.fields[size_t(k)] + "\r";
      EXPECT_EQ(b.Typed(), want);
      b.Run(300);  // a request under way: nothing more
      EXPECT_EQ(b.Typed(), want);
    }
    EXPECT_FALSE(b.view.typing());
    EXPECT_EQ(b.Keys().back(), kKeyEnter);
  }
}

TEST(ControllerPanel, TransferArgumentsAreCheckedAndTypingIsBounded) {
  Bench b;
  b.Show(0, kOnlineMenuTitle, 0);
  b.Show(24, kPickListPrompt, 0);
  std::string message;
  for (const char* action : {"fetch C:\\IN *.*", "send A B C D", "fetch C:\\A123456789012345678901234567890 *.* C:\\B",
                             "send C:\\A LONGNAME.TXTX C:\\B", "reboot now", "warp"}) {
    message.clear();
    EXPECT_FALSE(b.view.PanelAction(action, &message)) << action;
    EXPECT_FALSE(message.empty()) << action;
  }
  b.Run(300);
  EXPECT_EQ(b.Keys().size(), 1u) << "refused actions type nothing";
  // A script line gives the view the DOS paths as written.
  std::string error;
  const auto script = host::ParseScript("panel fetch C:\\IN *.TXT C:\\BACK\n", "t.kvs", &error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->commands.at(0).text, "fetch C:\\IN *.TXT C:\\BACK");
  // Alone, fetch only opens the dialog for the user.
  EXPECT_TRUE(b.view.PanelAction("fetch", &message));
  EXPECT_FALSE(b.view.typing());
  EXPECT_TRUE(b.view.PanelAction("send C:\\DATA *.* C:\\IN", &message));
  EXPECT_FALSE(b.view.PanelAction("fetch C:\\IN *.* C:\\BACK", &message)) << "one dialog at a time";
  // The dialog never comes up: the typing is given up, nothing more goes out.
  b.Run(300);
  EXPECT_TRUE(b.view.typing());
  b.clock += kDialogTypingMs;
  b.Run(300);
  EXPECT_FALSE(b.engine.ended());
  EXPECT_FALSE(b.view.typing());
  EXPECT_NE(b.view.StatusText().find("typing given up"), std::string::npos) << b.view.StatusText();
  EXPECT_EQ(b.Typed(), "CR");
}

TEST(Transport, SerialDeviceRawBothWaysAndHangup) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string error;
  auto line = DeviceTransport(ptsname(master), 9600, &error);
  ASSERT_TRUE(line) << error;
  // Bytes a cooked terminal would change: CR, ^C, ^S, ^D.
  const Bytes wire{0x02, 0x0D, 0x03, 0x13, 0x04, 0x0A, 0xFF};
  ASSERT_EQ(::write(master, wire.data(), wire.size()), ssize_t(wire.size()));
  Bytes got;
  for (int i = 0; i < 100000 && got.size() < wire.size(); ++i) {
    line->Poll();
    uint8_t buf[64];
    const size_t n = line->Read(buf, sizeof buf);
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, wire);
  EXPECT_EQ(line->Write(wire.data(), wire.size()), wire.size());
  Bytes back;
  for (int i = 0; i < 100000 && back.size() < wire.size(); ++i) {
    line->Poll();
    uint8_t buf[64];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) back.insert(back.end(), buf, buf + n);
  }
  EXPECT_EQ(back, wire);
  ::close(master);
  for (int i = 0; i < 100000 && line->state() != Transport::State::kClosed; ++i) line->Poll();
  EXPECT_EQ(line->state(), Transport::State::kClosed);
  EXPECT_NE(line->Describe().find("Carrier lost"), std::string::npos) << line->Describe();
  EXPECT_FALSE(DeviceTransport("/nonexistent/tty", 9600, &error));
  EXPECT_FALSE(DeviceTransport("/dev/null", 9600, &error));
}

}  // namespace
}  // namespace ctl
