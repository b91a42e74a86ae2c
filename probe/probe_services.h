#pragma once
// The main program's services the probes, the inventory and the memory
// analysis use, behind an interface so their logic runs in tests without a
// main program. The live form goes through the service interrupt.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

class ProbeServices {
 public:
  virtual ~ProbeServices() = default;
  // ShowErrorLine.
  virtual void ShowErrorLine(std::string_view text) = 0;
  // "Gathering information about " + subject + "..." on the prompt line,
  // then the DOS idle call. Callers check showProgress first.
  virtual void Progress(std::string_view subject) = 0;
  // The UMA scan address as six hex digits at column 1 of the bottom screen
  // line (full-screen, prompt colour 1), then the DOS idle call.
  virtual void ScanAddress(uint32_t linear) = 0;
  // GetIdString: the main program's product id text.
  virtual std::string IdString() = 0;
};

// For tests and for runs that show nothing.
class SilentProbeServices : public ProbeServices {
 public:
  void ShowErrorLine(std::string_view text) override { lastError = std::string(text); }
  void Progress(std::string_view subject) override { lastProgress = std::string(subject); ++progressCalls; }
  void ScanAddress(uint32_t) override {}
  std::string IdString() override { return idString; }

  std::string lastError, lastProgress, idString = "RKV";
  int progressCalls = 0;
};

}  // namespace kv
