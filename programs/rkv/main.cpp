// rkv: boots the virtual PC from a machine profile and runs the suite on it.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pc/core/machine_events.h"
#include "pc/devices/disk_drives.h"
#include "host/command_line.h"
#include "host/headless_front_end.h"
#include "host/script.h"
#include "host/terminal_front_end.h"
#include "pc/lines/hayes_modem.h"
#include "pc/lines/line_factory.h"
#include "pc/machine/machine.h"
#include "pc/profile/fault_spec.h"
#include "pc/profile/profile_loader.h"
#include "pc/profile/builtin_profiles.h"

namespace {

constexpr const char* kVersion = "rkv 0.1.0";
constexpr const char* kDefaultProfile = "386";

// Strings left empty here mean "not given": main tests script, speed and the com entries for that
// and then falls back on its own choice. The non-empty defaults are the ones shown in the help.
struct Args {
  std::string profile = kDefaultProfile;
  std::string machineDir;
  std::string display = "terminal";
  std::string speed;
  std::string script;
  std::string boot = "dos";
  std::vector<std::string> faults;
  std::vector<std::string> drives;
  std::vector<std::string> diskettes;
  std::string com[4];
  bool noPacing = false;
  std::vector<std::string> allow;  // peers a listening line takes
  std::string modemListen = pc::kModemListenDefault;
  std::vector<std::string> dial;  // NUMBER=HOST:PORT
  std::string phonebook;
  std::vector<std::string> modemAllow;
  uint32_t modemRate = pc::kHayesMaxRateDefault;
  std::vector<std::string> rkvSwitches;  // arguments beginning with "/"
};

// A slash or dot anywhere makes the name a path: "386" is a built-in profile, "386.toml" and
// "./386" are files. A profile file whose name has neither must be given with a directory, such as
// "./mine".
bool LooksLikeFile(const std::string& s) {
  return s.find('/') != std::string::npos || s.find('.') != std::string::npos;
}

// An empty result means failure, and main then prints *error and exits with 2.
std::optional<pc::Profile> ResolveProfile(const std::string& name, std::string* error) {
  if (!LooksLikeFile(name)) return pc::BuiltinProfile(name, error);
  return pc::LoadProfileFile(name, error);
}

}  // namespace

// Works in a fixed order: split the arguments, parse, check what can be checked without a machine,
// fill the options, prepare the machine, wire a front end to it, run. Host and usage errors up to
// Prepare return 2 before any front end exists, so their messages go to a plain stderr.
int main(int argc, char** argv) {
  Args a;
  // RKV's own switches ("/AP", "/?") pass through untouched; CLI11 would
  // otherwise take them for positional arguments or reject them.
  std::vector<std::string> rest;
  // ParseCommandLine gets an argc/argv pair, so the program name has to stay in front.
  rest.push_back(argv[0]);
  // Must name every option below that takes a value. If one were missing, "--script /tmp/run"
  // would send /tmp/run to RKV and leave --script without its value. Flags such as --shell stay
  // out, or a switch after them would be swallowed.
  static const std::set<std::string> kValueOptions = {
      "--profile", "--machine-dir", "--display", "--speed", "--script", "--boot",
      "--fault",   "--drive",       "--com1",    "--com2",  "--com3",   "--com4",
      "--lpt1",    "--lpt2",        "--lpt3",    "--allow",  "--modem-listen",
      "--dial",    "--phonebook",   "--modem-allow", "--modem-rate", "--diskette"};
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    // Only the argument just before counts. In "--script /tmp/run /AP" the path goes to CLI11 and
    // /AP to RKV. The form "--script=/tmp/run" begins with a dash and so stays whole.
    bool isValue = i > 1 && kValueOptions.count(argv[i - 1]);
    // A lone "/" is no switch and is left to CLI11.
    if (!isValue && s.size() > 1 && s[0] == '/')
      a.rkvSwitches.push_back(s);
    else
      rest.push_back(s);
  }

  // The options below are bound by reference to a, lpt and the flags, and the parse writes through
  // those references, so all of them must outlive it.
  CLI::App app{"rkv: remote PC diagnostics on a virtual IBM PC/XT/AT/PS/2.\n"
               "Arguments beginning with \"/\" are passed to RKV's own command line."};
  app.set_version_flag("--version", kVersion);
  app.add_option("--profile", a.profile, "Built-in profile name or a profile file (TOML)")
      ->capture_default_str();
  app.add_option("--machine-dir", a.machineDir, "Machine directory (default: $XDG_DATA_HOME/rkv/<profile>)");
  app.add_option("--display", a.display, "Front end")
      ->check(CLI::IsMember({"terminal", "headless"}))
      ->capture_default_str();
  app.add_option("--speed", a.speed, "Virtual time: realtime, or instant (default with --script)")
      ->check(CLI::IsMember({"realtime", "instant"}));
  app.add_option("--script", a.script, "Run a script of keys, waits and checks");
  app.add_option("--boot", a.boot, "What to boot: dos, or none (POST only)")
      ->check(CLI::IsMember({"dos", "none"}))
      ->capture_default_str();
  app.add_option("--fault", a.faults, "Inject a fault (repeatable); see --help-faults");
  app.add_option("--drive", a.drives, "Map a DOS drive to a host directory: X=DIR (repeatable)");
  app.add_option("--diskette", a.diskettes,
                 "The medium in a diskette drive at power-on: A=KIND[,wp] (KIND 360k, 1.2m, 720k, 1.44m; "
                 "wp: write-protected) or A=none (repeatable; default: as the last run left them)");
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    app.add_option("--com" + n, a.com[i],
                   "What COM" + n + " is wired to (default " + pc::DefaultLineSpec(size_t(i)) + ")" +
                       (i == 0 ? ": " + pc::LineSpecHelp() : std::string(", as for --com1")));
  }
  app.add_flag("--no-pacing", a.noPacing,
               "Serial characters move at once instead of at the UART's line rate");
  app.add_option("--allow", a.allow,
                 "Numeric peer address that may connect to a listening serial line (repeatable; "
                 "default: anyone who reaches the address)");
  app.add_option("--modem-listen", a.modemListen,
                 "Where callers reach the modem line: ADDR:PORT, or \"\" for a modem that never rings")
      ->capture_default_str();
  app.add_option("--dial", a.dial, "A number the modem can dial: NUMBER=HOST:PORT (repeatable)");
  app.add_option("--phonebook", a.phonebook, "A file of NUMBER=HOST:PORT lines for the modem");
  app.add_option("--modem-allow", a.modemAllow,
                 "Numeric peer address that may call the modem (repeatable; default: anyone)");
  app.add_option("--modem-rate", a.modemRate,
                 "The modem's highest line rate: a call connects at the serial port's rate up to this "
                 "(bit/s)")
      ->check(CLI::Range(pc::kHayesMinRate, 1'000'000u))
      ->capture_default_str();
  // An entry still empty after the parse leaves the profile's own printer on that port.
  std::string lpt[3];
  for (int i = 0; i < 3; ++i)
    app.add_option("--lpt" + std::to_string(i + 1), lpt[i],
                   "Where LPT" + std::to_string(i + 1) +
                       "'s printer output goes: file:PATH (appended), command:CMD, or none; "
                       "wrap plugs a loop-back connector in instead of the printer");
  bool shell = false;
  app.add_flag("--shell", shell, "Boot to the DOS prompt (COMMAND.COM) instead of the suite");
  bool helpFaults = false;
  app.add_flag("--help-faults", helpFaults, "List the fault specifications");
  auto* profilesCmd = app.add_subcommand("profiles", "List the built-in machine profiles");

  app.footer(
      "Exit status: 0 when the machine stops normally (a script's `quit CODE` gives CODE, and\n"
      "the start-up program's own exit status is passed on), 1 when a script check fails,\n"
      "2 for a usage or host error (the message begins \"rkv:\"), 3 when the machine itself fails.");
  // These pointers lead into the strings of rest, so rest may not change until the parse is over.
  std::vector<const char*> cargv;
  for (auto& s : rest) cargv.push_back(s.c_str());
  if (const auto status = host::ParseCommandLine(app, "rkv", int(cargv.size()), cargv.data())) return *status;

  // Both listings come before the profile is resolved, so they work even beside a --profile that
  // cannot be loaded.
  if (profilesCmd->parsed()) {
    std::cout << pc::DescribeProfiles();
    return 0;
  }
  if (helpFaults) {
    std::cout << pc::FaultHelp();
    return 0;
  }

  std::string error;
  auto profile = ResolveProfile(a.profile, &error);
  if (!profile) {
    std::cerr << "rkv: " << error << "\n";
    return 2;
  }
  // Only a check: the parsed result is dropped and the text itself goes on in opts.faults. A bad
  // spec thus ends the run before a machine is built.
  for (const auto& f : a.faults) {
    if (!pc::ParseFaultSpec(f, &error)) {
      std::cerr << "rkv: --fault " << f << ": " << error << "\n";
      return 2;
    }
  }
  for (const auto& d : a.drives) {
    // The shortest valid form has three characters, as in "D=x". The length is tested first so
    // that d[1] exists, and the cast keeps isalpha defined for bytes above 127.
    if (d.size() < 3 || d[1] != '=' || !std::isalpha(static_cast<unsigned char>(d[0]))) {
      std::cerr << "rkv: --drive " << d << ": expected X=DIR\n";
      return 2;
    }
  }

  // Read and parsed in full before the machine is built, so a mistake in the script is reported
  // without a boot.
  std::optional<host::Script> script;
  if (!a.script.empty()) {
    std::ifstream in(a.script);
    if (!in) {
      std::cerr << "rkv: cannot open script " << a.script << "\n";
      return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    script = host::ParseScript(ss.str(), a.script, &error);
    if (!script) {
      std::cerr << "rkv: " << error << "\n";
      return 2;
    }
  }

  bool headless = a.display == "headless";
  // A script does not imply headless: with output sent to a file or pipe, a scripted run needs
  // --display headless as well.
  if (!headless && !isatty(STDOUT_FILENO)) {
    std::cerr << "rkv: the terminal display needs a terminal; use --display headless\n";
    return 2;
  }

  // A given --lptN replaces the profile's printer instead of joining it: all entries for that port
  // go, then one is added. Ports count from 1, so lpt[1] becomes port 2.
  for (int i = 0; i < 3; ++i) {
    if (lpt[i].empty()) continue;
    auto& printers = profile->dos.printers;
    printers.erase(std::remove_if(printers.begin(), printers.end(),
                                  [i](const pc::PrinterProfile& p) { return p.port == i + 1; }),
                   printers.end());
    printers.push_back(pc::PrinterProfile{i + 1, lpt[i]});
  }

  pc::MachineOptions opts;
  opts.machineDir = a.machineDir;
  // An explicit --speed wins. Without one, a script means instant and anything else realtime,
  // headless included.
  opts.speed = a.speed == "instant" || (a.speed.empty() && script) ? pc::Speed::kInstant
                                                                   : pc::Speed::kRealtime;
  opts.boot = a.boot == "none" ? pc::BootMode::kNone : pc::BootMode::kDos;
  opts.faults = a.faults;
  opts.diskettes = a.diskettes;
  opts.programArgs = a.rkvSwitches;
  opts.shell = shell;
  // "c=/srv/dos" becomes drive 'C' and "/srv/dos": substr(2) skips the letter and the equals sign,
  // whose presence was checked above.
  for (const auto& d : a.drives)
    opts.drives.emplace_back(char(std::toupper(static_cast<unsigned char>(d[0]))), d.substr(2));
  // Each --comN names the profile's Nth serial port; the machine builds
  // the lines and reports a bad spec when it is prepared.
  for (int i = 0; i < 4; ++i) {
    // The vector grows only as far as the highest port given: --com3 alone yields three entries,
    // the first two empty. As i rises, resize never cuts off an earlier entry.
    if (a.com[i].empty()) continue;
    opts.com.resize(size_t(i) + 1);
    opts.com[size_t(i)] = a.com[i];
  }
  opts.lines.paced = !a.noPacing;
  opts.lines.allow = a.allow;
  opts.lines.modemListen = a.modemListen;
  opts.lines.dial = a.dial;
  opts.lines.phonebookFile = a.phonebook;
  opts.lines.modemAllow = a.modemAllow;
  opts.lines.modemRate = a.modemRate;

  pc::Machine machine(*profile, opts);
  if (!machine.Prepare(&error)) {
    std::cerr << "rkv: " << error << "\n";
    return 2;
  }

  // Built after Prepare because the menu below depends on the machine's lines and diskette drives.
  std::unique_ptr<host::FrontEnd> display;
  if (headless)
    display = std::make_unique<host::HeadlessFrontEnd>();
  else {
    // Kept under its own type until the menu is filled, since menu() is called on the terminal
    // front end; it then moves into display.
    auto terminal = std::make_unique<host::TerminalFrontEnd>();
    // The modem's online button, for answering and dialling by hand.
    for (size_t i = 0; machine.line(i); ++i)
      if (dynamic_cast<pc::HayesModem*>(machine.line(i))) {
        // One entry is enough however many lines have a modem, so the search stops at the first.
        terminal->menu().Add("Modem online", "modem online");
        break;
      }
    // The diskette drives' doors: insert, eject, write-protect.
    if (!machine.profile().diskettes.empty()) {
      terminal->menu().Add("Diskettes", "disk");
      if (host::PanelMenu::Item* item = terminal->menu().Find("disk")) {
        item->field = "Diskette (insert A 360k, eject A, protect A on|off):";
        for (size_t i = 0; i < machine.profile().diskettes.size(); ++i) {
          const std::string letter(1, char('A' + i));
          // Offers only the media this drive takes, so the menu holds no insert command for a kind
          // the drive rejects.
          for (pc::DisketteKind k : {pc::DisketteKind::k360, pc::DisketteKind::k1200, pc::DisketteKind::k720,
                                     pc::DisketteKind::k1440})
            if (pc::DriveTakes(machine.profile().diskettes[i], k))
              item->offers.push_back("insert " + letter + " " + pc::DisketteKindName(k));
          item->offers.push_back("eject " + letter);
          item->offers.push_back("protect " + letter + " on");
          item->offers.push_back("protect " + letter + " off");
        }
      }
    }
    display = std::move(terminal);
  }
  // Declared after machine and display and so destroyed before them: it is given *display, and its
  // hand-over callback holds a reference to machine.
  std::unique_ptr<host::ScriptRunner> runner;
  host::FrontEnd* fe = display.get();
  if (script || headless) {
    // Headless without a script boots and stops as soon as the machine waits.
    if (!script) script = host::Script{};
    runner = std::make_unique<host::ScriptRunner>(std::move(*script), *display, headless);
    // A script runs in instant time by default; once it hands the terminal
    // to the user, time follows the host clock again. In instant time an
    // idle program's keyboard loop would race through hours of machine
    // time in seconds and its time-outs would fire at once.
    if (!headless && a.speed.empty())
      runner->SetOnHandOver([&machine] { machine.clock().SetSpeed(pc::Speed::kRealtime); });
    // The runner now stands between the machine and the display. fe owns nothing; the two
    // unique_ptrs do.
    fe = runner.get();
  }
  // The result is the process's exit status, which is how a script's quit code reaches the caller.
  return machine.Run(*fe);
}
