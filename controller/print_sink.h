#pragma once
// Where the Remote's print jobs for the Controller go: each job is a file
// in the spool directory (printer jobs under a fresh name, file jobs under
// the name the Remote gave, confined to the spool). A printer job can then
// be handed to a host print command the user named.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "controller/file_service.h"

namespace ctl {

inline constexpr uint8_t kPrinterReady = 0x90;
// Printer status for a job that cannot be written: "not selected", I/O error.
inline constexpr uint8_t kPrinterFailed = 0x08;
// For a printer job past the limits: selected, out of paper.
inline constexpr uint8_t kPrinterOutOfPaper = 0x30;
inline constexpr size_t kMaxPrintData = 251;

struct PrintSinkOptions {
  std::string spool = "spool";
  std::string printCommand;  // run by the shell with the job on its input
  bool allowOverwrite = false;
  // A printer job with no data for this long is finished, so it prints
  // while the Remote goes on; more data continues in a fresh job.
  uint64_t printerIdleMs = 10000;
  // A job's file, and all files in the spool together, grow no larger.
  uint64_t maxFileBytes = kDefaultMaxFileBytes;
  uint64_t quotaBytes = kDefaultSpoolQuotaBytes;
};

class PrintSink {
 public:
  explicit PrintSink(PrintSinkOptions options);
  ~PrintSink();

  // printer 0: a file job named `name`; 1..3 LPT1..LPT3. append: add to an
  // existing file. Returns the print status (ready, or a failure; a file
  // job fails with 0).
  uint8_t Open(uint8_t printer, bool append, const std::optional<std::string>& name);
  uint8_t Data(std::span<const uint8_t> bytes);
  uint8_t Cancel();
  // No close command exists: the job ends with the next open, a cancel, the
  // end of a transfer dialog or of the session.
  void EndJob();
  // 0 invalid name, 1 no such file, 2 it exists; for file jobs.
  uint8_t FileExists(const std::optional<std::string>& name);

  // Time passing (milliseconds): idle printer jobs end, print commands
  // that have finished are collected.
  void Tick(uint64_t now);
  void Reap();
  // Waits for every print command (at shutdown; tests).
  void WaitForCommands();

  size_t jobs() const { return jobs_; }
  // Host path of the current or last job's file.
  const std::string& lastJobPath() const { return lastJobPath_; }
  const std::string& lastEvent() const { return lastEvent_; }
  const std::string& error() const { return error_; }

 private:
  bool OpenSpool();
  bool OpenPrinterJob(uint8_t printer);
  uint64_t SpoolBytes() const;
  bool SpoolFull();
  void RunCommand(const std::string& path);

  PrintSinkOptions options_;
  DirHandle spool_;
  int fd_ = -1;
  uint8_t printer_ = 0;
  uint64_t jobBytes_ = 0;    // the open job's file
  uint64_t spoolBytes_ = 0;  // the spool's files, the job's included
  std::string jobHostPath_;
  std::string lastJobPath_;
  std::string lastEvent_;
  std::string error_;
  size_t jobs_ = 0;
  uint64_t activity_ = 0, seenActivity_ = 0, lastActive_ = 0;
  uint8_t idleEndedPrinter_ = 0;  // data for it continues in a new job
  std::vector<pid_t> commands_;
};

}  // namespace ctl
