/*
 * Carries bytes between two in-memory ends on a virtual clock. Transmit queues a byte and Pump
 * drains the queue, sending at once or booking a clock event for the next free slot. A control
 * change on one end is turned into status for the endpoint on the other.
 */
#include "pc/lines/memory_line.h"

namespace pc {

MemoryLinePair::MemoryLinePair(Clock& clock) : clock_(clock) {
  a_.pair_ = b_.pair_ = this;
  a_.far_ = &b_;
  b_.far_ = &a_;
}

// A booked event captures its End, so it must be cancelled before the ends go away.
MemoryLinePair::~MemoryLinePair() {
  for (End* e : {&a_, &b_})
    if (e->event_) clock_.Cancel(e->event_);
}

LineStatus MemoryLinePair::End::StatusFromFar() const {
  LineStatus s;
  s.cts = far_->control_.rts;
  s.dsr = s.dcd = far_->control_.dtr;
  return s;
}

void MemoryLinePair::End::Attach(SerialEndpoint* endpoint) {
  endpoint_ = endpoint;
  if (endpoint_) endpoint_->SetStatus(StatusFromFar());
}

void MemoryLinePair::End::SetControl(LineControl control) {
  control_ = control;
  if (far_->endpoint_) far_->endpoint_->SetStatus(far_->StatusFromFar());
}

void MemoryLinePair::End::Transmit(uint8_t byte) {
  if (queue_.size() >= kMaxQueued) {
    ++dropped_;
    return;
  }
  queue_.push_back(byte);
  // With an event booked, that event will drain the queue, so no second one is needed.
  if (!event_) Pump();
}

void MemoryLinePair::End::Pump() {
  Clock& clock = pair_->clock_;
  while (!queue_.empty()) {
    if (clock.Now() < nextSend_) {
      event_ = clock.At(nextSend_, [this] {
        event_ = 0;
        Pump();
      });
      return;
    }
    const uint8_t b = queue_.front();
    queue_.pop_front();
    // With charTicks_ 10 and a byte sent at 100, the next waits until 110.
    nextSend_ = clock.Now() + charTicks_;
    // A break holds the line spacing; nobody listening loses it too.
    if (control_.breakOn || !far_->endpoint_ || !far_->endpoint_->Receive(b))
      ++dropped_;
    else
      ++delivered_;
  }
}

}  // namespace pc
