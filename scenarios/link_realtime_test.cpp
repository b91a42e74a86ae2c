// Whole sessions in real time over loopback TCP, at the modem speeds a
// user sets: RKV answers kvctl's call (or a Controller that answers every
// packet at once) and the Controller tours the Online menu, a pull-down,
// System Configuration and the OS shell, then hangs up. No packet may come
// twice: every answer reaches the Remote in time at every rate.
#include <gtest/gtest.h>

#include <thread>

#include "scenarios/realtime_rig.h"
#include "scenarios/scenario_rig.h"

namespace pc {
namespace {

using namespace realtime;

struct Case {
  bool kvctl;
  uint32_t baud;
};

class RealtimeSessionTest : public ::testing::TestWithParam<Case> {};

TEST_P(RealtimeSessionTest, ControllerToursTheSessionWithNoPacketSentTwice) {
  const Case c = GetParam();
  const auto dir = scenario::FreshDir("rkv-realtime-test", (c.kvctl ? "kvctl-" : "wire-") + std::to_string(c.baud));
  std::string err;
  auto m = RemoteMachine(dir, c.baud, &err);
  ASSERT_NE(m, nullptr) << err;
  const uint16_t port = ModemPort(*m);
  ASSERT_NE(port, 0);

  // Bounded in real time: a session at 1200 baud takes under a minute.
  const auto deadline = Host::now() + std::chrono::seconds(150);
  std::atomic<bool> stop{false}, finished{false};
  Navigator nav = TourOfTheSession();
  ControllerResult result;
  std::thread controller([&] {
    if (c.kvctl) {
      KvctlController k(port, nav);
      result = k.Run(deadline, stop);
    } else {
      WireController w(port, [&](const ctl::ScreenState& s) { return nav.Poll(s); });
      result = w.Run(deadline, stop);
    }
    finished = true;
  });
  std::string failure;
  RunRemote(*m, "", 140000, &failure);
  // The Controller has seen the hang-up by now, or never will.
  const auto grace = Host::now() + std::chrono::seconds(3);
  while (!finished && Host::now() < grace) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop = true;
  controller.join();

  EXPECT_TRUE(failure.empty()) << failure.substr(0, 400);
  EXPECT_TRUE(result.connected) << result.endReason;
  EXPECT_TRUE(nav.done()) << "waiting for " << nav.waitingFor() << "; the Controller's screen:\n"
                          << result.lastScreen;
  EXPECT_TRUE(result.remoteHangup) << result.endReason;
  EXPECT_GT(result.packets, 20u);
  EXPECT_EQ(result.resent, 0u);
  EXPECT_EQ(result.naks, 0u);
  auto* modem = dynamic_cast<HayesModem*>(m->line(0));
  ASSERT_NE(modem, nullptr);
  EXPECT_EQ(modem->lineRate(), c.baud);
  EXPECT_EQ(modem->dropped(), 0u);
  // The wire Controller also sees the Remote's last ACK, of the reply to
  // its Hangup, before the line drops.
  if (!c.kvctl) {
    EXPECT_TRUE(result.finalAck);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, RealtimeSessionTest,
                         ::testing::Values(Case{true, 1200}, Case{true, 2400}, Case{true, 9600}, Case{true, 19200},
                                           Case{false, 1200}, Case{false, 2400}, Case{false, 9600},
                                           Case{false, 19200}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.kvctl ? "Kvctl" : "AtOnce") + std::to_string(i.param.baud);
                         });

}  // namespace
}  // namespace pc
