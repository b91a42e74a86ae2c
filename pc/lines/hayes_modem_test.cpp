/*
 * Drives a HayesModem from both sides at once: Dte takes the place of the serial port, and a
 * FakeNetwork carries the calls of the fixture's tests. Most tests adjust config_, call Make, feed
 * characters through Command or Type, step time and polling together with Run, and compare what
 * Take hands back. Dialled calls surface at far_, incoming ones start in Call, and the socket at
 * the other end shows what crossed the line. The last test uses the host's sockets instead and
 * leaves its clock standing still.
 */
#include "pc/lines/hayes_modem.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/net/fake_socket.h"
#include "pc/lines/line_factory.h"
#include "host/net/posix_socket.h"

namespace pc {
namespace {

const std::string kOk = "\r\nOK\r\n";

// The receiving end of the serial port. A refused character is not recorded, so it stays the
// modem's to deliver later; status holds just the latest line state, not its history.
struct Dte : SerialEndpoint {
  std::string got;
  LineStatus status;
  bool full = false;  // refuses characters while set
  bool Receive(uint8_t b) override {
    if (full) return false;
    got += char(b);
    return true;
  }
  void SetStatus(LineStatus s) override { status = s; }
};

// Frames a result word the way the modem does in word mode: "BUSY" becomes CR LF BUSY CR LF.
// Number mode has a lone CR after the digits, so those responses are spelled out in the tables.
std::string Verbose(const std::string& word) { return "\r\n" + word + "\r\n"; }

class HayesModemTest : public ::testing::Test {
 protected:
  // Sets up three kinds of number: 555-0100 leads to the listener in far_, 666 to an address where
  // nobody listens, and 777 to the word "busy" instead of an address. With pacing off, a single
  // poll is enough to move short texts.
  HayesModemTest() {
    EXPECT_TRUE(AddPhonebookEntry("555-0100=10.0.0.5:5000", &config_.phonebook, nullptr));
    EXPECT_TRUE(AddPhonebookEntry("666=10.0.0.9:1", &config_.phonebook, nullptr));  // nobody there
    config_.phonebook["777"] = "busy";
    config_.pacing = false;
    std::string error;
    far_ = net_.Listen({"10.0.0.5", 5000, {}}, &error);
  }

  // Settings in config_ have to be in place before this runs, since the modem is built from them
  // here. The first SetControl value is DTR; it is raised because a modem with DTR down does not
  // auto-answer.
  void Make() {
    modem_ = std::make_unique<HayesModem>(clock_, net_, config_);
    modem_->Attach(&dte_);
    modem_->SetControl({true, true, false});
  }
  // Moves no time and does not poll. What shows up in got straight after it is the modem's
  // immediate reaction to a character; the rest waits for Run.
  void Type(const std::string& s) {
    for (char c : s) modem_->Transmit(uint8_t(c));
  }
  // Polls after every single millisecond, so guard times, ring intervals and the DTR detect time
  // are seen to expire at 1 ms resolution rather than being jumped over.
  void Run(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
      clock_.Advance(Clock::FromMs(1));
      modem_->Poll();
    }
  }
  // Swapping leaves got empty, so each comparison covers only what arrived since the previous
  // Take.
  std::string Take() {
    std::string s;
    s.swap(dte_.got);
    return s;
  }
  // A command line typed with echo off; what came back.
  std::string Command(const std::string& line) {
    // Drops older output first, so the result belongs to this line alone. While a call is in data
    // mode the text goes to the far end and is not executed.
    Take();
    Type(line + "\r");
    Run(1);
    return Take();
  }
  // Stops at the first read that yields nothing, so it collects what is ready now and does not
  // wait for more. Text sent before a close can still be read this way.
  static std::string ReadAll(host::StreamSocket& s) {
    std::string out;
    uint8_t buf[256];
    for (size_t n; (n = s.Read(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), n);
    return out;
  }
  static void Write(host::StreamSocket& s, const std::string& text) {
    s.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  // Dials the far end and returns its side of the call.
  std::unique_ptr<host::StreamSocket> DialFar(uint32_t rate = 2400) {
    // Echo has to be off, or the typed dial command would come back in front of CONNECT and the
    // exact comparison would fail.
    Command("ATE0");
    EXPECT_EQ(Command("ATDT555-0100"), Verbose("CONNECT " + std::to_string(rate)));
    // Takes the pending call from the listener. The check here does not stop the test, so callers
    // that go on to use the socket test it again with ASSERT_NE where null matters.
    auto s = far_->Accept();
    EXPECT_NE(s, nullptr);
    return s;
  }
  // The source address is what the modem's allow list is matched against, so tests vary it to play
  // different callers.
  std::unique_ptr<host::StreamSocket> Call(const std::string& from = "10.1.1.1") {
    return net_.ConnectFrom(from, "127.0.0.1", 2323);
  }

  Clock clock_;
  host::FakeNetwork net_;
  HayesModemConfig config_;
  std::unique_ptr<host::Listener> far_;
  Dte dte_;
  // Declared last and therefore destroyed first, while the clock, network and Dte it was given
  // still exist.
  std::unique_ptr<HayesModem> modem_;
};

TEST_F(HayesModemTest, CommandLines) {
  // The X setting decides how much a failed call tells: 777 gives BUSY by default but NO CARRIER
  // after X2, and 999 gives NO ANSWER by default but NO CARRIER after X0. Q1 silences the result
  // code but not a register's value, so ATQ1S0? still returns 000 without OK. After V0, ATS12?
  // gives 050 and then the digit 0 for OK.
  struct Case {
    const char* line;
    std::string response;
  } cases[] = {
      {"AT", kOk},
      {"ATX4E0Q0", kOk},
      {"at&c1&d2", kOk},
      {"AT S0=1 S0?", "\r\n001\r\n" + kOk},
      {"ATS12?", "\r\n050\r\n" + kOk},
      {"ATHS0=0", kOk},
      {"ATS64=1", Verbose("ERROR")},
      {"ATS7=256", Verbose("ERROR")},
      {"ATE2", Verbose("ERROR")},
      {"ATX5", Verbose("ERROR")},
      {"AT&D4", Verbose("ERROR")},
      {"ATJ", Verbose("ERROR")},
      {"ATO", Verbose("ERROR")},  // not on line
      {"AT&K3&Q5\\N3%C0M1L2W2B0N1Y0&S0&W", kOk},
      {"AT+MS=V32;E0", kOk},
      {"ATI", "\r\nRKV\r\n" + kOk},
      {"ATQ1", ""},
      {"ATQ1S0?", "\r\n000\r\n"},
      {"ATDT999", Verbose("NO ANSWER")},
      {"ATDT", Verbose("NO ANSWER")},
      {"ATDP777", Verbose("BUSY")},
      {"ATX2DT777", Verbose("NO CARRIER")},
      {"ATX0DT999", Verbose("NO CARRIER")},
      {"ATDT666", Verbose("NO ANSWER")},  // nobody picks up
      {"ATV0", "0\r"},
      {"ATV0S12?", "050\r\n0\r"},
      {"ATV0J", "4\r"},
      {"ATV0DT777", "7\r"},
      {"ATV0DT999", "8\r"},
      {"ATV0DT5550100", "10\r"},
      {"ATV0X0DT5550100", "1\r"},
      {"ATX0DT5550100", Verbose("CONNECT")},
      {"ATDT5550100", Verbose("CONNECT 2400")},
      {"ATD10.0.0.5:5000", Verbose("CONNECT 2400")},
      {"ATZ", kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new modem for each row keeps settings such as Q1, V0 or X0 from reaching the next one.
    Make();
    Command("ATE0");
    EXPECT_EQ(Command(c.line), c.response);
  }
}

TEST_F(HayesModemTest, EchoRepeatBackspaceAndOverlongLine) {
  Make();
  // The echo contains the CR as well, and it comes back ahead of the response.
  EXPECT_EQ(Command("AT"), "AT\r" + kOk);
  Command("ATE0");
  // 43 is the code of '+', the default escape character.
  EXPECT_EQ(Command("ATS2?"), "\r\n043\r\n" + kOk);
  // A/ repeats the previous line as soon as the slash arrives. It takes no CR, which is why Type
  // is used here and not Command.
  Type("A/");
  Run(1);
  EXPECT_EQ(Take(), "\r\n043\r\n" + kOk);
  // The backspace removes the J, leaving ATE0. With the J still there the line would answer ERROR.
  EXPECT_EQ(Command("ATJ\bE0"), kOk);
  // The limit does not count the AT prefix: exactly kMaxLine characters after it are accepted, and
  // one more turns the whole line into ERROR.
  EXPECT_EQ(Command("AT" + std::string(HayesModem::kMaxLine, 'M')), kOk);
  EXPECT_EQ(Command("AT" + std::string(HayesModem::kMaxLine + 1, 'M')), Verbose("ERROR"));
  EXPECT_EQ(Command("AT"), kOk);  // the next line is fine again
}

// Both numbers are settled by the phonebook: 12345 has no entry and 777 holds a word, so no
// connection is attempted and DCD stays down.
TEST_F(HayesModemTest, UnknownNumberNeverReachesTheNetwork) {
  Make();
  Command("ATE0");
  EXPECT_EQ(Command("ATDT12345"), Verbose("NO ANSWER"));
  EXPECT_EQ(Command("ATDT777"), Verbose("BUSY"));
  EXPECT_TRUE(net_.attempts().empty());
  EXPECT_FALSE(dte_.status.dcd);
}

TEST_F(HayesModemTest, NoDialtone) {
  config_.dialTone = false;
  Make();
  Command("ATE0");
  // The number is reachable, so the missing dial tone alone stops the call. X3 does not report
  // dial tone and falls back to NO CARRIER.
  EXPECT_EQ(Command("ATDT5550100"), Verbose("NO DIALTONE"));
  EXPECT_EQ(Command("ATX3DT5550100"), Verbose("NO CARRIER"));
}

TEST_F(HayesModemTest, DialCarriesDataBothWays) {
  Make();
  EXPECT_FALSE(dte_.status.dcd);
  EXPECT_TRUE(dte_.status.dsr);
  EXPECT_TRUE(dte_.status.cts);
  auto far = DialFar();
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(modem_->mode(), HayesModem::Mode::kData);
  EXPECT_TRUE(dte_.status.dcd);
  Type("hello\r");  // data now, not a command
  Run(1);
  // The CR travels like any other character once on line, and the empty Take below shows neither
  // an echo nor a result code.
  EXPECT_EQ(ReadAll(*far), "hello\r");
  EXPECT_EQ(Take(), "");
  Write(*far, "world");
  Run(1);
  EXPECT_EQ(Take(), "world");
}

TEST_F(HayesModemTest, CarrierLossAfterTheLastData) {
  Make();
  auto far = DialFar();
  // Text and close are both waiting when the next poll comes. The modem has to drain the text
  // before it reports the loss, or the end of a session would be cut off.
  Write(*far, "bye");
  far->Close();
  Run(1);
  EXPECT_EQ(Take(), "bye" + Verbose("NO CARRIER"));
  EXPECT_FALSE(dte_.status.dcd);
  EXPECT_EQ(modem_->mode(), HayesModem::Mode::kCommand);
  EXPECT_EQ(Command("AT"), kOk);
}

TEST_F(HayesModemTest, EscapeNeedsGuardTimes) {
  struct Case {
    const char* name;
    const char* setup;  // before dialling
    // S12 counts fiftieths of a second, so the default of 50 means 50 x 20 ms = 1000 ms. A pause
    // of 1100 ms therefore qualifies and one of 100 ms does not; S12=0 needs no pause at all.
    uint64_t before;    // ms of silence before "+++"
    const char* after;  // typed 100 ms after "+++"
    bool escaped;
  } cases[] = {
      {"silence both sides", "AT", 1100, "", true},
      {"no silence before", "AT", 100, "", false},
      {"a character within the guard after", "AT", 1100, "x", false},
      {"a fourth plus", "AT", 1100, "+", false},
      {"no guard time", "ATS12=0", 0, "", true},
      {"escape character off", "ATS2=200", 1100, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    Command("ATE0");
    Command(c.setup);
    auto far = DialFar();
    // Gives the guard time a last character to be measured from.
    Type("data");
    Run(c.before);
    Type("+++");
    Run(100);
    Type(c.after);
    // Together with the 100 ms above, this makes 1200 ms of silence after "+++" when nothing more
    // is typed. A further character inside that time cancels the escape, even if it is another
    // plus.
    Run(1100);
    EXPECT_EQ(Take(), c.escaped ? kOk : "");
    EXPECT_EQ(modem_->mode(),
              c.escaped ? HayesModem::Mode::kOnlineCommand : HayesModem::Mode::kData);
    // The pluses go out as they are typed, because until the guard time ends they may just as well
    // be data.
    EXPECT_EQ(ReadAll(*far), "data+++" + std::string(c.after));  // the far end sees them
    // Escaping changes the mode but not the call, so carrier stays up in both outcomes.
    EXPECT_TRUE(dte_.status.dcd);
  }
}

TEST_F(HayesModemTest, OnlineCommandModeReturnsOrHangsUp) {
  Make();
  auto far = DialFar();
  Run(1100);
  Type("+++");
  Run(1100);
  EXPECT_EQ(Take(), kOk);
  Write(*far, "held");
  Run(5);
  EXPECT_EQ(Take(), "");  // data waits while in command mode
  // CONNECT comes first and the held text after it, so the DTE learns it is back on line before
  // data resumes.
  EXPECT_EQ(Command("ATO"), Verbose("CONNECT 2400") + "held");
  Run(1100);
  Type("+++");
  Run(1100);
  Take();
  // What the Remote sends to hang up.
  EXPECT_EQ(Command("ATHS0=0"), kOk);
  EXPECT_FALSE(dte_.status.dcd);
  EXPECT_EQ(far->state(), host::StreamSocket::State::kClosed);
  EXPECT_EQ(modem_->Register(0), 0);
}

// Each &D value gives DTR a different meaning: D0 ignores it, D1 escapes to command mode with OK
// and keeps the call, and D2 and D3 end the call without any result code.
TEST_F(HayesModemTest, DtrDrop) {
  struct Case {
    const char* setting;
    HayesModem::Mode mode;
    std::string text;
  } cases[] = {
      {"AT&D0", HayesModem::Mode::kData, ""},
      {"AT&D1", HayesModem::Mode::kOnlineCommand, kOk},
      {"AT&D2", HayesModem::Mode::kCommand, ""},
      {"AT&D3", HayesModem::Mode::kCommand, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Make();
    Command("ATE0");
    Command(c.setting);
    auto far = DialFar();
    modem_->SetControl({false, true, false});
    // Well past the DTR detect time; a dip of 20 ms is ignored in a later test, while one of 100
    // ms counts.
    Run(300);
    modem_->SetControl({true, true, false});
    Run(1);
    EXPECT_EQ(modem_->mode(), c.mode);
    EXPECT_EQ(Take(), c.text);
    // Of the three modes in the table just kCommand means that the call is gone. kData and
    // kOnlineCommand both keep carrier and the connection.
    const bool hungUp = c.mode == HayesModem::Mode::kCommand;
    EXPECT_EQ(dte_.status.dcd, !hungUp);
    EXPECT_EQ(far->state() == host::StreamSocket::State::kClosed, hungUp);
  }
}

// With C0 the signal is up without any call; C1 makes it follow the real carrier again, at once
// and without a poll.
TEST_F(HayesModemTest, DcdAlwaysOnWithC0) {
  Make();
  Command("ATE0");
  Command("AT&C0");
  EXPECT_TRUE(dte_.status.dcd);
  Command("AT&C1");
  EXPECT_FALSE(dte_.status.dcd);
}

TEST_F(HayesModemTest, RingCadenceAndAutoAnswer) {
  Make();
  Command("ATE0");
  EXPECT_EQ(Command("ATS0=3"), kOk);
  auto caller = Call();
  // Rings come 6 s apart and start with the first poll. The steps below reach 1, 2501, 5901, 6101
  // and 12101 ms, so the second RING falls in the fourth step and the third in the last. S0=3
  // answers right on that third ring.
  Run(1);
  EXPECT_EQ(Take(), Verbose("RING"));
  EXPECT_TRUE(dte_.status.ri);
  Run(2500);
  EXPECT_FALSE(dte_.status.ri);
  Run(3400);
  EXPECT_EQ(Take(), "");  // 5.9 s: still between rings
  Run(200);
  EXPECT_EQ(Take(), Verbose("RING"));
  // S1 counts the rings of the current call.
  EXPECT_EQ(modem_->Register(1), 2);
  Run(6000);
  EXPECT_EQ(Take(), Verbose("RING") + Verbose("CONNECT 2400"));
  EXPECT_TRUE(dte_.status.dcd);
  Write(*caller, "hi");
  Run(1);
  EXPECT_EQ(Take(), "hi");
  Type("yo");
  Run(1);
  EXPECT_EQ(ReadAll(*caller), "yo");
}

TEST_F(HayesModemTest, NoAutoAnswerWhileDtrIsDown) {
  Make();
  Command("ATE0S0=1");
  modem_->SetControl({false, false, false});
  auto caller = Call();
  // Rings fall at about 0, 6 and 12 s. S0=1 would have answered the first one with DTR up.
  Run(13000);
  EXPECT_EQ(Take(), Verbose("RING") + Verbose("RING") + Verbose("RING"));
  EXPECT_EQ(modem_->mode(), HayesModem::Mode::kCommand);
  modem_->SetControl({true, true, false});
  // Raising DTR does not answer by itself. The modem picks up on the next ring, at about 18 s,
  // which lies inside this wait.
  Run(6000);
  EXPECT_EQ(Take(), Verbose("RING") + Verbose("CONNECT 2400"));
}

TEST_F(HayesModemTest, CallerHangsUpWhileRinging) {
  Make();
  Command("ATE0");
  auto caller = Call();
  Run(1);
  EXPECT_TRUE(modem_->ringing());
  caller->Close();
  // Three more rings would fit into 20 s, so a single RING shows that the hang-up stopped them.
  Run(20000);
  EXPECT_EQ(Take(), Verbose("RING"));
  EXPECT_FALSE(modem_->ringing());
  EXPECT_EQ(Command("ATA"), "");  // off hook, waiting for a caller
  // ATA has no result until a caller comes or the wait runs out, which happens within these 50 s.
  Run(50000);
  EXPECT_EQ(Take(), Verbose("NO CARRIER"));
}

TEST_F(HayesModemTest, RingingStopsAfterManyRings) {
  Make();
  Command("ATE0");
  auto caller = Call();
  // Time for all permitted rings at 6 s each and one second more. The modem then gives up and
  // closes the caller's socket itself.
  Run(uint64_t(HayesModem::kMaxRings) * 6000 + 1000);
  EXPECT_FALSE(modem_->ringing());
  EXPECT_EQ(caller->state(), host::StreamSocket::State::kClosed);
}

TEST_F(HayesModemTest, OnlineButton) {
  Make();
  Command("ATE0");
  EXPECT_EQ(modem_->PressOnline(), HayesModem::OnlineResult::kNothing);  // nothing dialled
  auto caller = Call();
  Run(1);
  Take();
  EXPECT_EQ(modem_->PressOnline(), HayesModem::OnlineResult::kAnswered);
  // No Run stands between the button and this check: the answer and its CONNECT are complete when
  // PressOnline returns.
  EXPECT_EQ(Take(), Verbose("CONNECT 2400"));
  EXPECT_EQ(modem_->PressOnline(), HayesModem::OnlineResult::kNothing);  // already on line
  caller->Close();
  Run(1);
  EXPECT_EQ(Take(), Verbose("NO CARRIER"));

  // The space does not matter, just as the dash does not: 555 0100, 555-0100 and 5550100 find the
  // same phonebook entry.
  modem_->SetHandsetNumber("555 0100");
  EXPECT_EQ(modem_->PressOnline(), HayesModem::OnlineResult::kDialling);
  EXPECT_EQ(Take(), Verbose("CONNECT 2400"));
  auto far = far_->Accept();
  EXPECT_NE(far, nullptr);
  Command("ATH");  // data, not a command: still on line
  EXPECT_EQ(modem_->mode(), HayesModem::Mode::kData);
}

TEST_F(HayesModemTest, PanelAction) {
  Make();
  Command("ATE0");
  std::string message;
  // These rows share one modem and depend on their order. The dial in the fifth row puts it on
  // line, and the last row needs that to be refused for being on line already.
  struct Case {
    const char* action;
    bool ok;
    HayesModem::Mode mode;
  } cases[] = {
      {"modem offline", false, HayesModem::Mode::kCommand},
      {"modem onlineX", false, HayesModem::Mode::kCommand},
      {"modem online", false, HayesModem::Mode::kCommand},  // nothing to do
      {"modem online 999", false, HayesModem::Mode::kCommand},
      {"modem online  555-0100", true, HayesModem::Mode::kData},
      {"modem online", false, HayesModem::Mode::kData},  // already on line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Emptied for each row, so the check below proves that this action left a message, on success
    // as well as on failure.
    message.clear();
    EXPECT_EQ(ModemPanelAction(modem_.get(), c.action, &message), c.ok);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(modem_->mode(), c.mode);
  }
  // A null line stands for a port with no modem on it. It is refused with a message of its own.
  std::unique_ptr<SerialLine> notAModem;
  EXPECT_FALSE(ModemPanelAction(notAModem.get(), "modem online", &message));
  EXPECT_EQ(message, "no modem on this port");
}

TEST_F(HayesModemTest, SecondCallerGetsNothing) {
  Make();
  Command("ATE0S0=1");
  auto first = Call();
  Run(1);
  EXPECT_EQ(Take(), Verbose("RING") + Verbose("CONNECT 2400"));
  auto second = Call("10.1.1.2");
  Run(1);
  // While a call is up, a new caller is closed and counted, but the DTE sees no RING and the first
  // call goes on.
  EXPECT_EQ(second->state(), host::StreamSocket::State::kClosed);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(modem_->rejectedCallers(), 1u);
  EXPECT_EQ(first->state(), host::StreamSocket::State::kOpen);
}

TEST_F(HayesModemTest, AllowListTurnsStrangersAway) {
  config_.allow = {"10.1.1.1"};
  Make();
  Command("ATE0");
  // The refused caller does not tie up the line: the allowed one rings on the very next poll.
  auto stranger = Call("10.9.9.9");
  Run(1);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(stranger->state(), host::StreamSocket::State::kClosed);
  auto friendly = Call("10.1.1.1");
  Run(1);
  EXPECT_EQ(Take(), Verbose("RING"));
}

TEST_F(HayesModemTest, PacingAtTheConnectionRate) {
  config_.pacing = true;
  Make();
  auto far = DialFar();
  // 2400 bit/s, ten bits a character: 240 characters a second.
  Write(*far, std::string(240, 'r'));
  Type(std::string(240, 't'));
  Run(500);
  // Half a second at 240 characters a second is 120; the margin of 3 leaves room for rounding at
  // the poll steps.
  const size_t halfIn = Take().size(), halfOut = ReadAll(*far).size();
  EXPECT_NEAR(double(halfIn), 120, 3);
  EXPECT_NEAR(double(halfOut), 120, 3);
  // Makes 1100 ms in all, enough for the full second's worth. The sums below then show that
  // nothing was lost or doubled.
  Run(600);
  EXPECT_EQ(halfIn + Take().size(), 240u);
  EXPECT_EQ(halfOut + ReadAll(*far).size(), 240u);

  // Takes effect on the call in progress, so the same amount now arrives in one poll.
  modem_->SetPacing(false);
  Write(*far, std::string(240, 'r'));
  Run(1);
  EXPECT_EQ(Take().size(), 240u);
}

// A call runs at the DTE's rate, up to the modem's highest; CONNECT says
// which, in words and in numbers.
TEST_F(HayesModemTest, ConnectsAtTheDteRateUpToItsHighest) {
  // The line rate is the lower of dte and max, but not below 300: 115200 with a maximum of 9600
  // connects at 9600 and reports 12, and a DTE rate of 1 connects at 300 and reports 1.
  struct Case {
    uint32_t dte, max, line;
    const char* numeric;
  } cases[] = {
      {1200, 115200, 1200, "5\r"},     {2400, 115200, 2400, "10\r"},
      {9600, 115200, 9600, "12\r"},    {19200, 115200, 19200, "16\r"},
      {38400, 115200, 38400, "17\r"},  {115200, 115200, 115200, "19\r"},
      {115200, 9600, 9600, "12\r"},    {1, 115200, 300, "1\r"},
  };
  config_.pacing = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dte);
    config_.maxRate = c.max;
    Make();
    modem_->SetRate(c.dte);
    auto far = DialFar(c.line);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(modem_->lineRate(), c.line);
    // A second's worth of characters takes a second each way.
    const size_t perSecond = c.line / 10;
    Write(*far, std::string(perSecond, 'r'));
    // Type pays no attention to CTS, so the burst is capped: at 115200, perSecond is 11520 but
    // just 3000 characters are typed.
    Type(std::string(std::min<size_t>(perSecond, 3000), 't'));
    Run(500);
    // The margin grows with the rate: 15 give or take 3.3 characters at 300, and 5760 give or take
    // 118.2 at 115200.
    EXPECT_NEAR(double(Take().size()), double(perSecond) / 2, 3 + double(perSecond) / 100);
    far->Close();
    // Lets the paced remainder run out, so that NO CARRIER has been sent and the modem takes
    // commands again.
    Run(1100);
    Take();
    Command("ATV0");
    EXPECT_EQ(Command("ATDT555-0100"), c.numeric);
    // Takes this second call off the listener; left there, it would be what the next row's DialFar
    // accepts.
    far = far_->Accept();
    Command("ATH");
  }
}

// Where the line is slower than the DTE, CTS holds the DTE back while the
// modem's buffer drains at the line rate, and nothing is lost.
TEST_F(HayesModemTest, SlowerLineHoldsTheDteBackWithCts) {
  config_.pacing = true;
  config_.maxRate = 2400;
  Make();
  modem_->SetRate(9600);
  auto far = DialFar(2400);
  ASSERT_NE(far, nullptr);
  // One character per millisecond is about 1000 a second against the 240 the line takes, so the
  // modem's buffer fills and CTS has to drop.
  size_t typed = 0, held = 0;
  // A DTE at 9600 that sends while CTS is up, for three seconds.
  for (int ms = 0; ms < 3000; ++ms) {
    if (dte_.status.cts) {
      Type("z");
      ++typed;
    } else {
      ++held;
    }
    Run(1);
  }
  EXPECT_GT(held, 0u);
  EXPECT_EQ(modem_->dropped(), 0u);
  // At 240 characters a second, 20 s carry 4800, more than the 3000 the loop can type at most.
  Run(20000);
  EXPECT_TRUE(dte_.status.cts);
  EXPECT_EQ(ReadAll(*far), std::string(typed, 'z'));
}

// The DTE writes a last character and drops DTR before it has left its
// UART: the modem acts on DTR only after its detect time, so the character
// still reaches the far end; a shorter dip hangs nothing up.
TEST_F(HayesModemTest, DtrDropWaitsForTheLastCharacter) {
  Make();
  Command("ATE0");
  auto far = DialFar();
  ASSERT_NE(far, nullptr);
  modem_->SetControl({false, true, false});
  Run(1);
  Type("\x06");  // the ACK finishes shifting out after DTR fell
  Run(100);
  EXPECT_EQ(ReadAll(*far), "\x06");
  EXPECT_EQ(far->state(), host::StreamSocket::State::kClosed);
  EXPECT_EQ(modem_->mode(), HayesModem::Mode::kCommand);

  Run(1);
  far = DialFar();
  ASSERT_NE(far, nullptr);
  modem_->SetControl({false, true, false});
  // Shorter than the detect time, so DTR is back before the modem acts. The 100 ms that follow
  // show that it does not act late either.
  Run(20);
  modem_->SetControl({true, true, false});
  Run(100);
  EXPECT_EQ(modem_->mode(), HayesModem::Mode::kData);
  EXPECT_EQ(far->state(), host::StreamSocket::State::kOpen);
}

TEST_F(HayesModemTest, FullUartKeepsDataAndBuffersStayBounded) {
  Make();
  auto far = DialFar();
  // The port refuses everything while three times the modem's limit for this direction arrives.
  // The excess has to wait rather than be dropped, and it needs several polls to come through
  // afterwards.
  dte_.full = true;
  Write(*far, std::string(3 * HayesModem::kToDteLimit, 'x'));
  Run(100);
  dte_.full = false;
  for (int i = 0; i < 100 && dte_.got.size() < 3 * HayesModem::kToDteLimit; ++i) Run(1);
  EXPECT_EQ(Take(), std::string(3 * HayesModem::kToDteLimit, 'x'));

  // The far end stops reading: CTS holds the DTE off before anything is lost.
  Type(std::string(65536 + 3100, 'y'));
  // The socket takes 65536 characters and the other 3100 stay in the modem's buffer, which is
  // enough to lower CTS. They move on only when the modem is polled again.
  EXPECT_FALSE(dte_.status.cts);
  EXPECT_EQ(modem_->dropped(), 0u);
  EXPECT_EQ(ReadAll(*far).size(), 65536u);
  Run(10);  // a bounded chunk each poll
  EXPECT_TRUE(dte_.status.cts);
  EXPECT_EQ(ReadAll(*far).size(), 3100u);
}

// Waiting for a caller after ATA counts as dialling. Any character ends that wait, and NO CARRIER
// follows at once, without a poll.
TEST_F(HayesModemTest, AnswerWaitAbortedByAKey) {
  Make();
  Command("ATE0");
  Command("ATA");
  EXPECT_EQ(modem_->mode(), HayesModem::Mode::kDialling);
  Type("x");
  EXPECT_EQ(Take(), Verbose("NO CARRIER"));
  EXPECT_EQ(modem_->mode(), HayesModem::Mode::kCommand);
}

TEST_F(HayesModemTest, ListenAddressErrors) {
  config_.listen = "nonsense";
  Make();
  // The constructor reports a bad address through error(). An empty address is valid and means no
  // listener, hence port 0.
  EXPECT_FALSE(modem_->error().empty());
  config_.listen = "";
  Make();
  EXPECT_TRUE(modem_->error().empty());
  EXPECT_EQ(modem_->listenPort(), 0);
}

// What the Remote's modem control sends, paced as it paces it: reset with
// a DTR drop, the init string, a dial, and the hang-up after a session.
TEST_F(HayesModemTest, RemoteDialAndHangUpSequence) {
  Make();
  // Leaves 10 ms between characters and a second after the CR, enough for a response. Output piles
  // up until the test calls Take.
  auto send = [&](const std::string& command) {
    for (char c : command) {
      Type(std::string(1, c));
      Run(10);
    }
    Type("\r");
    Run(1000);
  };
  // Drops DTR first and then looks at DCD. If the call survived, it escapes with 1500 ms of
  // silence on both sides, longer than the guard time; otherwise a short wait is enough.
  auto reset = [&] {
    modem_->SetControl({false, false, false});
    Run(300);
    modem_->SetControl({true, true, false});
    if (dte_.status.dcd) {
      Run(1500);
      Type("+++");
      Run(1500);
    } else {
      Run(500);
    }
  };
  reset();
  send("ATX4E0Q0");
  EXPECT_EQ(Take(), "ATX4E0Q0\r" + kOk);  // echoed until E0 takes effect
  send("ATDT5550100");
  EXPECT_EQ(Take(), Verbose("CONNECT 2400"));
  auto far = far_->Accept();
  ASSERT_NE(far, nullptr);
  // Session over: the hang-up drops DTR, which already ends the call.
  reset();
  EXPECT_FALSE(dte_.status.dcd);
  EXPECT_EQ(far->state(), host::StreamSocket::State::kClosed);
  send("ATHS0=0");
  EXPECT_EQ(Take(), kOk);

  // With &D0 the DTR drop does not hang up: the escape and ATH do.
  send("AT&D0DT5550100");
  far = far_->Accept();
  Take();
  reset();
  // This OK comes from the escape: DCD was still up after the DTR drop, so reset took its first
  // branch.
  EXPECT_EQ(Take(), kOk);
  send("ATHS0=0");
  EXPECT_EQ(Take(), kOk);
  EXPECT_FALSE(dte_.status.dcd);
  EXPECT_EQ(far->state(), host::StreamSocket::State::kClosed);
}

TEST_F(HayesModemTest, RemoteAnswerSequence) {
  Make();
  Command("ATE0");
  auto caller = Call();
  Run(1);
  EXPECT_EQ(Take(), Verbose("RING"));
  // S0 is set between the first and second ring, and the second ring already honours it.
  Command("ATS0=1");
  Take();
  Run(6000);
  EXPECT_EQ(Take(), Verbose("RING") + Verbose("CONNECT 2400"));
}

TEST_F(HayesModemTest, BuiltFromTheCommandLine) {
  const std::string book = ::testing::TempDir() + "/hayes_modem_phonebook.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // MakeLine reads it. The comment and the blank line in it have to be skipped by the loader.
  std::ofstream(book) << "# the support centre\n555-0100=10.0.0.1:1\n\n666=10.0.0.5:5000\n";
  LineOptions options;
  options.network = &net_;
  options.modemListen = "127.0.0.1:0";
  options.phonebookFile = book;
  options.dial = {"5550100=10.0.0.5:5000"};  // overrides the file's entry
  options.paced = false;
  std::string error;
  auto line = MakeLine("modem", clock_, options, &error);
  ASSERT_NE(dynamic_cast<HayesModem*>(line.get()), nullptr) << error;
  line->Attach(&dte_);
  line->SetControl({true, true, false});
  for (const char* number : {"5550100", "666"}) {
    SCOPED_TRACE(number);
    for (char c : "ATE0DT" + std::string(number) + "\r") line->Transmit(uint8_t(c));
    line->Poll();
    // Searches instead of comparing, because the first command is still echoed in front of its
    // result.
    EXPECT_NE(Take().find("CONNECT 2400"), std::string::npos);
    auto far = far_->Accept();
    ASSERT_NE(far, nullptr);
    Write(*far, "x");
    line->Poll();
    EXPECT_EQ(Take(), "x");  // unpaced: at once
    // Ends the call so that the line is back in command mode for the next number.
    far->Close();
    line->Poll();
    Take();
  }

  struct Case {
    const char* what;
    LineOptions options;
    const char* error;
  } cases[] = {
      {"bad entry", {}, "line \"modem\": bad phonebook entry 'nonsense'"},
      {"missing file", {}, "line \"modem\": cannot open phonebook /nonexistent/book"},
      {"bad listen", {}, "line \"modem\": bad modem listen address 'x'"},
      {"address in use", {}, "line \"modem\": cannot listen on 127.0.0.1:2323"},
  };
  cases[0].options.dial = {"nonsense"};
  cases[1].options.phonebookFile = "/nonexistent/book";
  cases[2].options.modemListen = "x";
  cases[3].options.modemListen = kModemListenDefault;
  std::string ignored;
  // Occupies the default address for as long as it lives, which is what makes the last case fail.
  auto holder = net_.Listen({"127.0.0.1", 2323, {}}, &ignored);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.options.network = &net_;
    error.clear();
    EXPECT_EQ(MakeLine("modem", clock_, c.options, &error), nullptr);
    // Tests that the message starts with the expected text; whatever follows it is left open.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// The host's own sockets over 127.0.0.1, ports chosen by the OS.
TEST(HayesModemRealSocket, AnswersACaller) {
  Clock clock;
  host::PosixNetwork net;
  HayesModemConfig config;
  // Port 0 lets the OS pick a free port, which listenPort() then reports.
  config.listen = "127.0.0.1:0";
  config.pacing = false;
  HayesModem modem(clock, config);
  ASSERT_TRUE(modem.error().empty()) << modem.error();
  ASSERT_NE(modem.listenPort(), 0);
  Dte dte;
  modem.Attach(&dte);
  modem.SetControl({true, true, false});
  for (char c : std::string("ATE0S0=1\r")) modem.Transmit(uint8_t(c));
  auto caller = net.Connect("127.0.0.1", modem.listenPort());
  // The clock stands still here, so S0=1 matters: the first ring needs no time to pass. The loop
  // count is a bound, so a call that fails ends the test instead of hanging it.
  for (int i = 0; i < 200000 && dte.got.find("CONNECT") == std::string::npos; ++i) {
    caller->Poll();
    modem.Poll();
  }
  ASSERT_NE(dte.got.find(Verbose("RING") + Verbose("CONNECT 2400")), std::string::npos) << dte.got;
  dte.got.clear();
  const std::string ping = "ping";
  caller->Write(reinterpret_cast<const uint8_t*>(ping.data()), ping.size());
  for (char c : std::string("pong")) modem.Transmit(uint8_t(c));
  std::string back;
  // Polls both ends until four characters have arrived each way, since real sockets may deliver
  // them in pieces.
  for (int i = 0; i < 200000 && (dte.got.size() < 4 || back.size() < 4); ++i) {
    caller->Poll();
    modem.Poll();
    uint8_t buf[16];
    size_t n = caller->Read(buf, sizeof buf);
    back.append(reinterpret_cast<char*>(buf), n);
  }
  EXPECT_EQ(dte.got, "ping");
  EXPECT_EQ(back, "pong");
  caller->Close();
  for (int i = 0; i < 200000 && dte.got.find("NO CARRIER") == std::string::npos; ++i) modem.Poll();
  EXPECT_EQ(dte.got, "ping" + Verbose("NO CARRIER"));
}

}  // namespace
}  // namespace pc
