#pragma once
// A Controller's call into RKV's main menu, shared by the session tests of
// the menus: the machine answers by hand and the script goes on from the
// menu bar with Config lit.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "controller/engine.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "scenarios/controller_side.h"
#include "scenarios/scenario_rig.h"

namespace pc::scenario {

// Script lines from the answered call to the main menu bar, Config lit.
inline constexpr char kScriptToMainMenuBar[] =
    "wait \"\\x10Diagnostics Main Menu\" 30000\n"
    "key Enter\n"
    "wait \"\\x10Config\\x11\" 20000\n";

// Options for a machine in `machineDir` whose modem answers on `net`.
inline MachineOptions OnTheModemLine(host::FakeNetwork& net, const std::string& machineDir) {
  MachineOptions o;
  o.machineDir = machineDir;
  o.lines.network = &net;
  o.lines.modemListen = "127.0.0.1:" + std::to_string(kModemPort);
  return o;
}

// The Controller that calls; `refreshTicks` as its --refresh sets it.
inline ctl::EngineOptions SupportCentre(uint8_t refreshTicks = 0) {
  ctl::EngineOptions eo;
  eo.hello.siteName = "Support Centre";
  eo.hello.refreshTicks = refreshTicks;
  return eo;
}

struct MenuSession {
  std::string failures;    // the failed waits and checks, then the transcript; empty when all held
  std::string transcript;  // what the script printed (its dumps)
};
using SessionHook = std::function<void(ControllerSide&)>;

// Prepares `m`, calls it from a Controller with `eo` and runs `steps` once
// the main menu bar is up. `before` runs just before the machine does,
// `after` once it has stopped.
inline MenuSession RunFromMainMenu(Machine& m, host::FakeNetwork& net, const ctl::EngineOptions& eo,
                                   const std::string& steps, const char* scriptName,
                                   const SessionHook& before = {}, const SessionHook& after = {}) {
  ControllerSide controller(net, eo);
  std::string err;
  EXPECT_TRUE(m.Prepare(&err)) << err;
  controller.Call();
  auto script = host::ParseScript(
      std::string(kScriptToOfflineMenu) + kScriptAnswerByHand + kScriptToMainMenuBar + steps,
      scriptName, &err);
  EXPECT_TRUE(script) << err;
  if (!script) return {"no script", ""};
  host::ScriptRunner runner(std::move(*script), controller, true);
  std::ostringstream out, errs;
  runner.SetStreams(out, errs);
  if (before) before(controller);
  m.Run(runner);
  if (after) after(controller);
  return {errs.str().empty() ? std::string() : errs.str() + out.str(), out.str()};
}

}  // namespace pc::scenario
