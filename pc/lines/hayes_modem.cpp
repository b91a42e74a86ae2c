#include "pc/lines/hayes_modem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "host/net/posix_socket.h"

namespace pc {
namespace {

// CTS drops well before the line buffer (kToLineLimit) is full, as a
// modem of the period held the computer back; it rises once half drained.
constexpr size_t kCtsOffAt = 2048, kCtsOnAt = 1024;
constexpr size_t kChunk = 512;       // unpaced bytes moved per pump
constexpr int kAcceptsPerPoll = 4;
// RI is high for the first 2 seconds of each 6-second cycle and low for the other 4.
constexpr uint64_t kRingCycleMs = 6000, kRingOnMs = 2000;
constexpr uint64_t kRetryMs = 1;     // the UART refused a character

// Numeric codes of CONNECT at each rate (X1 and above).
int ConnectCode(uint32_t rate) {
  switch (rate) {
    case 600: return 9;
    case 1200: return 5;
    case 2400: return 10;
    case 4800: return 11;
    case 9600: return 12;
    case 7200: return 13;
    case 12000: return 14;
    case 14400: return 15;
    case 19200: return 16;
    case 38400: return 17;
    case 57600: return 18;
    case 115200: return 19;
    default: return 1;
  }
}

const char* ResultWord(int r) {
  switch (r) {
    case 0: return "OK";
    case 1: return "CONNECT";
    case 2: return "RING";
    case 3: return "NO CARRIER";
    case 6: return "NO DIALTONE";
    case 7: return "BUSY";
    case 8: return "NO ANSWER";
    default: return "ERROR";
  }
}

// The cast matters because toupper is undefined for negative values, which a plain char may hold.
char Upper(char c) { return char(std::toupper(uint8_t(c))); }

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return i == a.size() && !b[i];
}

}  // namespace

HayesModem::HayesModem(Clock& clock, HayesModemConfig config)
    : clock_(clock),
      ownNetwork_(std::make_unique<host::PosixNetwork>()),
      net_(*ownNetwork_),
      config_(std::move(config)) {
  Init();
}

HayesModem::HayesModem(Clock& clock, host::Network& network, HayesModemConfig config)
    : clock_(clock), net_(network), config_(std::move(config)) {
  Init();
}

HayesModem::~HayesModem() {
  for (Clock::EventId* id : {&deliverEvent_, &rxEvent_, &txEvent_, &ringEvent_, &riOffEvent_,
                             &escapeEvent_, &dialEvent_, &dtrEvent_})
    CancelEvent(*id);
}

void HayesModem::Init() {
  if (config_.maxRate < kHayesMinRate) config_.maxRate = kHayesMinRate;
  FactoryDefaults();
  if (config_.listen.empty()) return;
  host::ListenOptions opts;
  opts.allow = config_.allow;
  if (!host::ParseHostPort(config_.listen, &opts.address, &opts.port)) {
    error_ = "bad modem listen address '" + config_.listen + "' (want ADDR:PORT)";
    return;
  }
  listener_ = net_.Listen(opts, &error_);
}

void HayesModem::FactoryDefaults() {
  regs_.fill(0);
  regs_[2] = 43;   // escape character '+'
  regs_[3] = 13;   // CR ends a command line
  regs_[4] = 10;   // LF
  regs_[5] = 8;    // backspace
  regs_[6] = 2;    // seconds to wait for dial tone
  regs_[7] = 50;   // seconds to wait for carrier
  regs_[8] = 2;    // comma pause
  regs_[9] = 6;
  regs_[10] = 14;
  regs_[11] = 95;
  regs_[12] = 50;  // escape guard time, fiftieths of a second
  regs_[25] = 5;   // DTR detect time, hundredths of a second
  echo_ = verbose_ = true;
  quiet_ = false;
  xLevel_ = 4;
  dcdMode_ = 1;
  dtrMode_ = 2;
  UpdateStatus();
}

// An id of 0 means no event is pending, which the pumps and Deliver rely on. Callbacks therefore
// zero their own id before doing anything else.
void HayesModem::CancelEvent(Clock::EventId& id) {
  if (id) clock_.Cancel(id);
  id = 0;
}

Ticks HayesModem::CharTicks() const { return kOscHz * 10 / lineRate_; }

uint64_t HayesModem::rejectedCallers() const {
  return turnedAway_ + (listener_ ? listener_->rejected() : 0);
}

// --- UART side -------------------------------------------------------------

void HayesModem::Attach(SerialEndpoint* endpoint) {
  endpoint_ = endpoint;
  // Forces a report to the new endpoint even if the status equals the last one. Deliver then hands
  // over what was queued, or empties the queue if the endpoint is null.
  statusSent_ = false;
  UpdateStatus();
  Deliver();
}

LineStatus HayesModem::ComputeStatus() const {
  LineStatus s;
  s.cts = ctsOn_;
  s.dsr = true;  // the modem is powered and ready
  s.ri = riOn_;
  // Carrier holds while the user is in command mode on line. A connection still being dialled does
  // not count, although conn_ is already set.
  const bool onLine = conn_ && (mode_ == Mode::kData || mode_ == Mode::kOnlineCommand);
  s.dcd = dcdMode_ == 0 || onLine;
  return s;
}

void HayesModem::UpdateStatus() {
  const LineStatus s = ComputeStatus();
  // Passes on changes alone. Without an endpoint statusSent_ stays false, so the next Attach
  // reports the current state.
  if (statusSent_ && s == lastStatus_) return;
  lastStatus_ = s;
  if (!endpoint_) return;
  statusSent_ = true;
  endpoint_->SetStatus(s);
}

void HayesModem::SetControl(LineControl control) {
  const bool dtrDropped = control_.dtr && !control.dtr;
  control_ = control;
  if (control_.dtr) {
    CancelEvent(dtrEvent_);  // back within the detect time: a glitch
    return;
  }
  if (!dtrDropped || dtrEvent_) return;
  // DTR counts as dropped once it has stayed low for the S25 time, so a
  // character the DTE wrote just before (still shifting out of its UART)
  // reaches the line first.
  dtrEvent_ = clock_.After(DtrDetectTicks(), [this] {
    dtrEvent_ = 0;
    if (!control_.dtr) DtrDropped();
  });
}

void HayesModem::DtrDropped() {
  switch (dtrMode_) {
    case 1:  // &D1: back to command mode, still on line
      if (mode_ == Mode::kData) {
        CancelEvent(escapeEvent_);
        plusCount_ = 0;
        mode_ = Mode::kOnlineCommand;
        SendResult(kOk);
      }
      break;
    case 2:  // &D2: hang up; the DTE that dropped DTR is not listening
      FlushToLine();
      Hangup();
      break;
    case 3:  // &D3: hang up and reset
      FlushToLine();
      Hangup();
      FactoryDefaults();
      break;
    default:
      break;
  }
}

void HayesModem::Transmit(uint8_t byte) {
  switch (mode_) {
    case Mode::kData:
      DataChar(byte);
      break;
    case Mode::kDialling:
      // Any character aborts a dial or an answer in progress.
      CancelEvent(dialEvent_);
      conn_.reset();
      answering_ = false;
      mode_ = Mode::kCommand;
      SendResult(kNoCarrier);
      break;
    default:
      CommandChar(byte);
      break;
  }
}

// Stops at the queue limit, so a long text may be cut short but toDte_ never grows past
// kToDteLimit.
void HayesModem::QueueText(const std::string& s) {
  for (char c : s) {
    if (toDte_.size() >= kToDteLimit) break;
    toDte_.push_back(uint8_t(c));
  }
}

void HayesModem::Deliver() {
  if (!endpoint_) {
    toDte_.clear();  // nobody listens
    return;
  }
  while (!toDte_.empty()) {
    // The byte leaves the queue only after the UART takes it, so a refusal neither loses nor
    // reorders anything. A single retry event is kept, however often this is called meanwhile.
    if (!endpoint_->Receive(toDte_.front())) {
      // The UART's input is full: keep the rest and try again shortly.
      if (!deliverEvent_)
        deliverEvent_ = clock_.After(Clock::FromMs(kRetryMs), [this] {
          deliverEvent_ = 0;
          Deliver();
        });
      return;
    }
    toDte_.pop_front();
  }
}

// --- Command mode ----------------------------------------------------------

void HayesModem::CommandChar(uint8_t raw) {
  const char c = char(raw & 0x7F);  // parity is not part of a command
  if (echo_) {
    QueueText(std::string(1, c));
    Deliver();
  }
  // Looks for "AT" one character at a time. A repeated 'A' stays in state 1, so "AAT" still opens
  // a line, while any other wrong character starts the search again.
  switch (atState_) {
    case 0:
      if (Upper(c) == 'A') atState_ = 1;
      return;
    case 1:
      if (Upper(c) == 'T') {
        atState_ = 2;
        line_.clear();
        lineOverflow_ = false;
      } else if (c == '/') {
        // A/ repeats the last line at once, without a CR.
        atState_ = 0;
        Execute(lastLine_);
      } else if (Upper(c) != 'A') {
        atState_ = 0;
      }
      return;
    default:
      break;
  }
  if (uint8_t(c) == regs_[3]) {
    atState_ = 0;
    // An overlong line is refused whole, and lastLine_ keeps the previous command for A/.
    if (lineOverflow_) {
      SendResult(kError);
      return;
    }
    lastLine_ = line_;
    Execute(line_);
  } else if (uint8_t(c) == regs_[5]) {
    if (!line_.empty()) line_.pop_back();
  } else if (uint8_t(c) >= 0x20 && c != 0x7F) {
    if (line_.size() >= kMaxLine)
      lineOverflow_ = true;
    else
      line_ += c;
  }
}

// Runs the commands from left to right and sends one final result. An error stops the line, but
// what ran before it stays in effect. "E0S0=2" turns echo off, sets register 0 to 2 and ends with
// OK; an empty line is just OK. Commands that start or resume a call return early because the call
// supplies the result.
void HayesModem::Execute(const std::string& line) {
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < line.size() && line[i] == ' ') ++i;
  };
  // A missing number reads as `def`; large values are capped, not wrapped.
  auto number = [&](int def) {
    skipBlanks();
    if (i >= line.size() || !std::isdigit(uint8_t(line[i]))) return def;
    int v = 0;
    while (i < line.size() && std::isdigit(uint8_t(line[i]))) {
      // Capping at each digit keeps the product within an int: at most 100000 * 10 + 9 is
      // computed. The range checks of the commands then reject the capped value.
      v = std::min(v * 10 + (line[i] - '0'), 100000);
      ++i;
    }
    return v;
  };
  const bool online = mode_ == Mode::kOnlineCommand;
  while (true) {
    skipBlanks();
    if (i >= line.size()) break;
    const char c = Upper(line[i++]);
    int v = 0;
    switch (c) {
      case 'E':
      case 'V':
      case 'Q':
        v = number(0);
        if (v > 1) return SendResult(kError);
        (c == 'E' ? echo_ : c == 'V' ? verbose_ : quiet_) = v != 0;
        break;
      case 'X':
        v = number(0);
        if (v > 4) return SendResult(kError);
        xLevel_ = v;
        break;
      case 'H':
        v = number(0);
        if (v > 1) return SendResult(kError);
        if (v == 0) Hangup();
        break;
      // The defaults are restored before the result goes out, so OK appears in words even after Q1
      // or V0.
      case 'Z':
        number(0);
        Hangup();
        FactoryDefaults();
        return SendResult(kOk);
      case 'A':
        if (mode_ != Mode::kCommand) return SendResult(kError);
        Answer();
        return;
      case 'O':
        number(0);
        // `online` was taken before the line ran, so an H earlier in the same line leaves it true.
        // The conn_ test catches that case.
        if (!online || !conn_) return SendResult(kError);
        mode_ = Mode::kData;
        plusCount_ = 0;
        lastTxAt_ = clock_.Now();
        // CONNECT is queued before PumpRx fetches the data that waited in the socket during
        // command mode.
        SendResult(kConnect);
        PumpRx();
        return;
      case 'D':
        if (mode_ != Mode::kCommand) return SendResult(kError);
        // The rest of the line belongs to the number, so no command can follow D.
        Dial(line.substr(i));
        return;
      case 'S': {
        // A missing number reads as -1 and fails. Valid registers are 0 to 63, the size of regs_.
        const int reg = number(-1);
        if (reg < 0 || size_t(reg) >= regs_.size()) return SendResult(kError);
        skipBlanks();
        if (i < line.size() && line[i] == '=') {
          ++i;
          v = number(0);
          if (v > 255) return SendResult(kError);
          // Takes effect at the next use: a new S7 does not move a dial timer already running.
          regs_[size_t(reg)] = uint8_t(v);
        } else if (i < line.size() && line[i] == '?') {
          ++i;
          char text[8];
          std::snprintf(text, sizeof text, "%03u", unsigned(regs_[size_t(reg)]));
          SendInfo(text);
        }
        break;
      }
      case '&': {
        skipBlanks();
        if (i >= line.size() || !std::isalpha(uint8_t(line[i]))) return SendResult(kError);
        const char sub = Upper(line[i++]);
        v = number(0);
        if (sub == 'C') {
          if (v > 1) return SendResult(kError);
          dcdMode_ = v;
          UpdateStatus();
        } else if (sub == 'D') {
          if (v > 3) return SendResult(kError);
          dtrMode_ = v;
        } else if (sub == 'F') {
          FactoryDefaults();
        }
        // Flow control, profiles, protocol choices: accepted, no effect here.
        break;
      }
      case '\\':
      case '%':
      case '*':
      case '#':
        skipBlanks();
        if (i >= line.size() || !std::isalpha(uint8_t(line[i]))) return SendResult(kError);
        ++i;
        number(0);
        break;
      case '+':
        // Extended commands (+MS=... and the like) run to ';' or the end.
        while (i < line.size() && line[i] != ';') ++i;
        if (i < line.size()) ++i;
        break;
      case 'I':
        v = number(0);
        SendInfo(v == 0 ? "RKV" : "Hayes compatible");
        break;
      case ';':
        break;
      // Speaker, volume, progress reports, protocol, tone and pulse default,
      // carrier control: accepted and ignored.
      case 'B': case 'C': case 'F': case 'K': case 'L': case 'M': case 'N':
      case 'P': case 'R': case 'T': case 'W': case 'Y':
        number(0);
        break;
      default:
        return SendResult(kError);
    }
  }
  SendResult(kOk);
}

void HayesModem::SendResult(Result r) {
  if (quiet_) return;
  std::string word = ResultWord(r);
  int code = r;
  // Lower X levels report the finer failures as NO CARRIER.
  if ((r == kNoDialtone && xLevel_ != 2 && xLevel_ != 4) || (r == kBusy && xLevel_ < 3) ||
      (r == kNoAnswer && xLevel_ < 1)) {
    word = ResultWord(kNoCarrier);
    code = kNoCarrier;
  }
  if (r == kConnect && xLevel_ > 0) {
    word += " " + std::to_string(lineRate_);
    code = ConnectCode(lineRate_);
  }
  const std::string cr(1, char(regs_[3])), lf(1, char(regs_[4]));
  QueueText(verbose_ ? cr + lf + word + cr + lf : std::to_string(code) + cr);
  Deliver();
}

void HayesModem::SendInfo(const std::string& text) {
  const std::string cr(1, char(regs_[3])), lf(1, char(regs_[4]));
  QueueText(verbose_ ? cr + lf + text + cr + lf : text + cr + lf);
  Deliver();
}

// --- Dialling and answering ------------------------------------------------

void HayesModem::Dial(const std::string& dialText) {
  std::string body;
  for (char c : dialText)
    if (c != ' ') body += c;
  if (!body.empty() && Upper(body[0]) == 'L') body = lastDial_;  // redial
  while (!body.empty() && body.back() == ';') body.pop_back();
  lastDial_ = body;
  if (!config_.dialTone) return SendResult(kNoDialtone);
  // One leading tone or pulse choice; the rest is the number.
  std::string target = body;
  if (!target.empty() && (Upper(target[0]) == 'T' || Upper(target[0]) == 'P'))
    target.erase(0, 1);
  std::string host;
  uint16_t port = 0;
  if (target.find(':') == std::string::npos || !host::ParseHostPort(target, &host, &port)) {
    // A telephone number reaches only what the phonebook lists.
    const std::string number = NormaliseNumber(target);
    auto it = config_.phonebook.find(number);
    if (number.empty() || it == config_.phonebook.end()) return SendResult(kNoAnswer);
    if (EqualsNoCase(it->second, "busy")) return SendResult(kBusy);
    if (!host::ParseHostPort(it->second, &host, &port)) return SendResult(kNoAnswer);
  }
  conn_ = net_.Connect(host, port);
  mode_ = Mode::kDialling;
  answering_ = false;
  CancelEvent(dialEvent_);
  dialEvent_ = clock_.After(Clock::FromMs(uint64_t(regs_[7]) * 1000), [this] {
    dialEvent_ = 0;
    if (mode_ == Mode::kDialling) EndDial(answering_ ? kNoCarrier : kNoAnswer);
  });
  CheckDial();
}

void HayesModem::CheckDial() {
  if (mode_ != Mode::kDialling || answering_ || !conn_) return;
  conn_->Poll();
  switch (conn_->state()) {
    case host::StreamSocket::State::kConnecting:
      return;
    case host::StreamSocket::State::kOpen:
      Connected();
      return;
    default:
      // Refused or unreachable: the far modem never picked up.
      EndDial(kNoAnswer);
      return;
  }
}

void HayesModem::EndDial(Result r) {
  CancelEvent(dialEvent_);
  conn_.reset();
  answering_ = false;
  // The mode changes before the result is sent, so a DTE that replies to it is already talking to
  // the command parser.
  mode_ = Mode::kCommand;
  SendResult(r);
}

void HayesModem::Connected() {
  CancelEvent(dialEvent_);
  // The call runs at the computer's rate, as far as the modem can go.
  lineRate_ = std::clamp(dteRate_, std::min(kHayesMinRate, config_.maxRate), config_.maxRate);
  answering_ = false;
  carrierLost_ = false;
  mode_ = Mode::kData;
  plusCount_ = 0;
  lastTxAt_ = clock_.Now();
  ctsOn_ = true;
  SendResult(kConnect);
  UpdateStatus();
  PumpRx();
}

// Sends no result; callers that need one add it. Unsent data in toLine_ is thrown away, but toDte_
// is kept so the DTE still gets what had arrived. A caller who is ringing is not touched.
void HayesModem::Hangup() {
  CancelEvent(dialEvent_);
  CancelEvent(escapeEvent_);
  CancelEvent(rxEvent_);
  CancelEvent(txEvent_);
  if (conn_) conn_->Close();
  conn_.reset();
  answering_ = false;
  carrierLost_ = false;
  mode_ = Mode::kCommand;
  plusCount_ = 0;
  toLine_.clear();
  ctsOn_ = true;
  UpdateStatus();
}

void HayesModem::FlushToLine() {
  // What the DTE handed over before the hang-up still goes out.
  if (!conn_ || conn_->state() != host::StreamSocket::State::kOpen) return;
  while (!toLine_.empty()) {
    uint8_t buf[kChunk];
    const size_t n = std::min({kChunk, toLine_.size(), conn_->WriteSpace()});
    if (n == 0) break;
    std::copy_n(toLine_.begin(), n, buf);
    const size_t written = conn_->Write(buf, n);
    toLine_.erase(toLine_.begin(), toLine_.begin() + long(written));
    if (written < n) break;
  }
  conn_->Poll();
}

void HayesModem::LoseCarrier() {
  Hangup();
  SendResult(kNoCarrier);
}

void HayesModem::Answer() {
  if (caller_) {
    CancelEvent(ringEvent_);
    // The pending RI event has to go along with the ring event, and riOn_ is cleared here so that
    // Connected reports RI low together with DCD high.
    CancelEvent(riOffEvent_);
    riOn_ = false;
    regs_[1] = 0;
    conn_ = std::move(caller_);
    Connected();
    return;
  }
  // Off hook with nobody calling: wait S7 seconds for a caller.
  answering_ = true;
  mode_ = Mode::kDialling;
  CancelEvent(dialEvent_);
  dialEvent_ = clock_.After(Clock::FromMs(uint64_t(regs_[7]) * 1000), [this] {
    dialEvent_ = 0;
    if (mode_ == Mode::kDialling) EndDial(kNoCarrier);
  });
}

// Called by Poll for the first ring and by its own event afterwards. With S0=2 the first ring
// raises S1 to 1 and the second, 6 seconds later, raises it to 2 and answers.
void HayesModem::Ring() {
  ringEvent_ = 0;
  if (!caller_) return;
  if (regs_[1] < 255) ++regs_[1];
  SendResult(kRing);
  riOn_ = true;
  UpdateStatus();
  CancelEvent(riOffEvent_);
  riOffEvent_ = clock_.After(Clock::FromMs(kRingOnMs), [this] {
    riOffEvent_ = 0;
    riOn_ = false;
    UpdateStatus();
  });
  // With &D2 or &D3 a DTE that has dropped DTR does not want calls.
  const bool dteReady = control_.dtr || !DtrHangsUp();
  // The mode test matters because the DTE may dial out while a caller rings, and answering then
  // would replace the connection being dialled.
  if (regs_[0] > 0 && regs_[1] >= regs_[0] && dteReady && mode_ == Mode::kCommand) {
    Answer();
    return;
  }
  // Rings come 6 seconds apart, so the 30th falls 174 seconds after the first, unless S1 was
  // rewritten meanwhile.
  if (regs_[1] >= kMaxRings) {
    StopRinging();
    return;
  }
  ringEvent_ = clock_.After(Clock::FromMs(kRingCycleMs), [this] { Ring(); });
}

void HayesModem::StopRinging() {
  CancelEvent(ringEvent_);
  CancelEvent(riOffEvent_);
  if (caller_) caller_->Close();
  caller_.reset();
  riOn_ = false;
  regs_[1] = 0;
  UpdateStatus();
}

void HayesModem::RefuseCaller(std::unique_ptr<host::StreamSocket> s) {
  s->Close();
  ++turnedAway_;
}

HayesModem::OnlineResult HayesModem::PressOnline(const std::string& number) {
  // A waiting caller goes before any number, even one passed in.
  if (caller_ && mode_ == Mode::kCommand) {
    Answer();
    return OnlineResult::kAnswered;
  }
  if (mode_ != Mode::kCommand) return OnlineResult::kNothing;
  const std::string& n = number.empty() ? config_.handsetNumber : number;
  if (n.empty()) return OnlineResult::kNothing;
  Dial(n);
  // Dial may fail at once and return to command mode. Any other mode counts as success, including
  // a connection that is already open.
  return mode_ == Mode::kCommand ? OnlineResult::kNothing : OnlineResult::kDialling;
}

// --- Data mode -------------------------------------------------------------

void HayesModem::DataChar(uint8_t c) {
  const Ticks now = clock_.Now();
  const Ticks guard = GuardTicks();
  // An S2 value above 127 turns the escape off, so all characters are plain data.
  const bool escapeOn = regs_[2] <= 127;
  if (escapeOn && c == regs_[2]) {
    // With S12 at 50 the guard is 1 second. A '+' after at least that much silence sets the count
    // to 1, and two more, each within a second of the last, make 3. A '+' in the middle of text
    // leaves the count at 0, and one that comes too late starts over at 1.
    const Ticks gap = now - lastTxAt_;
    if (plusCount_ == 3) {
      plusCount_ = 0;  // a fourth: not an escape
      CancelEvent(escapeEvent_);
    } else if (plusCount_ > 0 && (gap < guard || guard == 0)) {
      ++plusCount_;
    } else if (gap >= guard) {
      plusCount_ = 1;  // silence before it: this may start an escape
    }
  } else {
    plusCount_ = 0;
    CancelEvent(escapeEvent_);
  }
  // Must follow the gap calculation above, which needs the time of the previous character.
  lastTxAt_ = now;
  // The escape characters go to the far end too, as on a real line.
  if (toLine_.size() >= kToLineLimit) {
    ++dropped_;
  } else {
    toLine_.push_back(c);
    PumpTx();
  }
  if (plusCount_ == 3) {
    // The escape counts only after silence for the guard time.
    CancelEvent(escapeEvent_);
    // Another character within the guard time cancels this event, through either the fourth-escape
    // case or the plain data case.
    escapeEvent_ = clock_.After(guard, [this] {
      escapeEvent_ = 0;
      EscapeDone();
    });
  }
}

void HayesModem::EscapeDone() {
  plusCount_ = 0;
  if (mode_ != Mode::kData) return;
  // The connection stays open and PumpTx goes on sending, but PumpRx stops, so incoming data waits
  // in the socket until O resumes.
  mode_ = Mode::kOnlineCommand;
  atState_ = 0;
  SendResult(kOk);
}

void HayesModem::PumpRx() {
  if (mode_ != Mode::kData || !conn_) return;
  if (config_.pacing) {
    if (rxEvent_) return;
    // Between the machine's polls of the host, look again once the bytes
    // already taken in run out: the far end's data is not held back.
    if (conn_->Available() == 0) conn_->Poll();
    if (toDte_.size() < kToDteLimit && conn_->Available() > 0) {
      uint8_t b = 0;
      if (conn_->Read(&b, 1) == 1) {
        toDte_.push_back(b);
        Deliver();
      }
      rxEvent_ = clock_.After(CharTicks(), [this] {
        rxEvent_ = 0;
        PumpRx();
      });
      return;
    }
  } else {
    uint8_t buf[kChunk];
    const size_t room = std::min(kChunk, kToDteLimit - toDte_.size());
    const size_t n = room ? conn_->Read(buf, room) : 0;
    toDte_.insert(toDte_.end(), buf, buf + n);
    if (n) Deliver();
  }
  // What the far end sent before it hung up is delivered first.
  if (carrierLost_ && conn_->Available() == 0) LoseCarrier();
}

void HayesModem::PumpTx() {
  if (!conn_ || (mode_ != Mode::kData && mode_ != Mode::kOnlineCommand)) return;
  if (config_.pacing) {
    if (!txEvent_ && !toLine_.empty() && conn_->WriteSpace() > 0) {
      const uint8_t b = toLine_.front();
      if (conn_->Write(&b, 1) == 1) toLine_.pop_front();
      conn_->Poll();  // on its way now, not at the machine's next poll
      txEvent_ = clock_.After(CharTicks(), [this] {
        txEvent_ = 0;
        PumpTx();
      });
    }
  } else {
    uint8_t buf[kChunk];
    const size_t n = std::min({kChunk, toLine_.size(), conn_->WriteSpace()});
    std::copy_n(toLine_.begin(), n, buf);
    const size_t written = conn_->Write(buf, n);
    toLine_.erase(toLine_.begin(), toLine_.begin() + long(written));
    if (written) conn_->Poll();
  }
  // Hardware flow control: hold the DTE off while the line buffer is full.
  if (toLine_.size() >= kCtsOffAt) ctsOn_ = false;
  if (toLine_.size() <= kCtsOnAt) ctsOn_ = true;
  UpdateStatus();
}

void HayesModem::SetPacing(bool on) {
  config_.pacing = on;
  // Events of the old pace are dropped so that they neither hold back nor repeat the pumps started
  // below.
  CancelEvent(rxEvent_);
  CancelEvent(txEvent_);
  PumpRx();
  PumpTx();
}

void HayesModem::Poll() {
  if (listener_) {
    for (int i = 0; i < kAcceptsPerPoll; ++i) {
      std::unique_ptr<host::StreamSocket> s = listener_->Accept();
      if (!s) break;
      if (mode_ == Mode::kDialling && answering_) {
        conn_ = std::move(s);
        Connected();
      } else if (mode_ == Mode::kCommand && !caller_ && !conn_) {
        caller_ = std::move(s);
        regs_[1] = 0;
        Ring();
      } else {
        RefuseCaller(std::move(s));  // the line is busy
      }
    }
  }
  if (caller_) {
    caller_->Poll();
    if (caller_->state() != host::StreamSocket::State::kOpen) StopRinging();  // caller gave up
  }
  if (mode_ == Mode::kDialling) {
    CheckDial();
    return;
  }
  if (!conn_) return;
  conn_->Poll();
  if (conn_->state() != host::StreamSocket::State::kOpen) {
    carrierLost_ = true;
    if (mode_ == Mode::kOnlineCommand) {
      LoseCarrier();
      return;
    }
  }
  PumpRx();
  PumpTx();
}

// Accepts the exact words, alone or followed by a blank: "modem online 555" dials 555, while
// "modem onlinex" is unknown. `message` may be null, and long input is cut before it is quoted
// back.
bool ModemPanelAction(SerialLine* line, const std::string& action, std::string* message) {
  auto say = [&](std::string text, bool ok) {
    if (message) *message = std::move(text);
    return ok;
  };
  const std::string kOnline = "modem online";
  if (action.compare(0, kOnline.size(), kOnline) != 0 ||
      (action.size() > kOnline.size() && action[kOnline.size()] != ' '))
    return say("unknown modem action \"" + action.substr(0, 64) + "\" (known: modem online)", false);
  auto* modem = dynamic_cast<HayesModem*>(line);
  if (!modem) return say("no modem on this port", false);
  std::string number = action.substr(kOnline.size());
  // If only blanks follow, the search returns npos and the minimum erases them all. The empty
  // number then makes PressOnline use the handset number.
  number.erase(0, std::min(number.size(), number.find_first_not_of(' ')));
  switch (modem->PressOnline(number)) {
    case HayesModem::OnlineResult::kAnswered:
      return say("the modem answered the call", true);
    case HayesModem::OnlineResult::kDialling:
      return say("the modem went on line", true);
    default:
      return say(number.empty() ? "the modem has no call to answer and no number to dial"
                                : "the modem could not go on line to " + number.substr(0, 40),
                 false);
  }
}

}  // namespace pc
