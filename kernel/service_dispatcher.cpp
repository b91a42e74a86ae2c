#include "kernel/service_dispatcher.h"

namespace kv {

ServiceDispatcher::ServiceDispatcher(pc::Cpu& cpu, ServiceContext& context, pc::FarPtr stubAt)
    : cpu_(cpu), context_(context), owner_(cpu.NewOwner()) {
  entry_ = cpu_.InstallStub(stubAt, [this](pc::Regs& r) { Dispatch(r); }, owner_);
}

ServiceDispatcher::~ServiceDispatcher() { cpu_.RemoveOwner(owner_); }

void ServiceDispatcher::Dispatch(pc::Regs& r) {
  const uint8_t number = r.Ah();
  // Past the table, and until a service is wired, nothing changes: not
  // even AH of an 8-bit result.
  if (number >= kServiceCount || table_.state(number) != ServiceState::kWired) return;
  // The service works on a copy, so whatever else it does with the
  // registers, the caller gets back only the fields it returns.
  pc::Regs work = r;
  table_.Run(number, work, context_);
  PlaceResults(ResultsOf(number), work, r);
}

ServiceHook::ServiceHook(ServiceDispatcher& dispatcher)
    : cpu_(dispatcher.cpu()), saved_(cpu_.GetVector(kServiceVector)) {
  cpu_.SetVector(kServiceVector, dispatcher.entry());
}

ServiceHook::~ServiceHook() { cpu_.SetVector(kServiceVector, saved_); }

}  // namespace kv
