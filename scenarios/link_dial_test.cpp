// RKV dialling the Controller in automatic mode: the modem is set up with
// the options' init string, the number typed in the Auto Dialing window
// goes out as ATD, and the result word decides between the session and the
// hang-up back to the Offline menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "kernel/options.h"
#include "host/script.h"
#include "host/net/fake_socket.h"
#include "pc/machine/machine.h"
#include "scenarios/controller_side.h"
#include "scenarios/scenario_rig.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using scenario::ControllerSide;

// An options file as RKV saves it, with automatic modem control.
void WriteAutomaticOptions(const fs::path& driveC) {
  kv::OptionsRecord o = kv::DefaultOptions();
  o.modemMode = 0;
  const std::vector<uint8_t> bytes = kv::SaveOptions(o);
  // Where the suite looks: the directory DOS started it from.
  std::ofstream(driveC / kv::kOptionsFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct DialCase {
  const char* name;
  const char* number;
  std::vector<std::string> shown;  // in this order
  bool session;
};

class LinkDialTest : public ::testing::TestWithParam<DialCase> {};

TEST_P(LinkDialTest, ResultWordDecidesTheWayOn) {
  const DialCase& c = GetParam();
  const fs::path dir = scenario::FreshDir("rkv-dial-test", c.name);
  const fs::path book = dir / "phonebook.txt";
  std::ofstream(book) << "5550100=" << scenario::kControllerAddress << ":" << scenario::kControllerPort
                      << "\n5550199=busy\n";
  host::FakeNetwork net;
  MachineOptions o;
  o.machineDir = dir.string();
  o.lines.network = &net;
  o.lines.phonebookFile = book.string();
  Machine m(scenario::Builtin("at"), o);
  ControllerSide controller(net, ctl::EngineOptions{});
  std::string err;
  ASSERT_TRUE(m.Prepare(&err)) << err;
  WriteAutomaticOptions(fs::path(dir) / "C");
  ASSERT_TRUE(controller.ListenForCall(&err)) << err;

  std::string text =
      std::string(scenario::kScriptToOfflineMenu) +
      "key Enter\n"
      "wait \"Enter Controller Site's number\" 10000\n"
      "type \"" + std::string(c.number) + "\"\n"
      "key Enter\n";
  for (const std::string& s : c.shown) text += "wait \"" + s + "\" 30000\n";
  auto script = host::ParseScript(text, "dial.rkv", &err);
  ASSERT_TRUE(script) << err;
  host::ScriptRunner runner(std::move(*script), controller, true);
  std::ostringstream out, errs;
  runner.SetStreams(out, errs);
  m.Run(runner);
  EXPECT_EQ(errs.str().substr(0, errs.str().find('\n')), "");
  EXPECT_EQ(controller.connected(), c.session);
  EXPECT_EQ(controller.engine().phase() == ctl::Engine::Phase::kSession, c.session);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, LinkDialTest,
    ::testing::Values(
        DialCase{"Answers", "5550100", {"Dialing 5550100...", "Online Menu"}, true},
        DialCase{"Busy", "5550199",
                 {"Line is busy, please wait...", "Hanging up modem, please wait...", "Remote Test Site Menu"},
                 false},
        // Not in the phonebook: no connection to anywhere, NO ANSWER.
        DialCase{"Unknown", "5550000",
                 {"No answer, please wait...", "Hanging up modem, please wait...", "Remote Test Site Menu"},
                 false}),
    [](const ::testing::TestParamInfo<DialCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace pc
