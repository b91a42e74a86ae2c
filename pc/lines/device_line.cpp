/*
 * Connects an emulated serial port to a host terminal device. Bytes from the PC queue in out_ and
 * leave when the device accepts them; bytes from the device wait in pending_ until the endpoint
 * takes them. Poll has to be called regularly, because it retries unsent output, fetches input and
 * notices changes in the modem lines.
 */
#include "pc/lines/device_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {
namespace {
constexpr int kReadsPerPoll = 4;  // bounds one Poll's work
}

std::unique_ptr<DeviceLine> DeviceLine::Open(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return nullptr;
  };
  if (path.empty()) return fail("no device named");
  // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK
  // keeps reads and writes from stalling the caller.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot open: ") + std::strerror(errno));
  termios saved{};
  if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return fail("not a serial device");
  }
  termios raw = saved;
  ::cfmakeraw(&raw);
  // The UART's format is 8N1 on the host side; modem lines are ours to read.
  raw.c_cflag |= CREAD | CLOCAL;
  // With both at 0 a read returns at once with whatever is there, even nothing.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    // Copied before close, which may change errno.
    const std::string why = std::strerror(errno);
    ::close(fd);
    return fail("cannot set raw mode: " + why);
  }
  return std::unique_ptr<DeviceLine>(new DeviceLine(fd, saved));
}

DeviceLine::DeviceLine(int fd, const termios& saved) : fd_(fd), saved_(saved) {}

DeviceLine::~DeviceLine() {
  ::tcsetattr(fd_, TCSANOW, &saved_);
  ::close(fd_);
}

void DeviceLine::Attach(SerialEndpoint* endpoint) {
  endpoint_ = endpoint;
  // Forgetting the last status makes ReadStatus report to the new endpoint even if the lines have
  // not changed.
  statusKnown_ = false;
  ReadStatus();
}

void DeviceLine::Transmit(uint8_t byte) {
  // When the queue is full the new byte is dropped and counted; those already queued keep their
  // order.
  if (out_.size() >= kMaxOut) {
    ++dropped_;
    return;
  }
  out_.push_back(byte);
  Flush();
}

void DeviceLine::SetControl(LineControl control) {
  // A pty has no modem lines: these fail there and change nothing.
  int bits = TIOCM_DTR;
  ::ioctl(fd_, control.dtr ? TIOCMBIS : TIOCMBIC, &bits);
  bits = TIOCM_RTS;
  ::ioctl(fd_, control.rts ? TIOCMBIS : TIOCMBIC, &bits);
  ::ioctl(fd_, control.breakOn ? TIOCSBRK : TIOCCBRK);
}

void DeviceLine::Flush() {
  while (!out_.empty()) {
    uint8_t buf[512];
    size_t n = 0;
    for (; n < sizeof buf && n < out_.size(); ++n) buf[n] = out_[n];
    const ssize_t w = ::write(fd_, buf, n);
    if (w <= 0) return;  // full (EAGAIN) or gone; tried again next time
    // A write may take only part of the buffer, so just the accepted bytes leave the queue.
    out_.erase(out_.begin(), out_.begin() + w);
  }
}

void DeviceLine::ReadStatus() {
  LineStatus s;
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) == 0) {
    s.cts = bits & TIOCM_CTS;
    s.dsr = bits & TIOCM_DSR;
    s.ri = bits & TIOCM_RI;
    s.dcd = bits & TIOCM_CD;
  } else {
    // Without modem lines to read, the far side is reported as present and ready, so software
    // waiting for CTS or DSR can go on.
    s.cts = s.dsr = s.dcd = true;
  }
  if (statusKnown_ && s == status_) return;
  status_ = s;
  statusKnown_ = true;
  if (endpoint_) endpoint_->SetStatus(s);
}

// Reads at most 4 * 512 = 2048 bytes per call and never fills pending_ beyond kMaxPending. A byte
// the endpoint refuses stays at the front and is offered again on the next call.
void DeviceLine::Poll() {
  Flush();
  for (int i = 0; i < kReadsPerPoll && pending_.size() < kMaxPending; ++i) {
    uint8_t buf[512];
    size_t want = kMaxPending - pending_.size();
    if (want > sizeof buf) want = sizeof buf;
    const ssize_t r = ::read(fd_, buf, want);
    if (r <= 0) break;  // nothing waiting, or the far side of a pty closed (EIO)
    pending_.insert(pending_.end(), buf, buf + r);
  }
  while (!pending_.empty() && endpoint_ && endpoint_->Receive(pending_.front())) pending_.pop_front();
  ReadStatus();
}

}  // namespace pc
