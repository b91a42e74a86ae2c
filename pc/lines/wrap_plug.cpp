#include "pc/lines/wrap_plug.h"

namespace pc {

LineStatus WrapPlug::Status() const {
  LineStatus s;
  s.cts = control_.rts;
  s.dsr = s.dcd = s.ri = control_.dtr;
  return s;
}

void WrapPlug::Attach(SerialEndpoint* endpoint) {
  endpoint_ = endpoint;
  if (endpoint_) endpoint_->SetStatus(Status());
}

void WrapPlug::Transmit(uint8_t byte) {
  // A break holds the line spacing: nothing readable comes back.
  if (endpoint_ && !control_.breakOn) endpoint_->Receive(byte);
}

void WrapPlug::SetControl(LineControl control) {
  control_ = control;
  if (endpoint_) endpoint_->SetStatus(Status());
}

}  // namespace pc
