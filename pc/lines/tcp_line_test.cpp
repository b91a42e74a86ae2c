/*
 * Drives TcpLine from both ends and checks what its endpoint, its counters and the peer's socket
 * show. Most tests use a fake network and a RecordingEndpoint; one goes through the host's real
 * loopback. Accepting a caller, reading bytes and noticing a close or a refusal happen only inside
 * Poll, so the tests poll after each act of the peer before they look. Time moves only when a test
 * advances the Clock.
 */
#include "pc/lines/tcp_line.h"

#include <gtest/gtest.h>

#include "host/net/fake_socket.h"
#include "pc/lines/line_factory.h"
#include "pc/lines/line_test_endpoint.h"

namespace pc {
namespace {

using testing_lines::RecordingEndpoint;
using State = host::StreamSocket::State;

// The third member is RI, which a TcpLine leaves low; comparing the whole struct checks that as
// well.
constexpr LineStatus kPeerThere{true, true, false, true};  // CTS, DSR, DCD
constexpr LineControl kDtr{true, false, false};

// Stops at the first read of zero bytes, so it returns what has arrived so far and does not wait
// for more.
std::string ReadAll(host::StreamSocket& s) {
  std::string out;
  uint8_t buf[256];
  while (size_t n = s.Read(buf, sizeof buf)) out.append(reinterpret_cast<char*>(buf), n);
  return out;
}

// The line keeps a reference to the network and a bare pointer to the endpoint. Declared last, it
// is destroyed first, while both still exist.
class TcpLineListenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ListenOptions lo;
    lo.port = 2400;
    std::string error;
    line_ = TcpLine::Listening(&network_, lo, &error);
    ASSERT_TRUE(line_) << error;
    line_->Attach(&end_);
  }
  std::unique_ptr<host::StreamSocket> Call() { return network_.ConnectFrom("127.0.0.1", "127.0.0.1", 2400); }

  host::FakeNetwork network_;
  RecordingEndpoint end_;
  std::unique_ptr<TcpLine> line_;
};

TEST_F(TcpLineListenTest, CallerRaisesTheStatusLinesAndBytesFlowBothWays) {
  EXPECT_EQ(end_.status, LineStatus{});
  // With no socket the character is counted as dropped, not queued, so the caller below never sees
  // the 'x'.
  line_->Transmit('x');  // nobody there
  EXPECT_EQ(line_->dropped(), 1u);
  auto peer = Call();
  line_->Poll();
  EXPECT_EQ(end_.status, kPeerThere);
  // 0x00 and 0xFF show that bytes pass raw; the explicit length 4 below keeps the NUL from ending
  // the expected string.
  const uint8_t hello[] = {'h', 'i', 0x00, 0xFF};
  peer->Write(hello, sizeof hello);
  line_->Poll();
  EXPECT_EQ(end_.got, std::string("hi\0\xFF", 4));
  for (char c : std::string("ok")) line_->Transmit(uint8_t(c));
  EXPECT_EQ(ReadAll(*peer), "ok");
}

TEST_F(TcpLineListenTest, SecondCallerGetsNothingWhileTheFirstIsOn) {
  auto first = Call();
  line_->Poll();
  auto second = Call();
  line_->Poll();
  EXPECT_EQ(second->state(), State::kClosed);
  EXPECT_EQ(line_->turnedAway(), 1u);
  EXPECT_EQ(first->state(), State::kOpen);
  EXPECT_TRUE(line_->connected());
}

TEST_F(TcpLineListenTest, EofDeliversWhatCameFirstThenDropsTheStatus) {
  auto peer = Call();
  line_->Poll();
  const uint8_t bye[] = {'b', 'y', 'e'};
  peer->Write(bye, 3);
  peer->Close();
  // One Poll covers the whole ending: it delivers the three characters, finds the socket closed
  // with nothing pending, lets it go and reports the low status.
  line_->Poll();
  EXPECT_EQ(end_.got, "bye");
  EXPECT_EQ(end_.status, LineStatus{});
  // The next caller is taken.
  auto again = Call();
  line_->Poll();
  EXPECT_EQ(end_.status, kPeerThere);
}

TEST_F(TcpLineListenTest, DroppingDtrHangsUp) {
  // A hang-up needs a fall of DTR, so it has to be raised first. This line has no clock, so the
  // fall closes the socket within SetControl, without a Poll.
  line_->SetControl(kDtr);
  auto peer = Call();
  line_->Poll();
  ASSERT_TRUE(line_->connected());
  line_->SetControl(LineControl{});
  EXPECT_EQ(peer->state(), State::kClosed);
  EXPECT_EQ(end_.status, LineStatus{});
}

TEST_F(TcpLineListenTest, SlowReceiverHoldsTheRestBackWithoutLoss) {
  auto peer = Call();
  line_->Poll();
  // With all 4196 characters available, the first Poll queues 4096 and the endpoint takes 3,
  // leaving 4093 queued and 100 in the socket. Once there is room, the next Poll tops the queue up
  // by 3 and empties it, and the one after brings the last 97.
  end_.room = 3;
  std::string data(TcpLine::kMaxPending + 100, 'a');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
  peer->Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  line_->Poll();
  EXPECT_EQ(end_.got, data.substr(0, 3));
  end_.room = SIZE_MAX;
  for (int i = 0; i < 4 && end_.got.size() < data.size(); ++i) line_->Poll();
  EXPECT_EQ(end_.got, data);
}

TEST(TcpLineConnectTest, ConnectsWhenDtrRisesAndSaysWhenRefused) {
  host::FakeNetwork network;
  RecordingEndpoint end;
  auto line = TcpLine::Connecting(&network, "127.0.0.1", 2500);
  line->Attach(&end);
  // Polling without a socket starts no connection; only a rise of DTR does.
  line->Poll();
  EXPECT_TRUE(network.attempts().empty());
  line->SetControl(kDtr);
  line->Poll();
  ASSERT_EQ(network.attempts().size(), 1u);
  EXPECT_EQ(line->lastError(), "connection refused");
  EXPECT_EQ(line->Trouble(), "cannot connect to 127.0.0.1:2500: connection refused");
  EXPECT_EQ(end.status, LineStatus{});

  host::ListenOptions lo;
  lo.port = 2500;
  // The listener must exist before DTR rises, because SetControl makes the attempt at once.
  auto listener = network.Listen(lo, nullptr);
  // DTR is still high from the refused attempt, so it must fall before another rise can be seen.
  line->SetControl(LineControl{});
  line->SetControl(kDtr);  // the next rise tries again
  line->Poll();
  EXPECT_EQ(network.attempts().size(), 2u);
  auto peer = listener->Accept();
  ASSERT_TRUE(peer);
  EXPECT_EQ(end.status, kPeerThere);
  EXPECT_TRUE(line->lastError().empty());
  EXPECT_TRUE(line->Trouble().empty());
}

// Two lines of the factory's making, back to back over the host's loopback.
TEST(TcpLineHostTest, ListenAndConnectRoundTripOverLoopback) {
  Clock clock;
  std::string error;
  auto listening = MakeLine("listen:127.0.0.1:0", clock, LineOptions{}, &error);
  ASSERT_TRUE(listening) << error;
  // Port 0 lets the system pick a free port, so the real one is read back for the caller to dial.
  const uint16_t port = static_cast<TcpLine*>(listening.get())->listenPort();
  ASSERT_NE(port, 0);
  auto calling = MakeLine("tcp:127.0.0.1:" + std::to_string(port), clock, LineOptions{}, &error);
  ASSERT_TRUE(calling) << error;
  RecordingEndpoint a, b;
  listening->Attach(&a);
  calling->Attach(&b);
  calling->SetControl(kDtr);
  // Real sockets finish in their own time, so both ends are polled until the condition holds. The
  // bound makes a lost connection fail the test instead of hanging it.
  auto pollUntil = [&](auto done) {
    for (int i = 0; i < 200000 && !done(); ++i) {
      listening->Poll();
      calling->Poll();
    }
    return done();
  };
  ASSERT_TRUE(pollUntil([&] { return a.status == kPeerThere && b.status == kPeerThere; }));
  for (char c : std::string("ping")) calling->Transmit(uint8_t(c));
  for (char c : std::string("pong!")) listening->Transmit(uint8_t(c));
  ASSERT_TRUE(pollUntil([&] { return a.got.size() >= 4 && b.got.size() >= 5; }));
  EXPECT_EQ(a.got, "ping");
  EXPECT_EQ(b.got, "pong!");
  // The caller hangs up, once a character's last bits would have left:
  // the listening end sees the peer go.
  calling->SetControl(LineControl{});
  // Two characters of ten bits at the default 2400 bits a second take about 8.3 ms, so 10 ms
  // outlasts the delay.
  clock.Advance(Clock::FromMs(10));
  EXPECT_TRUE(pollUntil([&] { return a.status == LineStatus{}; }));
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// The Remote's hang-up on a cable: its last ACK leaves the UART after DTR
// fell; the cable stays up for it, then hangs up. A blip of DTR shorter
// than that keeps the connection.
TEST(TcpLineClockTest, LastCharacterBeforeDtrDropStillArrives) {
  host::FakeNetwork network;
  Clock clock;
  host::ListenOptions lo;
  lo.port = 2501;
  auto listener = network.Listen(lo, nullptr);
  RecordingEndpoint end;
  auto line = TcpLine::Connecting(&network, "127.0.0.1", 2501);
  line->SetClock(&clock);
  line->SetRate(2400);
  line->Attach(&end);
  line->SetControl(kDtr);
  line->Poll();
  auto peer = listener->Accept();
  ASSERT_TRUE(peer);

  // The fall sets the hang-up about 8.3 ms ahead. The character goes out at 4 ms, and the clock
  // then runs to 14 ms, past the hang-up.
  line->SetControl(LineControl{});
  clock.Advance(Clock::FromMs(4));  // one character at 2400
  line->Transmit(0x06);
  clock.Advance(Clock::FromMs(10));
  peer->Poll();
  EXPECT_EQ(ReadAll(*peer), "\x06");
  EXPECT_EQ(peer->state(), State::kClosed);
  EXPECT_FALSE(line->connected());

  // The hang-up released the socket, so this rise makes a new connection.
  line->SetControl(kDtr);
  line->Poll();
  peer = listener->Accept();
  ASSERT_TRUE(peer);
  line->SetControl(LineControl{});
  clock.Advance(Clock::FromMs(1));
  // Rising again after 1 ms cancels the pending hang-up, so the 20 ms that follow pass without a
  // close.
  line->SetControl(kDtr);
  clock.Advance(Clock::FromMs(20));
  EXPECT_TRUE(line->connected());
}

}  // namespace
}  // namespace pc
