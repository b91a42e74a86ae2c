#pragma once
// The machine most tests start from: a built-in or given profile, a machine
// directory of its own, power on and a quiet POST. No system is booted; the
// rig on top lays down DOS, the suite's code or what else it needs.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "pc/bios/bios.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "testkit/temp_dir.h"

namespace testkit {

struct QuietPost : pc::PostScreen {
  void Line(std::string_view) override {}
};

// A built-in profile; a name the build does not have is a broken test.
inline pc::Profile BuiltinProfile(const std::string& name) {
  std::string err;
  auto p = pc::BuiltinProfile(name, &err);
  if (!p) throw std::runtime_error(err);
  return *p;
}

class BootedMachine {
 public:
  enum class Lines { kAsIs, kPrepared };  // kPrepared: Prepare() builds the COM lines first

  // Options that name places in the machine's directory (drives there).
  using OptionsFor = std::function<pc::MachineOptions(const std::filesystem::path& dir)>;

  explicit BootedMachine(pc::Profile profile, pc::MachineOptions options = {},
                         Lines lines = Lines::kAsIs, const std::string& dirName = "machine")
      : BootedMachine(std::move(profile), [&](const std::filesystem::path&) { return options; }, lines,
                      dirName) {}
  BootedMachine(pc::Profile profile, const OptionsFor& optionsFor, Lines lines = Lines::kAsIs,
                const std::string& dirName = "machine")
      : dir_(dirName), machine_(std::move(profile), InDir(optionsFor(dir_.path()), dir_)) {
    if (lines == Lines::kPrepared) {
      std::string err;
      if (!machine_.Prepare(&err)) throw std::runtime_error(err);
    }
    machine_.PowerOn();
    QuietPost quiet;
    machine_.bios().Post(quiet);
  }
  BootedMachine(const BootedMachine&) = delete;
  BootedMachine& operator=(const BootedMachine&) = delete;

  pc::Machine& machine() { return machine_; }
  const TempDir& dir() const { return dir_; }

 private:
  static pc::MachineOptions InDir(pc::MachineOptions o, const TempDir& dir) {
    o.machineDir = dir.string();
    return o;
  }
  TempDir dir_;  // outlives the machine, which saves its CMOS there
  pc::Machine machine_;
};

}  // namespace testkit
