#pragma once
// The Processor and Coprocessor benchmark screens: each item as a running
// average and a bar against the AT reference, logged when the user leaves.
#include <cstdint>
#include <string>

#include "overlay/client/service_client.h"
#include "overlay/log/log_writer.h"
#include "utilities/bench_timing.h"

namespace kv {

inline constexpr char kNoCoprocessor[] = "This computer has no math coprocessor";

std::string ProcessorName(uint8_t cpuType);
std::string CoprocessorName(uint8_t fpuType);

class BenchScreens {
 public:
  static constexpr int kCycleLimit = 100000;  // measurement cycles before a screen gives up

  // `log` may be null (nothing is logged).
  BenchScreens(ServiceClient& client, MachineAccess& machine, uint8_t cpuType, uint8_t fpuType, LogWriter* log)
      : c_(client), bench_{machine, cpuType}, fpuType_(fpuType), log_(log) {}

  void Processor(int column);
  void Coprocessor(int column);

  std::string Label(int item) const;
  void ShowBenchItem(int row, int item, bool toLog);
  const BenchResults& results() const { return r_; }

 private:
  void SetLayout(int row, int first, int count) { layout_ = {row, first, count}; }
  void IndexGraph();
  void Log(int item);

  struct Layout {
    int row = 0, first = 0, count = 0;
  };
  ServiceClient& c_;
  BenchMachine bench_;
  uint8_t fpuType_;
  LogWriter* log_;
  BenchResults r_;
  Layout layout_;
};

}  // namespace kv
