#include "pc/machine/apply_faults.h"

#include "pc/profile/profile_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "pc/bios/rom_image.h"
#include "pc/bios/int17.h"
#include "pc/devices/cmos_rtc.h"
#include "pc/devices/parallel_devices.h"
#include "pc/dos/critical_error.h"
#include "pc/dos/dos.h"
#include "pc/dos/file_system.h"
#include "pc/dos/kernel_layout.h"
#include "pc/dos/memory_arena.h"
#include "pc/devices/game_port.h"
#include "pc/devices/parallel_port.h"
#include "pc/devices/video_adapter.h"
#include "pc/machine/machine.h"
#include "pc/profile/fault_spec.h"

namespace pc {
namespace {

uint32_t Num(const FaultSpec& f, size_t i) {
  return i < f.args.size() ? uint32_t(std::strtoul(f.args[i].c_str(), nullptr, 0)) : 0;
}

// Returns an empty string when the fault applies to this profile.
std::string Applicable(const FaultSpec& f, const Profile& p) {
  if (f.area == "cmos" && p.cmos == CmosKind::kNone) return "this machine has no CMOS";
  if (f.area == "video" && p.video.kind == VideoKind::kNone) return "this machine has no display";
  if (f.area == "game" && !p.gamePort) return "this machine has no game port";
  if ((f.area == "parallel" || f.area == "printer") && (Num(f, 0) < 1 || Num(f, 0) > p.parallel.size()))
    return "no such parallel port (LPT1 is 1)";
  if (f.area == "pic" && f.kind == "no-slave" && !p.slavePic)
    return "this machine has only one interrupt controller (no slave 8259)";
  if (f.area == "memory" && f.kind == "a20-stuck" && p.cpu < CpuType::k80286)
    return "this machine's processor has no address line 20";
  if (f.area == "lpt" && f.kind == "duplicate" && p.parallel.empty())
    return "this machine has no parallel port";
  if (f.area == "bios" && f.kind == "no-config-table" && !p.bios.configTable)
    return "this machine's BIOS has no configuration table already";
  if (f.area == "bios" && f.kind == "copyright" && p.bios.copyright.empty())
    return "this machine's ROM has no copyright text already";
  if (f.area == "ems" && !HasEmsDriver(p)) return "this machine loads no expanded memory manager";
  if (f.area == "xms" && !HasXmsDriver(p)) return "this machine loads no XMS driver";
  if (f.area == "dos" && f.kind == "buffer-loop" &&
      (p.dos.version == DosVersion::k401 || p.dos.version == DosVersion::k500))
    return "DOS 4 and later keep their buffers in a ring already";
  if (f.area == "memory") {
    uint64_t top = 0x100000ull + uint64_t(p.extendedKb) * 1024;
    if (Num(f, 0) >= top) return "address beyond the machine's memory";
  }
  return {};
}

}  // namespace

bool CheckFaults(const Profile& profile, std::string* error) {
  for (const auto& text : profile.faults) {
    std::string why;
    auto f = ParseFaultSpec(text, &why);
    if (!f) {
      if (error) *error = "fault \"" + text + "\": " + why;
      return false;
    }
    why = Applicable(*f, profile);
    if (!why.empty()) {
      if (error) *error = "fault \"" + text + "\": " + why;
      return false;
    }
  }
  return true;
}

void ApplyProfileFaults(Profile& p) {
  for (const auto& text : p.faults) {
    std::string why;
    auto f = ParseFaultSpec(text, &why);
    if (!f) continue;
    if (f->area == "pic" && f->kind == "no-slave") p.slavePic = false;
    if (f->area == "ems" && f->kind == "inactive") p.ems.active = false;
    if (f->area == "bios" && f->kind == "no-config-table") p.bios.configTable = false;
    if (f->area == "bios" && f->kind == "copyright" && !f->args.empty() && f->args[0] == "absent")
      p.bios.copyright.clear();
    if (f->area == "lpt" && f->kind == "duplicate" && !p.parallel.empty())
      p.parallel.push_back(p.parallel.front());
  }
}

void ApplyFaults(Machine& m, const std::vector<std::string>& faults) {
  for (const auto& text : faults) {
    std::string why;
    auto f = ParseFaultSpec(text, &why);
    if (!f) continue;  // CheckFaults reported it before power-on
    const std::string& k = f->kind;
    if (f->area == "memory") {
      ByteFault bf;
      if (const ByteFault* old = m.memory().FaultAt(Num(*f, 0))) bf = *old;
      if (k == "stuck0") bf.stuck0 |= uint8_t(Num(*f, 1));
      if (k == "stuck1") bf.stuck1 |= uint8_t(Num(*f, 1));
      if (k == "dead") bf.dead = true;
      if (k == "parity") bf.parity = true;
      if (k == "no-rise") bf.noRise |= uint8_t(Num(*f, 1));
      if (k == "no-fall") bf.noFall |= uint8_t(Num(*f, 1));
      if (k == "couple") {
        bf.coupleVictim = Num(*f, 1);
        bf.coupleMask |= uint8_t(Num(*f, 2));
      }
      if (k == "alias") {
        bf.alias = true;
        bf.aliasOf = Num(*f, 1);
      }
      if (k == "a20-stuck") {
        m.memory().SetA20Allowed(false);
        continue;
      }
      m.memory().SetFault(Num(*f, 0), bf);
    } else if (f->area == "bios" && k == "date-at-fff6") {
      // Some ROMs keep the date one byte late; the model byte stays put.
      std::string date = m.profile().bios.date;
      date.resize(8, ' ');
      std::vector<uint8_t> bytes(date.begin(), date.end());
      bytes.insert(bytes.begin(), 0x00);
      m.memory().Load(0xFFFF5, bytes);
      SealRom(m.memory(), kSystemRomBase, kSystemRomSize);
    } else if (f->area == "video" && m.video(0)) {
      if (k == "retrace-stuck") m.video(0)->SetRetraceStuck(true);
      if (k == "plane-stuck0" || k == "plane-stuck1") {
        const uint8_t mask = uint8_t(Num(*f, 2));
        m.video(0)->SetPlaneFault(int(Num(*f, 0)), Num(*f, 1), k == "plane-stuck0" ? mask : 0,
                                  k == "plane-stuck1" ? mask : 0);
      }
    } else if (f->area == "cmos" && m.cmos()) {
      CmosRtc& c = *m.cmos();
      if (k == "absent") c.SetAbsent(true);
      if (k == "alias-10-12") c.SetAlias10to12(true);
      if (k == "write-ignored") c.SetWriteIgnored(true);
      if (k == "stuck") c.SetStuckBits(uint8_t(Num(*f, 0)), uint8_t(Num(*f, 1)), uint8_t(Num(*f, 2)));
      if (k == "clock-stopped") c.SetClockStopped(true);
      if (k == "battery-bad") c.SetBatteryBad(true);
    } else if (f->area == "game" && m.gamePort()) {
      if (k == "stuck-axis") m.gamePort()->SetStuckAxis(int(Num(*f, 0)), true);
    } else if (f->area == "printer") {
      if (Printer* pr = Num(*f, 0) ? m.printer(Num(*f, 0) - 1) : nullptr) ApplyPrinterFault(*pr, *f);
    } else if (f->area == "parallel") {
      if (ParallelPort* lp = Num(*f, 0) ? m.parallel(Num(*f, 0) - 1) : nullptr) {
        if (k == "status-zero") lp->SetStatusStuckZero(true);
        if (k == "no-latch") lp->SetLatchBroken(true);
      }
    }
  }
}

}  // namespace pc

namespace pc {

void ApplyDosFaults(Machine& m, const std::vector<std::string>& faults) {
  if (dos::Dos* d = m.dos()) ApplyDosFaults(*d, faults);
}

void ApplyDosFaults(dos::Dos& dos, const std::vector<std::string>& faults) {
  dos::Dos* d = &dos;
  for (const auto& text : faults) {
    std::string why;
    auto f = ParseFaultSpec(text, &why);
    if (!f) continue;
    if (f->area == "drive" && !f->args.empty() && !f->args[0].empty()) {
      char letter = char(std::toupper(static_cast<unsigned char>(f->args[0][0])));
      // A byte budget past INT_MAX is as good as unlimited; it must not wrap
      // to -1, which means "nothing left".
      int times = f->args.size() > 1 ? int(std::min<uint32_t>(Num(*f, 1), INT32_MAX)) : -1;
      dos::DriveFault kind = dos::DriveFault::kNone;
      if (f->kind == "not-ready") kind = dos::DriveFault::kNotReady;
      if (f->kind == "write-protect") kind = dos::DriveFault::kWriteProtected;
      if (f->kind == "read-error") kind = dos::DriveFault::kReadError;
      if (f->kind == "disk-full") kind = dos::DriveFault::kDiskFull;
      d->files().SetDriveFault(letter, kind, times);
    } else if (f->area == "dos" && f->kind == "memory-cap") {
      d->arena().SetCap(uint16_t(Num(*f, 0)));
    } else if (f->area == "dos") {
      static const std::pair<const char*, dos::Corruption> kTables[] = {
          {"device-chain-loop", dos::Corruption::kDeviceChainCycle},
          {"device-chain-open", dos::Corruption::kDeviceChainUnterminated},
          {"sft-loop", dos::Corruption::kSftCycle},
          {"buffer-loop", dos::Corruption::kBufferCycle},
          {"mcb-after-z", dos::Corruption::kMcbAfterZ},
      };
      for (const auto& [kind, corruption] : kTables)
        if (f->kind == kind) d->kernel().Corrupt(corruption);
    } else if (f->area == "exec" && f->kind == "error" && f->args.size() == 2) {
      d->SetExecFault(f->args[0], uint16_t(Num(*f, 1)));
    }
  }
}

}  // namespace pc
