// A COM port wired to a TCP address where nothing listens: the guest only
// sees a silent line, so the machine tells the user why, to the front end
// while it runs and on standard error at exit.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "host/front_end.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "scenarios/scenario_rig.h"

namespace pc {
namespace {

// Headless, keeping what the machine says of its host side.
class NoticeFrontEnd : public host::FrontEnd {
 public:
  void Frame(host::View& view) override {
    const std::string n = view.HostNotice();
    if (!n.empty()) notice = n;
  }
  std::string notice;
};

TEST(LineTroubleTest, RefusedConnectionIsShownAndReportedAtExit) {
  const auto dir = scenario::FreshDir("rkv-line-trouble", "refused");
  host::FakeNetwork net;  // nobody listens at 127.0.0.1:2600
  MachineOptions o;
  o.machineDir = dir.string();
  o.lines.network = &net;
  o.com = {"tcp:127.0.0.1:2600"};
  Machine m(scenario::Builtin("at"), o);
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  auto script = host::ParseScript(std::string(scenario::kScriptToOfflineMenu) +
                                "key a\n"
                                "wait \"Press Enter when modems are connected\" 5000\n"
                                "key Enter\n"
                                "advance 5000\n",
                            "trouble.rkv", &err);
  ASSERT_TRUE(script) << err;
  NoticeFrontEnd notices;
  host::ScriptRunner runner(std::move(*script), notices, true);
  std::ostringstream out, errs, stderrText;
  runner.SetStreams(out, errs);
  std::streambuf* saved = std::cerr.rdbuf(stderrText.rdbuf());
  m.Run(runner);
  std::cerr.rdbuf(saved);
  EXPECT_TRUE(errs.str().empty()) << errs.str().substr(0, 300);
  const std::string why = "COM1: cannot connect to 127.0.0.1:2600: connection refused";
  EXPECT_EQ(notices.notice, why);
  EXPECT_NE(stderrText.str().find("rkv: " + why + "\n"), std::string::npos) << stderrText.str();
}

}  // namespace
}  // namespace pc
