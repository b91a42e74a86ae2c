#include "controller/engine.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "link/protocol/screen_encoder.h"

namespace ctl {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes RemoteHelloData(const std::string& site) {
  Bytes d{0x40};
  d.insert(d.end(), kHelloTag.begin(), kHelloTag.end());
  Bytes name(kSiteNameBytes, 0);
  std::copy(site.begin(), site.end(), name.begin());
  d.insert(d.end(), name.begin(), name.end());
  Bytes owner(kOwnerBytes, 0);
  owner[0] = 'R';
  d.insert(d.end(), owner.begin(), owner.end());
  d.push_back(0x10);
  d.push_back(0xFF);
  return d;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Drives the engine as the Remote does, one exchange at a time, in its own
// milliseconds.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : engine_(Options()) {}

  static EngineOptions Options() {
    EngineOptions o;
    o.hello.siteName = "Centre";
    o.hello.lines = {"one", "two", "three"};
    o.hello.printers = 0x01;
    o.hello.colours = true;
    return o;
  }

  // Sends a Remote packet and returns what the engine wrote back at once.
  Bytes Send(const Bytes& data) {
    engine_.Receive(FramePacket(data), now_);
    return engine_.TakeOutput(now_);
  }
  Bytes Answer(uint8_t b) {
    now_ += 5;
    engine_.Receive(Bytes{b}, now_);
    return engine_.TakeOutput(now_);
  }
  // The reply packet's data, after the ACK byte.
  static Bytes ReplyData(const Bytes& out) {
    if (out.size() < 5 || out[0] != kAck || out[1] != kStx) return {0xEE};
    return Bytes(out.begin() + 4, out.end() - 1);
  }

  // Hello, the empty exchange and the start key: the session is live.
  void Connect() {
    ASSERT_EQ(ReplyData(Send(RemoteHelloData("Site")))[0], 0x40);
    Answer(kAck);
    ASSERT_EQ(ReplyData(Send({0x12, 0xFF})), (Bytes{0xFF}));  // beep queued at CONNECT
    Answer(kAck);
    ASSERT_EQ(ReplyData(Send({0xFF})), (Bytes{0x81, 0x0D, 0x1C, 0x00, 0x00, 0xFF}));
    Answer(kAck);
    ASSERT_EQ(engine_.phase(), Engine::Phase::kSession);
  }

  Engine engine_;
  Millis now_ = 1000;
};

TEST_F(EngineTest, HelloReplyIsByteExact) {
  const Bytes hello = RemoteHelloData("Test Site");
  ASSERT_EQ(hello.size(), 114u);
  const Bytes out = Send(hello);
  const auto ours = BuildControllerHello(Options().hello);
  Bytes data(ours.begin(), ours.end());
  data.push_back(0xFF);
  EXPECT_EQ(out, Cat(Bytes{kAck}, FramePacket(data)));
  ASSERT_TRUE(engine_.remoteHello());
  EXPECT_EQ(engine_.remoteHello()->siteName, "Test Site");
  EXPECT_EQ(engine_.phase(), Engine::Phase::kHandshake);
}

TEST_F(EngineTest, AcksGoodPacketsAndNaksBadOnes) {
  struct Case {
    const char* name;
    Bytes wire;
    Millis gapAfter;  // time passing with no bytes
    Bytes want;       // the first bytes written
  };
  const Bytes good = FramePacket(Bytes{0xFF});
  Bytes badSum = good;
  badSum.back() ^= 1;
  const Case cases[] = {
      {"good", good, 0, {kAck, kStx}},
      {"junk then good", Cat(Bytes{0x0A, 0x41, 0x15}, good), 0, {kAck, kStx}},
      {"bad checksum", badSum, 0, {kNak}},
      {"declared 5121", {kStx, 0x01, 0x14}, 0, {kNak}},
      {"declared 65535", {kStx, 0xFF, 0xFF, 0x40, 0x40}, 0, {kNak}},
      {"gap inside the packet", {kStx, 0x05, 0x00, 0x12}, kPacketGapMs + 1, {kNak}},
      {"short pause inside the packet", {kStx, 0x05, 0x00, 0x12}, kPacketGapMs - 10, {}},
  };
  for (const Case& c : cases) {
    Engine e(Options());
    e.Receive(c.wire, 100);
    if (c.gapAfter) e.Tick(100 + c.gapAfter);
    Bytes out = e.TakeOutput(100 + c.gapAfter);
    out.resize(std::min(out.size(), c.want.size()));
    EXPECT_EQ(out, c.want) << c.name;
    if (c.want == Bytes{kNak}) {
      EXPECT_EQ(e.TakeOutput(100 + c.gapAfter).size(), 0u) << c.name;
    }
  }
}

TEST_F(EngineTest, NothingFollowsANak) {
  // The tail of a refused packet may hold an STX: no second answer for it.
  engine_.Receive(Bytes{kStx, 0x01, 0x14}, now_);
  EXPECT_EQ(engine_.TakeOutput(now_), Bytes{kNak});
  engine_.Receive(Bytes{0x33, kStx, 0x01, 0x00, 0x40, 0x41}, now_ + 1);
  EXPECT_TRUE(engine_.TakeOutput(now_ + 1).empty());
  // The Remote's next packet, after its flush, is answered again.
  now_ += 50;
  EXPECT_EQ(ReplyData(Send({0xFF})), Bytes{0xFF});
}

TEST_F(EngineTest, LateAnswersAreNotSent) {
  engine_.Receive(FramePacket(Bytes{0xFF}), now_);
  EXPECT_TRUE(engine_.TakeOutput(now_ + kAnswerDeadlineMs + 1).empty());
  EXPECT_EQ(engine_.stats().lateAnswers, 1u);
  // Nothing comes later either.
  engine_.Tick(now_ + 5000);
  EXPECT_TRUE(engine_.TakeOutput(now_ + 5000).empty());
}

TEST_F(EngineTest, StartKeyComesInTheSecondReplyAfterTheHelloWasAcked) {
  EXPECT_EQ(ReplyData(Send({0xFF})), Bytes{0xFF});  // before any hello: tolerated
  engine_.QueueKey(0x1E61);                          // typed early: waits
  EXPECT_EQ(ReplyData(Send(RemoteHelloData("S")))[0], 0x40);
  // The hello reply refused: the Remote hellos again and gets it again.
  Answer(kNak);
  EXPECT_EQ(ReplyData(Send(RemoteHelloData("S")))[0], 0x40);
  Answer(kAck);
  EXPECT_EQ(engine_.phase(), Engine::Phase::kStarting);
  EXPECT_EQ(ReplyData(Send({0xFF})), Bytes{0xFF});
  Answer(kAck);
  EXPECT_EQ(ReplyData(Send({0xFF})), (Bytes{0x81, 0x0D, 0x1C, 0x00, 0x00, 0xFF}));
  Answer(kAck);
  EXPECT_EQ(engine_.phase(), Engine::Phase::kSession);
  EXPECT_EQ(ReplyData(Send({0xFF})), (Bytes{0x81, 0x61, 0x1E, 0x00, 0x00, 0xFF}));
}

TEST_F(EngineTest, KeysAreSentAgainUntilTheReplyIsAcked) {
  Connect();
  engine_.QueueKey(0x1E61);
  const Bytes withKey{0x81, 0x61, 0x1E, 0x00, 0x00, 0xFF};
  EXPECT_EQ(ReplyData(Send({0xFF})), withKey);
  Answer(kNak);
  EXPECT_EQ(ReplyData(Send({0xFF})), withKey);
  // No answer at all: the next packet arrives instead.
  now_ += 20;
  EXPECT_EQ(ReplyData(Send({0xFF})), withKey);
  // Silence past the time-out (a 10-byte reply).
  now_ += kReplyAnswerMs + 10 * kSlowestByteMs + 1;
  engine_.Tick(now_);
  EXPECT_TRUE(engine_.TakeOutput(now_).empty());  // never speaks first
  EXPECT_EQ(ReplyData(Send({0xFF})), withKey);
  Answer(kAck);
  EXPECT_EQ(ReplyData(Send({0xFF})), Bytes{0xFF});
  EXPECT_EQ(engine_.queuedKeys(), 0u);
}

TEST_F(EngineTest, ASlowAnswerOnASlowLineStillCounts) {
  Connect();
  engine_.QueueKey(0x1E61);
  Send({0xFF});
  // Just inside what 150 baud needs for the 10-byte reply.
  now_ += kReplyAnswerMs + 10 * kSlowestByteMs - 10;  // the answer comes 5 ms later
  engine_.Tick(now_);
  Answer(kAck);
  EXPECT_EQ(engine_.queuedKeys(), 0u);
  EXPECT_EQ(engine_.stats().repliesAcked, 4u);
}

// Two replies' keys must fit the Remote's 31-key ring.
TEST_F(EngineTest, AtMostFifteenKeysPerReply) {
  Connect();
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(engine_.QueueKey(0x1E61));
  EXPECT_FALSE(engine_.QueueKey(0));
  EXPECT_EQ(ReplyData(Send({0xFF})).size(), 1 + 15 * 2 + 2 + 1u);
  Answer(kAck);
  EXPECT_EQ(ReplyData(Send({0xFF})).size(), 1 + 5 * 2 + 2 + 1u);
}

TEST_F(EngineTest, ScreenModelFollowsTheRemoteAndRevertsWhenOurAckWasLost) {
  Connect();
  std::array<uint8_t, protocol::kScreenBytes> shadow{}, screen{};
  auto exchange = [&](bool answered) {
    const Bytes u = protocol::EncodeScreenUpdate(screen, shadow, true, std::nullopt);
    Send(Cat(u, Bytes{0xFF}));
    if (answered) {
      Answer(kAck);
      shadow = screen;  // the Remote saw our ACK
    }
  };
  for (int c = 0; c < protocol::kScreenCells; ++c) {
    screen[size_t(c) * 2] = uint8_t('a' + c % 26);
    screen[size_t(c) * 2 + 1] = 0x17;
  }
  exchange(true);
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), engine_.screen().State().cells.begin()));
  screen[0] = 'Z';
  exchange(false);  // the Remote never saw the ACK
  now_ += 20;
  screen[2] = 'Y';
  exchange(true);  // so this diff is against the older screen
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), engine_.screen().State().cells.begin()));
  EXPECT_TRUE(engine_.screen().Valid());
}

TEST_F(EngineTest, PausedUpdatesResumeAgainstACleanShadow) {
  Connect();
  Send({0x80, 0x81, 'A', 0x01, 0x81, 0x07, 0x1F, 0x11, 0xFF});
  Answer(kAck);
  EXPECT_TRUE(engine_.paused());
  // Resumed with a full screen against zeros: cell 0 is not in it.
  Send({0x80, 0x41, 0x81, 'B', 0x03, 0x1F, 0xFF});
  Answer(kAck);
  EXPECT_FALSE(engine_.paused());
  EXPECT_EQ(engine_.screen().Char(0), 0);
  EXPECT_EQ(engine_.screen().Char(1), 'B');
}

TEST_F(EngineTest, BrokenUpdateAsksForAFreshScreen) {
  Connect();
  EXPECT_EQ(ReplyData(Send({0x80, 0x85, 'A', 0xFF})), (Bytes{0x10, 0xFF}));
  Answer(kAck);
  EXPECT_EQ(engine_.stats().badUpdates, 1u);
  // Reinitialise acknowledged: the Remote hellos again and gets our Hello.
  EXPECT_EQ(ReplyData(Send(RemoteHelloData("S")))[0], 0x40);
  Answer(kAck);
  EXPECT_EQ(engine_.phase(), Engine::Phase::kSession);
}

TEST_F(EngineTest, RequestsGetOneAnswerEach) {
  Connect();
  const Bytes req{0x13, 'C', ':', '\\', 0, 0x13, 'D', 0, 0x19, 0, 1, 'f', 0, 0x16, 'a', 0, 'b', 0, 'c', 0,
                  0x84, 0x02, 0x00, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ReplyData(Send(req)), (Bytes{0x41, 0, 0, 0x44, 0, 0x45, 0x02, 0xFF}));
}

TEST_F(EngineTest, AHelloOfAnotherProtocolIsHungUp) {
  Bytes hello = RemoteHelloData("S");
  hello[4] = '9';  // "VUR09..."
  EXPECT_EQ(ReplyData(Send(hello)), (Bytes{0x1B, 0xFF}));
  EXPECT_TRUE(engine_.ended());
  EXPECT_FALSE(engine_.remoteHello());
}

TEST_F(EngineTest, JoiningARunningSessionAsksForTheHandshake) {
  // Diffs against a screen never seen are not applied.
  EXPECT_EQ(ReplyData(Send({0x80, 0x81, 'X', 0x03, 0x1F, 0x12, 0xFF})), (Bytes{0x10, 0xFF}));
  Answer(kNak);
  EXPECT_FALSE(engine_.screen().Valid());
  EXPECT_EQ(engine_.beeps(), 1u);
  // The Remote hellos anyway: that handshake does what the refresh asked
  // for, and no start key goes into its running menus.
  EXPECT_EQ(ReplyData(Send(RemoteHelloData("S")))[0], 0x40);
  Answer(kAck);
  EXPECT_EQ(engine_.phase(), Engine::Phase::kSession);
  EXPECT_EQ(ReplyData(Send({0xFF})), Bytes{0xFF});
  Answer(kAck);
  EXPECT_EQ(ReplyData(Send({0xFF})), Bytes{0xFF});
}

TEST_F(EngineTest, RemoteHangsUp) {
  Connect();
  // Answered normally, or the Remote waits for a reply before hanging up.
  EXPECT_EQ(ReplyData(Send({0x1B, 0xFF})), Bytes{0xFF});
  EXPECT_TRUE(engine_.ended());
  EXPECT_EQ(engine_.endReason(), "The Remote hung up");
}

// Ctrl-D typed here reaches the Remote as a key, and the Remote hangs up
// on it: the end is ours, not the Remote's. A refused reply delivered
// nothing: the key goes again.
TEST_F(EngineTest, CtrlDFromTheControllerIsNamedAsWhoEndedTheSession) {
  Connect();
  engine_.QueueKey(0x2004);
  const Bytes ctrlD{0x81, 0x04, 0x20, 0, 0, 0xFF};
  EXPECT_EQ(ReplyData(Send({0xFF})), ctrlD);
  Answer(kNak);
  EXPECT_EQ(ReplyData(Send({0xFF})), ctrlD);
  Answer(kAck);
  EXPECT_EQ(ReplyData(Send({0x1B, 0xFF})), Bytes{0xFF});
  EXPECT_TRUE(engine_.ended());
  EXPECT_EQ(engine_.endReason(), kEndedByControllerCtrlD);
}

TEST_F(EngineTest, ControllerHangsUp) {
  Connect();
  engine_.QueueKey(0x1E61);
  engine_.RequestHangup();
  EXPECT_EQ(ReplyData(Send({0xFF})), (Bytes{0x81, 0x61, 0x1E, 0, 0, 0x1B, 0xFF}));
  Answer(kAck);
  EXPECT_EQ(engine_.endReason(), "Session complete");
  engine_.LineClosed("Carrier lost");
  EXPECT_EQ(engine_.endReason(), "Session complete");
}

TEST_F(EngineTest, LineLossEndsTheSession) {
  Connect();
  engine_.QueueKey(0x1E61);
  engine_.Receive(Bytes{kStx, 0x05}, now_);
  engine_.LineClosed("Carrier lost");
  EXPECT_TRUE(engine_.ended());
  EXPECT_EQ(engine_.endReason(), "Carrier lost");
  EXPECT_FALSE(engine_.QueueKey(0x1E61));
  engine_.Receive(FramePacket(Bytes{0xFF}), now_);
  EXPECT_TRUE(engine_.TakeOutput(now_).empty());
}

// Whatever the line carries, every answer is a NAK or an ACK with one
// well-formed reply inside the Remote's limits.
TEST(EngineNoise, AnswersStayWellFormed) {
  std::mt19937 rng(11);
  for (int run = 0; run < 40; ++run) {
    Engine e{EngineOptions{}};
    Millis now = 0;
    for (int chunk = 0; chunk < 200; ++chunk) {
      Bytes b(rng() % 64);
      for (auto& x : b) x = uint8_t(rng() % 3 == 0 ? rng() % 4 : rng());  // plenty of STX and short lengths
      if (rng() % 4 == 0) {
        Bytes data(rng() % 300);
        for (auto& x : data) x = uint8_t(rng());
        data.push_back(0xFF);
        b = FramePacket(data);
      }
      now += rng() % 400;
      e.Receive(b, now);
      e.QueueKey(uint16_t(rng()));
      const Bytes out = e.TakeOutput(now);
      if (out.empty()) continue;
      if (out == Bytes{kNak}) continue;
      ASSERT_EQ(out[0], kAck);
      ASSERT_GE(out.size(), 5u);
      ASSERT_EQ(out[1], kStx);
      const size_t len = size_t(out[2] | out[3] << 8);
      ASSERT_LE(len, kMaxPacketData);
      ASSERT_EQ(out.size(), 5 + len);
      ASSERT_EQ(out.back(), Checksum(std::span(out).subspan(4, len)));
      ASSERT_EQ(out[out.size() - 2], 0xFF);
    }
  }
}

}  // namespace
}  // namespace ctl
