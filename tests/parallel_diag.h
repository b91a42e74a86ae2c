#pragma once
// The Parallel Port group: per printer port the data latch and status
// register, every value through the latch, and a wrap plug checked wire by
// wire. The port's control and data are given back afterwards, so printing
// still works.
#include <cstdint>
#include <functional>
#include <string>

#include "pc/core/ports.h"
#include "tests/test_runner.h"

namespace kv {

// Each test's outcome: 0 when every step holds. The wrap plug answers the
// number of the failing stage (1..4).
int ParallelRegisterCheck(pc::Ports& ports, uint16_t base, const std::function<void(uint32_t)>& waitMs);
int ParallelLatchCheck(pc::Ports& ports, uint16_t base, const std::function<void(uint32_t)>& waitMs);
int ParallelWrapCheck(pc::Ports& ports, uint16_t base);
// The message of a failing wrap-plug stage.
std::string WrapStageText(int stage);

class ParallelDiag {
 public:
  ParallelDiag(TestRunner& runner, pc::Ports& ports) : r_(runner), ports_(ports) {}
  void SetWait(std::function<void(uint32_t ms)> waitMs) { waitMs_ = std::move(waitMs); }
  // The group handler of group 5.
  void RunGroup();

 private:
  // False when the run is to stop.
  bool RunPort(int index, uint16_t base);

  TestRunner& r_;
  pc::Ports& ports_;
  std::function<void(uint32_t)> waitMs_;
};

}  // namespace kv
