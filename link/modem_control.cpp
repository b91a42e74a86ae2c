#include "link/modem_control.h"

#include <cctype>

#include "link/remote_link.h"
#include "overlay/records/record_io.h"
#include "ui/fields.h"
#include "ui/keys.h"
#include "ui/menu_bar.h"
#include "ui/menus.h"
#include "ui/prompt_line.h"
#include "ui/screen.h"
#include "ui/windows.h"

namespace kv {
namespace {

constexpr uint8_t kSolidBlock = 0xDB;
constexpr char kWaitingToConnect[] = "Waiting to connect, Press <Esc> to abort...";
constexpr char kEnterWhenConnected[] = "Press Enter when modems are connected";
constexpr char kInitializing[] = "Initializing modem, please wait...";
constexpr char kHangingUp[] = "Hanging up modem, please wait...";
constexpr int kResultShownMs = 1500;

// Only the line's characters are raised to upper case, so the word must be given in capitals:
// "connect 9600" matches "CONNECT". The cast keeps toupper defined for bytes above 0x7F.
bool StartsWith(std::string_view line, std::string_view word) {
  if (line.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
  return true;
}

// Holds exchanges off while a dialog of this part polls the keyboard, and
// puts back what was there; the wait for the Controller's hello clears it.
class Suspended {
 public:
  explicit Suspended(LinkSession& s) : s_(s), saved_(s.exchangeSuspended) { s_.exchangeSuspended = 1; }
  ~Suspended() { s_.exchangeSuspended = saved_; }

 private:
  LinkSession& s_;
  uint8_t saved_;
};

}  // namespace

// RING yields 0, the same number as kConnectAborted, so a caller must deal with 0 as a ring before
// it takes the value for a result. An empty line, such as the one between CR and LF, gives -1.
// Text after the word is ignored: "CONNECT 2400" gives 1.
int ModemResultWord(std::string_view line) {
  int result = -1;
  if (StartsWith(line, "RING")) result = 0;
  if (StartsWith(line, "CONNECT")) result = kConnected;
  if (StartsWith(line, "NO CARRIER")) result = kNoCarrier;
  if (StartsWith(line, "NO DIALTONE")) result = kNoDialtone;
  if (StartsWith(line, "BUSY")) result = kBusy;
  if (StartsWith(line, "NO ANSWER")) result = kNoAnswer;
  return result;
}

ModemControl::ModemControl(RemoteLink& link, Screen& screen, WindowManager& windows, KeyReader& keys,
                           FieldEditor& fields, PromptLine& prompt, MenuSystem& menus)
    : link_(link), screen_(screen), windows_(windows), keys_(keys), fields_(fields), prompt_(prompt),
      menus_(menus) {}

// The modem gets 10 ms after each character and a full second after the carriage return, so
// "ATS0=1" holds the caller for at least 1060 ms.
void ModemControl::ModemSendCommand(std::string_view text) {
  SerialPort& p = link_.port();
  for (char ch : text) {
    p.SerialSendFlow(uint8_t(ch));
    p.Delay(10);
  }
  p.SerialSendFlow('\r');
  p.Delay(1000);
}

// Takes the modem from data mode to command mode without dropping the call. The plus signs count
// as an escape only with silence on both sides, hence the pauses; without them they would pass as
// plain data.
void ModemControl::EscapeSequence() {
  SerialPort& p = link_.port();
  p.Delay(1500);
  for (int i = 0; i < 3; ++i) p.SerialSendFlow('+');
  p.Delay(1500);
}

void ModemControl::ModemReset(std::string_view command) {
  SerialPort& p = link_.port();
  p.Out(uart::kMcr, uart::kMcrOff);
  p.Out(uart::kIer, 0x00);
  p.Delay(300);
  p.Out(uart::kMcr, uart::kMcrDtrRtsOut2);
  p.Out(uart::kIer, uart::kIerReceived);
  if (p.In(uart::kMsr) & uart::kMsrDcd) {
    EscapeSequence();
  } else {
    p.Delay(500);
  }
  ModemSendCommand(command);
}

void ModemControl::ModemHangUp() {
  SerialPort& p = link_.port();
  // A port the disconnect screen already closed has nothing to hang up.
  if (!p.IsLinkOpen()) return;
  p.Out(uart::kMcr, uart::kMcrOff);
  p.Out(uart::kIer, 0x00);
  p.Delay(300);
  p.Out(uart::kMcr, uart::kMcrDtrRtsOut2);
  p.Out(uart::kIer, uart::kIerReceived);
  if (p.In(uart::kMsr) & uart::kMsrDcd) EscapeSequence();
  ModemSendCommand("ATHS0=0");
  p.Delay(500);
}

void ModemControl::ShowLinkStatus(std::string_view text) {
  screen_.EnterFullScreen();
  screen_.UseBackdropColor();
  screen_.FillCells(0, 18, kSolidBlock, 4 * 80);
  screen_.LeaveFullScreen();
  if (!text.empty()) {
    // Centred about column 39: the 32 characters of the hanging-up message give a width of 35 and
    // a left column of 39 - 17 = 22.
    const int w = int(text.size()) + 3;
    windows_.OpenWindow(39 - w / 2, 18, w, 1, "", false);
    screen_.PutText(1, 0, text);
    windows_.CloseWindow();
  }
  screen_.EnterFullScreen();
  screen_.UsePromptColor2();
  screen_.FillCells(0, 24, ' ', 10);
  screen_.LeaveFullScreen();
}

int ModemControl::WaitForConnect() {
  ShowLinkStatus(kWaitingToConnect);
  int rings = 0;
  std::string line;
  int result = -1;
  // Idle polls use up rounds just as bytes do, so with 1 ms for each a silent line is given up
  // after about 33 minutes. A port that closes leaves the result at -1, which becomes an abort
  // below.
  for (int round = 0; round < kMaxWaitRounds && result < 0; ++round) {
    {
      Suspended hold(link_.session());
      if (keys_.CheckEscape()) {
        result = kConnectAborted;
        break;
      }
    }
    uint8_t b = 0;
    if (!link_.port().SerialReceive(&b)) {
      if (!link_.IsLinkOpen()) break;
      link_.port().Delay(1);
      continue;
    }
    if (b == '\r' || b == '\n') {
      const int word = ModemResultWord(line);
      if (word == 0) {
        ++rings;
        line = std::string(1, char('0' + rings)) + " ring" + (rings > 1 ? "s" : "") +
               ". Answering call...";
        ShowLinkStatus(line);
      } else if (word > 0) {
        result = word;
      } else {
        line.clear();
      }
      if (word == 0) line.clear();
    } else if (b >= 0x20 && b <= 0x7E) {
      // Once the line is full its last character is overwritten. The start stays intact, and that
      // is all ModemResultWord looks at.
      if (line.size() < kLineLimit) {
        line.push_back(char(b));
      } else {
        line.back() = char(b);
      }
    }
  }
  if (result < 0) result = kConnectAborted;
  keys_.Beep();
  if (result != kConnected) {
    static constexpr const char* kTexts[] = {"Aborted", "", "No carrier", "No Dialtone", "Line is busy",
                                             "No answer"};
    ShowLinkStatus(std::string(kTexts[result]) + ", please wait...");
    // Long enough to be read before the hang-up's own message replaces it.
    link_.port().Delay(kResultShownMs);
  }
  keys_.FlushKeys();
  return result == kConnected ? 1 : 0;
}

int ModemControl::WaitEnterOrEsc() {
  Suspended hold(link_.session());
  for (int n = 0; n < kMaxWaitRounds; ++n) {
    const int k = keys_.GetKey();
    if (k == key::kEnter) return 1;
    if (k == key::kEsc) return 0;
  }
  return 0;
}

int ModemControl::AutoDial(int x, int y, const OptionsRecord& options) {
  ShowLinkStatus(kInitializing);
  ModemReset(FieldText(options.modemInit));
  ShowLinkStatus("");
  windows_.OpenWindow(x, y, 60, 3, "Auto Dialing", false);
  screen_.UseHeadingColor();
  screen_.PutTextBefore(31, 1, "Enter Controller Site's number");
  screen_.PutText(31, 1, ":");
  std::string number(FieldText(options.supportPhone));
  int k = 0;
  {
    Suspended hold(link_.session());
    k = fields_.EditText(33, 1, 25, number);
  }
  if (k == key::kEsc) return 0;
  // With dialType 0 and the number 5551234 this is "ATDT5551234", tone dialling; another dialType
  // gives "ATDP", pulse dialling.
  const std::string command = std::string("ATD") + (options.dialType == 0 ? "T" : "P") + number;
  ShowLinkStatus("Dialing " + number + "...");
  ModemSendCommand(command);
  link_.port().Delay(3000);
  return WaitForConnect();
}

int ModemControl::ManualDial(int x, int y, const OptionsRecord& options) {
  windows_.OpenWindow(x, y, 60, 5, "Manual Dialing", false);
  const std::string_view phone = FieldText(options.supportPhone);
  if (!phone.empty()) {
    screen_.UseInfoColor1();
    screen_.PutText(1, 1, "Manual dial, Controller Site's number is '" + std::string(phone) + "'.");
  }
  screen_.UseHeadingColor();
  screen_.PutText(1, 3, "Dial number and press modem's online button.");
  ShowLinkStatus(kEnterWhenConnected);
  return WaitEnterOrEsc();
}

int ModemControl::AutoAnswer(int x, int y, const OptionsRecord& options) {
  ShowLinkStatus(kInitializing);
  ModemReset(FieldText(options.modemInit));
  ShowLinkStatus("");
  windows_.OpenWindow(x, y, 60, 3, "Auto Answer", false);
  // Row 1 of the window, across its interior (width + 1 cells).
  screen_.RepeatCharAcross(0, 1, ' ', 61);
  screen_.PutTextCentred(20, 1, "Modem is waiting to answer call.");
  ModemSendCommand("ATS0=1");
  return WaitForConnect();
}

int ModemControl::ManualAnswer(int x, int y) {
  windows_.OpenWindow(x, y, 60, 3, "Manual Answer", false);
  screen_.UseInfoColor1();
  screen_.PutText(1, 1, "Answer modem's telephone and press modem's online button.");
  ShowLinkStatus(kEnterWhenConnected);
  return WaitEnterOrEsc();
}

int ModemControl::WaitForController() {
  auto menuScreen = [&] {
    menus_.DrawMenuScreen();
    screen_.EnterFullScreen();
    screen_.UseHeadingColor();
    screen_.FillCells(0, 0, ' ', 80);
    screen_.LeaveFullScreen();
  };
  menuScreen();
  windows_.OpenWindow(20, 10, 40, 5, "", false);
  screen_.PutTextCentred(20, 1, "Waiting for Controller to initialize");
  screen_.PutTextCentred(20, 3, "Press Esc to abort");
  prompt_.SetPromptLine("");
  LinkSession& s = link_.session();
  // Stale bytes (the LF after CONNECT) would put the exchange out of step.
  link_.port().SerialFlushReceive();
  s.handshakePending = 1;
  s.exchangeSuspended = 0;
  for (int n = 0; n < kMaxWaitRounds && s.handshakePending; ++n) {
    if (keys_.PeekKey() != 0 && keys_.GetKey() == key::kEsc) return 0;
    if (!link_.IsLinkOpen()) return 0;
  }
  if (s.handshakePending) return 0;
  // Until the Controller's first key nothing of the screen goes out, not
  // even this dialog's redrawing (a local key may have turned updates on).
  s.screenEnabled = 0;
  windows_.CloseWindow();
  menuScreen();
  windows_.OpenWindow(10, 10, 60, 8, "", false);
  screen_.PutTextCentred(30, 1, "Connected to " + std::string(s.controllerName.data()));
  for (int i = 0; i < 3; ++i) screen_.PutText(20, 3 + i, s.controllerLines[size_t(i)].data());
  screen_.PutTextCentred(30, 7, "Please wait...");
  link_.TakeScreenSnapshot();
  // The start key must bring the first full screen.
  s.screenEnabled = 0;
  keys_.WaitAnyKey();
  link_.SetRemoteRefresh(true);
  return link_.IsLinkOpen() ? 1 : 0;
}

uint32_t ModemBaudOrDefault(uint32_t baud) {
  // The settings dialog's rates: 150 doubled up to 153600.
  for (uint32_t offered = 150; offered <= 153600; offered *= 2)
    if (baud == offered) return baud;
  return 2400;
}

uint16_t ModemIrqOrDefault(uint16_t irq, uint16_t port) {
  return irq >= 2 && irq <= 7 ? irq : uint16_t(4 - (port & 1));
}

int ModemControl::Session(int x, int y, const OptionsRecord& options, bool dial) {
  const uint16_t irq = ModemIrqOrDefault(options.modemIrq, options.modemPort);
  if (link_.SerialOpen(uint8_t(options.modemPort), uint8_t(irq), ModemBaudOrDefault(options.modemBaud)) == 0)
    return 0;
  const bool automatic = options.modemMode == 0;
  int connected = 0;
  if (dial) {
    connected = automatic ? AutoDial(x, y, options) : ManualDial(x, y, options);
  } else {
    connected = automatic ? AutoAnswer(x, y, options) : ManualAnswer(x, y);
  }
  if (connected == 1 && WaitForController() == 1) return 1;
  if (automatic) {
    ShowLinkStatus(kHangingUp);
    ModemHangUp();
  }
  link_.SerialClose();
  keys_.FlushKeys();
  return 0;
}

int ModemControl::DialController(int x, int y, const OptionsRecord& options) {
  return Session(x, y, options, true);
}

int ModemControl::AnswerController(int x, int y, const OptionsRecord& options) {
  return Session(x, y, options, false);
}

}  // namespace kv
