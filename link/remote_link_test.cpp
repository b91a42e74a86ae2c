#include "link/remote_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "link/link_test_rig.h"
#include "link/protocol/screen_encoder.h"
#include "host/keymap.h"

namespace kv {
namespace {

using testkit::Bytes;
using testkit::ControllerHello;
using testkit::ControllerHelloFields;
using testkit::LinkRig;
using testkit::Reply;
namespace c = link_code;

// The layout adds up as 1 code byte, 13 of version text, 31 of site name, 67 of owner text, the
// handshake request and the end code: 1 + 13 + 31 + 67 + 1 + 1 = 114. A change to any width moves
// every offset checked here.
TEST(RemoteLinkTest, HelloPacketIsByteExact) {
  LinkRig m;
  // Longer than the 31 bytes the hello carries.
  m.SetSiteName("Remote Site of a very long name, longer than fits");
  ASSERT_TRUE(m.Open());
  m.StartHandshake();
  // A queued Beep that slipped into the hello would make it 115 bytes and break the size check
  // below.
  m.link.QueueCommand(c::kBeep);  // not sent while handshaking
  m.far.onPacket = [](const Bytes&, int) { return Reply::Silence(); };
  m.link.LinkExchange();
  ASSERT_EQ(m.far.packets.size(), 1u);
  const Bytes& p = m.far.packets[0];
  ASSERT_EQ(p.size(), 114u);
  EXPECT_EQ(m.far.badSums, 0);
  EXPECT_EQ(p[0], c::kHello);
  EXPECT_EQ(std::string(p.begin() + 1, p.begin() + 14), "VUR02xxxx0000");
  // The first 31 characters of the long name fill the field exactly, so it has no terminating NUL
  // and a reader must go by the width.
  EXPECT_EQ(std::string(p.begin() + 14, p.begin() + 45), "Remote Site of a very long name");
  const std::string owner(p.begin() + 45, p.begin() + 112);
  EXPECT_EQ(owner.substr(0, owner.find('\0')), "RKV 2.00");
  EXPECT_EQ(owner.find_first_not_of('\0', owner.find('\0')), std::string::npos) << "NUL padded";
  EXPECT_EQ(p[112], c::kHandshakeRequest);
  EXPECT_EQ(p[113], c::kEndOfCommands);
  // Short names keep their NUL padding.
  m.SetSiteName("Lab");
  m.link.LinkExchange();
  ASSERT_EQ(m.far.packets.size(), 2u);
  EXPECT_EQ(std::string(m.far.packets[1].begin() + 14, m.far.packets[1].begin() + 45),
            std::string("Lab") + std::string(28, '\0'));
}


// The Remote takes one more byte than the ring holds, and more.
TEST(SerialPortTest, ALappedRingKeepsItsUnreadBytesAndCountsTheRest) {
  LinkRig m;
  ASSERT_TRUE(m.Open(19200));
  Bytes sent;
  // The values step by 7 modulo 256, so neighbouring bytes differ and a lost or swapped one shows
  // up in the comparison.
  for (int i = 0; i < 2100; ++i) sent.push_back(uint8_t(i * 7 + 1));
  m.far.Send(sent);
  // At ten bits a character, 2100 characters need 2100 * 10 / 19200 = 1.09 s, so 1300 ms lets the
  // whole burst arrive before the first read.
  m.WaitMs(1300);  // 2100 characters at 19200 baud
  Bytes got;
  uint8_t b = 0;
  for (int i = 0; i < 3000 && m.link.port().SerialReceive(&b); ++i) got.push_back(b);
  // One slot of the ring stays unused, so it holds kReceiveRingBytes - 1 bytes. Later arrivals are
  // dropped and counted as overruns instead of overwriting unread ones.
  ASSERT_EQ(got.size(), size_t(kReceiveRingBytes - 1));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin())) << "the oldest bytes are kept";
  EXPECT_EQ(m.link.port().overruns(), 2100u - (kReceiveRingBytes - 1));
}

// The divisor is 115200 / baud, but at least 1: 153600 would give 0 in integer division and gets
// 1. The wait is 30 bit times with a floor of 50 ms: 30 / 150 s is 200 ms, while 30 / 2400 s is
// only 12.5 ms and is raised to 50.
TEST(SerialPortTest, DivisorsAndTheWaitForOneByte) {
  const struct {
    uint32_t baud;
    uint16_t divisor;
    int waitMs;  // at least three characters of ten bits
  } cases[] = {
      {150, 768, 200}, {300, 384, 100}, {2400, 48, 50}, {9600, 12, 50}, {115200, 1, 50}, {153600, 1, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    EXPECT_EQ(SerialPort::Divisor(c.baud), c.divisor);
    LinkRig m;
    ASSERT_TRUE(m.Open(c.baud));
    EXPECT_EQ(m.machine.uart(0)->Divisor(), c.divisor) << "what the latch holds";
    EXPECT_EQ(m.link.port().ByteWaitMs(), c.waitMs);
  }
}

// At 150 baud a byte takes 67 ms: a whole handshake still works.
TEST(RemoteLinkTest, TheHandshakeWorksAt150Baud) {
  LinkRig m;
  // The hello's 114 bytes alone take about 7.6 s at this speed. A fixed 50 ms wait would expire
  // between two bytes 67 ms apart, which is why the wait has to grow with the character time.
  ASSERT_TRUE(m.Establish({}, 150));
  EXPECT_EQ(std::string(m.link.session().controllerName.data()), "Support Centre");
}

TEST(RemoteLinkTest, ANakedPacketIsSentAgainAndTheFourthNakEndsTheSession) {
  const struct {
    int naks;
    bool open;  // after the ACK that follows the NAKs
  } cases[] = {{1, true}, {3, true}, {4, false}};
  // The loop variable hides the namespace alias c, yet c::kDirectoryQuery still compiles, because
  // name lookup in front of :: ignores variables.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.naks);
    LinkRig m;
    ASSERT_TRUE(m.Establish());
    bool toldNotResponding = false;
    // The notice is looked for during idle calls, while the session is being ended, so the check
    // does not depend on it still being on the screen when LinkExchange returns.
    m.onIdle = [&] { toldNotResponding |= m.ScreenShows(kNotResponding); };
    m.link.session().transfer.queryPath = "C:\\REPORTS";
    m.link.QueueCommand(c::kDirectoryQuery);
    m.far.packets.clear();
    m.far.onPacket = [&](const Bytes&, int i) { return i < c.naks ? Reply::Nak() : Reply::Ack(); };
    // With 3 NAKs this makes four exchanges, the last one acknowledged. With 4 NAKs the fourth
    // closes the link and the loop stops, so the ACK is never reached and four packets have gone
    // out in both cases.
    for (int i = 0; i <= c.naks && m.link.IsLinkOpen(); ++i) m.link.LinkExchange();
    EXPECT_EQ(m.link.IsLinkOpen(), c.open);
    EXPECT_EQ(toldNotResponding, !c.open);
    const Bytes want = {c::kDirectoryQuery, 'C', ':', '\\', 'R', 'E', 'P', 'O', 'R', 'T', 'S', 0, 0xFF};
    ASSERT_EQ(m.far.packets.size(), size_t(c.open ? c.naks + 1 : 4));
    for (const Bytes& p : m.far.packets) EXPECT_EQ(p, want) << "the same content each time";
    if (c.open) {
      // A command leaves the queue on the ACK and not on sending, which is what lets a refused
      // packet be rebuilt with the same content. The ACK also resets the NAK count, so only
      // failures in a row add up to the limit.
      EXPECT_EQ(m.link.session().queued, 0) << "sent once acknowledged";
      EXPECT_EQ(m.link.session().nakCount, 0);
    }
  }
}

// A line that answers nothing, or never gives CTS, ends the session after
// four failed sends; a lost carrier ends it at the first.
TEST(RemoteLinkTest, SilentLinesCountAsFailedSendsAndCarrierLossEndsTheSession) {
  const struct {
    const char* name;
    bool carrier, cts, answer;
    int exchanges;  // until the session ends
  } cases[] = {
      {"no ACK", true, true, false, 4},
      {"no CTS", true, false, true, 4},
      {"no carrier", false, true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig m;
    ASSERT_TRUE(m.Establish());
    bool toldNotResponding = false;
    m.onIdle = [&] { toldNotResponding |= m.ScreenShows(kNotResponding); };
    m.far.SetLines(c.carrier, c.cts);
    // In the rows without CTS or carrier the far end would acknowledge, so the failure comes from
    // the line state and not from a missing answer.
    m.far.onPacket = [&](const Bytes&, int) { return c.answer ? Reply::Ack() : Reply::Silence(); };
    int n = 0;
    // The bound of 10 keeps a session that fails to end from hanging the test; n would then miss
    // the expected count.
    while (n < 10 && m.link.IsLinkOpen()) {
      m.link.LinkExchange();
      ++n;
      if (m.link.IsLinkOpen()) {
        EXPECT_EQ(m.link.session().nakCount, n);
      }
    }
    EXPECT_EQ(n, c.exchanges);
    EXPECT_FALSE(m.link.IsLinkOpen());
    EXPECT_TRUE(toldNotResponding);
  }
}

// While the Remote waits for the Controller's hello, silence is no failure.
TEST(RemoteLinkTest, TheHandshakeWaitsThroughSilence) {
  LinkRig m;
  ASSERT_TRUE(m.Open());
  m.StartHandshake();
  m.far.onPacket = [](const Bytes&, int) { return Reply::Silence(); };
  // Six silent exchanges are two more than would end an established session.
  for (int i = 0; i < 6; ++i) m.link.LinkExchange();
  EXPECT_TRUE(m.link.IsLinkOpen());
  EXPECT_EQ(m.link.session().nakCount, 0);
}

// Elapsed ticks are counted modulo 256: from 250 to 35 is 35 + 256 - 250 = 41, which reaches the
// limit, and to 34 is 40, which does not. The Controller's refresh value is capped at 41, so 200
// and 255 both become 41, while 0 lets an exchange run even within the same tick.
TEST(RemoteLinkTest, TheRefreshLimitUsesTheTicksSinceTheLastExchange) {
  const struct {
    uint8_t helloRefresh, refreshTicks;
    uint8_t last, now;
    bool runs;
  } cases[] = {
      {200, 41, 250, 35, true},   // 41 ticks, across the wrap
      {200, 41, 250, 34, false},  // 40
      {200, 41, 250, 10, false},  // 16: a byte difference would say 240
      {255, 41, 10, 250, true},
      {30, 30, 100, 129, false},
      {30, 30, 100, 130, true},
      {0, 0, 7, 7, true},  // continuous
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.last) + " -> " + std::to_string(c.now));
    ControllerHelloFields f;
    f.refresh = c.helloRefresh;
    LinkRig m;
    ASSERT_TRUE(m.Establish(f));
    EXPECT_EQ(m.link.session().refreshTicks, c.refreshTicks) << "clamped";
    m.link.SetRemoteRefresh(true);
    m.link.session().lastExchangeTick = c.last;
    m.far.packets.clear();
    // 40:6C is the low byte of the BIOS tick counter. Writing it just before the exchange, after
    // lastExchangeTick is set, fixes the elapsed time exactly.
    m.machine.memory().Write8(0x40, 0x6C, c.now);
    m.link.LinkExchange();
    EXPECT_EQ(m.far.packets.size(), c.runs ? 1u : 0u);
  }
}

// The wait runs exchanges itself: two are acknowledged without an answer and the third brings the
// Hangup, hence three packets. A closed link gives 0x1B, the Esc code, so a caller is released
// instead of waiting for a reply that cannot come.
TEST(RemoteLinkTest, RequestAndWaitReturnsWhenTheLinkCloses) {
  LinkRig m;
  ASSERT_TRUE(m.Establish());
  // The Controller hangs up instead of answering.
  m.far.onPacket = [](const Bytes&, int i) {
    return i < 2 ? Reply::Ack() : Reply::Ack({c::kHangup, c::kEndOfCommands});
  };
  EXPECT_EQ(m.link.RequestAndWait(c::kFileQuery), 0x1B);
  EXPECT_FALSE(m.link.IsLinkOpen());
  EXPECT_EQ(m.far.packets.size(), 3u);
  // And at once when it was closed before.
  m.link.session().transfer.localError = 0;
  EXPECT_EQ(m.link.RequestAndWait(c::kFileQuery), 0x1B);
}

// Bytes that came in before a packet goes out are not its answer.
TEST(RemoteLinkTest, StaleBytesAreFlushedBeforeEachSend) {
  for (const bool handshake : {true, false}) {
    SCOPED_TRACE(handshake ? "hello" : "session");
    LinkRig m;
    if (handshake) {
      ASSERT_TRUE(m.Open());
      m.StartHandshake();
    } else {
      ASSERT_TRUE(m.Establish());
    }
    // The LF after "CONNECT 9600\r", a late ACK, a late reply.
    Bytes stale{'\n', kAck};
    const Bytes late = testkit::Frame({c::kHangup, c::kEndOfCommands});
    stale.insert(stale.end(), late.begin(), late.end());
    m.far.Send(stale);
    m.WaitMs(50);
    m.far.onPacket = [](const Bytes&, int) { return Reply::Nak(); };
    m.link.LinkExchange();
    EXPECT_TRUE(m.link.IsLinkOpen());
    EXPECT_EQ(m.link.session().nakCount, 1) << "the NAK was the answer";
    // A late ACK of the last packet, then this one refused.
    m.far.onPacket = [](const Bytes&, int) { return Reply{{kAck}, 1500}; };
    m.link.LinkExchange();
    m.WaitMs(1000);
    m.far.onPacket = [](const Bytes&, int) { return Reply::Nak(); };
    m.link.LinkExchange();
    EXPECT_TRUE(m.link.IsLinkOpen());
    EXPECT_EQ(m.link.session().nakCount, handshake ? 2 : 3);
  }
}

// After Reinitialise and the new hello, the next update is a whole screen.
TEST(RemoteLinkTest, ReinitialiseBringsAFullScreenAfterTheNextHello) {
  LinkRig m;
  ASSERT_TRUE(m.Establish());
  // Fills the 80 by 25 text screen: the low byte of each word is the character, the high byte its
  // attribute 0x17.
  for (int i = 0; i < 2000; ++i)
    m.machine.memory().Write16(0xB800, uint16_t(i * 2), uint16_t(('a' + i % 26) | 0x1700));
  m.link.session().screenEnabled = 1;
  m.link.LinkExchange();  // the whole screen, acknowledged
  ASSERT_FALSE(m.far.packets.back().empty());
  EXPECT_EQ(m.far.packets.back()[0], c::kScreenUpdate);
  m.link.LinkExchange();
  EXPECT_EQ(m.far.packets.back(), Bytes{c::kEndOfCommands}) << "nothing changed";
  m.far.onPacket = [](const Bytes&, int) { return Reply::Ack({c::kReinitialise, c::kEndOfCommands}); };
  m.link.LinkExchange();
  EXPECT_EQ(m.link.session().handshakePending, 1);
  m.far.onPacket = [](const Bytes&, int) {
    return Reply::Ack(LinkRig::Join(ControllerHello({}), {c::kEndOfCommands}));
  };
  m.link.LinkExchange();
  EXPECT_EQ(m.far.packets.back().size(), 114u) << "the hello again";
  EXPECT_EQ(m.link.session().handshakePending, 0);
  // Screen memory has not changed since the first update, so the whole screen sent next can only
  // come from the Remote forgetting what the Controller already has.
  m.far.onPacket = {};
  m.link.LinkExchange();
  const Bytes& p = m.far.packets.back();
  ASSERT_GT(p.size(), 2000u) << "a whole screen";
  EXPECT_EQ(p[0], c::kScreenUpdate);
}

// The first handshake's hello leaves the shadow as it is: with updates on
// (a local key at the modem dialog turns them on) and nothing changed, the
// next exchange is empty.
TEST(RemoteLinkTest, TheFirstHelloLeavesTheShadow) {
  LinkRig m;
  ASSERT_TRUE(m.Open());
  for (int i = 0; i < 2000; ++i)
    m.machine.memory().Write16(0xB800, uint16_t(i * 2), uint16_t(('a' + i % 26) | 0x1700));
  m.link.session().screenEnabled = 1;
  m.StartHandshake();
  m.far.onPacket = [](const Bytes&, int) {
    return Reply::Ack(LinkRig::Join(ControllerHello({}), {c::kEndOfCommands}));
  };
  m.link.LinkExchange();  // the hello, acknowledged: the snapshot is taken
  ASSERT_EQ(m.link.session().handshakePending, 0);
  m.far.onPacket = {};
  m.link.LinkExchange();
  EXPECT_EQ(m.far.packets.back(), Bytes{c::kEndOfCommands});
}

// A reply sent a byte at a time, `gapMs` apart, from the moment the
// Remote's packet has arrived.
void Dribble(LinkRig& m, const Bytes& data, int gapMs) {
  Bytes bytes{kAck};
  const Bytes f = testkit::Frame(data);
  bytes.insert(bytes.end(), f.begin(), f.end());
  m.far.onPacket = [&m, bytes, gapMs](const Bytes&, int) {
    for (size_t i = 0; i < bytes.size(); ++i)
      m.machine.clock().After(pc::Ticks(1 + int(i) * gapMs) * testkit::kTicksPerMs,
                              [&m, b = bytes[i]] { m.pair.b().Transmit(b); });
    return Reply::Silence();
  };
}

// A whole reply has a time limit as well as each of its bytes: a Controller
// that dribbles 5120 bytes at 25 ms a byte (each within its byte's wait)
// does not hold the Remote for the two minutes they take; one that sends
// them at the line's pace is heard.
TEST(RemoteLinkTest, AReplyDribbledSlowlyIsCutOff) {
  Bytes keys{c::kKeys};
  while (keys.size() < 5117) keys.insert(keys.end(), {'a', 0x1E});
  keys.insert(keys.end(), {0, 0, c::kEndOfCommands});
  for (const int gapMs : {25, 1}) {
    SCOPED_TRACE(gapMs);
    LinkRig m;
    ASSERT_TRUE(m.Establish({}, 9600));
    Dribble(m, keys, gapMs);
    const double start = m.NowMs();
    m.link.LinkExchange();
    const double took = m.NowMs() - start;
    EXPECT_TRUE(m.link.IsLinkOpen());
    if (gapMs == 25) {
      EXPECT_LT(took, 70'000);
      EXPECT_EQ(m.link.session().keyRead, m.link.session().keyWrite) << "nothing of it taken";
    } else {
      EXPECT_NE(m.link.session().keyRead, m.link.session().keyWrite) << "the keys arrived";
    }
  }
}

// A local Ctrl-D while such a reply dribbles in ends the session at once.
TEST(RemoteLinkTest, ALocalCtrlDCutsASlowReplyShort) {
  Bytes keys{c::kKeys};
  while (keys.size() < 5117) keys.insert(keys.end(), {'a', 0x1E});
  keys.insert(keys.end(), {0, 0, c::kEndOfCommands});
  LinkRig m;
  ASSERT_TRUE(m.Establish({}, 9600));
  Dribble(m, keys, 25);
  m.machine.clock().After(pc::Ticks(2000) * testkit::kTicksPerMs,
                          [&m] { m.machine.Key(host::WithModifiers(host::Tap(0x20), host::kModCtrl)); });
  const double start = m.NowMs();
  for (int i = 0; i < 4 && m.link.IsLinkOpen(); ++i) m.link.LinkExchange();
  EXPECT_FALSE(m.link.IsLinkOpen());
  EXPECT_LT(m.NowMs() - start, 6000);
  ASSERT_GE(m.far.packets.size(), 2u);
  EXPECT_EQ(m.far.packets.back(), (Bytes{c::kHangup, c::kEndOfCommands}));
}

TEST(RemoteLinkTest, ContinuousJunkDoesNotHoldTheReceiveForEver) {
  LinkRig m;
  ASSERT_TRUE(m.Establish());
  bool junk = true;
  std::function<void()> more = [&] {
    if (!junk) return;
    m.far.Send({0x55});
    m.machine.clock().After(2 * testkit::kTicksPerMs, more);
  };
  m.far.onPacket = [&](const Bytes&, int) {
    m.machine.clock().After(20 * testkit::kTicksPerMs, more);
    return Reply{{kAck}, 1};
  };
  const double start = m.NowMs();
  m.link.LinkExchange();
  const double took = m.NowMs() - start;
  junk = false;
  m.WaitMs(10);
  EXPECT_LT(took, 20'000.0);
  EXPECT_GT(took, 3'000.0);
  EXPECT_EQ(m.link.session().receiveTimeouts, 1);
  EXPECT_TRUE(m.link.IsLinkOpen());
}

TEST(RemoteLinkTest, OpenClearsTheControllersPrintersAndTheCommandQueue) {
  LinkRig m;
  // Set before the port opens, so the zeros checked next must come from opening it.
  for (int i = 0; i < 3; ++i) m.SetPrinter(i, 1);
  ASSERT_TRUE(m.Open());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Printer(i), 0) << i;
  // If this Hangup survived the close and reopen, the exchange at the end would send it and end
  // the new session.
  m.link.QueueCommand(c::kHangup);
  m.link.QueueCommand(c::kPrintOpen);
  m.link.SerialClose();
  m.SetPrinter(1, 1);  // not this Controller's
  ControllerHelloFields f;
  // Bit n stands for printer n, so 0b101 turns on printers 0 and 2. Printer 1, set by hand while
  // the link was closed, must read 0 again.
  f.printers = 0b101;
  ASSERT_TRUE(m.Establish(f));
  EXPECT_EQ(m.link.session().queued, 0);
  EXPECT_EQ(m.Printer(0), 1);
  EXPECT_EQ(m.Printer(1), 0);
  EXPECT_EQ(m.Printer(2), 1);
  m.link.LinkExchange();
  EXPECT_EQ(m.far.packets.back(), Bytes{c::kEndOfCommands}) << "nothing left from the last session";
  EXPECT_TRUE(m.link.IsLinkOpen());
}

TEST(RemoteLinkTest, ControllerTextsAreCopiedBoundedAndTerminated) {
  const struct {
    std::string name, line;
    std::string wantName, wantLine;
  } cases[] = {
      {"Support Centre", "Call 555-0100", "Support Centre", "Call 555-0100"},
      {std::string(31, 'N'), std::string(21, 'L'), std::string(30, 'N'), std::string(20, 'L')},
      {std::string(40, 'N'), std::string(40, 'L'), std::string(30, 'N'), std::string(20, 'L')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerHelloFields f;
    f.name = c.name;
    f.lines[0] = f.lines[1] = f.lines[2] = c.line;
    LinkRig m;
    ASSERT_TRUE(m.Establish(f));
    const LinkSession& s = m.link.session();
    EXPECT_EQ(s.controllerName.back(), 0);
    EXPECT_EQ(std::string(s.controllerName.data()), c.wantName);
    for (const auto& line : s.controllerLines) {
      EXPECT_EQ(line.back(), 0);
      EXPECT_EQ(std::string(line.data()), c.wantLine);
    }
  }
}

TEST(RemoteLinkTest, ATruncatedControllerHelloIsNotApplied) {
  LinkRig m;
  ASSERT_TRUE(m.Open());
  m.StartHandshake();
  ControllerHelloFields f;
  // 9 is below the cap of 41 and would be stored as it is, so a refreshTicks of 0 proves that
  // nothing from the cut hello was applied, not even a part of it.
  f.refresh = 9;
  Bytes cut = ControllerHello(f);
  cut.resize(60);  // the packet ends inside the name
  m.far.onPacket = [&](const Bytes&, int) { return Reply::Ack(cut); };
  m.link.LinkExchange();
  EXPECT_TRUE(m.link.IsLinkOpen());
  EXPECT_EQ(m.link.session().handshakePending, 1);
  EXPECT_EQ(m.link.session().refreshTicks, 0);
  EXPECT_EQ(m.link.session().controllerName[0], 0);
}


// BIOS key words, with the scan code in the high byte and the ASCII code in the low one: 0x2E03 is
// scan code 2E with character 03.
constexpr uint16_t kCtrlC = 0x2E03, kCtrlD = 0x2004, kCtrlR = 0x1312, kCtrlS = 0x1F13, kKeyA = 0x1E61;

// A locked keyboard (remoteKeyboard 0) drops local keys only. Ctrl-D and Ctrl-S are dealt with
// before that test and never reach the ring, Ctrl-C passes it so that the local user can still ask
// for a chat, and exchangeSuspended lifts it. Ctrl-S while already paused is swallowed without
// queuing a second pause.
TEST(RemoteKeyboardTest, PutKeyTakesHangUpAndPauseBeforeTheLock) {
  const struct {
    const char* name;
    uint16_t key;
    bool fromController, locked, screenOn, suspended;
    uint8_t queued;  // the command it queues, 0 for none
    bool stored;
  } cases[] = {
      {"Ctrl-D from the Controller", kCtrlD, true, false, true, false, c::kHangup, false},
      {"Ctrl-D on a locked keyboard", kCtrlD, false, true, true, false, c::kHangup, false},
      {"Ctrl-S pauses", kCtrlS, true, false, true, false, c::kScreenPaused, false},
      {"Ctrl-S while paused", kCtrlS, false, true, false, false, 0, false},
      {"a locked key", kKeyA, false, true, true, false, 0, false},
      {"Ctrl-C passes the lock", kCtrlC, false, true, true, false, 0, true},
      {"no lock while dialling", kKeyA, false, true, true, true, 0, true},
      {"the Controller's key", kKeyA, true, true, true, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig m;
    ASSERT_TRUE(m.Open());
    LinkSession& s = m.link.session();
    s.remoteKeyboard = c.locked ? 0 : 1;
    s.screenEnabled = c.screenOn ? 1 : 0;
    s.exchangeSuspended = c.suspended ? 1 : 0;
    m.link.PutKey(c.key, c.fromController);
    EXPECT_EQ(s.queued, c.queued ? 1 : 0);
    if (c.queued) {
      EXPECT_EQ(s.queue[0], c.queued);
    }
    // Equal read and write indexes mean an empty ring, which is also why a full one holds one key
    // less than its size.
    EXPECT_EQ(s.keyRead != s.keyWrite, c.stored);
  }
}

TEST(RemoteKeyboardTest, AFullKeyRingKeepsItsKeys) {
  LinkRig m;
  ASSERT_TRUE(m.Open());
  // When the ring is full, new keys are dropped and the old ones stay, so the keys taken must
  // start at k = 1. None of these words is 0, the value that marks an empty ring.
  for (uint16_t k = 1; k <= 40; ++k) m.link.PutKey(uint16_t(0x1E00 | ('A' + k % 26)) , true);
  int taken = 0;
  for (int i = 0; i < 40; ++i) {
    const uint16_t k = m.link.TakeRingKey();
    if (k == 0) break;
    EXPECT_EQ(k, uint16_t(0x1E00 | ('A' + (i + 1) % 26))) << "oldest first";
    ++taken;
  }
  EXPECT_EQ(taken, kKeyRingSize - 1);
}

// Ctrl-C opens the chat, unless the handshake is still going; Ctrl-R asks
// before rebooting.
TEST(RemoteKeyboardTest, CtrlCChatsAndCtrlRAsksAboutARebootFromTheRing) {
  const struct {
    const char* name;
    uint16_t key;
    bool handshaking;
    const char* shown;     // while the dialog waits for a key
    uint16_t answer;       // typed then
    uint16_t taken;        // what the ring gives
  } cases[] = {
      {"chat", kCtrlC, false, "Chat", testkit::word::kEsc, 0},
      {"Ctrl-C while handshaking", kCtrlC, true, nullptr, 0, kCtrlC},
      {"reboot question", kCtrlR, false, "Do you want to reboot the Remote Site's computer", testkit::word::Char('n'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig m;
    ASSERT_TRUE(m.Open());
    m.link.session().handshakePending = c.handshaking ? 1 : 0;
    bool shown = false;
    int idles = 0;
    m.onIdle = [&] {
      if (++idles > 1 || !c.shown) return;
      shown = m.ScreenShows(c.shown);
      m.Type(c.answer);
    };
    m.link.PutKey(c.key, true);
    EXPECT_EQ(m.link.TakeRingKey(), c.taken);
    EXPECT_EQ(shown, c.shown != nullptr);
    EXPECT_TRUE(m.link.IsLinkOpen()) << "no reboot, no hang-up";
    EXPECT_EQ(m.link.session().chatActive, 0);
    EXPECT_EQ(m.link.session().rebootGuard, 0);
  }
}

TEST(RemoteKeyboardTest, CtrlDFromTheControllerEndsTheSessionComplete) {
  LinkRig m;
  ASSERT_TRUE(m.Establish());
  bool complete = false;
  m.onIdle = [&] { complete |= m.ScreenShows(kSessionComplete); };
  m.far.onPacket = [](const Bytes&, int i) {
    // The Keys command carries each key word low byte first, here 04 20, and a zero word ends the
    // list.
    return i == 0 ? Reply::Ack({c::kKeys, uint8_t(kCtrlD), uint8_t(kCtrlD >> 8), 0, 0, c::kEndOfCommands})
                  : Reply::Ack();
  };
  m.far.packets.clear();
  m.link.LinkExchange();
  // The key has only queued a Hangup so far. The session ends with the next exchange, once the
  // Controller has been sent that command and acknowledged it.
  EXPECT_TRUE(m.link.IsLinkOpen());
  m.link.LinkExchange();
  ASSERT_EQ(m.far.packets.size(), 2u);
  EXPECT_EQ(m.far.packets[1], (Bytes{c::kHangup, c::kEndOfCommands}));
  EXPECT_FALSE(m.link.IsLinkOpen());
  EXPECT_TRUE(complete);
}

// The pause counts once its packet is acknowledged; the next key brings
// the screen back whole.
TEST(RemoteKeyboardTest, CtrlSPausesAfterTheAckAndAKeyResumesWithAFullScreen) {
  LinkRig m;
  ASSERT_TRUE(m.Establish());
  for (int i = 0; i < 2000; ++i)
    m.machine.memory().Write16(0xB800, uint16_t(i * 2), uint16_t(('a' + i % 26) | 0x1700));
  LinkSession& s = m.link.session();
  s.screenEnabled = 1;
  // Sends the whole screen once, so that the Controller is up to date. Without this, the large
  // update at the end would be expected anyway and would prove nothing about resuming.
  m.link.LinkExchange();
  m.link.PutKey(kCtrlS, true);
  m.far.onPacket = [](const Bytes&, int) { return Reply::Nak(); };
  m.link.LinkExchange();
  EXPECT_EQ(s.screenEnabled, 1) << "refused: not paused yet";
  m.far.onPacket = {};
  m.link.LinkExchange();
  EXPECT_EQ(m.far.packets.back(), (Bytes{c::kScreenPaused, c::kEndOfCommands}));
  EXPECT_EQ(s.screenEnabled, 0);
  m.link.PutKey(kKeyA, true);
  EXPECT_EQ(s.screenEnabled, 1);
  m.link.LinkExchange();
  ASSERT_FALSE(m.far.packets.back().empty());
  EXPECT_EQ(m.far.packets.back()[0], c::kScreenUpdate);
  EXPECT_GT(m.far.packets.back().size(), 2000u) << "the whole screen, not a difference";
}


// Every other cell changed in both planes is the costliest screen; with
// queued commands the packet still fits, and what did not fit goes next.
TEST(RemoteLinkTest, APacketStaysInsideItsBufferAndCommandsThatDidNotFitStayQueued) {
  LinkRig m;
  ASSERT_TRUE(m.Establish());
  // Writes a character and attribute to every second cell, so changed and unchanged cells
  // alternate and no long run can shorten the update.
  for (int i = 0; i < 2000; i += 2) m.machine.memory().Write16(0xB800, uint16_t(i * 2), 0x4E58);
  LinkSession& s = m.link.session();
  s.screenEnabled = 1;
  TransferState& t = s.transfer;
  t.sendData = std::string(1024, 'd');
  t.printData = std::string(251, 'p');
  t.fetchDirectory = t.fetchPattern = t.fetchRemoteDirectory = std::string(127, 'f');
  t.queryPath = std::string(127, 'q');
  for (uint8_t code : {c::kFileData, c::kPrintData, c::kFetchRequest, c::kDirectoryQuery, c::kBeep})
    m.link.QueueCommand(code);
  m.far.packets.clear();
  m.link.LinkExchange();
  ASSERT_EQ(m.far.packets.size(), 1u);
  const Bytes& first = m.far.packets[0];
  EXPECT_LE(first.size(), size_t(kPacketBufferBytes));
  EXPECT_EQ(first[0], c::kScreenUpdate);
  EXPECT_EQ(first.back(), c::kEndOfCommands);
  EXPECT_EQ(m.far.badSums, 0);
  // Commands leave strictly in queue order. The one-byte Beep stays behind PrintData rather than
  // overtaking it.
  ASSERT_EQ(s.queued, 4) << "only FileData fitted beside the screen";
  EXPECT_EQ(s.queue[0], c::kPrintData);
  m.link.LinkExchange();
  const Bytes& second = m.far.packets.back();
  EXPECT_EQ(second[0], c::kPrintData) << "the screen is the Controller's already";
  // PrintData takes 253 bytes for its 251 of data, the fetch request 1 + 3 * 128 = 385, the
  // directory query 1 + 127 + 1 = 129, and Beep and the end code one each: 769 in all.
  EXPECT_EQ(second.size(), size_t(253 + 385 + 129 + 1 + 1));
  EXPECT_EQ(s.queued, 0);
}

}  // namespace
}  // namespace kv
