/*
 * Carries a profile's fault texts into the simulated machine in stages. CheckFaults refuses a text
 * that doesn't parse or doesn't suit the profile; the Apply functions then parse the same texts
 * again, and each picks out the kinds that belong to its target: the profile, the disk drives, the
 * built machine's devices or DOS. They skip silently what they cannot parse or place, so errors
 * surface only through CheckFaults. It has to see the profile before ApplyProfileFaults edits it:
 * once "no-slave" has cleared slavePic, the same fault would be refused.
 */
#include "pc/machine/apply_faults.h"

#include "pc/profile/profile_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "pc/bios/rom_image.h"
#include "pc/bios/int17.h"
#include "pc/devices/cmos_rtc.h"
#include "pc/devices/dma.h"
#include "pc/devices/pic.h"
#include "pc/devices/pit.h"
#include "pc/devices/disk_drives.h"
#include "pc/devices/parallel_devices.h"
#include "pc/dos/critical_error.h"
#include "pc/dos/dos.h"
#include "pc/dos/file_system.h"
#include "pc/dos/kernel_layout.h"
#include "pc/dos/memory_arena.h"
#include "pc/devices/game_port.h"
#include "pc/devices/parallel_port.h"
#include "pc/devices/uart.h"
#include "pc/devices/video_adapter.h"
#include "pc/lines/wrap_plug.h"
#include "pc/machine/machine.h"
#include "pc/profile/fault_spec.h"

namespace pc {
namespace {

// A missing argument reads as 0, and so does text that isn't a number. Base 0 accepts C notation:
// "128", "0x80" and "0200" all give 128. Ports count from 1, so callers can treat 0 as no port.
uint32_t Num(const FaultSpec& f, size_t i) {
  return i < f.args.size() ? uint32_t(std::strtoul(f.args[i].c_str(), nullptr, 0)) : 0;
}

// Returns an empty string when the fault applies to this profile.
std::string Applicable(const FaultSpec& f, const Profile& p) {
  // The first reason that fits is returned, so a check may rely on those above it. A fault that
  // matches none of them is taken to apply.
  if (f.area == "cmos" && p.cmos == CmosKind::kNone) return "this machine has no CMOS";
  if (f.area == "video" && p.video.kind == VideoKind::kNone) return "this machine has no display";
  if (f.area == "game" && !p.gamePort) return "this machine has no game port";
  if ((f.area == "parallel" || f.area == "printer") && (Num(f, 0) < 1 || Num(f, 0) > p.parallel.size()))
    return "no such parallel port (LPT1 is 1)";
  // The port is known to exist by now; what remains is whether the profile puts a wrap plug on it,
  // since only a plug has wires to open.
  if (f.area == "parallel" && f.kind == "wrap-open") {
    bool wrap = false;
    for (const auto& pr : p.dos.printers) wrap = wrap || (uint32_t(pr.port) == Num(f, 0) && pr.target == "wrap");
    if (!wrap) return "LPT" + std::to_string(Num(f, 0)) + " has no wrap plug (give --lpt" + std::to_string(Num(f, 0)) + " wrap)";
  }
  if (f.area == "serial" && (Num(f, 0) < 1 || Num(f, 0) > p.serial.size())) return "no such serial port (COM1 is 1)";
  if (f.area == "serial" && f.kind == "irq-wired" && Num(f, 1) >= 8 && !p.slavePic)
    return "this machine has only one interrupt controller (IRQ 2-7)";
  if (f.area == "pic" && f.kind == "dead-line" && Num(f, 0) >= 8 && !p.slavePic)
    return "this machine has only one interrupt controller (IRQ 0-7)";
  if (f.area == "dma" && Num(f, 0) >= 4 && !p.secondDma) return "this machine has only DMA channels 0-3";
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
  if (f.area == "disk") {
    const uint32_t n = Num(f, 0);
    // Drives are numbered as in the BIOS: bit 7 marks a fixed disk and the low seven bits are the
    // index. 0x81 is the second fixed disk, 1 the second diskette drive.
    const bool fixed = n & 0x80;
    const size_t index = n & 0x7F;
    if ((n & 0x7F) > 3 || (fixed ? index >= p.fixedDisks.size() : index >= p.diskettes.size()))
      return "no such drive (0-3 diskettes, 0x80-0x81 fixed disks)";
    // A seek error may come without a cylinder; only when a second argument names one is there
    // something to check against the drive.
    if (f.kind == "bad-sector" || f.kind == "bad-track" || f.kind == "bad-cylinder" ||
        (f.kind == "seek-error" && f.args.size() > 1)) {
      const uint32_t cyl = Num(f, 1);
      // Cylinders count from 0, so a 360K drive accepts 0 to 39 and other diskette drives 0 to 79.
      const uint32_t cylinders = fixed ? p.fixedDisks[index].cylinders : (p.diskettes[index] == DisketteKind::k360 ? 40 : 80);
      if (cyl >= cylinders) return "cylinder beyond the drive";
      // These two kinds name no head, so their third argument, if there is one, must not be read
      // as a head.
      if (f.kind != "bad-cylinder" && f.kind != "seek-error") {
        const uint32_t heads = fixed ? p.fixedDisks[index].heads : 2;
        if (Num(f, 2) >= heads) return "head beyond the drive";
      }
    }
  }
  if (f.area == "memory") {
    // Extended memory starts at 1 MB. With 384 KB of it the top is 0x160000 and the last valid
    // address 0x15FFFF. The sum is done in 64 bits so that a large size cannot wrap around.
    uint64_t top = 0x100000ull + uint64_t(p.extendedKb) * 1024;
    if (Num(f, 0) >= top) return "address beyond the machine's memory";
  }
  return {};
}

}  // namespace

// Stops at the first fault that fails and names it in the error; a profile without faults passes.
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

// Handles the faults that change what the machine consists of, by editing the profile in place.
// Call it once for a profile: a second run would add another port for "duplicate".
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
    // The adapter's interrupt jumper on another line.
    if (f->area == "serial" && f->kind == "irq-wired" && Num(*f, 0) >= 1 && Num(*f, 0) <= p.serial.size())
      p.serial[Num(*f, 0) - 1].irq = uint8_t(Num(*f, 1));
    // The copy of the first port goes to the end of the list, so the existing ports keep their
    // numbers.
    if (f->area == "lpt" && f->kind == "duplicate" && !p.parallel.empty())
      p.parallel.push_back(p.parallel.front());
  }
}

// Adds to what the drives already hold: area faults pile up in a list, while a second seek or
// not-ready fault on the same drive overwrites the first one's value.
void ApplyDiskFaults(DiskDrives& disks, const std::vector<std::string>& faults) {
  for (const auto& text : faults) {
    auto f = ParseFaultSpec(text, nullptr);
    if (!f || f->area != "disk") continue;
    DiskDrive* d = disks.Drive(uint8_t(Num(*f, 0)));
    if (!d) continue;
    const std::string& k = f->kind;
    if (k == "bad-sector" || k == "bad-track" || k == "bad-cylinder") {
      DiskAreaFault a;
      // next is the index of the first optional argument, after drive and cylinder and whatever
      // else the kind requires. For a bad sector, "0 5 1 3 0x10 once" reads drive 0, cylinder 5,
      // head 1 and sector 3, which leaves next at 4: args[4] is the status and args[5] the "once".
      // For a bad cylinder next stays 2.
      size_t next = 2;
      a.cylinder = uint16_t(Num(*f, 1));
      if (k == "bad-cylinder") {
        a.scope = DiskAreaFault::Scope::kCylinder;
      } else {
        a.head = uint8_t(Num(*f, next++));
        a.scope = DiskAreaFault::Scope::kTrack;
        if (k == "bad-sector") {
          a.scope = DiskAreaFault::Scope::kSector;
          a.sector = uint8_t(Num(*f, next++));
        }
      }
      if (f->args.size() > next) a.status = uint8_t(Num(*f, next));
      // "once" counts only in the place after the status, so a one-time fault has to give its
      // status too.
      a.once = f->args.size() > next + 1 && f->args[next + 1] == "once";
      d->areaFaults.push_back(a);
    } else if (k == "seek-error") {
      d->seekFault = true;
      // Without a second argument the drive keeps the seekFaultCylinder it already had.
      if (f->args.size() > 1) d->seekFaultCylinder = uint16_t(Num(*f, 1));
    } else if (k == "controller-fail") {
      d->controllerFails = true;
    } else if (k == "not-ready") {
      d->notReady = true;
      if (f->args.size() > 1) d->notReadyStatus = uint8_t(Num(*f, 1));
    }
  }
}

// Works on a machine that is already built, taking the faults in list order. Where the device
// concerned isn't fitted, the fault does nothing. "irq-wired" matches no case here because
// ApplyProfileFaults has already put the new IRQ in the profile.
void ApplyFaults(Machine& m, const std::vector<std::string>& faults) {
  for (const auto& text : faults) {
    std::string why;
    auto f = ParseFaultSpec(text, &why);
    if (!f) continue;  // CheckFaults reported it before power-on
    const std::string& k = f->kind;
    if (f->area == "memory") {
      ByteFault bf;
      // Starting from the fault already on this byte lets several combine: stuck0 with 0x01
      // followed by stuck1 with 0x80 keeps both. Masks are ORed together, but a second couple or
      // alias replaces the earlier address.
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
      // This one concerns the address line, not a byte. Going on to SetFault would record a fault
      // entry at the address Num returns, which is 0 when no argument is given.
      if (k == "a20-stuck") {
        m.memory().SetA20Allowed(false);
        continue;
      }
      m.memory().SetFault(Num(*f, 0), bf);
    } else if (f->area == "bios" && k == "date-at-fff6") {
      // Some ROMs keep the date one byte late; the model byte stays put.
      std::string date = m.profile().bios.date;
      // The date is padded or cut to exactly eight characters. With the zero byte in front, nine
      // bytes fill 0xFFFF5 to 0xFFFFD: the date starts at 0xFFFF6 and the model byte at 0xFFFFE is
      // not touched.
      date.resize(8, ' ');
      std::vector<uint8_t> bytes(date.begin(), date.end());
      bytes.insert(bytes.begin(), 0x00);
      m.memory().Load(0xFFFF5, bytes);
      SealRom(m.memory(), kSystemRomBase, kSystemRomSize);
    } else if (f->area == "video" && m.video(0)) {
      if (k == "retrace-stuck") m.video(0)->SetRetraceStuck(true);
      if (k == "plane-stuck0" || k == "plane-stuck1") {
        // One mask serves both kinds: it goes in as the stuck-at-0 or the stuck-at-1 argument, and
        // the other is passed as 0.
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
      if (k == "checksum-bad") c.SetChecksumBad(true);
    } else if (f->area == "serial" && k != "wrap-open") {
      // The port number is tested before 1 is taken off, because 0 - 1 in unsigned arithmetic
      // would ask for port 4294967295.
      if (Uart* u = Num(*f, 0) ? m.uart(Num(*f, 0) - 1) : nullptr) {
        if (k == "absent") u->SetAbsent(true);
        if (k == "irq-unwired") u->SetIrqBroken(true);
        if (k == "loopback-broken") {
          if (f->args.size() > 1 && f->args[1] == "garbled") u->SetLoopbackGarbled(true);
          else u->SetLoopbackLost(true);
        }
        // Only the exact text "1" holds the bit high; any other argument, or none, holds it low.
        if (k == "thre-stuck") u->SetThreStuck(f->args.size() > 1 && f->args[1] == "1" ? 1 : 0);
      }
    } else if (f->area == "serial" && k == "wrap-open") {
      // The cast gives null when something other than a wrap plug is on the port, and the fault is
      // then passed over.
      auto* plug = Num(*f, 0) ? dynamic_cast<WrapPlug*>(m.line(Num(*f, 0) - 1)) : nullptr;
      auto wire = WrapPlug::WireNamed(f->args[1]);
      if (plug && wire) plug->SetWireOpen(*wire);
    } else if (f->area == "pic" && k == "dead-line") {
      m.pic().SetDeadLine(int(Num(*f, 0)), true);
    } else if (f->area == "pit" && k == "stopped") {
      m.pit().SetStopped(int(Num(*f, 0)), true);
    } else if (f->area == "dma" && k == "dead-register") {
      m.dma().SetDeadRegister(int(Num(*f, 0)), f->args[1] == "count", true);
    } else if (f->area == "game" && m.gamePort()) {
      if (k == "stuck-axis") m.gamePort()->SetStuckAxis(int(Num(*f, 0)), true);
    } else if (f->area == "printer") {
      if (Printer* pr = Num(*f, 0) ? m.printer(Num(*f, 0) - 1) : nullptr) ApplyPrinterFault(*pr, *f);
    } else if (f->area == "parallel") {
      if (ParallelPort* lp = Num(*f, 0) ? m.parallel(Num(*f, 0) - 1) : nullptr) {
        if (k == "status-zero") lp->SetStatusStuckZero(true);
        if (k == "no-latch") lp->SetLatchBroken(true);
        // The plug is looked up apart from the port, since a port can be there without one. Its
        // wires go by number, unlike the named wires of the serial plug.
        if (k == "wrap-open" && m.lptPlug(Num(*f, 0) - 1)) m.lptPlug(Num(*f, 0) - 1)->SetWireOpen(int(Num(*f, 1)));
      }
    }
  }
}

}  // namespace pc

namespace pc {

// A machine that runs no DOS has nothing to damage, so the faults are left alone.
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
      // Only the first character counts, so "a", "A" and "a:" all mean drive A. The cast is needed
      // because toupper is undefined for negative char values.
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
      // This case has to come before the general "dos" branch, which would take the fault and find
      // no table entry for it.
      d->arena().SetCap(uint16_t(Num(*f, 0)));
    } else if (f->area == "dos") {
      static const std::pair<const char*, dos::Corruption> kTables[] = {
          {"device-chain-loop", dos::Corruption::kDeviceChainCycle},
          {"device-chain-open", dos::Corruption::kDeviceChainUnterminated},
          {"sft-loop", dos::Corruption::kSftCycle},
          {"buffer-loop", dos::Corruption::kBufferCycle},
          {"mcb-after-z", dos::Corruption::kMcbAfterZ},
      };
      // A kind that isn't in the table leaves the kernel's structures as they are.
      for (const auto& [kind, corruption] : kTables)
        if (f->kind == kind) d->kernel().Corrupt(corruption);
    } else if (f->area == "exec" && f->kind == "error" && f->args.size() == 2) {
      // The first argument is passed on as text, the second as a 16-bit number.
      d->SetExecFault(f->args[0], uint16_t(Num(*f, 1)));
    }
  }
}

}  // namespace pc
