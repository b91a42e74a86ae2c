#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "pc/core/clock.h"
#include "pc/lines/serial_line.h"

namespace pc {

// Two ends of a null-modem cable in memory, in virtual time: what one end
// transmits the other end's endpoint receives, and each end's RTS drives
// the other's CTS, its DTR the other's DSR and DCD. An end given a
// character time sends at most one character per that time (a UART paces
// itself and leaves it 0); the rest waits in a bounded queue.
class MemoryLinePair {
 public:
  static constexpr size_t kMaxQueued = 65536;

  class End final : public SerialLine {
   public:
    void Attach(SerialEndpoint* endpoint) override;
    void Transmit(uint8_t byte) override;
    void SetControl(LineControl control) override;

    // 0: each character arrives the moment it is transmitted.
    void SetCharTicks(Ticks ticks) { charTicks_ = ticks; }
    const LineControl& control() const { return control_; }
    size_t queued() const { return queue_.size(); }
    // Characters this end's transmissions lost: its queue full, or the
    // far endpoint refused them.
    uint64_t dropped() const { return dropped_; }
    uint64_t delivered() const { return delivered_; }

   private:
    friend class MemoryLinePair;
    void Pump();
    LineStatus StatusFromFar() const;

    MemoryLinePair* pair_ = nullptr;
    End* far_ = nullptr;
    SerialEndpoint* endpoint_ = nullptr;
    LineControl control_;
    Ticks charTicks_ = 0;
    Ticks nextSend_ = 0;
    std::deque<uint8_t> queue_;
    Clock::EventId event_ = 0;
    uint64_t dropped_ = 0, delivered_ = 0;
  };

  explicit MemoryLinePair(Clock& clock);
  ~MemoryLinePair();
  MemoryLinePair(const MemoryLinePair&) = delete;
  MemoryLinePair& operator=(const MemoryLinePair&) = delete;

  End& a() { return a_; }
  End& b() { return b_; }

 private:
  Clock& clock_;
  End a_, b_;
};

}  // namespace pc
