#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/devices/disk_image.h"
#include "pc/profile/profile.h"

namespace pc {

// Cylinders, heads and sectors per track.
struct Chs {
  uint16_t cylinders = 0;
  uint8_t heads = 0;
  uint8_t sectors = 0;
  uint32_t Sectors() const { return uint32_t(cylinders) * heads * sectors; }
};

// The geometry of a diskette medium of this kind.
Chs DisketteGeometry(DisketteKind kind);
// The kinds of medium a drive reads: its own and the smaller ones of its
// size (a 1.2 MB drive reads 360 KB media, a 1.44 MB drive 720 KB).
bool DriveTakes(DisketteKind drive, DisketteKind medium);
// "360k", "1.2m", "720k", "1.44m", as profiles write them.
const char* DisketteKindName(DisketteKind kind);
std::optional<DisketteKind> ParseDisketteKind(const std::string& text);

// INT 13h status codes the drives answer with.
namespace disk_status {
inline constexpr uint8_t kOk = 0x00;
inline constexpr uint8_t kBadCommand = 0x01;
inline constexpr uint8_t kWriteProtected = 0x03;
inline constexpr uint8_t kSectorNotFound = 0x04;
inline constexpr uint8_t kChanged = 0x06;
inline constexpr uint8_t kDmaBoundary = 0x09;
inline constexpr uint8_t kCrc = 0x10;
inline constexpr uint8_t kController = 0x20;
inline constexpr uint8_t kSeek = 0x40;
inline constexpr uint8_t kTimeOut = 0x80;
inline constexpr uint8_t kNotReady = 0xAA;
}  // namespace disk_status

// A part of a disk whose reads and writes fail with `status`: one sector,
// a whole track, or a whole cylinder.
struct DiskAreaFault {
  enum class Scope : uint8_t { kSector, kTrack, kCylinder };
  Scope scope = Scope::kSector;
  uint16_t cylinder = 0;
  uint8_t head = 0;
  uint8_t sector = 1;
  uint8_t status = disk_status::kCrc;
  bool once = false;   // fails the first attempt only
  bool spent = false;  // a `once` fault that has failed its attempt
  bool Covers(uint16_t c, uint8_t h, uint8_t s) const;
};

// One diskette drive or fixed disk with what is in it.
struct DiskDrive {
  bool fixed = false;
  uint8_t number = 0;            // BIOS drive number: 00h.. or 80h..
  DisketteKind driveKind{};      // diskette drives
  // The medium: a fixed disk always has its own; a diskette drive can be
  // empty or hold any kind it takes.
  bool present = true;
  DisketteKind mediumKind{};
  bool writeProtected = false;
  bool changed = true;           // the change line: set by a door opening
  Chs geometry;                  // of the medium
  uint32_t rpm = 300;
  uint8_t interleave = 1;
  uint32_t seekUsPerCylinder = 0;
  uint32_t controllerUs = 0;
  uint16_t headCylinder = 0;     // where the heads are
  // Faults.
  std::vector<DiskAreaFault> areaFaults;
  bool seekFault = false;         // seeks fail with 40h...
  std::optional<uint16_t> seekFaultCylinder;  // ...to this cylinder only
  bool controllerFails = false;   // its diagnostics answer 20h
  bool notReady = false;
  uint8_t notReadyStatus = 0;     // what a not-ready drive answers; 0: AAh fixed, 80h diskette
  uint8_t NotReadyStatus() const { return notReadyStatus ? notReadyStatus : fixed ? 0xAA : 0x80; }
  DiskImage image;
};

// One INT 13h call as a program made it, with the status it got: a trace
// for tests of the register encoding (CL carries cylinder bits 8-9).
struct DiskCall {
  Ticks at = 0;
  uint8_t fn = 0, al = 0, ch = 0, cl = 0, dh = 0, dl = 0;
  uint8_t status = 0;
};

// The machine's diskette drives and fixed disks, with their media and
// sector images. Outlives a reset: the media stay in the drives.
class DiskDrives {
 public:
  // `dir` empty: images in memory (tests). Otherwise the images and the
  // media state live in `dir`.
  DiskDrives(const Profile& profile, std::filesystem::path dir);

  // Opens the images. Returns false with a message on failure.
  bool Open(std::string* error);

  DiskDrive* Drive(uint8_t number);
  size_t disketteCount() const { return diskettes_.size(); }
  size_t fixedCount() const { return fixed_.size(); }

  // Front panel: media in the diskette drives (`drive` 0 = A:).
  bool Insert(size_t drive, DisketteKind kind, std::string* error);
  bool Eject(size_t drive, std::string* error);
  bool SetWriteProtect(size_t drive, bool on, std::string* error);
  // "disk insert A 360k", "disk eject A", "disk protect A on|off", "disk
  // list": the panel and script form; `words` without the leading "disk".
  bool PanelCommand(const std::vector<std::string>& words, std::string* message);
  // One line per drive: "A: 1.2 MB drive, 360 KB medium, write-protected".
  std::string Describe() const;

  // Sectors that another view of the disk supplies (the DOS drive's boot
  // sector and FATs): returns true and fills `out` for those it owns.
  using SectorView = std::function<bool(uint8_t number, uint32_t lba, SectorData* out)>;
  void SetSectorView(SectorView view) { view_ = std::move(view); }

  // One sector by position; the medium must be present and the position
  // inside it. Reads go through the sector view first.
  bool ReadSector(DiskDrive& d, uint16_t c, uint8_t h, uint8_t s, SectorData* out);
  bool WriteSector(DiskDrive& d, uint16_t c, uint8_t h, uint8_t s, const SectorData& in);

  // The status an access to (c, h, s) gets from the faults and the medium,
  // 0 when it may go ahead. Spends a first-attempt fault.
  uint8_t CheckAccess(DiskDrive& d, uint16_t c, uint8_t h, uint8_t s, bool write);
  // The status a seek to `c` gets (40h with a seek fault).
  uint8_t CheckSeek(DiskDrive& d, uint16_t c) const;

  // When an access of `count` sectors from (c, s) started at `now` ends:
  // controller overhead, the seek from the heads' cylinder, the wait for
  // the first sector to come round (interleave places logical sectors
  // `interleave` slots apart) and the sectors passing under the head.
  // Moves the heads to `c`.
  Ticks AccessDone(DiskDrive& d, Ticks now, uint16_t c, uint8_t s, uint32_t count);

  // The last kTraceSize INT 13h calls, oldest first.
  static constexpr size_t kTraceSize = 512;
  void Trace(const DiskCall& call);
  const std::deque<DiskCall>& trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }

 private:
  bool OpenMedium(DiskDrive& d, std::string* error);
  void SaveMedia() const;
  void LoadMedia();
  std::filesystem::path ImagePath(const DiskDrive& d) const;

  Profile profile_;
  std::filesystem::path dir_;
  std::vector<std::unique_ptr<DiskDrive>> diskettes_, fixed_;
  SectorView view_;
  std::deque<DiskCall> trace_;
};

}  // namespace pc
