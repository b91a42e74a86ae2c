/*
 * Turns a line's text spec into the object that implements it. MakeLine compares whole words first
 * and then prefixes, whose remainder it parses as an address or a path. A failure in any branch
 * goes through Bad, which puts the cleaned-up spec in front of the reason and yields null. On
 * success the caller's error string is left untouched.
 */
#include "pc/lines/line_factory.h"

#include "pc/lines/device_line.h"
#include "pc/lines/hayes_modem.h"
#include "pc/lines/null_line.h"
#include "host/net/socket.h"
#include "pc/lines/tcp_line.h"
#include "pc/lines/wrap_plug.h"

namespace pc {
namespace {

// Outside text in a message: bounded and printable.
std::string Shown(const std::string& text) {
  std::string shown = text.substr(0, 64);
  // An escape character becomes '?', so tcp, ESC, [2J is shown as tcp?[2J. Bytes above 0x7F are
  // caught whether char is signed, by the first test, or unsigned, by the second.
  for (char& c : shown)
    if (c < 0x20 || c > 0x7E) c = '?';
  return "\"" + shown + (text.size() > 64 ? "...\"" : "\"");
}

// Case matters, and *rest is written only on a match: "tcp:h:1" with the prefix "tcp:" leaves
// "h:1".
bool StartsWith(const std::string& s, const char* prefix, std::string* rest) {
  const std::string p(prefix);
  if (s.compare(0, p.size(), p) != 0) return false;
  *rest = s.substr(p.size());
  return true;
}

// Returns null so that callers can report and leave in one statement; error itself may be null.
std::unique_ptr<SerialLine> Bad(std::string* error, const std::string& spec, const std::string& why) {
  if (error) *error = "line " + Shown(spec) + ": " + why;
  return nullptr;
}

}  // namespace

std::string LineSpecHelp() {
  return "none (nothing plugged in), wrap (a loop-back plug), tcp:HOST:PORT (a null-modem cable over "
         "TCP, connecting when DTR rises), listen:ADDR:PORT (the same, waiting for the other end), "
         "device:PATH (a host serial device), modem (a Hayes modem on a TCP telephone line)";
}

std::unique_ptr<SerialLine> MakeLine(const std::string& spec, Clock& clock, const LineOptions& options,
                                     std::string* error) {
  std::string rest, host;
  uint16_t port = 0;
  if (spec == "modem") {
    HayesModemConfig config;
    config.listen = options.modemListen;
    config.allow = options.modemAllow;
    config.pacing = options.paced;
    config.maxRate = options.modemRate;
    std::string why;
    // The file goes in before the dial entries, so an entry given directly replaces the file's one
    // for the same number.
    if (!options.phonebookFile.empty() && !LoadPhonebook(options.phonebookFile, &config.phonebook, &why))
      return Bad(error, spec, why);
    for (const std::string& entry : options.dial)
      if (!AddPhonebookEntry(entry, &config.phonebook, &why)) return Bad(error, spec, why);
    auto modem = options.network ? std::make_unique<HayesModem>(clock, *options.network, config)
                                 : std::make_unique<HayesModem>(clock, config);
    // The constructor cannot return a failure, so a listen address that did not work is picked up
    // here.
    if (!modem->error().empty()) return Bad(error, spec, modem->error());
    return modem;
  }
  if (spec == "none") return std::make_unique<NullLine>();
  if (spec == "wrap") return std::make_unique<WrapPlug>();
  if (StartsWith(spec, "tcp:", &rest)) {
    // Port 0 parses but cannot be connected to, so it is refused here, whereas the listening
    // branch accepts it.
    if (!host::ParseHostPort(rest, &host, &port) || port == 0)
      return Bad(error, spec, "expected tcp:HOST:PORT with a port from 1 to 65535");
    auto line = TcpLine::Connecting(options.network, host, port);
    line->SetClock(&clock);
    return line;
  }
  if (StartsWith(spec, "listen:", &rest)) {
    if (!host::ParseHostPort(rest, &host, &port))
      return Bad(error, spec, "expected listen:ADDR:PORT (port 0 lets the system choose)");
    host::ListenOptions lo;
    lo.address = host;
    lo.port = port;
    lo.allow = options.allow;
    std::string why;
    auto line = TcpLine::Listening(options.network, lo, &why);
    if (!line) return Bad(error, spec, why);
    line->SetClock(&clock);
    return line;
  }
  if (StartsWith(spec, "device:", &rest)) {
    if (rest.empty()) return Bad(error, spec, "expected device:PATH");
    std::string why;
    auto line = DeviceLine::Open(rest, &why);
    if (!line) return Bad(error, spec, why);
    return line;
  }
  // More lines plug in above this point, each under its own word or prefix.
  return Bad(error, spec, "unknown line (expected " + LineSpecHelp() + ")");
}

}  // namespace pc
