#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/bios/rom_image.h"
#include "pc/devices/disk_drives.h"

namespace pc {
namespace {
using namespace disk_status;

constexpr uint8_t kMaxTransfer = 128;       // sectors in one call (64 KB)
constexpr uint8_t kDisketteFormatFill = 0xF6;

// CH: low 8 bits of the last cylinder; CL: its top 2 bits over the sectors.
void PutCylinders(Regs& r, uint16_t cylinders, uint8_t sectors) {
  const uint16_t last = uint16_t(cylinders - 1);
  r.SetCh(uint8_t(last));
  r.SetCl(uint8_t((sectors & 0x3F) | ((last >> 2) & 0xC0)));
}

// The cylinder of CH and CL bits 6-7, the sector of CL bits 0-5.
uint16_t Cylinder(const Regs& r) { return uint16_t(r.Ch() | ((r.Cl() & 0xC0) << 2)); }
uint8_t Sector(const Regs& r) { return r.Cl() & 0x3F; }

}  // namespace

DiskDrives& Bios::Disks() {
  if (disks_) return *disks_;
  if (!ownDisks_) {
    ownDisks_ = std::make_unique<DiskDrives>(profile_, std::filesystem::path());
    ownDisks_->Open(nullptr);
  }
  return *ownDisks_;
}

void Bios::Int13(Regs& r) {
  DiskDrives& disks = Disks();
  const uint8_t fn = r.Ah();
  const bool fixed = r.Dl() & 0x80;
  DiskDrive* d = disks.Drive(r.Dl());
  const bool present = d != nullptr;
  DiskCall call{clock_.Now(), fn, r.Al(), r.Ch(), r.Cl(), r.Dh(), r.Dl(), 0};
  auto done = [&](uint8_t status) {
    call.status = status;
    disks.Trace(call);
    mem_.Write8(kBdaSeg, fixed ? kBdaFixedStatus : kBdaDiskStatus, status);
    r.SetAh(status);
    r.SetCf(status != 0);
  };
  // Lets the time an access takes pass, with interrupts served.
  auto take = [&](Ticks until) { WaitUntil([] { return false; }, until); };
  // The PC and XT diskette BIOS knows only reset to format (00h-05h); the
  // fixed-disk BIOS of the XT already answers 08h and 10h.
  const bool xtDiskette = !fixed && !profile_.bios.diskParams;
  // Diskettes, and the XT's fixed disk, move data by DMA, whose address
  // counter cannot carry into the page register.
  const bool dma = !fixed || profile_.bus == Bus::kIsa8;

  switch (fn) {
    case 0x00:  // reset: recalibrates
      if (fixed && !present) return done(kBadCommand);
      if (d && d->fixed && d->notReady) return done(d->NotReadyStatus());
      if (d) d->headCylinder = 0;
      return done(kOk);
    case 0x01: {
      uint8_t last = mem_.Read8(kBdaSeg, fixed ? kBdaFixedStatus : kBdaDiskStatus);
      r.SetAh(last);
      r.SetAl(last);
      r.SetCf(last != 0);
      call.status = last;
      disks.Trace(call);
      return;
    }
    case 0x02:  // read
    case 0x03:  // write
    case 0x04: {  // verify
      if (!present) return done(kBadCommand);
      const uint8_t count = r.Al();
      r.SetAl(0);
      if (count == 0 || count > kMaxTransfer) return done(kBadCommand);
      const uint32_t linear = (uint32_t(r.es) << 4) + r.Bx();
      if (fn != 0x04 && dma && (linear & 0xFFFF) + uint32_t(count) * kDiskSectorBytes > 0x10000)
        return done(kDmaBoundary);
      uint16_t c = Cylinder(r);
      uint8_t h = r.Dh(), s = Sector(r);
      const Ticks end = disks.AccessDone(*d, clock_.Now(), c, s, count);
      uint8_t status = kOk;
      uint8_t moved = 0;
      for (; moved < count; ++moved) {
        status = disks.CheckAccess(*d, c, h, s, fn == 0x03);
        if (status) break;
        const uint16_t off = uint16_t(r.Bx() + moved * kDiskSectorBytes);
        SectorData data{};
        if (fn == 0x03) {
          mem_.ReadFar(r.es, off, data.data(), data.size());
          if (!disks.WriteSector(*d, c, h, s, data)) status = kSectorNotFound;
        } else if (!disks.ReadSector(*d, c, h, s, &data)) {
          status = kSectorNotFound;
        } else if (fn == 0x02) {
          mem_.WriteFar(r.es, off, data.data(), data.size());
        }
        if (status) break;
        // On to the next sector, head, cylinder; a diskette transfer
        // stays within its cylinder.
        if (++s > d->geometry.sectors) {
          s = 1;
          if (++h >= d->geometry.heads) {
            h = 0;
            ++c;
            if (!d->fixed && moved + 1 < count) {
              ++moved;
              status = kSectorNotFound;
              break;
            }
          }
        }
      }
      take(end);
      if (moved) d->changed = false;
      r.SetAl(moved);
      return done(status);
    }
    case 0x05: {  // format a track
      if (!present) return done(kBadCommand);
      const uint16_t c = Cylinder(r);
      const uint8_t h = r.Dh();
      uint8_t status = disks.CheckAccess(*d, c, h, 1, true);
      const Ticks end = disks.AccessDone(*d, clock_.Now(), c, 1, d->geometry.sectors);
      if (!status) {
        SectorData fill;
        fill.fill(d->fixed ? 0x00 : kDisketteFormatFill);
        for (uint8_t s = 1; s <= d->geometry.sectors && !status; ++s)
          if (!disks.WriteSector(*d, c, h, s, fill)) status = kSectorNotFound;
        d->changed = false;
      }
      take(end);
      return done(status);
    }
    case 0x08: {
      if (xtDiskette || !present) return done(kBadCommand);
      if (fixed) {
        PutCylinders(r, d->geometry.cylinders, d->geometry.sectors);
        r.SetDh(uint8_t(d->geometry.heads - 1));
        r.SetDl(uint8_t(disks.fixedCount()));
      } else {
        // The drive's own geometry, whatever medium it holds.
        const Chs g = DisketteGeometry(d->driveKind);
        uint8_t type = 1;
        switch (d->driveKind) {
          case DisketteKind::k360: type = 1; break;
          case DisketteKind::k1200: type = 2; break;
          case DisketteKind::k720: type = 3; break;
          case DisketteKind::k1440: type = 4; break;
        }
        r.SetBx(type);
        PutCylinders(r, g.cylinders, g.sectors);
        r.SetDh(uint8_t(g.heads - 1));
        r.SetDl(uint8_t(disks.disketteCount()));
        r.es = kBiosSeg;
        r.SetDi(kRomDisketteTable);
      }
      r.SetAx(0);
      return done(kOk);
    }
    case 0x0C:  // seek
    case 0x11: {  // recalibrate
      if (!fixed || !present) return done(kBadCommand);
      if (d->notReady) return done(d->NotReadyStatus());
      const uint16_t c = fn == 0x11 ? 0 : Cylinder(r);
      if (c >= d->geometry.cylinders) return done(kSeek);
      uint8_t status = disks.CheckSeek(*d, c);
      take(disks.AccessDone(*d, clock_.Now(), c, 1, 0));
      return done(status);
    }
    case 0x10:  // test drive ready
      if (!fixed) return done(kBadCommand);
      if (!present) return done(kNotReady);
      return done(d->notReady ? d->NotReadyStatus() : kOk);
    case 0x14:  // controller internal diagnostic
      if (!fixed || !present) return done(kBadCommand);
      take(clock_.Now() + Clock::FromUs(d->controllerUs));
      return done(d->controllerFails ? kController : kOk);
    case 0x15: {
      if (xtDiskette) return done(kBadCommand);
      uint8_t type = 0;
      if (present && fixed) {
        uint32_t sectors = d->geometry.Sectors();
        r.SetCx(uint16_t(sectors >> 16));
        r.SetDx(uint16_t(sectors));
        type = 3;
      } else if (present) {
        // The 360 KB drive has no change line.
        type = d->driveKind == DisketteKind::k360 ? 1 : 2;
      }
      mem_.Write8(kBdaSeg, fixed ? kBdaFixedStatus : kBdaDiskStatus, 0);
      r.SetAh(type);
      r.SetCf(false);
      disks.Trace(call);
      return;
    }
    case 0x16:  // diskette change line
      if (fixed || xtDiskette || !present) return done(kBadCommand);
      // Without a change line the BIOS must assume every access may see
      // a new medium; an open door holds the line active.
      return done(d->driveKind == DisketteKind::k360 || !d->present || d->changed ? kChanged : kOk);
    case 0x19:  // park heads: the PS/2 BIOS only
      if (!fixed || !present || profile_.cmos != CmosKind::kPs2) return done(kBadCommand);
      take(disks.AccessDone(*d, clock_.Now(), uint16_t(d->geometry.cylinders - 1), 1, 0));
      return done(kOk);
    default:
      return done(kBadCommand);
  }
}

}  // namespace pc
