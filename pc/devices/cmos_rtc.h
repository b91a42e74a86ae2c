#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/ports.h"
#include "pc/profile/profile.h"

namespace pc {

// One write through port 71h, kept for tests that check register sequences.
struct CmosWrite {
  Ticks t;
  uint8_t reg;
  uint8_t value;
};

// MC146818 real-time clock and CMOS RAM at 70h/71h, plus the PS/2 2 KB
// extended CMOS at 74h-76h.
//
// Port 70h: bits 0-6 select the register, bit 7 masks NMI. The AT part has
// 64 cells (index bit 6 does not decode), the PS/2 part 128. Registers 00h-09h
// hold time, alarm and date in the format register B selects; 0Ah-0Dh are the
// control registers; everything from 0Eh is battery-backed RAM.
//
// Time runs on virtual time: one update event per second while the divider
// runs; UIP, the periodic flag and register D are worked out from Clock::Now
// when read, so no per-tick events are needed.
//
// With CmosKind::kNone only the NMI latch at 70h exists and 71h reads FFh;
// with hasPort70 false as well (an XT) nothing is claimed.
class CmosRtc {
 public:
  static constexpr uint8_t kRegA = 0x0A, kRegB = 0x0B, kRegC = 0x0C, kRegD = 0x0D;
  static constexpr uint8_t kRegDiag = 0x0E, kRegShutdown = 0x0F;
  static constexpr uint8_t kRegCentury = 0x32;     // AT century byte (BCD)
  static constexpr uint8_t kRegPs2Century = 0x37;  // where PS/2 keeps it
  static constexpr uint8_t kChecksumFirst = 0x10, kChecksumLast = 0x2D;
  static constexpr uint8_t kRegChecksumHigh = 0x2E, kRegChecksumLow = 0x2F;
  static constexpr uint16_t kExtendedSize = 2048;
  static constexpr size_t kWriteLogSize = 1024;

  // Register A bits.
  static constexpr uint8_t kUip = 0x80;
  static constexpr uint8_t kDividerMask = 0x70;
  static constexpr uint8_t kDividerRun = 0x20;  // 32.768 kHz time base
  // Register B bits.
  static constexpr uint8_t kSet = 0x80, kPie = 0x40, kAie = 0x20, kUie = 0x10;
  static constexpr uint8_t kSqwe = 0x08, kBinary = 0x04, k24Hour = 0x02, kDse = 0x01;
  // Register C bits.
  static constexpr uint8_t kIrqf = 0x80, kPf = 0x40, kAf = 0x20, kUf = 0x10;
  // Register D bit.
  static constexpr uint8_t kVrt = 0x80;

  CmosRtc(Ports& ports, Clock& clock, CmosKind kind, std::function<void()> irq8,
          bool hasPort70 = true);
  ~CmosRtc();
  CmosRtc(const CmosRtc&) = delete;
  CmosRtc& operator=(const CmosRtc&) = delete;

  CmosKind kind() const { return kind_; }
  // Bit 7 of the last write to port 70h; the latch exists even without CMOS.
  bool NmiMasked() const { return nmiMasked_; }
  uint8_t index() const { return index_; }

  // Sum of 10h-2Dh as the program would read them; POST stores it at
  // 2Eh (high) / 2Fh (low).
  uint16_t ComputeChecksum() const;

  // Sets the clock in the format register B selects; also the century byte
  // and the day of week. The divider phase is left alone.
  void SetDateTime(int year, int month, int day, int hour, int minute, int second);
  struct DateTime {
    int year, month, day, hour, minute, second;
  };
  // Reads the clock registers back (decoded from the current format).
  DateTime GetDateTime() const;

  // Raw cell access for the Machine (first-run defaults, slot ids) and tests:
  // no side effects, no faults applied.
  uint8_t Register(uint8_t reg) const;
  void SetRegister(uint8_t reg, uint8_t value);
  uint8_t Extended(uint16_t addr) const { return ext_[addr % kExtendedSize]; }
  void SetExtended(uint16_t addr, uint8_t value) { ext_[addr % kExtendedSize] = value; }

  // Persistence of the battery-backed contents (standard and extended).
  std::vector<uint8_t> Save() const;
  bool Load(std::span<const uint8_t> data);  // false, and nothing changed, on a bad image

  // Faults.
  void SetAbsent(bool on) { absent_ = on; }            // 71h reads FFh, writes ignored
  void SetAlias10to12(bool on) { alias10to12_ = on; }  // 10h and 12h are one cell
  void SetWriteIgnored(bool on) { writeIgnored_ = on; }
  void SetStuckBits(uint8_t reg, uint8_t stuck0, uint8_t stuck1);
  void SetExtendedWritableLimit(uint16_t limit) { extWritableLimit_ = limit; }
  void SetClockStopped(bool on);
  void SetBatteryBad(bool on) { batteryBad_ = on; }    // register D reads VRT clear
  // The stored configuration checksum reads wrong (a bit flipped in the
  // cell that holds its low byte, 2Fh): POST finds a checksum error.
  void SetChecksumBad(bool on) { checksumBad_ = on; }

  const std::deque<CmosWrite>& writeLog() const { return writeLog_; }
  void ClearWriteLog() { writeLog_.clear(); }

 private:
  uint8_t OnRead(uint16_t port);
  void OnWrite(uint16_t port, uint8_t value);
  uint8_t ReadReg(uint8_t reg);
  uint8_t EffectiveReg(uint8_t reg) const;  // what a read returns, minus side effects
  void WriteReg(uint8_t reg, uint8_t value);
  uint8_t Cell(uint8_t reg) const;  // cell number after index decoding and aliasing

  bool Running() const;
  void RestartTimeBase(bool fromReset);
  void ScheduleUpdate();
  void OnUpdate();
  void AdvanceOneSecond();
  void SchedulePeriodic();
  void OnPeriodic();
  uint64_t PeriodicIndex(Ticks t) const;
  Ticks PeriodicBoundary(uint64_t k) const;
  uint32_t PeriodicUnits() const;  // period in 1/32768 s units, 0 = off
  void RaiseFlags(uint8_t flags);

  uint8_t Encode(int v) const;
  int Decode(uint8_t v) const;
  uint8_t EncodeHour(int hour24) const;
  int DecodeHour(uint8_t v) const;

  Clock& clock_;
  CmosKind kind_;
  std::function<void()> irq8_;
  PortRange stdPorts_;
  PortRange extPorts_;

  uint8_t cellCount_ = 64;
  std::array<uint8_t, 128> ram_{};
  std::vector<uint8_t> ext_;
  uint8_t index_ = 0;
  bool nmiMasked_ = false;
  uint16_t extAddr_ = 0;

  uint8_t flagsC_ = 0;  // PF/AF/UF as latched by events
  bool irqActive_ = false;
  Ticks timeBase_ = 0;       // a second boundary of the divider chain
  Ticks nextUpdate_ = 0;
  Clock::EventId updateEvent_ = 0;
  Clock::EventId periodicEvent_ = 0;
  uint64_t pfSeenIndex_ = 0;

  bool absent_ = false;
  bool alias10to12_ = false;
  bool writeIgnored_ = false;
  bool clockStopped_ = false;
  bool batteryBad_ = false;
  bool checksumBad_ = false;
  uint16_t extWritableLimit_ = kExtendedSize;
  std::map<uint8_t, std::pair<uint8_t, uint8_t>> stuck_;
  std::deque<CmosWrite> writeLog_;
};

}  // namespace pc
