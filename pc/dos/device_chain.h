#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace pc::dos {

inline constexpr uint16_t kDosBiosSeg = 0x0070;
inline constexpr uint16_t kAttrCharDevice = 0x8000;
inline constexpr uint16_t kAttrNul = 0x8004;
inline constexpr int kDeviceHeaderSize = 18;

// One device driver header as it sits in memory: far next (offset first),
// attribute, strategy and interrupt entry offsets, then 8 name bytes (for a
// block device: the unit count and 7 signature bytes).
struct DeviceHeader {
  FarPtr at;
  FarPtr next;
  uint16_t attribute = 0;
  uint16_t strategy = 0;
  uint16_t interrupt = 0;
  char name[8] = {};

  bool IsCharacter() const { return attribute & kAttrCharDevice; }
  bool IsLast() const { return next.off == 0xFFFF; }
  std::string Name() const;  // character devices: the name without blanks
  uint8_t Units() const { return uint8_t(name[0]); }
};

DeviceHeader ReadDeviceHeader(Memory& memory, FarPtr at);
void WriteDeviceHeader(Memory& memory, const DeviceHeader& header);

// What a walk of the chain found. A chain is good when it ends with offset
// FFFFh within the bound without visiting a header twice.
struct ChainWalk {
  std::vector<DeviceHeader> headers;  // in chain order, NUL first
  bool terminated = false;
  bool cyclic = false;  // a header came round again
};

// The device chain from the NUL device, read from machine memory on every
// call, so drivers a program links in are seen at once.
class DeviceChain {
 public:
  static constexpr int kMaxHeaders = 256;

  DeviceChain(Memory& memory, FarPtr nul) : memory_(memory), nul_(nul) {}

  // The NUL header as a program finds it: scanning segment 0070h upwards for
  // "NUL     " with attribute 8004h six bytes before the name.
  static std::optional<FarPtr> FindNul(Memory& memory);

  ChainWalk Walk() const;
  // A character device by name ("PRN", "CLOCK$", "lpt1"), as DOS looks a
  // file name up before it goes to the disk.
  std::optional<DeviceHeader> FindCharacterDevice(std::string_view name) const;
  // name8: a base name, blank padded or not; a trailing ':' is allowed.
  bool IsDeviceName(std::string_view name8) const {
    return FindCharacterDevice(name8).has_value();
  }

 private:
  Memory& memory_;
  FarPtr nul_;
};

// An installable driver as a DEVICE= line names it, e.g. "C:\DOS\HIMEM.SYS"
// or "ANSI.SYS /X". Well-known drivers get their usual header name and kind;
// any other file becomes a character device named after the file.
struct InstallableDriver {
  std::string fileName;    // base name without extension, upper case
  char headerName[8];      // blank padded; block devices: unused
  uint16_t attribute;
  uint8_t units;           // block devices
  uint16_t paras;          // resident size, header included
  std::string text;        // sign-on text kept in the resident image
};
InstallableDriver DescribeDriver(std::string_view deviceLine);

}  // namespace pc::dos
