#include "pc/bios/bda.h"
#include "pc/bios/bios.h"

namespace pc {
namespace {
constexpr uint32_t kTicksPerDay = 0x1800B0;  // 18.2 Hz for 24 hours
}

void Bios::Int08(Regs&) {
  uint32_t ticks = mem_.Read32(kBdaSeg, kBdaTicks) + 1;
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    mem_.Write8(kBdaSeg, kBdaMidnight, 1);
  }
  mem_.Write32(kBdaSeg, kBdaTicks, ticks);

  // The diskette motors run on for a couple of seconds after the last access.
  uint8_t motor = mem_.Read8(kBdaSeg, kBdaDiskMotorCount);
  if (motor) {
    mem_.Write8(kBdaSeg, kBdaDiskMotorCount, --motor);
    if (motor == 0) {
      mem_.Write8(kBdaSeg, kBdaDiskMotor, uint8_t(mem_.Read8(kBdaSeg, kBdaDiskMotor) & 0xF0));
      ports_.Out(0x3F2, 0x0C);  // motors off, controller enabled, DMA on
    }
  }

  Regs user;
  cpu_.Int(0x1C, user);
  Eoi(false);
}

void Bios::Int70(Regs&) {
  // Reading register C acknowledges the clock's request.
  uint8_t c = CmosRead(0x0C), b = CmosRead(0x0B);
  if ((c & b & 0x20) != 0) {
    Regs user;
    cpu_.Int(0x4A, user);  // the user's alarm routine
  }
  Eoi(true);
}

}  // namespace pc
