#include "pc/devices/speaker.h"

namespace pc {

Speaker::Speaker(Pit& pit, Clock& clock) : pit_(pit), clock_(clock) {
  pit_.SetChannel2Listener([this] { Update(); });
}

Speaker::~Speaker() { pit_.SetChannel2Listener(nullptr); }

void Speaker::SetPort61(bool gate, bool data) {
  gate_ = gate;
  data_ = data;
  Update();
}

void Speaker::Update() {
  // Only a square wave with the gate open and the data bit set is a tone.
  const bool on = gate_ && data_ && pit_.Mode(2) == 3;
  const uint16_t div = pit_.Divisor(2);
  const double hz = double(kOscHz) / 12.0 / (div ? double(div) : 65536.0);
  if (sounding_ && (!on || hz != hz_)) {
    if (tones_.size() >= kMaxTones) tones_.erase(tones_.begin());
    tones_.push_back(Tone{start_, clock_.Now(), hz_});
    sounding_ = false;
  }
  if (on && !sounding_) {
    sounding_ = true;
    hz_ = hz;
    start_ = clock_.Now();
  }
}

}  // namespace pc
