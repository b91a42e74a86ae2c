#pragma once
// A Hayes-compatible modem whose telephone line is TCP. It takes AT command
// lines from the UART, dials through a phonebook (or a literal host:port),
// answers callers on a listening socket with RING cadence and S0
// auto-answer, and carries data at the connection rate in virtual time.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/lines/phonebook.h"
#include "pc/lines/serial_line.h"
#include "host/net/socket.h"

namespace pc {

inline constexpr uint32_t kHayesMaxRateDefault = 115200;
inline constexpr uint32_t kHayesMinRate = 300;

struct HayesModemConfig {
  // Number -> "host:port"; an entry whose value is "busy" always answers
  // with the busy signal.
  Phonebook phonebook;
  // Where callers reach the modem; empty: it never rings.
  std::string listen = "127.0.0.1:2323";
  std::vector<std::string> allow;  // peer addresses that may call; empty: any
  // The highest connection rate. A call connects at the DTE's rate (the
  // UART's, when the call is made) up to this, and CONNECT reports it.
  uint32_t maxRate = kHayesMaxRateDefault;
  bool pacing = true;              // carry data at `rate`, not host speed
  bool dialTone = true;            // false: the line is dead (NO DIALTONE)
  // The number the user dials by hand before pressing the online button.
  std::string handsetNumber;
};

class HayesModem final : public SerialLine {
 public:
  enum class Mode { kCommand, kDialling, kData, kOnlineCommand };
  enum class OnlineResult { kAnswered, kDialling, kNothing };

  static constexpr size_t kToDteLimit = 4096;   // results and received data
  static constexpr size_t kToLineLimit = 4096;  // data waiting for the far end
  static constexpr size_t kMaxLine = 60;        // characters after "AT"
  static constexpr int kMaxRings = 30;          // then the caller is let go

  // Talks to the host's TCP stack.
  HayesModem(Clock& clock, HayesModemConfig config);
  HayesModem(Clock& clock, host::Network& network, HayesModemConfig config);
  ~HayesModem() override;
  HayesModem(const HayesModem&) = delete;
  HayesModem& operator=(const HayesModem&) = delete;

  void Attach(SerialEndpoint* endpoint) override;
  void Transmit(uint8_t byte) override;
  void SetControl(LineControl control) override;
  void SetRate(uint32_t bitsPerSecond) override { dteRate_ = bitsPerSecond; }
  void Poll() override;

  // The front panel's online button: answers a ringing call, else goes on
  // line to the number dialled by hand (`number`, or the handset number).
  OnlineResult PressOnline(const std::string& number = "");
  void SetHandsetNumber(std::string number) { config_.handsetNumber = std::move(number); }
  const Phonebook& phonebook() const { return config_.phonebook; }
  void SetPacing(bool on);

  // Why the modem cannot answer (listening failed); empty when fine.
  const std::string& error() const { return error_; }
  uint16_t listenPort() const { return listener_ ? listener_->port() : 0; }
  // Callers turned away: not on the allow-list, or the line was busy.
  uint64_t rejectedCallers() const;
  Mode mode() const { return mode_; }
  // The rate of the call on line (or the last one).
  uint32_t lineRate() const { return lineRate_; }
  bool ringing() const { return caller_ != nullptr; }
  uint8_t Register(int n) const { return regs_[size_t(n) % regs_.size()]; }
  LineStatus status() const { return ComputeStatus(); }
  // Characters from the UART lost because the line buffer was full.
  uint64_t dropped() const { return dropped_; }

 private:
  enum Result {
    kOk = 0, kConnect = 1, kRing = 2, kNoCarrier = 3, kError = 4,
    kNoDialtone = 6, kBusy = 7, kNoAnswer = 8,
  };

  void Init();
  void FactoryDefaults();
  void CommandChar(uint8_t c);
  void DataChar(uint8_t c);
  void Execute(const std::string& line);
  void Dial(const std::string& dial);
  void CheckDial();
  void EndDial(Result r);
  void Connected();
  void Hangup();
  void DtrDropped();
  void FlushToLine();
  void LoseCarrier();
  void Answer();
  void Ring();
  void StopRinging();
  void RefuseCaller(std::unique_ptr<host::StreamSocket> s);
  void EscapeDone();
  void SendResult(Result r);
  void SendInfo(const std::string& text);
  void QueueText(const std::string& s);
  void Deliver();
  void PumpRx();
  void PumpTx();
  void UpdateStatus();
  LineStatus ComputeStatus() const;
  Ticks CharTicks() const;
  Ticks GuardTicks() const { return Clock::FromMs(uint64_t(regs_[12]) * 20); }
  Ticks DtrDetectTicks() const { return Clock::FromMs(uint64_t(regs_[25]) * 10); }
  void CancelEvent(Clock::EventId& id);
  bool DtrHangsUp() const { return dtrMode_ >= 2; }

  Clock& clock_;
  std::unique_ptr<host::Network> ownNetwork_;
  host::Network& net_;
  HayesModemConfig config_;
  std::string error_;
  SerialEndpoint* endpoint_ = nullptr;
  std::unique_ptr<host::Listener> listener_;
  std::unique_ptr<host::StreamSocket> conn_;    // being dialled, or on line
  std::unique_ptr<host::StreamSocket> caller_;  // ringing, not yet answered
  uint64_t turnedAway_ = 0;

  Mode mode_ = Mode::kCommand;
  bool answering_ = false;  // off hook for ATA, waiting for a caller
  std::array<uint8_t, 64> regs_{};
  bool echo_ = true, verbose_ = true, quiet_ = false;
  int xLevel_ = 4, dcdMode_ = 1, dtrMode_ = 2;
  LineControl control_;
  uint32_t dteRate_ = 2400;   // what the UART last said
  uint32_t lineRate_ = 2400;  // fixed when a call connects
  LineStatus lastStatus_;
  bool statusSent_ = false;
  bool riOn_ = false;
  bool ctsOn_ = true;
  bool carrierLost_ = false;  // the far end closed; drain, then NO CARRIER

  // Command line assembly: 0 waiting for 'A', 1 after 'A', 2 in the line.
  int atState_ = 0;
  std::string line_;
  bool lineOverflow_ = false;
  std::string lastLine_;
  std::string lastDial_;

  // "+++" escape detection.
  int plusCount_ = 0;
  Ticks lastTxAt_ = 0;

  std::deque<uint8_t> toDte_;   // echo, results and received data
  std::deque<uint8_t> toLine_;  // data bound for the far end
  uint64_t dropped_ = 0;

  Clock::EventId deliverEvent_ = 0, rxEvent_ = 0, txEvent_ = 0, ringEvent_ = 0,
                 riOffEvent_ = 0, escapeEvent_ = 0, dialEvent_ = 0, dtrEvent_ = 0;
};

// The panel action "modem online [NUMBER]" on the modem a COM port is
// wired to. False with a message when the line is no modem, the action is
// unknown, or the button had nothing to do.
bool ModemPanelAction(SerialLine* line, const std::string& action, std::string* message);

}  // namespace pc
