#include "pc/lines/tcp_line.h"

#include "host/net/posix_socket.h"

namespace pc {

TcpLine::TcpLine(host::Network* network)
    : ownNetwork_(network ? nullptr : std::make_unique<host::PosixNetwork>()),
      network_(network ? *network : *ownNetwork_) {}

TcpLine::~TcpLine() {
  SetClock(nullptr);
  if (socket_) socket_->Close();
}

void TcpLine::SetClock(Clock* clock) {
  if (clock_ && hangupEvent_) clock_->Cancel(hangupEvent_);
  hangupEvent_ = 0;
  clock_ = clock;
}

std::unique_ptr<TcpLine> TcpLine::Connecting(host::Network* network, std::string host, uint16_t port) {
  std::unique_ptr<TcpLine> line(new TcpLine(network));
  line->host_ = std::move(host);
  line->port_ = port;
  return line;
}

std::unique_ptr<TcpLine> TcpLine::Listening(host::Network* network, const host::ListenOptions& options,
                                            std::string* error) {
  std::unique_ptr<TcpLine> line(new TcpLine(network));
  std::string why;
  line->listener_ = line->network_.Listen(options, &why);
  if (!line->listener_) {
    if (error) *error = why.empty() ? "cannot listen on " + options.address : why;
    return nullptr;
  }
  return line;
}

bool TcpLine::connected() const { return socket_ && socket_->state() == host::StreamSocket::State::kOpen; }

LineStatus TcpLine::Status() const {
  LineStatus s;
  s.cts = s.dsr = s.dcd = connected();
  return s;
}

void TcpLine::Report() {
  const LineStatus s = Status();
  if (reportedOnce_ && s == reported_) return;
  reported_ = s;
  reportedOnce_ = true;
  if (endpoint_) endpoint_->SetStatus(s);
}

void TcpLine::Attach(SerialEndpoint* endpoint) {
  if (!endpoint && hangupEvent_) {
    // The UART went (a reset): nothing is left shifting out.
    clock_->Cancel(hangupEvent_);
    hangupEvent_ = 0;
    HangUp();
  }
  endpoint_ = endpoint;
  reportedOnce_ = false;
  Report();
}

void TcpLine::Transmit(uint8_t byte) {
  // Characters sent while the socket is still connecting are dropped too, not saved for later.
  if (!connected() || socket_->Write(&byte, 1) != 1) ++dropped_;
}

void TcpLine::SetControl(LineControl control) {
  const bool rose = control.dtr && !control_.dtr;
  const bool fell = !control.dtr && control_.dtr;
  control_ = control;
  if (rose && hangupEvent_) {
    clock_->Cancel(hangupEvent_);
    hangupEvent_ = 0;
  }
  if (fell && clock_) {
    // A character written just before DTR fell is still on its way out
    // of the UART: it reaches the other end before the line goes.
    hangupEvent_ = clock_->After(2 * kOscHz * 10 / rate_ + 1, [this] {
      hangupEvent_ = 0;
      if (socket_) socket_->Poll();  // what was written goes out first
      HangUp();
      Report();
    });
  } else if (fell) {
    HangUp();
  }
  if (rose && !listener_ && !socket_) Connect();
  Report();
}

std::string TcpLine::Trouble() const {
  if (lastError_.empty()) return {};
  return "cannot connect to " + host_ + ":" + std::to_string(port_) + ": " + lastError_;
}

void TcpLine::Connect() {
  lastError_.clear();
  socket_ = network_.Connect(host_, port_);
  // Polling at once lets a connect that has already completed show in the Report that SetControl
  // makes next.
  if (socket_) socket_->Poll();
}

void TcpLine::HangUp() {
  if (socket_) socket_->Close();
  socket_.reset();
  // Hanging up also discards characters the endpoint hasn't taken yet.
  pending_.clear();
}

void TcpLine::Deliver() {
  // Take from the socket only what fits, so a slow reader holds the far
  // end back through TCP instead of losing characters.
  while (socket_ && pending_.size() < kMaxPending && socket_->Available() > 0) {
    uint8_t buf[512];
    // With 4000 characters pending, at most 96 more are read.
    size_t want = kMaxPending - pending_.size();
    if (want > sizeof buf) want = sizeof buf;
    const size_t n = socket_->Read(buf, want);
    if (n == 0) break;
    pending_.insert(pending_.end(), buf, buf + n);
  }
  while (!pending_.empty() && endpoint_ && endpoint_->Receive(pending_.front())) pending_.pop_front();
}

void TcpLine::Poll() {
  if (listener_) {
    for (int i = 0; i < kAcceptsPerPoll; ++i) {
      std::unique_ptr<host::StreamSocket> caller = listener_->Accept();
      if (!caller) break;
      if (socket_) {
        // A null-modem cable has one other end.
        caller->Close();
        ++turnedAway_;
        continue;
      }
      socket_ = std::move(caller);
    }
  }
  if (socket_) {
    socket_->Poll();
    Deliver();
    using State = host::StreamSocket::State;
    const State st = socket_->state();
    if (st == State::kRefused || st == State::kFailed) {
      lastError_ = st == State::kRefused ? "connection refused" : "cannot connect";
      socket_.reset();
    } else if (st == State::kClosed && socket_->Available() == 0 && pending_.empty()) {
      // EOF: what the peer sent before it left has been delivered.
      socket_.reset();
    }
  }
  Report();
}

}  // namespace pc
