/*
 * Runs the CPU group's tests by driving the DMA, interrupt, timer and CMOS hardware through I/O
 * ports. RunGroup asks the runner whether a test may start, picks the checks that fit the machine
 * facts, passes their answers to SetTestResult and then reports. The checks are free functions
 * that take the ports and, where time must pass, a wait callback, so they also run against
 * simulated devices. A check that overwrites a register reads its old value first and puts it back
 * at the end, even after a mismatch.
 */
#include "tests/system_board_diag.h"

#include "dosapi/io_ports.h"

namespace kv {
namespace {

constexpr int kChecksPerRound = 16384;
// The first two are complements, so between them each bit is driven to both 1 and 0. Their bytes
// differ, so a swap would show: 55AAh with its bytes exchanged is AA55h.
constexpr uint16_t kPatterns16[] = {0x55AA, 0xAA55, 0xFFFF, 0x0000};
constexpr uint8_t kMaskPatterns[] = {0x55, 0xAA};
// Long enough for several timer ticks (55 ms each) and for the clock's
// once-a-second update, with room for the update in progress.
constexpr int kTimerSamples = 5;
constexpr uint32_t kLatchWaitMs = 120;
constexpr int kLatchPolls = 4;
constexpr uint8_t kPeriodicEnable = 0x40;  // register B
constexpr uint8_t kPeriodicFlag = 0x40;    // register C
constexpr uint32_t kClockStepMs = 50;
constexpr int kClockSteps = 30;  // 1.5 s
constexpr uint8_t kSecondsRegister = 0x00;

// The 8237's address registers: controller 1 on ports 0, 2, 4, 6 with its
// flip-flop reset at 0Ch; controller 2 on C0h, C4h, C8h, CCh and D8h.
uint16_t DmaAddressPort(bool second, int channel) {
  return second ? uint16_t(0xC0 + 4 * channel) : uint16_t(2 * channel);
}
uint16_t DmaFlipFlopPort(bool second) { return second ? 0xD8 : 0x0C; }

// The 16-bit register is reached a byte at a time through one 8-bit port, and the flip-flop
// decides which byte is next. Resetting it makes the low byte come first whatever was accessed
// before.
uint16_t ReadDmaAddress(pc::Ports& p, bool second, int channel) {
  p.Out(DmaFlipFlopPort(second), 0);
  const uint8_t lo = p.In(DmaAddressPort(second, channel));
  const uint8_t hi = p.In(DmaAddressPort(second, channel));
  return uint16_t(lo | hi << 8);
}
void WriteDmaAddress(pc::Ports& p, bool second, int channel, uint16_t v) {
  p.Out(DmaFlipFlopPort(second), 0);
  p.Out(DmaAddressPort(second, channel), uint8_t(v));
  p.Out(DmaAddressPort(second, channel), uint8_t(v >> 8));
}

uint8_t CmosRead(pc::Ports& p, uint8_t reg) {
  p.Out(cmos::kIndex, reg);
  return p.In(cmos::kData);
}
void CmosWrite(pc::Ports& p, uint8_t reg, uint8_t value) {
  p.Out(cmos::kIndex, reg);
  p.Out(cmos::kData, value);
}
uint8_t ExtCmosRead(pc::Ports& p, uint16_t addr) {
  p.Out(cmos::kExtendedLow, uint8_t(addr));
  p.Out(cmos::kExtendedHigh, uint8_t(addr >> 8));
  return p.In(cmos::kExtendedData);
}
void ExtCmosWrite(pc::Ports& p, uint16_t addr, uint8_t value) {
  p.Out(cmos::kExtendedLow, uint8_t(addr));
  p.Out(cmos::kExtendedHigh, uint8_t(addr >> 8));
  p.Out(cmos::kExtendedData, value);
}

// Latching freezes a copy of the count while the counter runs on, so a channel read as low then
// high byte gives both from the same moment. The channel goes into the top two bits: channel 1
// sends 40h.
uint16_t LatchCount(pc::Ports& p, uint8_t channel) {
  p.Out(pit::kControl, uint8_t(channel << 6));  // counter latch command
  const uint16_t port = uint16_t(pit::kChannel0 + channel);
  const uint8_t lo = p.In(port);
  const uint8_t hi = p.In(port);
  return uint16_t(lo | hi << 8);
}

// The seconds register once no update is in progress.
uint8_t ReadSeconds(pc::Ports& p) {
  // The poll is bounded at 1000 reads, so a status bit that stays set cannot hang the test; the
  // seconds are then read anyway.
  for (int i = 0; i < 1000 && (CmosRead(p, cmos::kStatusA) & cmos::kStatusAUpdating); ++i) {
  }
  return CmosRead(p, kSecondsRegister);
}

}  // namespace

int RegisterCheck() {
  // The value travels DS -> BX -> ES -> CX -> DX -> DI.
  for (uint16_t value : {uint16_t(0xFFFF), uint16_t(0x0000)}) {
    // volatile makes the compiler carry out each store and load; without it the chain could be
    // folded into a constant and nothing would be tested.
    volatile uint16_t ds = value;
    volatile uint16_t bx = ds;
    volatile uint16_t es = bx;
    volatile uint16_t cx = es;
    volatile uint16_t dx = cx;
    volatile uint16_t di = dx;
    if (di != value) return 1;
  }
  return 0;
}

std::vector<std::string> CmosStatusDetails(uint8_t regD, uint8_t regE) {
  std::vector<std::string> lines;
  if (!(regD & cmos::kStatusDValidRam)) lines.emplace_back("CMOS battery is bad.");
  static constexpr const char* kDiagTexts[] = {
      "CMOS RAM has lost power.",          "CMOS Configuration checksum is bad.",
      "Invalid CMOS display/diskette information.", "Invalid CMOS memory size.",
      "Fixed disk boot error.",            "Invalid CMOS RTC time.",
  };
  // Bit 7 takes the first text and bit 2 the sixth: 40h has bit 6 set, 7 - 6 = 1, the checksum
  // line. Bits 1 and 0 are ignored.
  for (int bit = 7; bit >= 2; --bit)
    if (regE & (1u << bit)) lines.emplace_back(kDiagTexts[7 - bit]);
  return lines;
}

int DmaAddressCheck(pc::Ports& p, bool second) {
  int failed = 0;
  // Channel 4 cascades the first controller: left alone.
  for (int channel = second ? 1 : 0; channel < 4; ++channel) {
    const uint16_t saved = ReadDmaAddress(p, second, channel);
    for (uint16_t pattern : kPatterns16) {
      WriteDmaAddress(p, second, channel, pattern);
      if (ReadDmaAddress(p, second, channel) != pattern) failed = 1;
    }
    WriteDmaAddress(p, second, channel, saved);
  }
  return failed;
}

int PicMaskCheck(pc::Ports& p, bool second) {
  const uint16_t maskPort = second ? pic::kSlaveMask : pic::kMasterMask;
  const uint8_t saved = p.In(maskPort);
  int failed = 0;
  for (uint8_t pattern : kMaskPatterns) {
    p.Out(maskPort, pattern);
    if (p.In(maskPort) != pattern) failed = 1;
  }
  p.Out(maskPort, saved);
  return failed;
}

int IrqLatchCheck(pc::Ports& p, bool second, const std::function<void(uint32_t)>& waitMs) {
  // Line 0 from the timer's tick, line 8 from the clock's periodic
  // interrupt, each masked so nothing is served meanwhile.
  const uint16_t command = second ? pic::kSlaveCommand : pic::kMasterCommand;
  const uint16_t maskPort = second ? pic::kSlaveMask : pic::kMasterMask;
  const uint8_t mask = p.In(maskPort);
  // Setting bit 0 masks the one line under test and keeps the others as they were: B8h becomes
  // B9h.
  p.Out(maskPort, uint8_t(mask | 0x01));
  uint8_t regB = 0;
  if (second) {
    regB = CmosRead(p, cmos::kStatusB);
    // Reading register C clears flags left from earlier; one still standing would hold the request
    // line active, and no fresh edge could reach the controller.
    CmosRead(p, cmos::kStatusC);
    CmosWrite(p, cmos::kStatusB, uint8_t(regB | kPeriodicEnable));
  }
  const uint16_t count = second ? 0 : LatchCount(p, 0);
  p.Out(command, pic::kReadIrr);
  bool latched = false;
  for (int i = 0; i < kLatchPolls && !latched; ++i) {
    if (waitMs) waitMs(kLatchWaitMs / kLatchPolls);
    latched = (p.In(command) & 0x01) != 0;
  }
  // A timer that stands still is the Timer Channel test's failure.
  bool sourceRan = second || LatchCount(p, 0) != count;
  // The flag is fetched before register B is restored, and a single read has to serve, since
  // reading register C clears it.
  if (second) {
    // Likewise a clock that never raised its flag.
    sourceRan = (CmosRead(p, cmos::kStatusC) & kPeriodicFlag) != 0;
    CmosWrite(p, cmos::kStatusB, regB);
    // With the periodic interrupt off again, this clears a flag raised in between, so the clock's
    // request is withdrawn before the mask is lifted.
    CmosRead(p, cmos::kStatusC);
  }
  p.Out(maskPort, mask);
  // Fails only when the source ran and its request did not show up: latched false with sourceRan
  // true gives 1, the other combinations 0.
  return latched || !sourceRan ? 0 : 1;
}

int TimerCountCheck(pc::Ports& p, const std::function<void(uint32_t)>& waitMs) {
  // Channels 0 and 1 always run (gate high); channel 2 belongs to the
  // speaker and is only counting while its gate is on.
  int failed = 0;
  for (uint8_t channel = 0; channel < 2; ++channel) {
    // Waits of different lengths, so a short period cannot bring the
    // count back to the same value every time.
    uint16_t seen[kTimerSamples + 1] = {LatchCount(p, channel)};
    bool moved = false;
    for (int i = 1; i <= kTimerSamples && !moved; ++i) {
      if (waitMs) waitMs(uint32_t(i));
      seen[i] = LatchCount(p, channel);
      // One sample that differs from an earlier one ends both loops; a channel fails after six
      // equal readings spread over 1 + 2 + 3 + 4 + 5 = 15 ms.
      for (int j = 0; j < i && !moved; ++j) moved = seen[i] != seen[j];
    }
    if (!moved) failed = 1;
  }
  return failed;
}

int ClockTickCheck(pc::Ports& p, const std::function<void(uint32_t)>& waitMs) {
  const uint8_t first = ReadSeconds(p);
  for (int i = 0; i < kClockSteps; ++i) {
    if (waitMs) waitMs(kClockStepMs);
    // A change by whatever step will do, so the check ends at the first new second and takes the
    // full 1.5 s only on a clock that stands still.
    if (ReadSeconds(p) != first) return 0;
  }
  return 1;
}

int CmosRamCheck(pc::Ports& p, uint8_t first, uint8_t last) {
  int failed = 0;
  // The counter is wider than the 8-bit bounds: with last at FFh a uint8_t would wrap to 0 and
  // never end the loop.
  for (unsigned reg = first; reg <= last; ++reg) {
    const uint8_t saved = CmosRead(p, uint8_t(reg));
    for (unsigned v = 0; v < 256; ++v) {
      CmosWrite(p, uint8_t(reg), uint8_t(v));
      if (CmosRead(p, uint8_t(reg)) != v) failed = 1;
    }
    CmosWrite(p, uint8_t(reg), saved);
  }
  return failed;
}

int ExtendedCmosCheck(pc::Ports& p) {
  // 2048 bytes: addresses 0 to 2047 (2048 would alias address 0).
  int failed = 0;
  for (uint16_t addr = 0; addr < 2048; ++addr) {
    const uint8_t saved = ExtCmosRead(p, addr);
    for (unsigned v = 0; v < 256; ++v) {
      ExtCmosWrite(p, addr, uint8_t(v));
      if (ExtCmosRead(p, addr) != v) failed = 1;
    }
    ExtCmosWrite(p, addr, saved);
  }
  return failed;
}

// A nonzero return from SetTestResult ends all remaining rounds at once; with 0 rounds no check
// runs.
void SystemBoardDiag::RepeatCheck(int rounds) {
  for (int round = 0; round < rounds; ++round)
    for (int i = 0; i < kChecksPerRound; ++i)
      if (r_.SetTestResult(RegisterCheck()) != 0) return;
}

void SystemBoardDiag::CmosInformation() {
  const uint8_t regD = CmosRead(ports_, cmos::kStatusD);
  const uint8_t regE = CmosRead(ports_, cmos::kDiagnostic);
  const std::vector<std::string> lines = CmosStatusDetails(regD, regE);
  if (lines.empty()) return;
  r_.SetTestResult(kResultFailed);
  for (const std::string& line : lines) r_.log().LogDetail(line);
}

void SystemBoardDiag::RunGroup() {
  if (r_.GroupStart(MakeTestId(kCpuGroup, 0, 0)) != 0) return;
  const OverlayBlock& b = r_.facts().block;
  const bool hasCmos = b.cmosKind != 0;
  // The register check is scaled by the hardware found: 8 DMA channels give 4 rounds, so 4 * 16384
  // = 65536 checks, and 16 interrupt lines give 8 rounds.
  const int dmaRounds = b.dmaChannels / 2;
  const int irqRounds = b.irqLines / 2;
  for (uint32_t test = 1; test <= 13; ++test) {
    if (r_.TestStart(test) != 0) {
      r_.ReportTestResult();
      continue;
    }
    switch (test) {
      case 1:
      case 2: RepeatCheck(1); break;
      case 3:
      case 4:
        if (b.fpuType == 0) r_.SetTestResult(kResultNotApplicable);
        break;
      case 5:
        RepeatCheck(dmaRounds);
        r_.SetTestResult(DmaAddressCheck(ports_, false));
        break;
      case 6:
        if (b.dmaChannels <= 4) {
          r_.SetTestResult(kResultNotApplicable);
        } else {
          RepeatCheck(dmaRounds);
          r_.SetTestResult(DmaAddressCheck(ports_, true));
        }
        break;
      case 7:
        RepeatCheck(irqRounds);
        r_.SetTestResult(PicMaskCheck(ports_, false));
        r_.SetTestResult(IrqLatchCheck(ports_, false, waitMs_));
        break;
      case 8:
        if (b.irqLines <= 8) {
          r_.SetTestResult(kResultNotApplicable);
        } else {
          RepeatCheck(irqRounds);
          r_.SetTestResult(PicMaskCheck(ports_, true));
          // The clock drives line 8; without it there is nothing to latch.
          if (hasCmos) r_.SetTestResult(IrqLatchCheck(ports_, true, waitMs_));
        }
        break;
      case 9:
        RepeatCheck(1);
        r_.SetTestResult(TimerCountCheck(ports_, waitMs_));
        break;
      case 10:
        if (!hasCmos) {
          r_.SetTestResult(kResultNotApplicable);
        } else {
          RepeatCheck(1);
          r_.SetTestResult(ClockTickCheck(ports_, waitMs_));
        }
        break;
      case 11:
        if (!hasCmos)
          r_.SetTestResult(kResultNotApplicable);
        else
          CmosInformation();
        break;
      case 12:
        if (!hasCmos) {
          r_.SetTestResult(kResultNotApplicable);
        } else {
          // Asked before the first cell is written: a nonzero answer becomes the result and the
          // CMOS cells are left untouched. The range 10h to 3Fh leaves out the clock and status
          // registers below it.
          const int stop = r_.CheckInterrupt(true);
          if (stop != 0)
            r_.SetTestResult(stop);
          else
            r_.SetTestResult(CmosRamCheck(ports_, 0x10, 0x3F));
        }
        break;
      case 13:
        if (b.cmosKind != 2)
          r_.SetTestResult(kResultNotApplicable);
        else
          r_.SetTestResult(ExtendedCmosCheck(ports_));
        break;
    }
    r_.ReportTestResult();
  }
  r_.GroupEnd();
}

}  // namespace kv
