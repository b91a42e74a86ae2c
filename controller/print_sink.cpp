/*
 * Stores print jobs as files under the spool directory, with at most one job open at a time. Open
 * ends the previous job, checks the quota and sets fd_; Data writes to it and keeps the byte
 * counts; EndJob closes it and may start the print command, while Cancel drops it. Tick has to be
 * called repeatedly: it ends idle printer jobs, remembers the printer so that later data opens a
 * new job, and collects finished commands.
 */
#include "controller/print_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace ctl {
namespace {

constexpr int kMaxJobNumber = 9999;
constexpr size_t kMaxRunningCommands = 16;
// Far more than the jobs of any session; the count stops at it.
constexpr size_t kMaxSpoolEntries = 100000;

// Opens only a regular file: never follows a link, never waits on a FIFO
// or a device that has its name. -1 otherwise.
int OpenRegular(int dirFd, const std::string& name, int flags) {
  const int fd = ::openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which may change errno; OpenPrinterJob reads it to tell a taken name
    // from other failures.
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Starting size of a job, so that an appended file counts what it already holds towards
// maxFileBytes.
uint64_t FileBytes(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

}  // namespace

PrintSink::PrintSink(PrintSinkOptions options) : options_(std::move(options)) {}

// Ending the job may start a print command, and Reap does not block, so commands can outlive this
// object unless WaitForCommands is called first.
PrintSink::~PrintSink() {
  EndJob();
  Reap();
}

bool PrintSink::OpenSpool() {
  if (spool_.valid()) return true;
  std::error_code ec;
  // An error here is not reported by itself; the open below decides, and its errno goes into the
  // message.
  std::filesystem::create_directories(options_.spool, ec);
  spool_ = DirHandle(::open(options_.spool.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!spool_.valid()) error_ = "cannot open the spool " + options_.spool + ": " + std::strerror(errno);
  return spool_.valid();
}

// Walks the whole tree. symlink_status looks at a link itself, so its target adds nothing; entries
// that cannot be read are skipped, and an error in the walk ends it with the total so far.
uint64_t PrintSink::SpoolBytes() const {
  namespace fs = std::filesystem;
  uint64_t total = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(options_.spool, fs::directory_options::skip_permission_denied, ec);
  for (size_t n = 0; !ec && it != fs::recursive_directory_iterator() && n < kMaxSpoolEntries; it.increment(ec), ++n) {
    std::error_code sec;
    const fs::file_status st = it->symlink_status(sec);
    if (!sec && fs::is_regular_file(st)) {
      const auto size = it->file_size(sec);
      if (!sec) total += size;
    }
  }
  return total;
}

bool PrintSink::SpoolFull() {
  // Counted from disk again, so files added or removed outside this class since the last count are
  // noticed.
  spoolBytes_ = SpoolBytes();
  if (spoolBytes_ < options_.quotaBytes) return false;
  lastEvent_ = "The spool is full (" + std::to_string(options_.quotaBytes) + " bytes): print job refused";
  return true;
}

uint8_t PrintSink::FileExists(const std::optional<std::string>& name) {
  if (!name || !OpenSpool()) return 0;
  const auto parsed = ParseDosPath(*name, true, false);
  if (!parsed.path) return 0;
  const DirHandle dir = OpenDosDir(spool_.fd(), *parsed.path);
  if (!dir.valid()) return 0;
  const auto e = FindDosFile(dir.fd(), parsed.path->name);
  // A directory of that name cannot take a job, so it answers like an invalid name.
  if (e && e->directory) return 0;
  return e ? 2 : 1;
}

uint8_t PrintSink::Open(uint8_t printer, bool append, const std::optional<std::string>& name) {
  // Must precede the rest: a descriptor still in fd_ would be lost for a file job, and would keep
  // OpenPrinterJob from opening a new file.
  EndJob();
  idleEndedPrinter_ = 0;
  const uint8_t failed = printer == 0 ? 0 : kPrinterFailed;
  if (printer > 3 || !OpenSpool()) {
    lastEvent_ = "Print job refused";
    return failed;
  }
  // Checked before any open, so a refused job neither creates a file nor truncates an existing
  // one.
  if (SpoolFull()) return printer == 0 ? failed : kPrinterOutOfPaper;
  std::string host, shown;
  int dirFd = spool_.fd();
  DirHandle dir;
  int flags = O_WRONLY | O_CREAT;
  if (printer == 0) {
    const auto parsed = name ? ParseDosPath(*name, true, false) : ParsedPath{};
    if (!parsed.path) {
      lastEvent_ = "Refused the print file " + (name ? name->substr(0, kMaxDosPath) : std::string("(too long)"));
      return failed;
    }
    std::string rel;
    dir = OpenDosDir(spool_.fd(), *parsed.path, &rel);
    if (!dir.valid()) {
      lastEvent_ = "No spool directory " + parsed.path->DirText();
      return failed;
    }
    dirFd = dir.fd();
    host = parsed.path->name;
    if (const auto e = FindDosFile(dirFd, parsed.path->name)) {
      if (e->directory) return failed;
      // Appending needs no permission; only replacing an existing file depends on allowOverwrite.
      if (!append && !options_.allowOverwrite) {
        lastEvent_ = OverwriteRefused(parsed.path->Text());
        return failed;
      }
      host = e->hostName;
    }
    flags |= append ? O_APPEND : O_TRUNC;
    fd_ = OpenRegular(dirFd, host, flags);
    jobHostPath_ = options_.spool + "/" + rel + host;
    shown = parsed.path->Text();
  } else if (OpenPrinterJob(printer)) {
    // OpenPrinterJob has done its own bookkeeping; going on to the code below would count the job
    // twice.
    return kPrinterReady;
  } else {
    shown = "LPT" + std::to_string(printer);
  }
  if (fd_ < 0) {
    lastEvent_ = "Cannot open the print job for " + shown;
    return failed;
  }
  jobBytes_ = FileBytes(fd_);
  // Counted again because O_TRUNC may just have freed the space of an overwritten file.
  spoolBytes_ = SpoolBytes();
  printer_ = printer;
  lastJobPath_ = jobHostPath_;
  ++jobs_;
  lastEvent_ = "Printing to " + shown;
  return kPrinterReady;
}

bool PrintSink::OpenPrinterJob(uint8_t printer) {
  // A fresh file per printer job; these names are not 8.3, so the Remote
  // can neither see nor name them.
  std::string host;
  // O_EXCL fails on a taken name, so the lowest free number wins: with 0001 and 0002 present, LPT1
  // gets LPT1-0003.prn. An error other than EEXIST ends the search, as another number would not
  // help.
  for (int n = 1; n <= kMaxJobNumber && fd_ < 0; ++n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "LPT%d-%04d.prn", int(printer), n);
    host = buf;
    fd_ = OpenRegular(spool_.fd(), host, O_WRONLY | O_CREAT | O_EXCL);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) return false;
  jobBytes_ = 0;
  jobHostPath_ = lastJobPath_ = options_.spool + "/" + host;
  printer_ = printer;
  ++jobs_;
  // Makes the next Tick restart the idle time, so a new job is not measured from older activity.
  ++activity_;
  lastEvent_ = "Printing to LPT" + std::to_string(printer);
  return true;
}

uint8_t PrintSink::Data(std::span<const uint8_t> bytes) {
  // Tick closed this printer's job, and the data comes without a new Open, so a fresh file is
  // opened here.
  if (fd_ < 0 && idleEndedPrinter_ != 0) {
    const uint8_t printer = idleEndedPrinter_;
    idleEndedPrinter_ = 0;
    if (SpoolFull()) {
      idleEndedPrinter_ = printer;  // the next data may find room
      return kPrinterOutOfPaper;
    }
    OpenPrinterJob(printer);
  }
  if (fd_ < 0) return kPrinterFailed;
  // A file job's failure is 0; a printer's, its status bits.
  const uint8_t failed = printer_ == 0 ? 0 : kPrinterFailed;
  if (bytes.size() > kMaxPrintData) return failed;
  // Tested for the whole block before writing, so a refused block leaves nothing in the file.
  // Reaching a limit exactly is allowed: with 100 bytes left, 100 pass and 101 do not.
  if (jobBytes_ + bytes.size() > options_.maxFileBytes || spoolBytes_ + bytes.size() > options_.quotaBytes) {
    lastEvent_ = jobBytes_ + bytes.size() > options_.maxFileBytes
                     ? "The print job passed the limit of " + std::to_string(options_.maxFileBytes) + " bytes"
                     : "The spool is full (" + std::to_string(options_.quotaBytes) + " bytes)";
    return printer_ == 0 ? 0 : kPrinterOutOfPaper;
  }
  ++activity_;
  // write may take only part of the block. The counters grow by what was really written, so they
  // stay right if a later write fails.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      lastEvent_ = "Error writing the print job";
      return failed;
    }
    done += size_t(n);
    jobBytes_ += uint64_t(n);
    spoolBytes_ += uint64_t(n);
  }
  return kPrinterReady;
}

uint8_t PrintSink::Cancel() {
  // Later data must not reopen a printer whose job had ended idle.
  idleEndedPrinter_ = 0;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    // An abandoned printer job is not printed; a file keeps what it got.
    if (printer_ != 0) ::unlink(jobHostPath_.c_str());
    lastEvent_ = "Print job cancelled";
  }
  return kPrinterReady;
}

void PrintSink::EndJob() {
  idleEndedPrinter_ = 0;
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  lastEvent_ = "Printed to " + jobHostPath_;
  // Runs after the close, so the command reads the finished job. File jobs are only stored.
  if (printer_ != 0 && !options_.printCommand.empty()) RunCommand(jobHostPath_);
}

void PrintSink::RunCommand(const std::string& path) {
  // Frees the slots of finished commands before the limit is tested.
  Reap();
  if (commands_.size() >= kMaxRunningCommands) {
    lastEvent_ = "Too many print commands running; job kept in " + path;
    return;
  }
  // The child gets the job as standard input, so its path never enters the shell's command line.
  // dup2 clears close-on-exec on the copy only.
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, STDIN_FILENO);
    ::execl("/bin/sh", "sh", "-c", options_.printCommand.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in);
  if (pid > 0) commands_.push_back(pid);
  else lastEvent_ = "Cannot start the print command";
}

// Idle time runs from the Tick that noticed the last activity: seen at 5000 with a limit of 10000,
// the job ends at the first Tick from 15000 on.
void PrintSink::Tick(uint64_t now) {
  if (activity_ != seenActivity_) {
    seenActivity_ = activity_;
    lastActive_ = now;
  } else if (fd_ >= 0 && printer_ != 0 && now - lastActive_ >= options_.printerIdleMs) {
    const uint8_t printer = printer_;
    EndJob();
    // Set after EndJob, which clears it.
    idleEndedPrinter_ = printer;
  }
  Reap();
}

void PrintSink::Reap() {
  std::erase_if(commands_, [](pid_t pid) {
    int status = 0;
    // Zero means still running. A collected pid must go, since the system may reuse it; an error
    // drops it too.
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

void PrintSink::WaitForCommands() {
  for (pid_t pid : commands_) {
    int status = 0;
    // Blocks until the command exits, and waits again when a signal interrupts.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  commands_.clear();
}

}  // namespace ctl
