#pragma once
// A session in the Tests menu: a booted machine with the Controller on the
// line, a script from the Config pull-down into Tests and the caller's
// steps, and what the run left: the screen dumps and the first megabyte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "scenarios/controller_side.h"
#include "scenarios/main_menu_session.h"
#include "scenarios/scenario_rig.h"

namespace pc::scenario {

// The Tests pull-down from the Config one.
constexpr char kToTestsMenu[] =
    "key Right\n"
    "key Enter\n"
    "wait \"Run tests individually\" 5000\n";

constexpr uint8_t kRefreshTicks = 9;

class TestsMenuRig : public ::testing::Test {
 protected:
  TestsMenuRig()
      : dir_(scenario::FreshDir("rkv-tests-test", ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  struct Outcome {
    std::string failures;
    std::string screen;   // the last dump
    std::vector<uint8_t> memory;  // the first megabyte after the run
  };

  Outcome RunInTestsMenu(const char* profile, const std::string& steps, std::vector<std::string> faults = {},
                         const std::function<void(Machine&)>& after = {}) {
    MachineOptions o = scenario::OnTheModemLine(net_, (dir_ / std::to_string(++runs_)).string());
    o.faults = std::move(faults);
    o.com = com_;
    Profile built = scenario::Builtin(profile);
    if (profileEdit_) profileEdit_(built);
    Machine m(built, o);
    // The screen follows at most twice a second while tests run, as a
    // Controller's --refresh asks; every poll for Esc would be an exchange.
    const scenario::MenuSession run = scenario::RunFromMainMenu(
        m, net_, scenario::SupportCentre(kRefreshTicks), kToTestsMenu + steps + "quit\n", "tests.rkv");
    Outcome out;
    out.failures = run.failures;
    if (run.failures == "no script") return out;
    out.screen = run.transcript;
    out.memory.resize(0x100000);
    m.memory().ReadBlock(0, out.memory.data(), out.memory.size());
    if (after) after(m);
    return out;
  }

  static bool Holds(const std::vector<uint8_t>& memory, const std::string& bytes) {
    return std::search(memory.begin(), memory.end(), bytes.begin(), bytes.end()) != memory.end();
  }

  // What the next runs wire to the COM ports (empty: the defaults), and
  // a change to their profile (a wrap plug on a printer port).
  std::vector<std::string> com_;
  std::function<void(Profile&)> profileEdit_;
  std::filesystem::path dir_;
  host::FakeNetwork net_;
  int runs_ = 0;
};

}  // namespace pc::scenario
