#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/profile/profile.h"

namespace pc::drivers {

// Expanded memory: logical 16 KB pages that a program maps into physical
// pages of the first megabyte (the page frame, and with 4.0 conventional
// memory too). A mapped page really shows the logical page's bytes.
class ExpandedMemory {
 public:
  static constexpr uint32_t kPageBytes = 0x4000;
  static constexpr uint16_t kUnmapped = 0xFFFF;

  struct PhysicalPage {
    uint16_t segment;
    uint16_t number;
  };

  ExpandedMemory(Memory& mem, Cpu& cpu, const EmsProfile& profile, uint32_t baseKb);
  ~ExpandedMemory();
  ExpandedMemory(const ExpandedMemory&) = delete;
  ExpandedMemory& operator=(const ExpandedMemory&) = delete;

  // The frame is decoded from power-on, so nothing else takes the range.
  void MapFrame();
  // Takes the INT 67h vector with an entry in the driver's own segment
  // (programs look for the device name at vector:000Ah).
  void Install(uint16_t driverSeg, uint16_t entryOff);
  void Int67(Regs& r);

  // Injected faults: no free pages, no free handles, every map fails.
  struct Faults {
    bool noPages = false;
    bool noHandles = false;
    bool mapError = false;
  };
  void SetFaults(Faults f) { faults_ = f; }
  // Pages held by a resident program of the machine's own: a handle named
  // `name`, every byte of its pages set to `fill`. 0 when there is no room.
  uint16_t AllocateResident(uint16_t pages, const char* name, uint8_t fill);
  // One logical page's bytes (empty for a page the handle does not have).
  std::vector<uint8_t> PageBytes(uint16_t handle, uint16_t logical) const;

  const std::vector<PhysicalPage>& physicalPages() const { return phys_; }
  uint16_t freePages() const;
  uint16_t openHandles() const;
  bool active() const { return profile_.active; }

 private:
  struct Handle {
    bool open = false;
    std::vector<uint16_t> pages;  // pool indices
    std::array<char, 8> name{};
    std::optional<std::vector<uint32_t>> saved;  // 47h context
  };
  struct Mapping {
    uint16_t handle = kUnmapped;
    uint16_t logical = kUnmapped;
  };
  bool Is40() const { return profile_.version == EmsVersion::k40; }
  int PhysIndex(uint16_t number) const;
  uint8_t Allocate(uint16_t count, uint16_t* handle, bool allowZero);
  uint8_t Resize(uint16_t handle, uint16_t count);
  uint8_t Map(uint16_t physNumber, uint16_t logical, uint16_t handle);
  void Show(size_t physIndex);
  bool ValidHandle(uint16_t h) const { return h < handles_.size() && handles_[h].open; }
  std::vector<uint32_t> Context() const;
  bool SetContext(const std::vector<uint32_t>& ctx);
  void Functions40(Regs& r);

  Memory& mem_;
  Cpu& cpu_;
  EmsProfile profile_;
  uint32_t owner_;
  std::vector<std::unique_ptr<std::array<uint8_t, kPageBytes>>> pool_;
  std::vector<bool> poolUsed_;
  std::vector<Handle> handles_;
  std::vector<PhysicalPage> phys_;  // ascending by segment
  std::vector<Mapping> map_;        // per entry of phys_
  Faults faults_;
  bool frameMapped_ = false;
};

}  // namespace pc::drivers
