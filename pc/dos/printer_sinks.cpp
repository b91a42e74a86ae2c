/*
 * Carries printer bytes to the host, appended to a file or piped to a shell command, as a target
 * string asks. Both sinks wait for the first Put to open the file or start the command, and pass
 * bytes on at each line feed or form feed. A failure records its message through SetError and sets
 * failed_, after which Put drops what it is given. The command sink gathers bytes itself and
 * writes to the pipe's descriptor directly, past stdio, with SIGPIPE blocked around the write.
 */
#include "pc/dos/printer_sinks.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace pc::dos {
namespace {

constexpr size_t kPipeChunk = 4096;  // bytes gathered before a write to the command
constexpr int kMaxInterrupts = 100;  // EINTR retries of one write

bool LineEnd(uint8_t b) { return b == '\n' || b == '\f'; }

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Writes all of `data` to a pipe. A command that has exited closes its end;
// SIGPIPE is held back for this thread meanwhile, so that shows up as EPIPE
// here instead of ending the whole process.
bool WriteToPipe(int fd, const std::string& data, int* err) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  // A SIGPIPE that was waiting before this call is not ours to swallow, so it is noted here and
  // left pending below.
  const bool alreadyPending = sigismember(&pendingBefore, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  bool ok = true;
  size_t done = 0;
  int interrupts = 0;
  while (done < data.size()) {
    // A write may take only part of the data; done marks where the next one resumes.
    ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w >= 0) {
      done += size_t(w);
      continue;
    }
    // The counter is not reset when bytes go through, so the limit covers the whole of data: the
    // 100th interruption ends it with EINTR.
    if (errno == EINTR && ++interrupts < kMaxInterrupts) continue;
    *err = errno;
    ok = false;
    break;
  }
  if (!ok && *err == EPIPE && !alreadyPending) {
    // Our own SIGPIPE is still pending here and would be delivered as soon as the old mask
    // returns, so it is taken off first. The zero timeout keeps this from waiting.
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      const timespec zero{0, 0};
      sigtimedwait(&pipeSet, nullptr, &zero);
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

class FilePrinterSink : public PrinterSink {
 public:
  explicit FilePrinterSink(std::string path) : path_(std::move(path)) {}
  ~FilePrinterSink() override {
    // Closing also writes out a last line that had no line end.
    if (file_) std::fclose(file_);
  }

  void Put(uint8_t byte) override {
    if (failed_) return;
    if (!file_) {
      file_ = std::fopen(path_.c_str(), "ab");
      if (!file_) return Fail("cannot open for appending");
    }
    if (std::fputc(byte, file_) == EOF) return Fail("cannot write");
    if (LineEnd(byte)) Flush();
  }

  void Flush() override {
    if (file_ && !failed_ && std::fflush(file_) != 0) Fail("cannot write");
  }

 private:
  void Fail(const char* what) {
    SetError("printer file " + Quote(path_) + ": " + what + ": " + std::strerror(errno));
    failed_ = true;
  }

  std::string path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

class CommandPrinterSink : public PrinterSink {
 public:
  explicit CommandPrinterSink(std::string command) : command_(std::move(command)) {}
  ~CommandPrinterSink() override {
    // pending_ is unknown to stdio, so pclose alone would lose it.
    Flush();
    if (pipe_) pclose(pipe_);  // the command sees end of input; wait for it
  }

  void Put(uint8_t byte) override {
    if (failed_) return;
    if (!pipe_) {
      std::fflush(nullptr);  // nothing of ours buffered may end up in the child too
      pipe_ = popen(command_.c_str(), "w");
      if (!pipe_) return Fail("cannot start", errno);
    }
    pending_.push_back(char(byte));
    if (LineEnd(byte) || pending_.size() >= kPipeChunk) Flush();
  }

  void Flush() override {
    if (!pipe_ || failed_ || pending_.empty()) return;
    int err = 0;
    if (!WriteToPipe(fileno(pipe_), pending_, &err)) Fail("stopped taking output", err);
    pending_.clear();
  }

 private:
  void Fail(const char* what, int err) {
    SetError("printer command " + Quote(command_) + ": " + what + ": " + std::strerror(err));
    failed_ = true;
    pending_.clear();
  }

  std::string command_;
  std::FILE* pipe_ = nullptr;
  std::string pending_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<PrinterSink> MakePrinterSink(const std::string& target, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<PrinterSink> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  static constexpr std::string_view kFile = "file:", kCommand = "command:";
  if (target == "none") return std::make_unique<NullPrinterSink>();
  // rfind with position 0 can match only at the start, so this is a prefix test: file:x leaves the
  // path x.
  if (target.rfind(kFile, 0) == 0) {
    std::string path = target.substr(kFile.size());
    if (path.empty()) return fail("printer target " + Quote(target) + ": no file name after file:");
    return std::make_unique<FilePrinterSink>(std::move(path));
  }
  if (target.rfind(kCommand, 0) == 0) {
    std::string command = target.substr(kCommand.size());
    // Spaces and tabs alone count as no command; otherwise the text is passed on unchanged,
    // leading blanks included.
    if (command.find_first_not_of(" \t") == std::string::npos)
      return fail("printer target " + Quote(target) + ": no command after command:");
    return std::make_unique<CommandPrinterSink>(std::move(command));
  }
  return fail("unknown printer target " + Quote(target) + " (expected file:PATH, command:CMD or none)");
}

}  // namespace pc::dos
