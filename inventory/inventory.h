#pragma once
// The start-up inventory: probes the machine and fills the inventory
// fields of the OverlayBlock (a host copy; the caller moves it). Every
// probe goes through MachineAccess, so the decisions can be checked on
// recorded machines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/records/overlay_block.h"
#include "pc/core/regs.h"
#include "probe/machine_access.h"
#include "probe/probe_services.h"
#include "sysinfo/libraries.h"

namespace kv {

inline constexpr size_t kComputerLibraryMax = kLibraryBlockSize;

// The computer-type library as the inventory reads it: the file's bytes, or
// false when it is missing, unreadable or larger than kComputerLibraryMax.
class LibrarySource {
 public:
  virtual ~LibrarySource() = default;
  virtual bool ReadComputerTypes(std::string* bytes) = 0;
};

// No library at all.
class NoLibrary final : public LibrarySource {
 public:
  bool ReadComputerTypes(std::string*) override { return false; }
};

// Bytes held by the caller (tests, the benchmark).
class BytesLibrary final : public LibrarySource {
 public:
  explicit BytesLibrary(std::string bytes) : bytes_(std::move(bytes)) {}
  bool ReadComputerTypes(std::string* bytes) override {
    if (bytes_.size() > kComputerLibraryMax) return false;
    *bytes = bytes_;
    return true;
  }
 private:
  std::string bytes_;
};

struct ComputerTypeRecord {
  std::string description;  // at most 30 characters
  std::string biosDate;     // at most 8 characters
  int16_t model = -1, submodel = -1, revision = -1;
};

// The first record for this model, submodel, revision and ROM date text
// (compared ignoring case), read as the library editor reads the file.
std::optional<ComputerTypeRecord> FindComputerType(std::string_view file, int model, int submodel,
                                                   int revision, std::string_view romDate);

// Memory of the caller's the probes need in the machine.
struct InventoryPlaces {
  pc::FarPtr ncb;  // 64 bytes for the NetBIOS presence check
};

// Zeroes the inventory fields (a second run after a program must not keep
// what the first found), then runs every step. Reads the control flags
// (allPorts, showProgress) of `block`.
void GatherInventory(MachineAccess& machine, ProbeServices& services, LibrarySource& library,
                     OverlayBlock& block, const InventoryPlaces& places);

// The processor code from the FLAGS, shift, string-repeat and prefetch
// answers.
uint8_t DetectProcessor(MachineAccess& machine);

}  // namespace kv
