#include "pc/devices/disk_drives.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace pc {
namespace {

constexpr const char* kMediaFile = "diskette-media";
constexpr size_t kMaxMediaLines = 16;

char Letter(size_t drive) { return char('A' + drive); }

std::string KindText(DisketteKind k) {
  switch (k) {
    case DisketteKind::k360: return "360 KB";
    case DisketteKind::k1200: return "1.2 MB";
    case DisketteKind::k720: return "720 KB";
    case DisketteKind::k1440: return "1.44 MB";
  }
  return "?";
}

// Which physical slot of a track logical sector `s` (1-based) sits in:
// sectors are laid `interleave` slots apart, moving on to the next free
// slot when one is taken, as a low-level format lays them.
uint32_t Slot(uint8_t s, uint8_t sectors, uint8_t interleave) {
  if (sectors == 0) return 0;
  std::vector<bool> used(sectors, false);
  uint32_t pos = 0;
  for (uint8_t n = 1; n <= sectors; ++n) {
    while (used[pos]) pos = (pos + 1) % sectors;
    used[pos] = true;
    if (n == s) return pos;
    pos = (pos + interleave) % sectors;
  }
  return 0;
}

}  // namespace

Chs DisketteGeometry(DisketteKind k) {
  switch (k) {
    case DisketteKind::k360: return {40, 2, 9};
    case DisketteKind::k1200: return {80, 2, 15};
    case DisketteKind::k720: return {80, 2, 9};
    case DisketteKind::k1440: return {80, 2, 18};
  }
  return {40, 2, 9};
}

bool DriveTakes(DisketteKind drive, DisketteKind medium) {
  if (drive == medium) return true;
  if (drive == DisketteKind::k1200) return medium == DisketteKind::k360;
  if (drive == DisketteKind::k1440) return medium == DisketteKind::k720;
  return false;
}

const char* DisketteKindName(DisketteKind k) {
  switch (k) {
    case DisketteKind::k360: return "360k";
    case DisketteKind::k1200: return "1.2m";
    case DisketteKind::k720: return "720k";
    case DisketteKind::k1440: return "1.44m";
  }
  return "360k";
}

std::optional<DisketteKind> ParseDisketteKind(const std::string& text) {
  for (DisketteKind k : {DisketteKind::k360, DisketteKind::k1200, DisketteKind::k720, DisketteKind::k1440})
    if (text == DisketteKindName(k)) return k;
  return std::nullopt;
}

bool DiskAreaFault::Covers(uint16_t c, uint8_t h, uint8_t s) const {
  if (c != cylinder) return false;
  if (scope == Scope::kCylinder) return true;
  if (h != head) return false;
  return scope == Scope::kTrack || s == sector;
}

DiskDrives::DiskDrives(const Profile& profile, std::filesystem::path dir)
    : profile_(profile), dir_(std::move(dir)) {
  for (size_t i = 0; i < profile_.diskettes.size(); ++i) {
    auto d = std::make_unique<DiskDrive>();
    d->number = uint8_t(i);
    d->driveKind = d->mediumKind = profile_.diskettes[i];
    d->geometry = DisketteGeometry(d->driveKind);
    d->seekUsPerCylinder = profile_.disketteTiming.seekUsPerCylinder;
    d->controllerUs = profile_.disketteTiming.controllerUs;
    diskettes_.push_back(std::move(d));
  }
  for (size_t i = 0; i < profile_.fixedDisks.size(); ++i) {
    const FixedDiskProfile& f = profile_.fixedDisks[i];
    auto d = std::make_unique<DiskDrive>();
    d->fixed = true;
    d->number = uint8_t(0x80 + i);
    d->changed = false;
    d->geometry = {f.cylinders, f.heads, f.sectors};
    d->rpm = f.rpm;
    d->interleave = f.interleave;
    d->seekUsPerCylinder = f.seekUsPerCylinder;
    d->controllerUs = f.controllerUs;
    fixed_.push_back(std::move(d));
  }
}

std::filesystem::path DiskDrives::ImagePath(const DiskDrive& d) const {
  if (d.fixed) return dir_ / ("fixed" + std::to_string(d.number - 0x80) + ".img");
  return dir_ / (std::string("diskette-") + Letter(d.number) + "-" + DisketteKindName(d.mediumKind) + ".img");
}

bool DiskDrives::OpenMedium(DiskDrive& d, std::string* error) {
  d.image.Close();
  if (!d.present) return true;
  if (!d.fixed) {
    d.geometry = DisketteGeometry(d.mediumKind);
    // A high-density medium spins at 360 rpm, the rest at 300.
    d.rpm = d.mediumKind == DisketteKind::k1200 ? 360 : 300;
  }
  if (dir_.empty()) {
    d.image.OpenInMemory(d.geometry.Sectors());
    return true;
  }
  return d.image.Open(ImagePath(d), d.geometry.Sectors(), error);
}

bool DiskDrives::Open(std::string* error) {
  LoadMedia();
  for (auto& d : fixed_)
    if (!OpenMedium(*d, error)) return false;
  for (auto& d : diskettes_)
    if (!OpenMedium(*d, error)) return false;
  return true;
}

DiskDrive* DiskDrives::Drive(uint8_t number) {
  auto& list = number & 0x80 ? fixed_ : diskettes_;
  size_t i = number & 0x7F;
  return i < list.size() ? list[i].get() : nullptr;
}

bool DiskDrives::Insert(size_t drive, DisketteKind kind, std::string* error) {
  if (drive >= diskettes_.size()) {
    if (error) *error = std::string("no diskette drive ") + Letter(drive) + ":";
    return false;
  }
  DiskDrive& d = *diskettes_[drive];
  if (!DriveTakes(d.driveKind, kind)) {
    if (error)
      *error = std::string("a ") + KindText(d.driveKind) + " drive does not take a " + KindText(kind) + " medium";
    return false;
  }
  d.present = true;
  d.mediumKind = kind;
  d.writeProtected = false;
  d.changed = true;
  if (!OpenMedium(d, error)) {
    d.present = false;
    return false;
  }
  SaveMedia();
  return true;
}

bool DiskDrives::Eject(size_t drive, std::string* error) {
  if (drive >= diskettes_.size()) {
    if (error) *error = std::string("no diskette drive ") + Letter(drive) + ":";
    return false;
  }
  DiskDrive& d = *diskettes_[drive];
  d.present = false;
  d.changed = true;
  d.image.Close();
  SaveMedia();
  return true;
}

bool DiskDrives::SetWriteProtect(size_t drive, bool on, std::string* error) {
  if (drive >= diskettes_.size() || !diskettes_[drive]->present) {
    if (error) *error = std::string("no diskette in drive ") + Letter(drive) + ":";
    return false;
  }
  DiskDrive& d = *diskettes_[drive];
  d.writeProtected = on;
  d.changed = true;  // the medium came out to have its tab moved
  SaveMedia();
  return true;
}

bool DiskDrives::PanelCommand(const std::vector<std::string>& w, std::string* message) {
  auto say = [&](std::string text) {
    if (message) *message = std::move(text);
  };
  const char* usage = "disk list | disk insert A 360k|1.2m|720k|1.44m | disk eject A | disk protect A on|off";
  if (w.empty()) {
    say(std::string("usage: ") + usage);
    return false;
  }
  if (w[0] == "list" && w.size() == 1) {
    say(Describe());
    return true;
  }
  auto drive = [&](const std::string& s) -> std::optional<size_t> {
    std::string t = s;
    if (t.size() == 2 && t[1] == ':') t.resize(1);
    if (t.size() != 1) return std::nullopt;
    char c = char(t[0] & ~0x20);
    if (c < 'A' || c > 'Z') return std::nullopt;
    return size_t(c - 'A');
  };
  std::optional<size_t> n = w.size() >= 2 ? drive(w[1]) : std::nullopt;
  if (!n) {
    say(std::string("usage: ") + usage);
    return false;
  }
  std::string err;
  bool ok = false;
  if (w[0] == "insert" && w.size() == 3) {
    auto kind = ParseDisketteKind(w[2]);
    if (!kind) {
      say("unknown medium \"" + w[2] + "\" (known: 360k, 1.2m, 720k, 1.44m)");
      return false;
    }
    ok = Insert(*n, *kind, &err);
  } else if (w[0] == "eject" && w.size() == 2) {
    ok = Eject(*n, &err);
  } else if (w[0] == "protect" && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
    ok = SetWriteProtect(*n, w[2] == "on", &err);
  } else {
    say(std::string("usage: ") + usage);
    return false;
  }
  say(ok ? Describe() : err);
  return ok;
}

std::string DiskDrives::Describe() const {
  std::string out;
  for (const auto& d : diskettes_) {
    if (!out.empty()) out += "; ";
    out += std::string(1, Letter(d->number)) + ": " + KindText(d->driveKind) + " drive, ";
    if (!d->present) {
      out += "empty";
      continue;
    }
    out += KindText(d->mediumKind) + " medium";
    if (d->writeProtected) out += ", write-protected";
  }
  if (out.empty()) out = "no diskette drives";
  return out;
}

void DiskDrives::SaveMedia() const {
  if (dir_.empty()) return;
  std::ofstream f(dir_ / kMediaFile, std::ios::trunc);
  for (const auto& d : diskettes_) {
    f << Letter(d->number) << ' ' << (d->present ? DisketteKindName(d->mediumKind) : "none");
    if (d->present && d->writeProtected) f << " wp";
    f << '\n';
  }
}

// The media as the last run left them; a drive not named holds a medium
// of its own kind, not write-protected.
void DiskDrives::LoadMedia() {
  if (dir_.empty()) return;
  std::ifstream f(dir_ / kMediaFile);
  std::string line;
  for (size_t n = 0; n < kMaxMediaLines && std::getline(f, line); ++n) {
    std::istringstream is(line);
    std::string letter, kind, wp;
    is >> letter >> kind >> wp;
    if (letter.size() != 1 || letter[0] < 'A') continue;
    size_t i = size_t(letter[0] - 'A');
    if (i >= diskettes_.size()) continue;
    DiskDrive& d = *diskettes_[i];
    if (kind == "none") {
      d.present = false;
    } else if (auto k = ParseDisketteKind(kind); k && DriveTakes(d.driveKind, *k)) {
      d.present = true;
      d.mediumKind = *k;
      d.writeProtected = wp == "wp";
    }
  }
}

bool DiskDrives::ReadSector(DiskDrive& d, uint16_t c, uint8_t h, uint8_t s, SectorData* out) {
  const Chs& g = d.geometry;
  if (!d.present || c >= g.cylinders || h >= g.heads || s == 0 || s > g.sectors) return false;
  const uint32_t lba = (uint32_t(c) * g.heads + h) * g.sectors + (s - 1u);
  if (view_ && view_(d.number, lba, out)) return true;
  return d.image.Read(lba, out);
}

bool DiskDrives::WriteSector(DiskDrive& d, uint16_t c, uint8_t h, uint8_t s, const SectorData& in) {
  const Chs& g = d.geometry;
  if (!d.present || c >= g.cylinders || h >= g.heads || s == 0 || s > g.sectors) return false;
  const uint32_t lba = (uint32_t(c) * g.heads + h) * g.sectors + (s - 1u);
  return d.image.Write(lba, in);
}

uint8_t DiskDrives::CheckSeek(DiskDrive& d, uint16_t c) const {
  if (d.seekFault && (!d.seekFaultCylinder || *d.seekFaultCylinder == c)) return disk_status::kSeek;
  return disk_status::kOk;
}

uint8_t DiskDrives::CheckAccess(DiskDrive& d, uint16_t c, uint8_t h, uint8_t s, bool write) {
  using namespace disk_status;
  if (d.notReady) return d.NotReadyStatus();
  if (!d.present) return d.fixed ? kNotReady : kTimeOut;
  const Chs& g = d.geometry;
  // Off the medium (a 360 KB diskette read at cylinder 40 or sector 15 in
  // a 1.2 MB drive): no sector with that address comes round.
  if (c >= g.cylinders || h >= g.heads || s == 0 || s > g.sectors) return kSectorNotFound;
  if (uint8_t st = CheckSeek(d, c)) return st;
  for (auto& f : d.areaFaults) {
    if (!f.Covers(c, h, s) || (f.once && f.spent)) continue;
    f.spent = true;
    return f.status;
  }
  if (write && d.writeProtected) return kWriteProtected;
  return kOk;
}

void DiskDrives::Trace(const DiskCall& call) {
  if (trace_.size() == kTraceSize) trace_.pop_front();
  trace_.push_back(call);
}

Ticks DiskDrives::AccessDone(DiskDrive& d, Ticks now, uint16_t c, uint8_t s, uint32_t count) {
  Ticks t = now + Clock::FromUs(d.controllerUs);
  const uint32_t distance = c > d.headCylinder ? c - d.headCylinder : d.headCylinder - c;
  t += Clock::FromUs(uint64_t(distance) * d.seekUsPerCylinder);
  d.headCylinder = c;
  const uint8_t spt = d.geometry.sectors;
  if (spt == 0 || count == 0 || d.rpm == 0) return t;
  const Ticks rotation = Clock::FromUs(60'000'000ull / d.rpm);
  const Ticks slot = std::max<Ticks>(1, rotation / spt);
  uint8_t sector = std::clamp<uint8_t>(s, 1, spt);
  for (uint32_t i = 0; i < count; ++i) {
    // Wait for the sector's slot to come under the head, then read it.
    const Ticks start = Ticks(Slot(sector, spt, std::max<uint8_t>(d.interleave, 1))) * slot;
    const Ticks phase = t % rotation;
    t += (start + rotation - phase) % rotation + slot;
    sector = uint8_t(sector % spt + 1);
  }
  return t;
}

}  // namespace pc
