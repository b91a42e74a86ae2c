// kvctl: the Controller. Reaches a Remote over its modem (dial or answer)
// or a serial device, shows its screen and types on it.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/engine.h"
#include "pc/core/machine_events.h"
#include "host/command_line.h"
#include "host/headless_front_end.h"
#include "host/script.h"
#include "host/terminal_front_end.h"
#include "host/net/posix_socket.h"
#include "programs/kvctl/controller_view.h"
#include "programs/kvctl/session_loop.h"
#include "programs/kvctl/transport.h"

namespace {

constexpr const char* kVersion = "kvctl 0.1.0";
// This is a loopback address, so a caller on another machine gets through only when --listen names
// a different one.
constexpr const char* kDefaultListen = "127.0.0.1:2324";

// Turns a list such as "1,3" into one bit per printer: '1' sets bit 0 and '3' sets bit 2, giving
// 5. Empty text and empty items are accepted, so no option at all means 0. On failure the bits of
// earlier items stay set, so use the result only when this returns true.
bool ParsePrinters(const std::string& text, uint8_t* bits) {
  *bits = 0;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    if (item.empty()) continue;
    if (item.size() != 1 || item[0] < '1' || item[0] > '3') return false;
    *bits = uint8_t(*bits | 1 << (item[0] - '1'));
  }
  return true;
}

}  // namespace

// Usage and script errors are found before the line is opened, so a mistyped option never places a
// call. The objects then build on each other by pointer or reference: services, engine, view,
// front end, script runner. Keep that declaration order, because locals are destroyed in reverse
// and each must outlive its users.
int main(int argc, char** argv) {
  CLI::App app{"kvctl: the Controller of a remote diagnostics session.\n"
               "  kvctl dial HOST:PORT      call the Remote's modem\n"
               "  kvctl answer              wait for the Remote's modem to call\n"
               "  kvctl --device PATH       a serial line to the Remote\n"
               "Keys go to the Remote: ^D hangs up, ^C chats, ^S pauses, ^R asks it to reboot.\n"
               "Ctrl-] opens the Controller's menu; scripts use `panel ACTION`:\n"
               "  hangup, refresh, reboot, quit (hangs up first),\n"
               "  fetch [CTLDIR PATTERN REMOTEDIR]  \"Controller send files\" from the Online menu\n"
               "  send [REMOTEDIR PATTERN CTLDIR]   \"Remote send files\" from the Online menu"};
  app.set_version_flag("--version", kVersion);
  app.footer(
      "Options may come before or after dial and answer.\n"
      "Exit status: 0 when the session ended in order (or the user quit), 1 when it ended\n"
      "otherwise, none started within --timeout or a script check failed, 2 for a usage or\n"
      "host error (the message begins \"kvctl:\").");
  // The Controller's options also after the subcommand: kvctl dial ADDR --display headless.
  app.fallthrough();
  ctl::HelloSettings hello;
  std::vector<std::string> lines;
  std::string printers;
  bool noColours = false, noRemoteKeyboard = false;
  int refresh = 0;
  std::string display = "terminal", scriptFile, device;
  uint32_t baud = 9600;
  uint64_t timeoutMs = 0;
  app.add_option("--site", hello.siteName, "Our site name, shown at the Remote (30 characters)")
      ->capture_default_str();
  // A vector option would otherwise go on collecting the plain arguments after it; this way each
  // --line takes exactly one text.
  app.add_option("--line", lines, "A text line shown at the Remote (repeat for up to three, 20 characters each)")
      ->allow_extra_args(false);
  app.add_option("--printers", printers, "The Controller's printers the Remote may print to, e.g. 1,3");
  app.add_flag("--no-colours", noColours, "Ask the Remote for characters only");
  app.add_flag("--no-remote-keyboard", noRemoteKeyboard, "Lock the Remote's own keyboard");
  // Out-of-range values are refused during parsing, before the int is narrowed to a byte for the
  // hello settings.
  app.add_option("--refresh", refresh, "Minimum BIOS ticks between exchanges while menus show")
      ->check(CLI::Range(0, int(ctl::kMaxRefreshTicks)))
      ->capture_default_str();
  app.add_option("--display", display, "Front end")
      ->check(CLI::IsMember({"terminal", "headless"}))
      ->capture_default_str();
  app.add_option("--script", scriptFile, "Run a script of keys, waits and checks (see SCRIPTS.md)");
  app.add_option("--timeout", timeoutMs, "Give up when no session starts within MS milliseconds (0: wait)")
      ->capture_default_str();
  ctl::FileServiceOptions fileOptions;
  ctl::PrintSinkOptions printOptions;
  bool allowOverwrite = false;
  app.add_option("--root", fileOptions.root, "The directory the Remote sees as drive C:")->capture_default_str();
  app.add_option("--spool", printOptions.spool, "Where the Remote's print jobs are written (made when needed)")
      ->capture_default_str();
  app.add_option("--print-command", printOptions.printCommand,
                 "Shell command each printer job is given to on its input, e.g. lpr");
  app.add_flag("--allow-overwrite", allowOverwrite, "Let the Remote replace existing files");
  // Sizes may carry a suffix, counted in steps of 1024: 64M is 64 * 1024 * 1024 = 67108864 bytes.
  // The default_str texts only feed the help, while the real defaults are these constants, so
  // change both together.
  uint64_t maxFileBytes = ctl::kDefaultMaxFileBytes, quotaBytes = ctl::kDefaultSpoolQuotaBytes;
  app.add_option("--max-file-size", maxFileBytes,
                 "Largest file the Remote may push or print")
      ->transform(CLI::AsSizeValue(false))
      ->default_str("64M");
  app.add_option("--spool-quota", quotaBytes, "Most bytes the print jobs in --spool may hold together")
      ->transform(CLI::AsSizeValue(false))
      ->default_str("256M");
  app.add_option("--device", device, "A host serial device to the Remote (raw)");
  app.add_option("--baud", baud, "The device's rate")->capture_default_str();
  auto* dial = app.add_subcommand("dial", "Call the Remote's modem at HOST:PORT");
  std::string dialTarget;
  dial->add_option("target", dialTarget, "HOST:PORT of the Remote's modem")->required();
  auto* answer = app.add_subcommand("answer", "Wait for the Remote's modem to call");
  std::string listen = kDefaultListen;
  std::vector<std::string> allow;
  answer->add_option("--listen", listen, "ADDR:PORT to listen on (port 0: any)")->capture_default_str();
  answer->add_option("--allow", allow, "Only this caller address may connect (repeatable)");
  // No subcommand has to be allowed here because --device works without one; the count of modes
  // below rejects the remaining wrong mixes.
  app.require_subcommand(0, 1);
  // A returned status means the run is over already; only an empty result goes on.
  if (const auto status = host::ParseCommandLine(app, "kvctl", argc, argv)) return *status;

  // Exactly one way to reach the Remote must be chosen: "dial" together with --device counts 2,
  // and a bare kvctl counts 0.
  const int modes = int(dial->parsed()) + int(answer->parsed()) + int(!device.empty());
  if (modes != 1) {
    std::cerr << "kvctl: give one of: dial HOST:PORT, answer, --device PATH\n";
    return 2;
  }
  // This must come before the copy below, which indexes hello.lines by the number of texts given
  // and would run past its end.
  if (lines.size() > hello.lines.size()) {
    std::cerr << "kvctl: at most three --line texts\n";
    return 2;
  }
  for (size_t i = 0; i < lines.size(); ++i) hello.lines[i] = lines[i];
  if (!ParsePrinters(printers, &hello.printers)) {
    std::cerr << "kvctl: --printers takes LPT numbers 1 to 3, e.g. 1,3\n";
    return 2;
  }
  // The flags switch things off while the settings say what is on, hence the negations; both
  // default to on.
  hello.colours = !noColours;
  hello.remoteKeyboard = !noRemoteKeyboard;
  hello.refreshTicks = uint8_t(refresh);

  std::optional<host::Script> script;
  if (!scriptFile.empty()) {
    std::ifstream in(scriptFile);
    if (!in) {
      std::cerr << "kvctl: cannot open script " << scriptFile << "\n";
      return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    script = host::ParseScript(ss.str(), scriptFile, &error);
    if (!script) {
      std::cerr << "kvctl: " << error << "\n";
      return 2;
    }
  }

  // Only standard output is tested. Headless runs skip the test, so their output can go to a pipe
  // or a file.
  if (display == "terminal" && !isatty(STDOUT_FILENO)) {
    std::cerr << "kvctl: the terminal display needs a terminal; use --display headless\n";
    return 2;
  }

  host::PosixNetwork net;
  std::string error;
  std::unique_ptr<ctl::Transport> transport;
  if (dial->parsed()) {
    transport = ctl::DialTransport(net, dialTarget, &error);
  } else if (answer->parsed()) {
    host::ListenOptions opts;
    if (!host::ParseHostPort(listen, &opts.address, &opts.port)) {
      std::cerr << "kvctl: --listen expects ADDR:PORT, got \"" << listen << "\"\n";
      return 2;
    }
    opts.allow = allow;
    transport = ctl::AnswerTransport(net, opts, &error);
  } else {
    // The check for exactly one mode leaves only --device for this branch.
    transport = ctl::DeviceTransport(device, baud, &error);
  }
  // All three ways of opening the line report failure alike, with a null pointer and the reason in
  // error.
  if (!transport) {
    std::cerr << "kvctl: " << error << "\n";
    return 2;
  }

  // One overwrite switch and one size limit govern both pushed files and print jobs; the quota
  // applies to the spool alone.
  fileOptions.allowOverwrite = printOptions.allowOverwrite = allowOverwrite;
  fileOptions.maxFileBytes = printOptions.maxFileBytes = maxFileBytes;
  printOptions.quotaBytes = quotaBytes;
  ctl::FileService files(fileOptions);
  if (!files.ok()) {
    std::cerr << "kvctl: " << files.error() << "\n";
    return 2;
  }
  ctl::PrintSink printSink(printOptions);

  ctl::EngineOptions options;
  options.hello = hello;
  options.files = &files;
  options.printer = &printSink;
  ctl::Engine engine(options);
  // Time counts from here, so it starts near 0 and RunSession can compare it directly with
  // --timeout: 5000 gives up once the clock reads 5000. The steady clock keeps changes of the
  // system time out of this.
  const auto start = std::chrono::steady_clock::now();
  auto now = [start] {
    return ctl::Millis(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  ctl::ControllerView view(engine, *transport, now);

  std::unique_ptr<host::FrontEnd> inner;
  if (display == "terminal") {
    // The menu is set through the concrete type, before the move leaves only a FrontEnd pointer.
    auto t = std::make_unique<host::TerminalFrontEnd>();
    t->menu() = ctl::ControllerMenu();
    inner = std::move(t);
  } else {
    inner = std::make_unique<host::HeadlessFrontEnd>();
  }
  std::unique_ptr<host::ScriptRunner> runner;
  // With a script, the runner wraps the chosen front end and takes its place in the loop. The
  // runner refers to *inner, so inner must stay alive and own the real front end until the end.
  host::FrontEnd* front = inner.get();
  if (script) {
    runner = std::make_unique<host::ScriptRunner>(std::move(*script), *inner, display == "headless");
    front = runner.get();
  }

  ctl::LoopOptions loop;
  loop.timeoutMs = timeoutMs;
  // A script may still have waits or checks to do on the final screen, so the end of the session
  // alone does not stop the loop then.
  loop.stayAfterEnd = bool(runner);
  // Status lines go to standard error only when headless; on a terminal they would be written
  // across the drawn screen.
  loop.log = display == "headless" ? &std::cerr : nullptr;
  // The one-millisecond sleep runs only on passes that moved no bytes, which keeps a quiet line
  // from using a whole processor.
  const ctl::LoopResult result = ctl::RunSession(engine, *transport, view, *front, now, loop, [] { ::usleep(1000); });
  // The loop's exit code is only a proposal: what Finish returns becomes the exit status of the
  // process.
  const int status = front->Finish(view, result.exitCode);
  front->Shutdown();
  // The headless log gave them as they came; the terminal's screen is gone.
  if (display == "terminal")
    for (const std::string& refused : engine.refusals()) std::cerr << "kvctl: " << refused << "\n";
  // Printed after Shutdown so that it lands on the restored terminal. It is empty when the user
  // quit or the front end stopped the loop.
  if (!result.message.empty()) std::cerr << "kvctl: " << result.message << "\n";
  return status;
}
