#pragma once
// Terminal mode: a spare serial port as a terminal on the whole screen,
// received bytes shown as hex, decimal, ASCII names, text or through DOS,
// with the line settings on the status line. The port a Controller
// session uses is refused.
#include <cstdint>
#include <string>

#include "overlay/client/service_client.h"
#include "pc/core/cpu.h"
#include "probe/machine_access.h"
#include "utilities/terminal_port.h"

namespace kv {

struct TerminalSettings {
  uint32_t baud = 2400;
  uint8_t dataBits = 8, parity = 0, stopBits = 1;
  bool echo = true;
  uint8_t displayType = 3;  // 0 HEX, 1 DEC, 2 ASCII, 3 TEXT, 4 STDOUT
  bool colour = true;
  uint8_t irq = 0;
  int portIndex = 0;
  int x = 0, y = 0;
};

// A setting's next (up) or previous value, in its cycle.
void StepSetting(TerminalSettings& s, int field, bool forward);
// The ASCII display's name of a control byte.
std::string ControlName(uint8_t byte);

class TerminalMode {
 public:
  static constexpr int kKeyLimit = 1000000;

  TerminalMode(ServiceClient& c, MachineAccess& m, pc::Cpu* cpu, pc::FarPtr block)
      : c_(c), m_(m), port_(m, cpu), block_(block) {}
  void Run();
  const TerminalSettings& settings() const { return s_; }

 private:
  int SelectSerialPort(int row);
  void Clear();
  void UseTerminalColour();
  void Show(uint8_t byte);
  void NewLine();
  void Scroll();
  void DrawStatusLine();
  void DrawField(int field);
  void EditSettings();
  void PutAt(int column, int row, const std::string& text);

  ServiceClient& c_;
  MachineAccess& m_;
  TerminalPort port_;
  pc::FarPtr block_;
  TerminalSettings s_;
};

}  // namespace kv
