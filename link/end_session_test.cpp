// The end of a session: the Hangup and the disconnect screen, the bounds on
// the wait for it, the reboot the Controller asked for, and the modem
// hang-up after the port closed.
#include <gtest/gtest.h>

#include <string>

#include "link/link_test_rig.h"
#include "link/modem_control.h"
#include "pc/core/machine_events.h"
#include "ui/fields.h"
#include "ui/menu_bar.h"
#include "ui/pick_list.h"

namespace kv {
namespace {

using testkit::Bytes;
using testkit::LinkRig;
using testkit::Reply;
namespace c = link_code;

constexpr char kReturnPrompt[] = "Press any key to return to Offline Menu...";

// What the disconnect screen said, looked at now and then while keys are
// waited for (the screen stays up through the wait).
struct Seen {
  bool complete = false, notResponding = false, returnPrompt = false;
  int calls = 0;
  void Look(LinkRig& m) {
    // The first call looks, then each fiftieth one (calls 0, 50, 100 and so on). The flags are
    // only ever set here, so text seen once still counts after the screen has changed.
    if (calls++ % 50 != 0) return;
    complete |= m.ScreenShows(kSessionComplete);
    notResponding |= m.ScreenShows(kNotResponding);
    returnPrompt |= m.ScreenShows(kReturnPrompt);
  }
};

// Tests the next-to-last byte alone: the Hangup has to be the final command, with one byte after
// it. A Hangup earlier in the packet does not count.
bool CarriesHangup(const Bytes& packet) {
  return !packet.empty() && packet[packet.size() - 2] == c::kHangup;
}

// Sets the refresh delay to its longest and expects the Hangup not to wait for it. A full queue
// has no room for one more command, so two packets are expected there: the queued beeps, then the
// Hangup.
TEST(EndSessionTest, TheHangupGoesOutAtOnceWhateverTheRefreshLimitAndAFullQueue) {
  const struct {
    const char* name;
    int queuedBefore;
  } cases[] = {{"empty queue", 0}, {"full queue", kMaxCommandsPerPacket}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    LinkRig m;
    ASSERT_TRUE(m.Establish());
    LinkSession& s = m.link.session();
    s.refreshTicks = kMaxRefreshTicks;  // 2.25 s between exchanges under menus
    s.refreshLimitOn = 1;
    m.link.LinkExchange();  // the last exchange was just now
    for (int i = 0; i < k.queuedBefore; ++i) ASSERT_TRUE(m.link.QueueCommand(c::kBeep));
    Seen seen;
    m.onIdle = [&] { seen.Look(m); };
    // Drops what the handshake and the exchange above sent, so the packet count below covers
    // EndSession alone.
    m.far.packets.clear();
    const double start = m.NowMs();
    m.link.EndSession(false);
    EXPECT_FALSE(m.link.IsLinkOpen());
    EXPECT_TRUE(seen.complete);
    EXPECT_TRUE(seen.returnPrompt);
    EXPECT_FALSE(seen.notResponding);
    ASSERT_FALSE(m.far.packets.empty());
    EXPECT_TRUE(CarriesHangup(m.far.packets.back()));
    EXPECT_EQ(m.far.packets.size(), k.queuedBefore ? 2u : 1u) << "the queued commands went first";
    EXPECT_LT(m.NowMs() - start, 1000.0) << "no refresh wait, no waiting for room";
  }
}

// In both cases EndSession has to close the link without sending: no packet leaves, and the screen
// reports the other side as not responding but still offers the return prompt.
TEST(EndSessionTest, EndsAtOnceWhenNothingCanCarryTheHangup) {
  const struct {
    const char* name;
    bool handshaking;  // no Hangup goes out before the hello is answered
    bool busy;         // called from inside an exchange: raising 28h runs none
  } cases[] = {{"handshake pending", true, false}, {"inside an exchange", false, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    LinkRig m;
    if (k.handshaking) {
      ASSERT_TRUE(m.Open());
      m.StartHandshake();
    } else {
      ASSERT_TRUE(m.Establish());
      // Set by hand, this makes EndSession see an exchange in progress without one running.
      m.link.session().exchangeBusy = 1;
    }
    m.far.onPacket = [](const Bytes&, int) { return Reply::Silence(); };
    m.far.packets.clear();
    Seen seen;
    m.onIdle = [&] { seen.Look(m); };
    const double start = m.NowMs();
    m.link.EndSession(false);
    EXPECT_FALSE(m.link.IsLinkOpen());
    EXPECT_TRUE(seen.notResponding);
    EXPECT_TRUE(seen.returnPrompt);
    EXPECT_TRUE(m.far.packets.empty());
    EXPECT_LT(m.NowMs() - start, 1000.0);
  }
}

TEST(EndSessionTest, AYesToTheRebootQuestionRebootsWithoutWaitingForAKey) {
  for (const uint8_t returnToMenu : {1, 0}) {
    SCOPED_TRACE(returnToMenu ? "under the Online menu" : "while the diagnostics run");
    LinkRig m;
    ASSERT_TRUE(m.Establish());
    m.link.session().returnToMenu = returnToMenu;
    bool answered = false;
    // Counts idle rounds that show a key prompt. The text searched for is the common start of the
    // return and the reboot prompts, so waiting at either one spoils the expected 0.
    int waitsAfterDisconnect = 0;
    m.onIdle = [&] {
      // The question can stay up over several idle rounds; the flag keeps the y from being typed
      // twice.
      if (!answered && m.ScreenShows("Do you want to reboot the Remote Site's computer")) {
        answered = true;
        m.Type(testkit::word::Char('y'));
      }
      if (m.ScreenShows("Press any key to")) ++waitsAfterDisconnect;
    };
    bool rebooted = false;
    // The reboot arrives as an exception, so a normal return from AskRebootRemote leaves rebooted
    // false and fails the test.
    try {
      m.link.AskRebootRemote();
    } catch (const pc::RebootRequest&) {
      rebooted = true;
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(rebooted);
    EXPECT_FALSE(m.link.IsLinkOpen());
    ASSERT_FALSE(m.far.packets.empty());
    EXPECT_TRUE(CarriesHangup(m.far.packets.back()));
    EXPECT_EQ(waitsAfterDisconnect, 0);
  }
}

TEST(EndSessionTest, AHangupWhileTheDiagnosticsRunWaitsForAKeyThenReboots) {
  LinkRig m;
  ASSERT_TRUE(m.Establish());
  m.link.session().returnToMenu = 0;
  // Here the far side hangs up: its answer to our packet carries the Hangup, so one exchange has
  // to end the session.
  m.far.onPacket = [](const Bytes&, int) { return Reply::Ack({c::kHangup, c::kEndOfCommands}); };
  bool asked = false;
  m.onIdle = [&] {
    if (!asked && m.ScreenShows("Press any key to reboot...")) {
      asked = true;
      m.Type(testkit::word::kEnter);
    }
  };
  bool rebooted = false;
  try {
    m.link.LinkExchange();
  } catch (const pc::RebootRequest&) {
    rebooted = true;
  }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(rebooted);
}

TEST(EndSessionTest, NoModemHangUpWritesAfterThePortClosed) {
  LinkRig m;
  OverlayFields block(m.machine.memory(), m.block);
  PickLists lists(m.screen, m.windows, block);
  MenuSystem menus(lists);
  FieldEditor fields(m.keys);
  ModemControl modem(m.link, m.screen, m.windows, m.keys, fields, m.prompt, menus);
  ASSERT_TRUE(m.Open());
  m.link.SerialClose();
  // Read after SerialClose, so a later difference points to ModemHangUp. The count of bytes sent
  // is taken here for the same reason.
  const uint8_t mcr = m.machine.ports().In(0x3F8 + uart::kMcr);
  const size_t sent = m.far.received.size();
  modem.ModemHangUp();
  EXPECT_EQ(m.machine.ports().In(0x3F8 + uart::kMcr), mcr) << "DTR stays down";
  EXPECT_EQ(m.far.received.size(), sent) << "no ATH on the line";
}

}  // namespace
}  // namespace kv
