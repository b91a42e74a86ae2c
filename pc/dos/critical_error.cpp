/*
 * Decides how a drive access ends when it meets a fault. Check looks for one with Hit, puts it to
 * the program's INT 24h handler through Raise, and turns the answer into another try, an error or
 * a go-ahead. Raw sector accesses use Hit without that dialogue, but draw on the same per-drive
 * counts.
 */
#include "pc/dos/critical_error.h"

namespace pc::dos {

void CriticalErrors::SetFault(int drive, DriveFault kind, int times) {
  if (drive < 0 || drive >= 26) return;
  Fault f;
  f.kind = kind;
  if (kind == DriveFault::kDiskFull)
    f.budget = times < 0 ? 0 : uint64_t(times);
  else
    f.times = times;
  faults_[size_t(drive)] = f;
}

std::optional<uint64_t> CriticalErrors::Budget(int drive) const {
  const Fault& f = faults_[size_t(drive)];
  if (f.kind != DriveFault::kDiskFull) return std::nullopt;
  return f.budget;
}

void CriticalErrors::Spend(int drive, uint64_t bytes) {
  Fault& f = faults_[size_t(drive)];
  // Stops at 0, since the unsigned budget would otherwise wrap to a huge value.
  if (f.kind == DriveFault::kDiskFull) f.budget = bytes > f.budget ? 0 : f.budget - bytes;
}

int CriticalErrors::Hit(int drive, bool write) {
  Fault& f = faults_[size_t(drive)];
  int code = -1;
  switch (f.kind) {
    case DriveFault::kNotReady: code = kCritNotReady; break;
    case DriveFault::kWriteProtected: code = write ? kCritWriteProtect : -1; break;
    case DriveFault::kReadError: code = write ? -1 : kCritReadFault; break;
    case DriveFault::kGeneralFailure: code = kCritGeneralFailure; break;
    default: break;
  }
  // Only accesses that really fail are counted. With times = 2 the second failure clears the fault
  // but still returns its code; -1 never runs out.
  if (code >= 0 && f.times > 0 && --f.times == 0) f = {};
  return code;
}

int CriticalErrors::SectorFault(int drive, bool write) { return Hit(drive, write); }

bool CriticalErrors::FailAllowed() const {
  // "Fail" exists from DOS 3.10 on; earlier kernels treat it as abort.
  return state_.major > 3 || (state_.major == 3 && state_.minor >= 10);
}

uint8_t CriticalErrors::Raise(int drive, bool write, DiskArea area, uint8_t code) {
  if (cpu_.GetVector(0x24).IsNull()) return 3;  // nobody to ask: fail
  Regs r;
  // A write to the data area gives 01h | 06h = 07h, and 3Fh once the allowed answers are added.
  uint8_t ah = uint8_t((write ? 0x01 : 0x00) | (uint8_t(area) << 1));  // bit 7 clear: a disk
  if (FailAllowed()) ah |= 0x38;  // fail, retry and ignore allowed
  r.SetAh(ah);
  r.SetAl(uint8_t(drive));
  r.SetDi(code);
  r.SetBp(deviceHeader.seg);
  r.SetSi(deviceHeader.off);
  cpu_.Int(0x24, r);
  return r.Al();
}

DosError CriticalErrors::Check(int drive, bool write, DiskArea area, bool noMedium,
                               bool writeProtectedMedium) {
  // Each retry calls Hit again, so a fault with times = 2 lets the third attempt through. The
  // limit ends a handler that keeps answering retry.
  for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
    int code = noMedium ? kCritNotReady : Hit(drive, write);
    if (code < 0 && write && writeProtectedMedium) code = kCritWriteProtect;
    if (code < 0) return kErrNone;
    // The extended error (59h) keeps the device error, 13h + code.
    DosError deviceError = DosError(kErrWriteProtected + code);
    state_.lastError = deviceError;
    uint8_t action = Raise(drive, write, area, uint8_t(code));
    switch (action) {
      case 0:  // ignore: the access goes on as if it had worked
        // With no medium there is nothing to go on with, so ignore still fails.
        if (noMedium) return deviceError;
        return kErrNone;
      case 1:  // retry
        continue;
      case 3:
        if (FailAllowed()) return kErrFailOnInt24;
        [[fallthrough]];
      default:  // abort
        if (abortProgram) abortProgram();
        return deviceError;
    }
  }
  return FailAllowed() ? kErrFailOnInt24 : DosError(state_.lastError);
}

}  // namespace pc::dos
