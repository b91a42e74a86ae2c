#pragma once
#include <cstdint>

#include "pc/lines/serial_line.h"

namespace pc {

// Nothing plugged in: characters go nowhere and every status input is low.
class NullLine final : public SerialLine {
 public:
  void Attach(SerialEndpoint* endpoint) override;
  void Transmit(uint8_t) override { ++transmitted_; }
  void SetControl(LineControl control) override { control_ = control; }

  uint64_t transmitted() const { return transmitted_; }
  const LineControl& control() const { return control_; }

 private:
  uint64_t transmitted_ = 0;
  LineControl control_;
};

}  // namespace pc
