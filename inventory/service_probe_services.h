#pragma once
// The live forms of the inventory's outside help: the main program's
// services through the service interrupt, and the computer-type library
// read through the main program's file services.
#include <cstdint>
#include <string>
#include <string_view>

#include "inventory/inventory.h"
#include "overlay/client/service_client.h"
#include "probe/probe_services.h"

namespace kv {

// `client` needs its text area: every text goes through it.
class ServiceProbeServices final : public ProbeServices {
 public:
  explicit ServiceProbeServices(ServiceClient& client) : c_(client) {}
  void ShowErrorLine(std::string_view text) override;
  void Progress(std::string_view subject) override;
  void ScanAddress(uint32_t linear) override;
  std::string IdString() override;

 private:
  // The DOS idle call lets a Controller session see the change at once.
  void Idle();
  ServiceClient& c_;
};

// Reads MLIB.SPL from the program directory into `buffer` (at least
// kComputerLibraryMax bytes of the overlay's memory).
class ServiceLibrarySource final : public LibrarySource {
 public:
  ServiceLibrarySource(ServiceClient& client, std::string programDirectory, pc::FarPtr buffer)
      : c_(client), directory_(std::move(programDirectory)), buffer_(buffer) {}
  bool ReadComputerTypes(std::string* bytes) override;
  // Directory with a trailing "\", "MLIB.SPL", all upper case.
  static std::string FileName(std::string_view programDirectory);

 private:
  ServiceClient& c_;
  std::string directory_;
  pc::FarPtr buffer_;
};

}  // namespace kv
