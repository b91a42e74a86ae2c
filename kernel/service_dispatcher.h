#pragma once
// Interrupt FEh: the overlays' requests to the main program. The handler
// stub is installed once in the main program's memory; the vector points at
// it only while a child runs (ServiceHook), and a child started by a
// service is served by the same dispatcher through a nested hook.
#include <cstdint>

#include "kernel/service_table.h"
#include "pc/core/cpu.h"
#include "pc/core/regs.h"

namespace kv {

inline constexpr uint8_t kServiceVector = 0xFE;

class ServiceDispatcher {
 public:
  // `stubAt`: pc::Cpu::kStubSize bytes of the main program's memory.
  ServiceDispatcher(pc::Cpu& cpu, ServiceContext& context, pc::FarPtr stubAt);
  ~ServiceDispatcher();
  ServiceDispatcher(const ServiceDispatcher&) = delete;
  ServiceDispatcher& operator=(const ServiceDispatcher&) = delete;

  pc::Cpu& cpu() { return cpu_; }
  ServiceTable& table() { return table_; }
  ServiceContext& context() { return context_; }
  pc::FarPtr entry() const { return entry_; }

  // The body of INT FEh: AH picks the service; 133 and above come back
  // untouched; otherwise only the service's result fields change.
  void Dispatch(pc::Regs& r);

 private:
  pc::Cpu& cpu_;
  ServiceContext& context_;
  ServiceTable table_;
  uint32_t owner_;
  pc::FarPtr entry_;
};

// Points vector FEh at the dispatcher for the lifetime of a child, and
// puts back the vector it found when the child has ended.
class ServiceHook {
 public:
  explicit ServiceHook(ServiceDispatcher& dispatcher);
  ~ServiceHook();
  ServiceHook(const ServiceHook&) = delete;
  ServiceHook& operator=(const ServiceHook&) = delete;

 private:
  pc::Cpu& cpu_;
  pc::FarPtr saved_;
};

}  // namespace kv
