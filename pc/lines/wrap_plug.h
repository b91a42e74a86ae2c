#pragma once
#include <optional>
#include <string_view>

#include "pc/lines/serial_line.h"

namespace pc {

// The loop-back connector serial tests use: TX to RX, RTS to CTS, and DTR
// to DSR, DCD and RI. Every character comes straight back.
class WrapPlug final : public SerialLine {
 public:
  // Each wire, named by the input it drives; an open wire leaves its
  // input inactive (RX marking: nothing arrives).
  enum class Wire : uint8_t { kRx, kCts, kDsr, kDcd, kRi };
  static std::optional<Wire> WireNamed(std::string_view name);  // "rx", "cts", ...
  void SetWireOpen(Wire wire, bool open = true);

  void Attach(SerialEndpoint* endpoint) override;
  void Transmit(uint8_t byte) override;
  void SetControl(LineControl control) override;

 private:
  LineStatus Status() const;

  SerialEndpoint* endpoint_ = nullptr;
  LineControl control_;
  uint8_t open_ = 0;  // bit per Wire
};

}  // namespace pc
