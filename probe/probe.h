#pragma once
// The hardware and DOS probe helpers shared by the inventory, the memory
// analysis, the Config views and the tests overlay: the device-driver
// chain, copyright notices in ROM and driver memory, MCBs and their owners,
// environment strings, the EMS and XMS drivers, the extended BIOS data area
// and the CMOS. Every chain walk is capped and stops at a revisit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/records/memory_map.h"
#include "probe/machine_access.h"
#include "probe/probe_services.h"

namespace kv {

// Longest chain or table walk; a real chain is far shorter.
inline constexpr int kChainLimit = 512;
// Room for "FILENAME.EXT" and the NUL.
inline constexpr size_t kOwnerNameMin = 13;
// Copyright texts hold up to 95 characters.
inline constexpr size_t kNoticeMax = 95;

// One position in the device-driver chain.
struct DeviceInfo {
  uint16_t segment = 0, offset = 0;
  uint16_t nextSegment = 0, nextOffset = 0;
  uint16_t attribute = 0;
  uint16_t strategy = 0;
  uint16_t interrupt = 0;
  char name[9] = {};
  uint8_t units = 0;       // block devices
  uint8_t firstDrive = 0;  // block devices, zero-based
  bool IsCharacter() const { return attribute & 0x8000; }
  uint32_t Linear() const { return (uint32_t(segment) << 4) + offset; }
};

struct McbInfo {
  char signature = 0;
  uint16_t owner = 0;
  uint32_t size = 0;  // bytes, header included
};

class Probe {
 public:
  Probe(MachineAccess& machine, ProbeServices& services) : m_(machine), services_(services) {}
  // A page-map handle still kept is released: an EMS handle must not
  // outlive the program that took it.
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // The records the helpers consult: DOS kind and first MCB (MemoryMap),
  // manager, state and physical page count (EmsInfo), entry point
  // (XmsInfo). Null records read as zero.
  void UseRecords(const MemoryMap* map, const EmsInfo* ems, const XmsInfo* xms) {
    map_ = map;
    ems_ = ems;
    xms_ = xms;
  }
  MachineAccess& machine() { return m_; }

  // --- device chain ---
  int findFirstDevice(DeviceInfo& info);
  int nextDevice(DeviceInfo& info);
  int deviceAt(int n, DeviceInfo& info);
  // NUL and every device after it, capped, stopping at a revisit; first
  // drives computed in one pass.
  std::vector<DeviceInfo> DeviceChain();
  // The eight name bytes of a header as stored (for exact name checks).
  std::string RawDeviceName(const DeviceInfo& info);

  // --- copyright notices ---
  int scanCopyright(uint16_t seg, uint32_t limit, std::string& text);
  int scanDriverCopyright(uint16_t seg, uint32_t limit, std::string& text);

  // --- MCBs, owners, environments ---
  int readMcb(uint32_t linear, McbInfo& mcb);
  uint32_t firstMcbAddress() const;
  // out holds outSize bytes (at least kOwnerNameMin for a full file name;
  // a smaller buffer gets a cut name) and is always NUL-terminated.
  int ownerName(uint16_t psp, char* out, size_t outSize);
  std::string OwnerNameText(uint16_t psp, int* found = nullptr);
  int envString(int index, uint16_t envSeg, std::string& out, size_t maxLength);
  // The program path that follows the environment (after 01h 00h), if any.
  std::string EnvProgramPath(uint16_t envSeg);

  // --- EMS ---
  int emsDriverState();
  int emsSavePageMap();
  int emsRestorePageMap();
  // Releases a handle kept after a failed restore (or a save with no
  // restore yet); the overlay calls it before it exits.
  void emsReleasePageMapHandle();
  bool HoldsPageMapHandle() const { return handleKept_; }
  uint16_t emsHandlePages(uint16_t handle);
  // scratchSeg:0 is at least 1 KB of the caller's memory for the driver's
  // answer.
  uint16_t emsPhysicalPage(uint16_t seg, uint16_t scratchSeg);

  // --- XMS, EBDA, CMOS ---
  int xmsCall(pc::Regs& r);
  uint16_t ebdaSegment();
  uint8_t cmosRead(uint8_t reg);
  void cmosWrite(uint8_t reg, uint8_t value);
  uint8_t extCmosRead(uint16_t address);
  void extCmosWrite(uint16_t address, uint8_t value);

 private:
  // firstDrive < 0: computed by a walk from NUL.
  void FillDevice(uint16_t seg, uint16_t off, DeviceInfo& info, int firstDrive);
  uint8_t FirstDriveOf(uint16_t seg, uint16_t off);
  std::vector<uint8_t> ReadLinearBlock(uint32_t linear, uint32_t n);

  MachineAccess& m_;
  ProbeServices& services_;
  const MemoryMap* map_ = nullptr;
  const EmsInfo* ems_ = nullptr;
  const XmsInfo* xms_ = nullptr;
  bool nulKnown_ = false;
  uint16_t nulSeg_ = 0, nulOff_ = 0;
  bool handleKept_ = false;
  uint16_t handle_ = 0;
};

// Case-insensitive ASCII comparisons used by the name and text checks.
bool EqualNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view text, std::string_view what);

}  // namespace kv
