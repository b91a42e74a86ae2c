/*
 * Builds a machine's memory managers, mouse driver and network drivers from its profile and puts
 * them where DOS programs look for them. PowerOn runs before DOS exists and creates the EMS
 * manager; Boot runs on the finished device chain and needs PowerOn to have come first. Boot
 * writes the XMS and EMS entries into headers already in the chain, applies the injected faults,
 * then loads the resident programs. A driver whose header or memory is missing is left
 * uninstalled, and the rest still go in.
 */
#include "pc/drivers/driver_set.h"

#include <cstring>

#include "pc/bios/rom_image.h"
#include "pc/dos/device_chain.h"
#include "pc/dos/dos.h"
#include "pc/dos/kernel_layout.h"
#include "pc/profile/fault_spec.h"
#include "pc/profile/profile_loader.h"

namespace pc::drivers {
namespace {
// The zeroed gap starts right at the end of the header, so the byte skipped here stays 0 and parts
// the header from the sign-on text.
constexpr uint16_t kTextAt = dos::kDeviceHeaderSize + 1;  // after a NUL
constexpr uint16_t kMouseParas = 0x0400;
constexpr uint16_t kNetBiosParas = 0x0400;
constexpr uint16_t kIpxParas = 0x0600;

// Compares exactly eight bytes, so name8 needs all eight characters, blanks included. The first
// match in chain order wins, and the result is a copy of the header.
std::optional<dos::DeviceHeader> FindHeader(dos::Dos& dos, const char* name8) {
  dos::ChainWalk w = dos.kernel().Devices().Walk();
  for (const auto& h : w.headers)
    if (std::memcmp(h.name, name8, 8) == 0) return h;
  return std::nullopt;
}
}  // namespace

DriverSet::DriverSet(Memory& mem, Cpu& cpu, const Profile& profile, std::function<host::MouseReport()> host)
    : mem_(mem), cpu_(cpu), profile_(profile), host_(std::move(host)) {}

DriverSet::~DriverSet() = default;

// Parses the profile's fault list anew on each call. Entries that do not parse are skipped, and
// both area and kind must match.
bool DriverSet::HasFault(const char* area, const char* kind) const {
  for (const auto& text : profile_.faults) {
    auto f = ParseFaultSpec(text, nullptr);
    if (f && f->area == area && f->kind == kind) return true;
  }
  return false;
}

void DriverSet::PowerOn() {
  if (HasEmsDriver(profile_)) {
    ems_ = std::make_unique<ExpandedMemory>(mem_, cpu_, profile_.ems, profile_.baseKb);
    ems_->MapFrame();
  }
  switch (profile_.mouseDriver.kind) {
    case MouseDriverKind::kNone:
      cpu_.SetVector(0x33, FarPtr{});
      break;
    case MouseDriverKind::kIret:
    case MouseDriverKind::kDriver:  // until the driver loads
      cpu_.SetVector(0x33, FarPtr{kRomDummyIret, kBiosSeg});
      break;
  }
}

void DriverSet::AttachEms(dos::Dos& dos) {
  auto h = FindHeader(dos, "EMMXXXX0");
  // PowerOn may have made no manager, and the chain may hold no such header; either way INT 67h is
  // left alone.
  if (!h || !ems_) return;
  const uint16_t seg = h->at.seg;
  mem_.FillFar(seg, dos::kDeviceHeaderSize, 0, kDeviceEntry - dos::kDeviceHeaderSize);
  mem_.WriteFar(seg, kTextAt, profile_.ems.text.data(), profile_.ems.text.size());
  // A manager switched off keeps its header under another name, so only
  // the last seven characters still say what it is.
  if (!profile_.ems.active) mem_.Write8(seg, uint16_t(h->at.off + 10), '$');
  ems_->Install(seg, kDeviceEntry);
}

void DriverSet::AttachXms(dos::Dos& dos) {
  auto h = FindHeader(dos, "XMMXXXX0");
  if (!h) return;
  xms_ = std::make_unique<ExtendedMemoryManager>(mem_, cpu_, profile_.xms, XmsFreeKb(profile_),
                                                 profile_.dos.dosHigh);
  const uint16_t seg = h->at.seg;
  mem_.FillFar(seg, dos::kDeviceHeaderSize, 0, kDeviceEntry - dos::kDeviceHeaderSize);
  mem_.WriteFar(seg, kTextAt, profile_.xms.text.data(), profile_.xms.text.size());
  xms_->Install(seg, kDeviceEntry);

  // Upper memory the XMS driver gives out: what EMM386 provides when DOS
  // has not linked it into its own chain.
  std::vector<ExtendedMemoryManager::UmbRange> umbs;
  const bool dosUmbs = dos.kernel().UmbFirstMcb() != 0;
  const bool fault = HasFault("xms", "umb-success");
  // DOS's own upper memory chain takes priority: with it in place nothing is offered here unless
  // the fault asks for it.
  if ((EmsFromExtended(profile_) && !dosUmbs) || fault) {
    uint32_t start = 0, len = 0;
    // Looks for one run of open bus of at least four pages and stops growing it at 0x8000 bytes.
    // An occupied page ends the search if the run is already long enough; otherwise the run is
    // dropped and counting starts again above it. The EMS frame, mapped at PowerOn, counts as
    // occupied.
    for (uint32_t a = 0xC8000; a < 0xF0000 && len < 0x8000; a += Memory::kPageSize) {
      if (mem_.KindAt(a) != RegionKind::kOpenBus) {
        if (len < Memory::kPageSize * 4) len = 0;
        else break;
        continue;
      }
      if (len == 0) start = a;
      len += Memory::kPageSize;
    }
    if (len >= Memory::kPageSize * 4) {
      mem_.MapRam(start, len);
      // Ranges are given in paragraphs: a run from 0xC8000 of 0x8000 bytes becomes segment 0xC800,
      // length 0x800.
      umbs.push_back({uint16_t(start >> 4), uint16_t(len >> 4)});
    }
  }
  xms_->SetUmbs(std::move(umbs));
  xms_->SetUmbRequestSucceeds(fault);
}

std::optional<ResidentProgram> DriverSet::Resident(dos::Dos& dos, std::string_view name, std::string_view path,
                                                   uint16_t paras, bool high, std::string_view text) {
  auto p = LoadResident(mem_, dos.arena(), profile_.dos.version, dos.masterEnvironment(), name, path, paras, high);
  if (!p) return p;
  mem_.WriteFar(p->psp, kResidentText, text.data(), text.size());
  residents_.push_back(*p);
  return p;
}

void DriverSet::ApplyMemoryManagerFaults() {
  if (ems_) ems_->SetFaults({HasFault("ems", "no-pages"), HasFault("ems", "no-handles"), HasFault("ems", "map-error")});
  if (xms_) {
    xms_->SetAllocationRefused(HasFault("xms", "alloc-refused"));
    xms_->SetLockRefused(HasFault("xms", "lock-refused"));
  }
  // Memory held by resident programs: what a test must leave as it was.
  for (const auto& text : profile_.faults) {
    auto f = ParseFaultSpec(text, nullptr);
    if (!f || f->kind != "resident") continue;
    const uint32_t n = f->Number(0).value_or(0);
    // The no-pages and no-handles faults do not stop this, because only INT 67h calls look at
    // those flags.
    if (f->area == "ems" && ems_) ems_->AllocateResident(uint16_t(n), "RESIDENT", kResidentFill);
    if (f->area == "xms" && xms_) xms_->AllocateResident(n, kResidentFill);
  }
}

void DriverSet::Boot(dos::Dos& dos) {
  AttachXms(dos);
  AttachEms(dos);
  ApplyMemoryManagerFaults();
  if (profile_.mouseDriver.kind == MouseDriverKind::kDriver) {
    const bool high = profile_.dos.umb && dos.kernel().UmbFirstMcb() != 0;
    if (auto p = Resident(dos, "MOUSE", "C:\\MOUSE.COM", kMouseParas, high,
                          "Mouse Driver (C) Copyright Virtual PC 1991")) {
      // Made only after the program has its memory. If loading fails, INT 33h keeps the dummy IRET
      // set at PowerOn.
      mouse_ = std::make_unique<MouseDriver>(mem_, cpu_, profile_.mouseDriver, profile_.mouse, host_);
      mouse_->Install(FarPtr{kResidentEntry, p->psp});
    }
  }
  if (profile_.network.netbios) {
    if (auto p = Resident(dos, "NETBIOS", "C:\\NET\\NETBIOS.COM", kNetBiosParas, false,
                          "NetBIOS (C) Copyright Virtual PC 1990")) {
      netbios_ = std::make_unique<NetBios>(mem_, cpu_);
      netbios_->Install(FarPtr{kResidentEntry, p->psp});
    }
  }
  if (profile_.network.ipx) {
    if (auto p = Resident(dos, "IPX", "C:\\NET\\IPX.COM", kIpxParas, false,
                          "IPX (C) Copyright Virtual PC 1990")) {
      NetworkFaults faults;
      faults.responderSilent = HasFault("network", "responder-silent");
      faults.spxRefused = HasFault("network", "spx-refused");
      faults.notLoggedIn = HasFault("network", "not-logged-in");
      faults.ipxUnloaded = HasFault("network", "ipx-unloaded");
      // With several completion faults the last one counts, and its number is cut to a byte.
      for (const auto& text : profile_.faults)
        if (auto f = ParseFaultSpec(text, nullptr); f && f->area == "network" && f->kind == "completion")
          faults.replyCompletion = uint8_t(f->Number(0).value_or(0));
      ipx_ = std::make_unique<Ipx>(mem_, cpu_, profile_.network, faults);
      ipx_->Install(FarPtr{kResidentEntry, p->psp});
    }
  }
}

}  // namespace pc::drivers
