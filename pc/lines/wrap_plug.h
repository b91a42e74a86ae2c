#pragma once
#include "pc/lines/serial_line.h"

namespace pc {

// The loop-back connector serial tests use: TX to RX, RTS to CTS, and DTR
// to DSR, DCD and RI. Every character comes straight back.
class WrapPlug final : public SerialLine {
 public:
  void Attach(SerialEndpoint* endpoint) override;
  void Transmit(uint8_t byte) override;
  void SetControl(LineControl control) override;

 private:
  LineStatus Status() const;

  SerialEndpoint* endpoint_ = nullptr;
  LineControl control_;
};

}  // namespace pc
