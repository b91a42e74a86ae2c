/*
 * Runs dialling, answering and whole sessions over real loopback sockets in one thread. Bytes move
 * only as the two ends are polled, so PumpUntil and the loop's idle hook turn both sides by hand,
 * up to a fixed number of rounds. Time in the session tests is a counter that the hook advances,
 * so they do not depend on a real clock.
 */
#include "programs/kvctl/transport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "controller/engine.h"
#include "host/headless_front_end.h"
#include "host/net/posix_socket.h"
#include "programs/kvctl/controller_view.h"
#include "programs/kvctl/session_loop.h"
#include "programs/kvctl/test_remote.h"

namespace ctl {
namespace {

using namespace ctl::testkit;
constexpr int kPolls = 200000;  // bounded: loopback needs a handful

// The site name given here is what the session test later looks for in the log.
Bytes RemoteHelloPacket() { return testkit::RemoteHelloPacket("Loopback"); }

// Polls both ends, then asks done, so the condition sees the newest state. r.socket may be null
// until done itself fills it in, as the dial test does with Accept. False means the rounds ran
// out.
template <typename Done>
bool PumpUntil(Transport& t, RemoteEnd& r, Done done) {
  for (int i = 0; i < kPolls; ++i) {
    t.Poll();
    if (r.socket) r.Pump();
    if (done()) return true;
  }
  return false;
}

// Takes only what the line holds now, without polling it; callers gather pieces across rounds
// because TCP may split a packet.
Bytes ReadAll(Transport& t) {
  Bytes out;
  uint8_t buf[512];
  for (size_t n; (n = t.Read(buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}

TEST(Transport, DialCarriesTheHandshakeAndReportsCarrierLoss) {
  host::PosixNetwork net;
  std::string error;
  host::ListenOptions modem;  // the Remote's modem listener: 127.0.0.1, the OS's port
  auto listener = net.Listen(modem, &error);
  ASSERT_TRUE(listener) << error;
  auto line = DialTransport(net, "127.0.0.1:" + std::to_string(listener->port()), &error);
  ASSERT_TRUE(line) << error;
  RemoteEnd remote;
  ASSERT_TRUE(PumpUntil(*line, remote, [&] {
    if (!remote.socket) remote.socket = listener->Accept();
    return remote.socket && line->state() == Transport::State::kOpen;
  }));

  Engine engine(EngineOptions{});
  remote.Send(RemoteHelloPacket());
  Bytes in;
  ASSERT_TRUE(PumpUntil(*line, remote, [&] {
    const Bytes b = ReadAll(*line);
    in.insert(in.end(), b.begin(), b.end());
    return in.size() == RemoteHelloPacket().size();
  }));
  engine.Receive(in, 10);
  const Bytes out = engine.TakeOutput(10);
  // The ACK is 1 byte and the framing adds 4 bytes around 113 of data, 118 in all.
  ASSERT_EQ(out.size(), 1 + 4 + 113u);  // ACK and the Hello reply
  EXPECT_EQ(line->Write(out.data(), out.size()), out.size());
  ASSERT_TRUE(PumpUntil(*line, remote, [&] { return remote.got.size() == out.size(); }));
  EXPECT_EQ(remote.got, out);

  // The Remote drops DTR: the line closes.
  remote.socket->Close();
  // The line was seen open before, so the reason is a lost carrier and not an unreachable host.
  ASSERT_TRUE(PumpUntil(*line, remote, [&] { return line->state() == Transport::State::kClosed; }));
  EXPECT_EQ(line->Describe(), "Carrier lost: the Remote's line closed");
}

TEST(Transport, AnswerTakesOneCallerOnly) {
  host::PosixNetwork net;
  std::string error;
  auto line = AnswerTransport(net, host::ListenOptions{}, &error);
  ASSERT_TRUE(line) << error;
  ASSERT_NE(line->listenPort(), 0);
  EXPECT_EQ(line->state(), Transport::State::kWaiting);
  RemoteEnd first{net.Connect("127.0.0.1", line->listenPort()), {}};
  ASSERT_TRUE(PumpUntil(*line, first, [&] { return line->state() == Transport::State::kOpen; }));
  first.Send(Bytes{0x02, 0x00, 0x00, 0x00});
  Bytes in;
  ASSERT_TRUE(PumpUntil(*line, first, [&] {
    const Bytes b = ReadAll(*line);
    in.insert(in.end(), b.begin(), b.end());
    return in.size() == 4;
  }));
  // The listener is gone once the call is taken.
  RemoteEnd second{net.Connect("127.0.0.1", line->listenPort()), {}};
  // How the refusal shows can vary, so three end states pass. listenPort still gives the number
  // after the listener is gone, which lets the second caller aim at it.
  EXPECT_TRUE(PumpUntil(*line, second, [&] {
    return second.socket->state() == host::StreamSocket::State::kRefused ||
           second.socket->state() == host::StreamSocket::State::kFailed ||
           second.socket->state() == host::StreamSocket::State::kClosed;
  }));
  EXPECT_EQ(line->state(), Transport::State::kOpen);
}

TEST(Transport, DialToNobodyEndsWithAMessage) {
  host::PosixNetwork net;
  std::string error;
  uint16_t port = 0;
  {
    auto probe = net.Listen(host::ListenOptions{}, &error);
    ASSERT_TRUE(probe);
    port = probe->port();
  }  // closed again: nobody answers there now
  auto line = DialTransport(net, "127.0.0.1:" + std::to_string(port), &error);
  // Dialling itself still succeeds: the refusal arrives through Poll, and either failure text
  // contains the address.
  ASSERT_TRUE(line);
  RemoteEnd none;
  ASSERT_TRUE(PumpUntil(*line, none, [&] { return line->state() == Transport::State::kClosed; }));
  EXPECT_NE(line->Describe().find("127.0.0.1"), std::string::npos);
  EXPECT_FALSE(DialTransport(net, "no-port", &error));
}

// The whole loop with a headless front end against a scripted Remote that
// runs from the loop's idle hook: hello, the empty exchange, the start key
// and a screen, then the Remote hangs up.
TEST(SessionLoop, SessionOverLoopbackEndsWhenTheRemoteHangsUp) {
  host::PosixNetwork net;
  std::string error;
  auto line = AnswerTransport(net, host::ListenOptions{}, &error);
  ASSERT_TRUE(line) << error;
  RemoteEnd remote{net.Connect("127.0.0.1", line->listenPort()), {}};
  Engine engine(EngineOptions{});
  // Moves only in remoteStep, by 1 on each pass, so the run does not depend on the speed of the
  // machine.
  Millis clock = 0;
  ControllerView view(engine, *line, [&] { return clock; });
  host::HeadlessFrontEnd front;

  const std::vector<Bytes> packets = {
      RemoteHelloPacket(),
      FramePacket(Bytes{0x12, 0xFF}),
      FramePacket(Bytes{0xFF}),
      FramePacket(Bytes{0x80, 0x83, 'O', 'K', '!', 0x03, 0x1F, 0xFF}),
      FramePacket(Bytes{0x1B, 0xFF}),
  };
  size_t next = 0;
  size_t expectFrom = 0;  // where the answer to the last packet starts
  bool startKeySeen = false;
  // Returns early until the answer is complete; the part already received stays in remote.got for
  // the next pass.
  auto remoteStep = [&] {
    clock += 1;
    remote.Pump();
    if (next > 0) {
      // Wait for the ACK and the whole reply, then acknowledge it.
      const Bytes& g = remote.got;
      // An answer has at least five bytes: the ACK at offset 0 and four of framing, with the
      // length at offsets 2 and 3, low byte first. For 113 data bytes the wait ends at 118.
      if (g.size() < expectFrom + 5) return;
      const size_t len = size_t(g[expectFrom + 2] | g[expectFrom + 3] << 8);
      if (g.size() < expectFrom + 1 + 4 + len) return;
      const Bytes data(g.begin() + long(expectFrom + 4), g.begin() + long(expectFrom + 4 + len));
      if (data.size() >= 5 && data[0] == 0x81 && data[1] == 0x0D && data[2] == 0x1C) startKeySeen = true;
      // The answer to the hang-up packet gets no ACK, and nothing more is sent.
      if (next == packets.size()) return;
      remote.Send(Bytes{kAck});
    }
    if (next < packets.size()) {
      // Everything received so far belongs to earlier answers, so the next one starts at this
      // offset.
      expectFrom = remote.got.size();
      remote.Send(packets[next++]);
    }
  };
  std::ostringstream log;
  LoopOptions options;
  options.log = &log;
  // Bounds the run if the session stalls, so the test fails with its log and does not hang.
  options.maxIterations = kPolls;
  const LoopResult result = RunSession(engine, *line, view, front, [&] { return clock; }, options, remoteStep);
  EXPECT_EQ(result.message, "The Remote hung up") << log.str();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(startKeySeen);
  EXPECT_EQ(engine.screen().Char(0), 'O');
  const host::ScreenView screen = view.Screen();
  EXPECT_EQ(screen.rows, kScreenRows + 1);
  // The three characters sent fill cells 0 to 2, so the last one is in the low byte of cell 2.
  EXPECT_EQ(char(screen.cells[2] & 0xFF), '!');
  EXPECT_NE(log.str().find("Connected to Loopback"), std::string::npos) << log.str();
}

TEST(SessionLoop, NoCallerWithinTheTimeOut) {
  host::PosixNetwork net;
  std::string error;
  auto line = AnswerTransport(net, host::ListenOptions{}, &error);
  ASSERT_TRUE(line);
  Engine engine(EngineOptions{});
  Millis clock = 0;
  ControllerView view(engine, *line, [&] { return clock; });
  host::HeadlessFrontEnd front;
  LoopOptions options;
  options.timeoutMs = 500;
  options.maxIterations = kPolls;
  // Nobody calls, so only the hook moves time: at 10 a pass the 500 ms are used up after about 50
  // passes, far below maxIterations.
  const LoopResult r = RunSession(engine, *line, view, front, [&] { return clock; }, options, [&] { clock += 10; });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.message.find("Waiting for a call"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace ctl
