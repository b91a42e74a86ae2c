#pragma once
// The one print job the main program keeps for the whole suite: a local
// printer (LPT1..LPT3 through INT 17h), a local file (through the main
// program's file services), or during a Controller session a printer or
// file at the Controller. Output is laid out as pages with a heading
// (title, date and time, subtitle). Failures are results and the row-24
// print error with Retry/Abort, never exceptions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/files/file_services.h"
#include "pc/core/regs.h"
#include "ui/keys.h"
#include "ui/prompt_line.h"
#include "ui/screen.h"

namespace kv {

// Printer status bytes as INT 17h and the Controller report them.
namespace print_status {
inline constexpr int kReady = 0x90;     // selected and not busy
inline constexpr int kEsc = 27;         // the user pressed Esc
inline constexpr int kOpenError = -1;   // "Error opening print file"
inline constexpr int kWriteError = -2;  // "Error writing print file"
}  // namespace print_status

// The Controller end of a print job. The link provides the real one; a
// status of 90h means ready/accepted, anything else is printer status bits
// or a failed request.
class ControllerPrinter {
 public:
  virtual ~ControllerPrinter() = default;
  virtual bool SessionActive() = 0;
  // The Controller's `controllerPrinters` flag for LPTn, n = 1..3.
  virtual bool HasPrinter(int n) = 0;
  // printer: 0 file, 1..3 LPT1..LPT3.
  virtual int RemotePrintOpen(int printer, std::string_view fileName, bool append) = 0;
  virtual int RemotePrintChar(uint8_t ch) = 0;
  virtual int RemotePrintFlush() = 0;
  virtual int RemotePrintCancel() = 0;
  // 0 invalid name, 1 no such file, 2 or more the file exists, 1Bh failed.
  virtual int RemoteFileCheck(std::string_view path) = 0;
};

// The print state (zeroed at start and by InitKernel). Texts are
// NUL-terminated and never longer than kTextBytes - 1.
struct PrintState {
  static constexpr size_t kTextBytes = 61;
  uint16_t handle = 0;  // file handle, or kOpenMark for a printer job
  int16_t device = 0;   // 0 file, 1..3 LPTn, -1 none chosen
  uint16_t retryLimit = 0;
  uint16_t column = 0;
  uint16_t line = 0;
  uint16_t append = 0;
  uint16_t atController = 0;
  uint16_t noEscPolling = 0;
  char fileName[kTextBytes] = {};
  char title[kTextBytes] = {};
  char subtitle[kTextBytes] = {};
  uint16_t printing = 0;
  uint16_t aborted = 0;
};

class PrintJob {
 public:
  static constexpr uint16_t kOpenMark = 1;
  static constexpr uint16_t kLocalRetryLimit = 12000;  // about 12 s at 1 ms per attempt
  static constexpr uint16_t kControllerRetryLimit = 100;
  static constexpr int kEscPollInterval = 250;  // attempts between looks for Esc
  static constexpr int kFilePageLines = 66;
  static constexpr int kLastBodyLine = 55;     // a new line past it starts a page
  static constexpr int kLastHeadingLine = 50;  // a heading past it starts a page
  static constexpr int kDateColumn = 61;
  static constexpr int kMessageColumn = 16;
  static constexpr int kStatusColumn = 45;
  static constexpr uint8_t kErrorAttribute = 0x4F;  // white on red
  // Bounds on loops that only a stuck key source or device could reach.
  static constexpr int kMaxRetries = 1000;
  static constexpr int kMaxDialogRounds = 1000;
  static constexpr int kMaxKeys = 100'000;
  static constexpr uint16_t kBiosDataSegment = 0x0040;
  static constexpr uint16_t kTickCountOffset = 0x006C;
  static constexpr uint32_t kTicksPerDay = 0x1800B0;
  // A tick is 65536 / 1193182 s: 54.925 ms, kept as a fraction.
  static constexpr uint64_t kTickMsNum = 65536000, kTickMsDen = 1193182;
  // Machine memory the job needs: the file name handed to DOS.
  static constexpr uint16_t kWorkspaceBytes = 64;

  // `controller` may be null: no Controller sessions then.
  PrintJob(KeyReader& keys, PromptLine& prompt, FileServices& files, pc::FarPtr workspace,
           ControllerPrinter* controller = nullptr);

  // Zeroes the state; the device is LPT1 again.
  void InitKernel();

  // Points the screen's print-echo hooks at this job (other hooks stay).
  void AttachTo(ScreenHooks& hooks);

  // 81, 82.
  void PrintEchoOn() { state_.printing = 1; }
  void PrintEchoOff() { state_.printing = 0; }
  // 83: 1 when the job is open and its heading printed.
  int BeginPrint(std::string_view title, std::string_view subtitle, bool ask);
  // 84: 0 when the job was aborted or its flush or close failed.
  int EndPrint();
  // 85: the current window's text as a job of its own.
  int PrintWindow(std::string_view title, bool ask);
  // 124: one line (or, with `heading`, a page heading with `text` as title)
  // to device `devicePlusOne` - 1 (0 file, 1..3 LPTn). A job open at the
  // time is left as it was.
  int PrintLine(int devicePlusOne, bool heading, std::string_view fileName, bool atController,
                std::string_view text);
  // 87, 88: "MM-DD-YYYY" and "HH:MM:SS" from the real-time clock.
  std::string GetDateText();
  std::string GetTimeText();

  // Text at a column of the print line, as PutText hands it over while
  // print echo is on. False when the job failed.
  bool PrintAt(int column, std::string_view text);
  bool NewLine();

  const PrintState& state() const { return state_; }
  PrintState& state() { return state_; }

 private:
  bool PrintChar(uint8_t ch);
  bool PrintCharToPrinter(uint8_t ch);
  bool PrintCharToFile(uint8_t ch);
  bool PrintText(std::string_view text);
  bool PageEnd();
  bool PageHeading(bool force);
  bool RawChar(uint8_t ch);  // no column bookkeeping
  // Shows the row-24 print error; true when the user chose Retry.
  bool PrintError(int status);
  void Fail();

  bool ChooseDestination();
  // Step 4 of the dialog: true when a file was chosen, false to go back.
  enum class NameResult { kChosen, kBack };
  NameResult ChooseFile();
  bool TestLocalFile(bool exists, bool append);
  bool OpenDevice();
  bool EndJob();

  int BiosPrinter(uint8_t function, uint8_t ch = 0);
  // The BIOS tick count, and whether the retry limit's milliseconds have
  // passed on it since `startTicks`: each attempt also looks for keys,
  // which in a session is a link exchange far longer than its 1 ms wait.
  uint32_t BiosTicks();
  bool OutOfTime(uint32_t startTicks);
  bool LocalPrinterExists(int n);
  bool Controller() const { return state_.atController != 0 && controller_ != nullptr; }
  bool SessionActive() const { return controller_ != nullptr && controller_->SessionActive(); }
  pc::FarPtr PutName(std::string_view name);

  KeyReader& keys_;
  PromptLine& prompt_;
  FileServices& files_;
  Screen& screen_;
  pc::FarPtr workspace_;
  ControllerPrinter* controller_;
  PrintState state_{};
};

// Copies `text` into a state text field, cut to fit with its NUL.
void SetStateText(char (&field)[PrintState::kTextBytes], std::string_view text);
std::string_view StateText(const char (&field)[PrintState::kTextBytes]);

}  // namespace kv
