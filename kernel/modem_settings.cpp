#include "kernel/modem_settings.h"

#include <string>

#include "link/modem_control.h"
#include "overlay/records/record_io.h"
#include "ui/menus.h"

namespace kv {
namespace {

constexpr int kLabelEnd = 25;  // labels end at column 24
constexpr int kValueColumn = 26;
constexpr int kInitWidth = 30;
// These are window rows as well as the order the arrow keys follow. The IRQ line must stay between
// port and baud rate, and the two automatic-only lines must stay last, because the dialog shortens
// the list by ending it at kBaudLine.
constexpr int kModeLine = 0, kPortLine = 1, kIrqLine = 2, kBaudLine = 3, kDialLine = 4,
              kInitLine = 5;
constexpr uint16_t kComPorts = 4;
constexpr uint16_t kLowestIrq = 2, kHighestIrq = 7;
// Keys the dialog reads at most before it gives up as if Esc was pressed:
// only a runaway key source ever gets there.
constexpr int kMaxKeys = 100'000;

bool Automatic(const OptionsRecord& o) { return o.modemMode == 0; }

// COM1 and COM2 have fixed interrupt lines.
bool FixedIrq(const OptionsRecord& o) { return o.modemPort < 2; }
// Port 0 (COM1) gives IRQ 4 and port 1 (COM2) gives IRQ 3. Other ports keep the current value, so
// stepping from COM2 to COM3 starts with IRQ 3.
void SetFixedIrq(OptionsRecord& o) {
  if (FixedIrq(o)) o.modemIrq = uint16_t(4 - o.modemPort);
}

void Draw(Screen& screen, const OptionsRecord& o) {
  screen.UseInfoColor1();
  // The automatic text is shorter than the manual one, whose tail would otherwise stay on the row.
  screen.ClearToEndOfRow(kValueColumn, kModeLine);
  screen.PutText(kValueColumn, kModeLine,
                 Automatic(o) ? "Auto answer/Auto dial" : "Manual answer/Manual dial");
  std::string port = "COMx:";
  port[3] = char('1' + o.modemPort);
  screen.PutText(kValueColumn, kPortLine, port);
  screen.PutText(kValueColumn, kIrqLine, std::string(1, char('0' + o.modemIrq)));
  screen.PutDecimal(kValueColumn, kBaudLine, o.modemBaud, 6);
  // Cleared before the early return, so labels and values from automatic mode vanish when the mode
  // turns manual.
  for (int line = kDialLine; line <= kInitLine; ++line) {
    screen.ClearToEndOfRow(0, line);
  }
  if (!Automatic(o)) return;
  screen.UseHeadingColor();
  screen.PutTextBefore(kLabelEnd, kDialLine, "Dialing type:");
  screen.PutTextBefore(kLabelEnd, kInitLine, "Initialization command:");
  screen.UseInfoColor1();
  screen.PutText(kValueColumn, kDialLine, o.dialType == 0 ? "Tone" : "Pulse");
  screen.PutText(kValueColumn, kInitLine, FieldText(o.modemInit).substr(0, kInitWidth));
}

}  // namespace

// Inside the range a step doubles or halves the rate. Past either end, or from a value outside the
// range, it goes to one of the limits.
uint32_t StepModemBaud(uint32_t baud, int step) {
  if (step > 0) return baud >= kHighestBaud || baud < kLowestBaud ? kLowestBaud : baud * 2;
  return baud <= kLowestBaud || baud > kHighestBaud ? kHighestBaud : baud / 2;
}

uint16_t StepModemPort(uint16_t port, int step) {
  if (port >= kComPorts) port = 0;  // a value no dialog stores: COM1
  // A step down adds 3 instead of subtracting 1, which keeps the remainder from going negative:
  // port 0 gives 3 and port 3 gives 2.
  return uint16_t((port + (step > 0 ? 1 : kComPorts - 1)) % kComPorts);
}

// Right from 7 wraps to 2 and left from 2 wraps to 7.
uint16_t StepModemIrq(uint16_t irq, int step) {
  if (step > 0) return irq >= kHighestIrq || irq < kLowestIrq ? kLowestIrq : uint16_t(irq + 1);
  return irq <= kLowestIrq || irq > kHighestIrq ? kHighestIrq : uint16_t(irq - 1);
}

int ModemSettingsDialog(PickLists& lists, PromptLine& prompt, FieldEditor& fields, int x, int y,
                        OptionsRecord& options) {
  Screen& screen = lists.screen();
  OptionsRecord work = options;
  // Shown and stepped from what a session would open the port with.
  work.modemBaud = ModemBaudOrDefault(work.modemBaud);
  work.modemIrq = ModemIrqOrDefault(work.modemIrq, work.modemPort);
  lists.windows().OpenWindow(x, y, 55, 6, "", false);
  screen.UseHeadingColor();
  screen.PutTextBefore(kLabelEnd, kModeLine, "Modem Type:");
  screen.PutTextBefore(kLabelEnd, kPortLine, "Port:");
  screen.PutTextBefore(kLabelEnd, kIrqLine, "IRQ:");
  screen.PutTextBefore(kLabelEnd, kBaudLine, "Baud Rate:");
  prompt.SetPromptLine(kArrowsSavePrompt);
  prompt.SetCancelPrompt();

  int line = kModeLine;
  for (int n = 0; n < kMaxKeys; ++n) {
    Draw(screen, work);
    const int last = Automatic(work) ? kInitLine : kBaudLine;
    if (line > last) line = kModeLine;  // the mode changed under it
    int k;
    if (line == kInitLine) {
      lists.HighlightRow(line);
      screen.UseInfoColor1();
      std::string init(FieldText(work.modemInit));
      k = fields.EditText(kValueColumn, kInitLine, kInitWidth, init);
      if (k != key::kEsc) SetFieldText(work.modemInit, init);
      lists.UnhighlightRow(line);
    } else {
      k = lists.SelectRow(line);
    }
    k = UpperKey(k);
    const int step = k == key::kRight ? +1 : k == key::kLeft ? -1 : 0;
    if (k == key::kEnter) {
      options = work;
      return 1;
    }
    if (k == key::kEsc) return 0;
    if (k == key::kUp || k == key::kDown) {
      const bool up = k == key::kUp;
      line = up ? (line == 0 ? last : line - 1) : (line == last ? 0 : line + 1);
      if (line == kIrqLine && FixedIrq(work)) {
        SetFixedIrq(work);
        line = up ? kPortLine : kBaudLine;
      }
    } else if (step != 0) {
      switch (line) {
        case kModeLine:
          work.modemMode = Automatic(work) ? 1 : 0;
          break;
        case kPortLine:
          work.modemPort = StepModemPort(work.modemPort, step);
          SetFixedIrq(work);
          break;
        case kIrqLine:
          work.modemIrq = StepModemIrq(work.modemIrq, step);
          break;
        case kBaudLine:
          work.modemBaud = StepModemBaud(work.modemBaud, step);
          break;
        case kDialLine:
          work.dialType = work.dialType == 0 ? 1 : 0;
          break;
        default:
          break;
      }
    }
  }
  return 0;
}

}  // namespace kv
