#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "controller/engine.h"
#include "pc/host/headless_front_end.h"
#include "pc/host/script.h"
#include "pc/lines/posix_socket.h"
#include "programs/kvctl/controller_view.h"
#include "programs/kvctl/session_loop.h"
#include "programs/kvctl/test_remote.h"
#include "programs/kvctl/transport.h"

namespace ctl {
namespace {

using namespace ctl::testing;
constexpr uint64_t kPasses = 200000;

std::string RowText(const pc::ScreenView& v, int row) {
  std::string s;
  for (int x = 0; x < v.cols; ++x) s.push_back(char(v.cells[size_t(row * v.cols + x)] & 0xFF));
  return s;
}

struct Loopback {
  pc::PosixNetwork net;
  std::unique_ptr<Transport> line;
  ScriptedRemote remote;
  Loopback() {
    std::string error;
    line = AnswerTransport(net, pc::ListenOptions{}, &error);
    remote.end.socket = net.Connect("127.0.0.1", line->listenPort());
  }
};

TEST(ControllerView, StatusLineKeysAndPanel) {
  Loopback lb;
  EngineOptions o;
  o.hello.colours = false;
  Engine engine(o);
  ControllerView view(engine, *lb.line, [] { return Millis(0); });
  pc::ScreenView v = view.Screen();
  ASSERT_EQ(v.rows, 26);
  const std::string status = RowText(v, 25);
  for (const char* k : {"^D Hang up", "^C Chat", "^S Pause/refresh", "^R Reboot", "^] Quit"})
    EXPECT_NE(status.find(k), std::string::npos) << k << " in " << status;
  EXPECT_NE(status.find("Waiting for a call"), std::string::npos) << status;
  // Without colours the Remote sends no attributes: plain grey on black.
  EXPECT_EQ(v.cells[0] >> 8, 0x07);

  view.Key(pc::KeyStroke{{0x1D, 0x20, 0xA0, 0x9D}});  // Ctrl+D
  view.Key(pc::KeyStroke{{0x1D, 0x9D}});              // nothing to send
  EXPECT_EQ(view.PendingKeyBytes(), 1u);
  std::string message;
  EXPECT_TRUE(view.PanelAction("hangup", &message));
  EXPECT_FALSE(view.PanelAction("reset", &message));
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(view.PanelAction("quit", &message));
  EXPECT_TRUE(view.quitRequested());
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
  auto script = pc::ParseScript(
      "wait \"Connected to Loopback\" 5000\n"
      "wait \"Hi\" 5000\n"
      "type \"ab\"\n"
      "panel hangup\n"
      "wait \"Session complete\" 5000\n",
      "session.kvs", &error);
  ASSERT_TRUE(script) << error;
  pc::HeadlessFrontEnd headless;
  pc::ScriptRunner runner(std::move(*script), headless, true);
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
