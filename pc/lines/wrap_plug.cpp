/*
 * Feeds a port's own outputs back to its endpoint. Each change of control, wire or endpoint
 * recomputes the status from control_ and open_ and pushes it at once, while characters return
 * from within Transmit.
 */
#include "pc/lines/wrap_plug.h"

namespace pc {

namespace {
// The enum's order gives the bit: kRx is 0x01, kCts 0x02, up to kRi at 0x10.
constexpr uint8_t Bit(WrapPlug::Wire w) { return uint8_t(1u << unsigned(w)); }
}  // namespace

// Matches exact lower-case names; anything else gives nullopt.
std::optional<WrapPlug::Wire> WrapPlug::WireNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, Wire> kNames[] = {
      {"rx", Wire::kRx}, {"cts", Wire::kCts}, {"dsr", Wire::kDsr}, {"dcd", Wire::kDcd}, {"ri", Wire::kRi}};
  for (const auto& [n, w] : kNames)
    if (n == name) return w;
  return std::nullopt;
}

void WrapPlug::SetWireOpen(Wire wire, bool open) {
  // Other wires keep their state, so opening "cts" and then "ri" leaves open_ at 0x12.
  open_ = open ? uint8_t(open_ | Bit(wire)) : uint8_t(open_ & ~Bit(wire));
  if (endpoint_) endpoint_->SetStatus(Status());
}

LineStatus WrapPlug::Status() const {
  LineStatus s;
  s.cts = control_.rts && !(open_ & Bit(Wire::kCts));
  s.dsr = control_.dtr && !(open_ & Bit(Wire::kDsr));
  s.dcd = control_.dtr && !(open_ & Bit(Wire::kDcd));
  s.ri = control_.dtr && !(open_ & Bit(Wire::kRi));
  return s;
}

void WrapPlug::Attach(SerialEndpoint* endpoint) {
  endpoint_ = endpoint;
  if (endpoint_) endpoint_->SetStatus(Status());
}

void WrapPlug::Transmit(uint8_t byte) {
  // A break holds the line spacing: nothing readable comes back.
  if (endpoint_ && !control_.breakOn && !(open_ & Bit(Wire::kRx))) endpoint_->Receive(byte);
}

void WrapPlug::SetControl(LineControl control) {
  control_ = control;
  if (endpoint_) endpoint_->SetStatus(Status());
}

}  // namespace pc
