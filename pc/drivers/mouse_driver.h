#pragma once
#include <cstdint>
#include <functional>

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "host/input/input_reports.h"
#include "pc/profile/profile.h"

namespace pc::drivers {

// The mouse driver behind INT 33h. It reads the host's mouse reports (a
// text cell and the buttons) and answers in virtual-screen pixels, eight
// to a character cell, as drivers do in text modes.
class MouseDriver {
 public:
  MouseDriver(Memory& mem, Cpu& cpu, const MouseDriverProfile& profile, MouseKind kind,
              std::function<host::MouseReport()> host);
  ~MouseDriver();
  MouseDriver(const MouseDriver&) = delete;
  MouseDriver& operator=(const MouseDriver&) = delete;

  void Install(FarPtr entry);
  void Int33(Regs& r);

  // Hardware type code of function 24h: 1 bus, 2 serial, 3 InPort, 4 PS/2.
  static uint8_t TypeCode(MouseKind kind);
  // The IRQ the mouse type uses unless the profile says otherwise.
  static uint8_t DefaultIrq(MouseKind kind);

 private:
  struct ButtonLog {
    uint16_t count = 0;
    int x = 0, y = 0;
  };
  void Reset();
  void Poll();  // folds the latest host report into the state
  int Clamp(int v, int lo, int hi) const { return v < lo ? lo : v > hi ? hi : v; }

  Memory& mem_;
  Cpu& cpu_;
  MouseDriverProfile profile_;
  MouseKind kind_;
  std::function<host::MouseReport()> host_;
  uint32_t owner_;
  int x_ = 0, y_ = 0;
  int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
  int cursor_ = -1;       // shown when 0
  uint8_t buttons_ = 0;
  ButtonLog presses_[3], releases_[3];
  int mickeyX_ = 0, mickeyY_ = 0;
  host::MouseReport last_;
  bool haveLast_ = false;
  uint16_t handlerMask_ = 0;
  FarPtr handler_;
};

}  // namespace pc::drivers
