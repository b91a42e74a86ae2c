/*
 * Gives a newly attached endpoint its one status report, all inputs low.
 */
#include "pc/lines/null_line.h"

namespace pc {

void NullLine::Attach(SerialEndpoint* endpoint) {
  if (endpoint) endpoint->SetStatus(LineStatus{});
}

}  // namespace pc
