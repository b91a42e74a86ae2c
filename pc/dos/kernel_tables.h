#pragma once
#include <cstdint>
#include <string_view>

#include "pc/core/regs.h"

namespace pc::dos {

// What an open file looks like in the system file table. The kernel tables
// encode it at the offsets of the running DOS version.
struct SftInfo {
  uint16_t handleCount = 0;  // references from job file tables
  uint16_t openMode = 0;     // access and sharing bits as given to 3Dh
  uint8_t attribute = 0;
  uint16_t deviceInfo = 0;   // bits 0-5 drive (files) or device bits (bit 7 set)
  uint16_t time = 0, date = 0;  // DOS packed
  uint32_t size = 0;
  uint32_t position = 0;
  char name[11] = {};        // FCB form: 8 + 3, blank padded, upper case
  uint16_t ownerPsp = 0;
};

// The kernel's tables in machine memory, laid out for the DOS version: the
// list of lists, device chain, SFTs, buffers, CDS. Other parts of DOS keep
// them current through this interface.
class KernelTables {
 public:
  virtual ~KernelTables() = default;
  virtual FarPtr ListOfLists() const = 0;
  virtual uint16_t FirstMcb() const = 0;
  virtual int SftCount() const = 0;  // entries over all SFT blocks
  virtual FarPtr SftEntry(int index) const = 0;
  virtual void WriteSftEntry(int index, const SftInfo& info) = 0;
  virtual void ClearSftEntry(int index) = 0;
  virtual int LastDrive() const = 0;  // drives the CDS has room for
  // CDS current path for a drive (0 = A:), e.g. "C:\\RKV".
  virtual void SetCurrentDirectory(int drive, std::string_view path) = 0;
  virtual void SetDriveValid(int drive, bool valid) = 0;
};

}  // namespace pc::dos
