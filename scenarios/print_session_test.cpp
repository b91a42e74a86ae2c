// Printing to the Remote's own printer during a session: every look for a
// key the print loops make is a link exchange, tens of milliseconds on the
// line, yet an offline printer's error still comes after about 12 seconds.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "controller/engine.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "scenarios/controller_side.h"
#include "scenarios/scenario_rig.h"

namespace pc {
namespace {

using scenario::ControllerSide;
using scenario::kModemPort;

TEST(PrintSessionTest, OfflinePrinterErrorComesInTwelveSecondsOnline) {
  const std::filesystem::path dir = scenario::FreshDir("rkv-print-session-test", "offline");
  host::FakeNetwork net;
  MachineOptions o;
  o.machineDir = dir.string();
  o.faults = {"printer:offline:1"};
  o.lines.network = &net;
  o.lines.modemListen = "127.0.0.1:" + std::to_string(kModemPort);
  Machine m(scenario::Builtin("at"), o);
  ctl::EngineOptions eo;
  eo.hello.refreshTicks = 0;  // continuous: an exchange at every idle call
  ControllerSide controller(net, eo);
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  controller.Call();
  // F10 in System Configuration prints its window; R the Remote, 1 LPT1.
  auto script = host::ParseScript(std::string(scenario::kScriptToOfflineMenu) + scenario::kScriptAnswerByHand +
                                "wait \"\\x10Diagnostics Main Menu\" 30000\n"
                                "key Enter\n"
                                "wait \"\\x10Config\\x11\" 20000\n"
                                "key Enter\n"
                                "wait \"System configuration\" 5000\n"
                                "key Enter\n"
                                "wait \"Processor: 80286\" 20000\n"
                                "key F10\n"
                                "wait \"Send to\" 5000\n"
                                "type \"R\"\n"
                                "wait \"Print to\" 5000\n"
                                "type \"1\"\n"
                                "wait \"Initializing print device...\" 5000\n"
                                // Still waiting for the printer after 11 s ...
                                "advance 11000\n"
                                "wait \"Initializing print device...\" 10\n"
                                // ... and the error within about a second more.
                                "wait \"Printer may be offline\" 2000\n"
                                "quit\n",
                            "print.rkv", &err);
  ASSERT_TRUE(script) << err;
  host::ScriptRunner runner(std::move(*script), controller, true);
  std::ostringstream out, errs;
  runner.SetStreams(out, errs);
  EXPECT_EQ(m.Run(runner), 0) << errs.str() << out.str();
  EXPECT_EQ(controller.engine().phase(), ctl::Engine::Phase::kSession);
}

}  // namespace
}  // namespace pc
