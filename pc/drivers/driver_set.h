#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/drivers/ems.h"
#include "pc/drivers/mouse_driver.h"
#include "pc/drivers/network.h"
#include "pc/drivers/resident.h"
#include "pc/drivers/xms.h"
#include "host/input/input_reports.h"
#include "pc/profile/profile.h"

namespace pc::dos {
class Dos;
}

namespace pc::drivers {

// The drivers a machine's CONFIG.SYS and AUTOEXEC.BAT would load, built
// from its profile: the memory managers in their device headers, the mouse
// driver and the network drivers as resident programs.
// What the resident holders of EMS pages and XMS blocks fill them with.
inline constexpr uint8_t kResidentFill = 0xA5;

class DriverSet {
 public:
  // Where the entries sit in a driver's own memory, past its header and
  // sign-on text.
  static constexpr uint16_t kDeviceEntry = 0x00C0;
  static constexpr uint16_t kResidentText = 0x0100;
  static constexpr uint16_t kResidentEntry = 0x0200;

  DriverSet(Memory& mem, Cpu& cpu, const Profile& profile, std::function<host::MouseReport()> host);
  ~DriverSet();
  DriverSet(const DriverSet&) = delete;
  DriverSet& operator=(const DriverSet&) = delete;

  // At power-on, before DOS lays out memory: the EMS frame is decoded (so
  // no upper memory block lands on it) and INT 33h is what the profile says
  // when there is no driver.
  void PowerOn();
  // Once DOS has built its device chain: the memory managers take their
  // headers, then the resident programs load.
  void Boot(dos::Dos& dos);

  ExpandedMemory* ems() { return ems_.get(); }
  ExtendedMemoryManager* xms() { return xms_.get(); }
  MouseDriver* mouse() { return mouse_.get(); }
  const std::vector<ResidentProgram>& residents() const { return residents_; }

 private:
  void AttachEms(dos::Dos& dos);
  void AttachXms(dos::Dos& dos);
  std::optional<ResidentProgram> Resident(dos::Dos& dos, std::string_view name, std::string_view path,
                                          uint16_t paras, bool high, std::string_view text);
  bool HasFault(const char* area, const char* kind) const;
  void ApplyMemoryManagerFaults();

  Memory& mem_;
  Cpu& cpu_;
  const Profile& profile_;
  std::function<host::MouseReport()> host_;
  std::unique_ptr<ExpandedMemory> ems_;
  std::unique_ptr<ExtendedMemoryManager> xms_;
  std::unique_ptr<MouseDriver> mouse_;
  std::unique_ptr<NetBios> netbios_;
  std::unique_ptr<Ipx> ipx_;
  std::vector<ResidentProgram> residents_;
};

}  // namespace pc::drivers
