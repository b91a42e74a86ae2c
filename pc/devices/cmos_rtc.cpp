/*
 * Models the clock chip and its battery-backed cells behind index and data ports, driven by clock
 * events. Port writes go through WriteReg, which may start or stop the divider and reschedule
 * events; reads go through ReadReg, which works out time-dependent bits on demand. OnUpdate
 * advances the time registers once a second and OnPeriodic serves the periodic interrupt, and both
 * report through RaiseFlags, which drives the interrupt callback. Time values are stored in the
 * format register B selects, so that register must be set before anything is encoded or decoded.
 */
#include "pc/devices/cmos_rtc.h"

#include <cstring>

namespace pc {
namespace {

constexpr Ticks kSecond = kOscHz;
// UIP rises this long before the update cycle.
constexpr Ticks kUipLead = Clock::FromUs(244);
constexpr uint8_t kDontCare = 0xC0;  // alarm byte matching every value
constexpr char kImageMagic[7] = {'R', 'K', 'V', 'C', 'M', 'O', 'S'};
constexpr uint8_t kImageVersion = 1;
constexpr size_t kImageHeader = sizeof(kImageMagic) + 1 + 1 + 1 + 2;

int DaysInMonth(int month, int year2) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month comes from a cell that programs can write freely, so an out-of-range value must not
  // index the table.
  if (month < 1 || month > 12) return 31;
  // The chip's leap rule: every year divisible by 4 of its two-digit year.
  if (month == 2 && year2 % 4 == 0) return 29;
  return kDays[month - 1];
}

// 1 = Sunday .. 7 = Saturday, as DOS and the BIOS use it.
int DayOfWeek(int year, int month, int day) {
  static constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as part of the previous year, which puts the leap day at the end of
  // the counted year. For 1 January 1990: 1989 + 497 - 19 + 4 + 0 + 1 = 2472, remainder 1 by 7,
  // plus 1 gives 2, a Monday.
  if (month < 3) year -= 1;
  int m = (month >= 1 && month <= 12) ? month : 1;
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[m - 1] + day) % 7 + 1;
}

// Keeps two decimal digits, so 45 becomes 45h and hundreds are dropped.
uint8_t ToBcd(int v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }
int FromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

}  // namespace

CmosRtc::CmosRtc(Ports& ports, Clock& clock, CmosKind kind, std::function<void()> irq8,
                 bool hasPort70)
    : clock_(clock), kind_(kind), irq8_(std::move(irq8)) {
  if (kind_ == CmosKind::kNone && !hasPort70) return;
  cellCount_ = kind_ == CmosKind::kPs2 ? 128 : 64;
  stdPorts_ = ports.Claim(
      "CMOS/RTC", 0x70, 2, [this](uint16_t p) { return OnRead(p); },
      [this](uint16_t p, uint8_t v) { OnWrite(p, v); });
  // Without CMOS the ports stay claimed for the NMI latch, but no time is set and no event is
  // scheduled.
  if (kind_ == CmosKind::kNone) return;
  if (kind_ == CmosKind::kPs2) {
    ext_.assign(kExtendedSize, 0);
    extPorts_ = ports.Claim(
        "extended CMOS", 0x74, 3, [this](uint16_t p) { return OnRead(p); },
        [this](uint16_t p, uint8_t v) { OnWrite(p, v); });
  }
  ram_[kRegA] = kDividerRun | 0x06;  // 32.768 kHz, 1024 Hz periodic rate
  // Must come before SetDateTime, which reads the number format and the hour mode from this
  // register.
  ram_[kRegB] = k24Hour;
  SetDateTime(1990, 1, 1, 0, 0, 0);
  timeBase_ = clock_.Now();
  nextUpdate_ = timeBase_ + kSecond;
  ScheduleUpdate();
}

// The pending events capture this, so they are cancelled before the object goes away. The ports
// are released by the PortRange members. Both the clock and the bus must therefore outlive this
// object.
CmosRtc::~CmosRtc() {
  if (updateEvent_) clock_.Cancel(updateEvent_);
  if (periodicEvent_) clock_.Cancel(periodicEvent_);
}

// ---- ports ---------------------------------------------------------------

uint8_t CmosRtc::OnRead(uint16_t port) {
  switch (port) {
    case 0x70: return 0xFF;  // the index register is write-only
    case 0x71: return kind_ == CmosKind::kNone ? 0xFF : ReadReg(index_);
    case 0x74: return uint8_t(extAddr_);
    case 0x75: return uint8_t(extAddr_ >> 8);
    case 0x76: return absent_ ? 0xFF : ext_[extAddr_ % kExtendedSize];
  }
  return 0xFF;
}

void CmosRtc::OnWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x70:
      // One write sets both the index and the NMI mask: 8Fh selects register 0Fh and masks NMI.
      index_ = value & 0x7F;
      nmiMasked_ = (value & 0x80) != 0;
      break;
    case 0x71:
      if (kind_ != CmosKind::kNone) WriteReg(index_, value);
      break;
    case 0x74: extAddr_ = uint16_t((extAddr_ & 0xFF00) | value); break;
    case 0x75: extAddr_ = uint16_t((extAddr_ & 0x00FF) | (value << 8)); break;
    case 0x76: {
      // Only 11 address bits decode: 800h is cell 000h again.
      uint16_t a = extAddr_ % kExtendedSize;
      if (!absent_ && a < extWritableLimit_) ext_[a] = value;
      break;
    }
  }
}

uint8_t CmosRtc::Cell(uint8_t reg) const {
  reg &= 0x7F;
  // For example, index 4Ah reaches cell 0Ah.
  if (cellCount_ == 64) reg &= 0x3F;  // index bit 6 does not decode on the AT part
  if (alias10to12_ && reg == 0x12) reg = 0x10;
  return reg;
}

uint8_t CmosRtc::EffectiveReg(uint8_t reg) const {
  uint8_t c = Cell(reg);
  uint8_t v = ram_[c];
  auto it = stuck_.find(c);
  // The first mask forces bits to 0 and the second forces bits to 1; a bit present in both reads
  // as 1.
  if (it != stuck_.end()) v = uint8_t((v & ~it->second.first) | it->second.second);
  return v;
}

uint8_t CmosRtc::ReadReg(uint8_t reg) {
  if (absent_) return 0xFF;
  uint8_t c = Cell(reg);
  uint8_t v;
  switch (c) {
    case kRegA: {
      v = ram_[kRegA] & 0x7F;
      // UIP is derived from the distance to the next update, and it stays clear while SET holds
      // the registers, since no update of the time will follow.
      bool uip = Running() && !(ram_[kRegB] & kSet) && nextUpdate_ > clock_.Now() &&
                 nextUpdate_ - clock_.Now() <= kUipLead;
      if (uip) v |= kUip;
      break;
    }
    case kRegC: {
      // Reading C returns and clears the flags, and releases the IRQ line.
      uint8_t b = ram_[kRegB];
      // With the periodic interrupt off no event latches PF, so it is set here if a period
      // boundary has passed since the last one accounted for.
      if (Running() && PeriodicUnits() && PeriodicIndex(clock_.Now()) > pfSeenIndex_) {
        flagsC_ |= kPf;
      }
      // Marks the boundaries up to now as seen, so the next read reports PF only after a further
      // one.
      if (Running() && PeriodicUnits()) pfSeenIndex_ = PeriodicIndex(clock_.Now());
      v = flagsC_;
      if (((v & kPf) && (b & kPie)) || ((v & kAf) && (b & kAie)) || ((v & kUf) && (b & kUie))) {
        v |= kIrqf;
      }
      flagsC_ = 0;
      // Re-arms the interrupt output: RaiseFlags calls the callback again only once this is false.
      irqActive_ = false;
      return v;
    }
    case kRegD: v = batteryBad_ ? 0x00 : kVrt; break;
    // The bit is flipped on the way out; the stored cell keeps its value, so turning the fault off
    // restores the right checksum.
    case 0x2F: v = checksumBad_ ? uint8_t(ram_[c] ^ 0x01) : ram_[c]; break;
    default: v = ram_[c]; break;
  }
  auto it = stuck_.find(c);
  if (it != stuck_.end()) v = uint8_t((v & ~it->second.first) | it->second.second);
  return v;
}

void CmosRtc::WriteReg(uint8_t reg, uint8_t value) {
  // Logged ahead of the fault checks, with the register and value as given, so ignored writes
  // appear as well.
  writeLog_.push_back({clock_.Now(), reg, value});
  if (writeLog_.size() > kWriteLogSize) writeLog_.pop_front();
  if (absent_ || writeIgnored_) return;
  uint8_t c = Cell(reg);
  auto it = stuck_.find(c);
  // Stuck bits are applied to the stored value too. With 01h stuck low and 80h stuck high, writing
  // 03h stores 82h.
  if (it != stuck_.end()) value = uint8_t((value & ~it->second.first) | it->second.second);
  switch (c) {
    case kRegA: {
      // The state and rate before the write are kept because the steps below depend on what
      // changed.
      bool was = Running();
      uint8_t oldRate = ram_[kRegA] & 0x0F;
      ram_[kRegA] = value & 0x7F;  // UIP is read-only
      if (!was && Running()) {
        RestartTimeBase(true);
      } else if (was && !Running()) {
        if (updateEvent_) clock_.Cancel(updateEvent_);
        updateEvent_ = 0;
      }
      if ((value & 0x0F) != oldRate && Running() && PeriodicUnits()) {
        // The index counts periods of the current length, so a new rate needs a new starting
        // point. After 1000 periods, doubling the length makes the index 500, and PF would stay
        // clear until it passed 1000 again.
        pfSeenIndex_ = PeriodicIndex(clock_.Now());
      }
      SchedulePeriodic();
      break;
    }
    case kRegB:
      // Setting SET clears UIE: no update-ended interrupt while the time is being set.
      if (value & kSet) value &= uint8_t(~kUie);
      // Boundaries passed so far are latched before the enables change, so a program that turns
      // PIE on with PF already due gets its interrupt at once.
      if (Running() && PeriodicUnits() && PeriodicIndex(clock_.Now()) > pfSeenIndex_) {
        flagsC_ |= kPf;
        pfSeenIndex_ = PeriodicIndex(clock_.Now());
      }
      ram_[kRegB] = value;
      // Adds no flag, but checks the pending ones against the new enable bits.
      RaiseFlags(0);
      SchedulePeriodic();
      break;
    case kRegC:
    case kRegD:
      break;  // read-only status registers
    default: ram_[c] = value; break;
  }
}

// ---- time base -------------------------------------------------------------

bool CmosRtc::Running() const {
  return kind_ != CmosKind::kNone && !clockStopped_ &&
         (ram_[kRegA] & kDividerMask) == kDividerRun;
}

void CmosRtc::RestartTimeBase(bool fromReset) {
  // Divider rule: after the chain is released the first update comes 500 ms later.
  timeBase_ = clock_.Now();
  nextUpdate_ = timeBase_ + (fromReset ? kSecond / 2 : kSecond);
  // The period index is measured from timeBase_, which has just moved to now, so it starts again
  // at 0.
  pfSeenIndex_ = 0;
  ScheduleUpdate();
  SchedulePeriodic();
}

void CmosRtc::ScheduleUpdate() {
  // The pending event is cancelled first so that at most one is queued. When the divider is
  // stopped, calling this serves as a plain cancel.
  if (updateEvent_) clock_.Cancel(updateEvent_);
  updateEvent_ = 0;
  if (!Running()) return;
  updateEvent_ = clock_.At(nextUpdate_, [this] { OnUpdate(); });
}

void CmosRtc::OnUpdate() {
  updateEvent_ = 0;
  // Counted from the scheduled time and not from the current time, so late delivery cannot make
  // the clock drift.
  nextUpdate_ += kSecond;
  // SET holds the time registers; the divider keeps its phase.
  if (!(ram_[kRegB] & kSet)) {
    // The alarm is compared after the time has moved on, so it fires in the second that it names.
    // Alarm and time bytes are compared as stored, without decoding.
    AdvanceOneSecond();
    uint8_t flags = kUf;
    auto match = [this](uint8_t alarm, uint8_t now) {
      return (alarm & kDontCare) == kDontCare || alarm == now;
    };
    if (match(ram_[1], ram_[0]) && match(ram_[3], ram_[2]) && match(ram_[5], ram_[4])) {
      flags |= kAf;
    }
    RaiseFlags(flags);
  }
  ScheduleUpdate();
}

// Each field carries into the next only when it overflows, and the early returns stop the carry.
// At 23:59:59 on 31 December of year 99 every step runs and the year becomes 00.
void CmosRtc::AdvanceOneSecond() {
  int sec = Decode(ram_[0]) + 1;
  if (sec < 60) {
    ram_[0] = Encode(sec);
    return;
  }
  ram_[0] = Encode(0);
  int min = Decode(ram_[2]) + 1;
  if (min < 60) {
    ram_[2] = Encode(min);
    return;
  }
  ram_[2] = Encode(0);
  int hour = DecodeHour(ram_[4]) + 1;
  if (hour < 24) {
    ram_[4] = EncodeHour(hour);
    return;
  }
  ram_[4] = EncodeHour(0);
  int dow = Decode(ram_[6]);
  // A value outside 1 to 7 restarts at 1, as does the step after Saturday.
  ram_[6] = Encode(dow >= 7 || dow < 1 ? 1 : dow + 1);
  int year = Decode(ram_[9]);
  int month = Decode(ram_[8]);
  int day = Decode(ram_[7]) + 1;
  if (day <= DaysInMonth(month, year)) {
    ram_[7] = Encode(day);
    return;
  }
  ram_[7] = Encode(1);
  if (++month <= 12) {
    ram_[8] = Encode(month);
    return;
  }
  ram_[8] = Encode(1);
  ram_[9] = Encode(year >= 99 ? 0 : year + 1);  // the century is the BIOS's business
}

uint32_t CmosRtc::PeriodicUnits() const {
  // Rate select with the 32.768 kHz base: 1 and 2 give 3.90625 and 7.8125 ms,
  // 3..15 give 122.07 us doubling up to 500 ms.
  int rs = ram_[kRegA] & 0x0F;
  if (rs == 0) return 0;
  if (rs <= 2) return 1u << (rs + 6);
  return 1u << (rs - 1);
}

uint64_t CmosRtc::PeriodicIndex(Ticks t) const {
  uint32_t units = PeriodicUnits();
  if (!units || t <= timeBase_) return 0;
  // 128 bits are needed because the tick count is multiplied by 32768 before the division.
  unsigned __int128 d = t - timeBase_;
  return uint64_t(d * 32768u / (unsigned __int128)(uint64_t(units) * kOscHz));
}

Ticks CmosRtc::PeriodicBoundary(uint64_t k) const {
  unsigned __int128 num = (unsigned __int128)k * PeriodicUnits() * kOscHz;
  // Rounded up to a whole tick, so that PeriodicIndex at this time already gives at least k.
  // Rounding down could fire the event a tick early, while the index still read k - 1.
  return timeBase_ + Ticks((num + 32767) / 32768);
}

void CmosRtc::SchedulePeriodic() {
  if (periodicEvent_) clock_.Cancel(periodicEvent_);
  periodicEvent_ = 0;
  // Events only while the interrupt is enabled; the flag alone is worked out on read.
  if (!Running() || !(ram_[kRegB] & kPie) || !PeriodicUnits()) return;
  // Index plus one is the first boundary after the current time, so the event always lies ahead.
  periodicEvent_ = clock_.At(PeriodicBoundary(PeriodicIndex(clock_.Now()) + 1),
                             [this] { OnPeriodic(); });
}

void CmosRtc::OnPeriodic() {
  periodicEvent_ = 0;
  // This boundary is reported by the flag raised below; marking it as seen keeps a later read of C
  // from reporting it twice.
  pfSeenIndex_ = PeriodicIndex(clock_.Now());
  RaiseFlags(kPf);
  SchedulePeriodic();
}

void CmosRtc::RaiseFlags(uint8_t flags) {
  flagsC_ |= flags;
  uint8_t b = ram_[kRegB];
  bool irqf = ((flagsC_ & kPf) && (b & kPie)) || ((flagsC_ & kAf) && (b & kAie)) ||
              ((flagsC_ & kUf) && (b & kUie));
  // The IRQ output stays low until C is read, so the edge-triggered PIC sees
  // only the first of several pending flags.
  if (irqf && !irqActive_) {
    // Set before the callback, so that if the callback leads to a read of C, the cleared state is
    // not overwritten afterwards.
    irqActive_ = true;
    if (irq8_) irq8_();
  }
}

// ---- formats -----------------------------------------------------------------

uint8_t CmosRtc::Encode(int v) const {
  return (ram_[kRegB] & kBinary) ? uint8_t(v) : ToBcd(v);
}

int CmosRtc::Decode(uint8_t v) const {
  return (ram_[kRegB] & kBinary) ? v : FromBcd(v);
}

uint8_t CmosRtc::EncodeHour(int hour24) const {
  if (ram_[kRegB] & k24Hour) return Encode(hour24);
  // Midnight and noon are both written as 12, told apart by bit 7: in BCD hour 0 is 12h and hour
  // 12 is 92h.
  int h12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
  return uint8_t(Encode(h12) | (hour24 >= 12 ? 0x80 : 0));
}

int CmosRtc::DecodeHour(uint8_t v) const {
  if (ram_[kRegB] & k24Hour) return Decode(v);
  // The remainder turns 12 into 0 before the afternoon offset is added, so 92h gives 12 and 12h
  // gives 0.
  int h = Decode(v & 0x7F) % 12;
  return (v & 0x80) ? h + 12 : h;
}

// ---- Machine interface ---------------------------------------------------------

void CmosRtc::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (kind_ == CmosKind::kNone) return;
  ram_[0] = Encode(second);
  ram_[2] = Encode(minute);
  ram_[4] = EncodeHour(hour);
  ram_[6] = Encode(DayOfWeek(year, month, day));
  ram_[7] = Encode(day);
  ram_[8] = Encode(month);
  ram_[9] = Encode(year % 100);
  // The century byte is BCD whatever register B says: the BIOS keeps it.
  ram_[kRegCentury] = ToBcd(year / 100);
  if (kind_ == CmosKind::kPs2) ram_[kRegPs2Century] = ToBcd(year / 100);
}

CmosRtc::DateTime CmosRtc::GetDateTime() const {
  DateTime dt{};
  int yy = Decode(ram_[9]);
  int century = FromBcd(ram_[kRegCentury]);
  // An implausible century byte is replaced by a guess from the year: 80 to 99 mean 19xx, 00 to 79
  // mean 20xx.
  if (century < 19 || century > 20) century = yy >= 80 ? 19 : 20;
  dt.year = century * 100 + yy;
  dt.month = Decode(ram_[8]);
  dt.day = Decode(ram_[7]);
  dt.hour = DecodeHour(ram_[4]);
  dt.minute = Decode(ram_[2]);
  dt.second = Decode(ram_[0]);
  return dt;
}

uint16_t CmosRtc::ComputeChecksum() const {
  uint16_t sum = 0;
  // Reads through EffectiveReg so that aliasing and stuck bits count. Thirty cells of at most 255
  // add up to 7650, well within 16 bits.
  for (int r = kChecksumFirst; r <= kChecksumLast; ++r) sum = uint16_t(sum + EffectiveReg(uint8_t(r)));
  return sum;
}

// The mask works because the cell count is a power of two, 64 or 128.
uint8_t CmosRtc::Register(uint8_t reg) const { return ram_[reg & (cellCount_ - 1)]; }

void CmosRtc::SetRegister(uint8_t reg, uint8_t value) {
  uint8_t c = reg & (cellCount_ - 1);
  if (c == kRegA || c == kRegB) {
    // Keep the time base consistent with the new control bits.
    bool was = Running();
    ram_[c] = c == kRegA ? value & 0x7F : value;
    if (!was && Running()) RestartTimeBase(true);
    if (was && !Running()) ScheduleUpdate();
    SchedulePeriodic();
    return;
  }
  ram_[c] = value;
}

void CmosRtc::SetStuckBits(uint8_t reg, uint8_t stuck0, uint8_t stuck1) {
  uint8_t c = Cell(reg);
  // Two empty masks remove the fault from the cell.
  if (stuck0 == 0 && stuck1 == 0) {
    stuck_.erase(c);
  } else {
    stuck_[c] = {stuck0, stuck1};
  }
}

void CmosRtc::SetClockStopped(bool on) {
  bool was = Running();
  clockStopped_ = on;
  // The time registers kept their values while stopped, and the first update comes a full second
  // after the restart.
  if (!was && Running()) RestartTimeBase(false);
  if (was && !Running()) {
    ScheduleUpdate();
    SchedulePeriodic();
  }
}

// Image: magic, version, kind, cell count, extended size (LE16), cells, extended.
std::vector<uint8_t> CmosRtc::Save() const {
  std::vector<uint8_t> out;
  if (kind_ == CmosKind::kNone) return out;
  out.reserve(sizeof(kImageMagic) + 5 + cellCount_ + ext_.size());
  for (uint8_t b : kImageMagic) out.push_back(b);
  out.push_back(kImageVersion);
  out.push_back(uint8_t(kind_));
  out.push_back(cellCount_);
  // The size is split into two bytes, low first: 2048 is stored as 00h, 08h.
  out.push_back(uint8_t(ext_.size()));
  out.push_back(uint8_t(ext_.size() >> 8));
  out.insert(out.end(), ram_.begin(), ram_.begin() + cellCount_);
  out.insert(out.end(), ext_.begin(), ext_.end());
  return out;
}

bool CmosRtc::Load(std::span<const uint8_t> data) {
  if (kind_ == CmosKind::kNone) return false;
  // All checks come before the first copy, so a rejected image changes nothing. The exact size, 76
  // bytes for 64 cells without extended memory, also guarantees that the header reads below stay
  // within the data.
  if (data.size() != kImageHeader + cellCount_ + ext_.size()) return false;
  if (std::memcmp(data.data(), kImageMagic, sizeof(kImageMagic)) != 0) return false;
  const uint8_t* h = data.data() + sizeof(kImageMagic);
  if (h[0] != kImageVersion || h[1] != uint8_t(kind_) || h[2] != cellCount_) return false;
  if (size_t(h[3] | (h[4] << 8)) != ext_.size()) return false;
  const uint8_t* cells = data.data() + kImageHeader;
  // Taken before the cells are overwritten, because Running looks at register A.
  bool was = Running();
  std::memcpy(ram_.data(), cells, cellCount_);
  // UIP and registers C and D are worked out on read, so saved values for them are not kept.
  ram_[kRegA] &= 0x7F;
  ram_[kRegC] = 0;
  ram_[kRegD] = 0;
  if (!ext_.empty()) std::memcpy(ext_.data(), cells + cellCount_, ext_.size());
  flagsC_ = 0;
  irqActive_ = false;
  // The divider phase is restarted only if the image turns a stopped clock on; a clock that runs
  // before and after keeps its phase.
  if (!was && Running()) RestartTimeBase(true);
  if (was && !Running()) ScheduleUpdate();
  SchedulePeriodic();
  return true;
}

}  // namespace pc
