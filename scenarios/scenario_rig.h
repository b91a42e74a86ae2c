#pragma once
// Helpers shared by the whole-machine tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/headless_front_end.h"
#include "host/script.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "testkit/temp_dir.h"

namespace pc::scenario {

// An empty directory of its own for each test and process, removed when
// the process ends (after every machine that saves its CMOS there).
inline std::filesystem::path FreshDir(const std::string& suite, const std::string& name) {
  static std::vector<std::unique_ptr<::testkit::TempDir>> dirs;
  return dirs.emplace_back(std::make_unique<::testkit::TempDir>(suite + "-" + name))->path();
}

// Script lines from power-on to RKV's Offline menu.
inline constexpr char kScriptToOfflineMenu[] =
    "wait \"Press any key to begin\" 30000\n"
    "key Space\n"
    "wait \"\\x10Dial Controller\" 5000\n";
// From the Offline menu: Answer Controller, taken by hand with the modem's
// online button once the Controller has called.
inline constexpr char kScriptAnswerByHand[] =
    "key a\n"
    "wait \"Press Enter when modems are connected\" 5000\n"
    "modem online\n"
    "key Enter\n";

inline Profile Builtin(const char* name) {
  std::string err;
  auto p = BuiltinProfile(name, &err);
  EXPECT_TRUE(p) << err;
  return p ? *p : Profile{};
}

// Runs the machine headless under a script; returns its exit status.
inline int RunScript(Machine& m, const std::string& text) {
  std::string err;
  auto script = host::ParseScript(text, "test.rkv", &err);
  EXPECT_TRUE(script) << err;
  if (!script) return -1;
  host::HeadlessFrontEnd headless;
  host::ScriptRunner runner(std::move(*script), headless, true);
  return m.Run(runner);
}

}  // namespace pc::scenario
