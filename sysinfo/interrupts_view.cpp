/*
 * Builds a device text for each interrupt line from the machine's block, then draws the texts with
 * the mask state read from the 8259s, beside the DMA channels. The window is drawn at once with
 * the usual serial lines, and again after a live trial of the serial ports outside the link. The
 * trial needs memory for a handler stub, so without it the first drawing stands. A second view
 * loads the POS library, lists the adapter slots in a scrolling window and can print them.
 */
#include "sysinfo/interrupts_view.h"

#include <algorithm>

#include "dosapi/io_ports.h"
#include "overlay/client/client_routines.h"
#include "overlay/records/record_io.h"
#include "sysinfo/libraries.h"
#include "sysinfo/library_editors.h"
#include "sysinfo/serial_trial.h"
#include "sysinfo/view_keys.h"

namespace kv {
namespace {

void Put(ServiceClient& c, int column, int row, std::string_view text) {
  PutText(c, column, row, c.Text(text));
}

constexpr int kWidth = 76;
constexpr int kRows = 20;
constexpr int kRuleWidth = 77;
constexpr int kDividerColumn = 50;
constexpr int kDeviceColumn = 17;
constexpr size_t kTextMax = 80;
constexpr uint8_t kVertical = 0xB3, kHorizontal = 0xC4, kJunction = 0xC1;
// The link's receive handler is the only one a session may not lose.
constexpr int kFirstTrialLine = 2, kLastTrialLine = 7;
constexpr int kPolls = 99;

// A name that would take the text past 80 characters is dropped whole, never cut. The line must be
// 0..16, as it is not checked.
void Add(IrqTexts& t, int line, std::string_view name) {
  std::string& s = t[size_t(line)];
  if (s.size() + name.size() <= kTextMax) s += name;
}

// The ending separator goes before the cut, so "Mouse, COM1:, " shows as "Mouse, COM1:". The
// stored texts keep it, which lets Add simply append.
std::string Shown(const std::string& text, size_t width) {
  std::string s = text;
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ", ") == 0) s.resize(s.size() - 2);
  return s.substr(0, width);
}

std::string Hex4(uint16_t v) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v >>= 4) s[size_t(i)] = kDigits[v & 15];
  return s;
}

// Index 3 is the blank after the kind, so the kind must have exactly three letters: "COM" with n =
// 1 gives "COM2:, ".
std::string Numbered(std::string_view kind, int n) {
  std::string s = std::string(kind) + " :, ";
  s[3] = char('1' + n);
  return s;
}

// 43h at 2400 baud, then 7Fh at 300: a byte back names the line.
bool LineAnswers(TrialSerialPort& port, MachineAccess& m, uint16_t base, int line) {
  uint8_t byte = 0;
  bool got = false;
  port.Open(base, 2400, 8, 0, 1, line, false);
  port.Send(0x43);
  m.WaitMs(20);
  got = port.Receive(byte);
  port.Send(0x43);
  m.WaitMs(20);
  // Skipped when the first send was already answered. A silent line costs about 139 ms here, two
  // waits of 20 ms and 99 of 1 ms, and about 99 ms more at 300 baud.
  for (int i = 0; i < kPolls && !got; ++i) {
    got = port.Receive(byte);
    if (!got) m.WaitMs(1);
  }
  port.Close();
  if (got) return true;
  port.Open(base, 300, 8, 0, 1, line, false);
  port.Send(0x7F);
  for (int i = 0; i < kPolls && !got; ++i) {
    got = port.Receive(byte);
    if (!got) m.WaitMs(1);
  }
  port.Close();
  return got;
}

}  // namespace

IrqTexts AssignInterrupts(const OverlayBlock& b, const SerialLineTrial& trial) {
  IrqTexts t;
  const bool sixteen = b.irqLines >= 16;
  Add(t, 0, "Timer output 0, ");
  Add(t, 1, "Keyboard, ");
  Add(t, 6, "Diskette, ");
  if (sixteen) {
    Add(t, 2, "Cascade to 2nd 8259, ");
    Add(t, 8, "Real Time Clock, ");
    Add(t, 9, "Redirect Cascade, ");
    if (b.fpuType != 0) Add(t, 13, "Coprocessor, ");
    Add(t, 14, "Fixed Disk, ");
  } else if (b.driveType[4] == 1) {
    Add(t, 5, "XT Fixed Disk, ");
  }
  if (b.mouseType != 0xFF && b.mouseIrq != 0 && b.mouseIrq < 16) Add(t, b.mouseIrq, "Mouse, ");

  // Shared by the four ports: once a trial sets it, the later ports are not tried and fall back
  // below.
  bool escaped = false;
  for (int i = 0; i < 4; ++i) {
    const uint16_t base = b.serialPort[i];
    if (base == 0) continue;
    int line = 0;
    if (b.linkActive && base == b.linkPortBase)
      line = b.linkIrq;
    else if (!escaped && trial)
      line = trial(base, escaped);
    // A line outside 1..15 counts as not found, whether it came from the trial or from linkIrq.
    // COM1 then goes on 4, COM2 on 3, and COM3 and COM4 in the unidentified text at index 16.
    if (line <= 0 || line > 15) line = i == 0 ? 4 : i == 1 ? 3 : kUnidentified;
    Add(t, line, Numbered("COM", i));
  }
  for (int i = 0; i < 4; ++i) {
    if (b.parallelPort[i] == 0) continue;
    Add(t, i == 0 ? 7 : kUnidentified, Numbered("LPT", i));
  }
  return t;
}

int TrySerialLines(ServiceClient& c, MachineAccess& machine, pc::FarPtr stub, const OverlayBlock& b,
                   uint16_t base, bool& escaped) {
  TrialSerialPort port(machine, c.cpu(), stub);
  for (int line = kFirstTrialLine; line <= kLastTrialLine; ++line) {
    if (b.linkActive && line == b.linkIrq) continue;  // the link's bytes would be lost
    // The lowest line that answers wins. Esc is looked at only after a line has failed, so an
    // answer is returned even if Esc was pressed meanwhile.
    if (LineAnswers(port, machine, base, line)) return line;
    if (CheckEscape(c)) {
      escaped = true;
      return 0;
    }
  }
  return 0;
}

void DrawInterrupts(ServiceClient& c, const OverlayBlock& b, uint8_t masterMask, uint8_t slaveMask,
                    const IrqTexts& texts) {
  // A count of 0 draws 8 lines, and the cap of 16 keeps the unidentified text out of the numbered
  // rows.
  const int lines = std::min<int>(b.irqLines ? b.irqLines : 8, 16);
  for (int i = 0; i < lines; ++i) {
    const int row = i + 2;
    BlankField(c, 0, row, kDividerColumn);
    UseHeadingColor(c);
    Put(c, 1, row, "IRQ");
    UseInfoColor1(c);
    PutUint32(c, 5, row, uint32_t(i), 2);
    const uint8_t mask = i < 8 ? masterMask : slaveMask;
    Put(c, 9, row, (mask & (1u << (i & 7))) ? " ---- " : "Active");
    Put(c, kDeviceColumn, row, Shown(texts[size_t(i)], kDividerColumn - kDeviceColumn));
  }
  if (!texts[kUnidentified].empty()) {
    UseHeadingColor(c);
    Put(c, 1, 19, "Unidentified devices");
    UseInfoColor1(c);
    Put(c, 24, 19, Shown(texts[kUnidentified], kWidth - 24));
  }
  const int channels = b.dmaChannels >= 8 ? 8 : 4;
  for (int ch = 0; ch < channels; ++ch) {
    const int row = ch + 2;
    UseHeadingColor(c);
    std::string label = "DMA x";
    label[4] = char('0' + ch);
    Put(c, 52, row, label);
    UseInfoColor1(c);
    if (ch == 2) Put(c, 58, row, "Diskette");
    if (ch == 4 && channels == 8) Put(c, 58, row, "Cascade 2nd 8237A");
  }
}

void ShowInterrupts(ServiceClient& c, const OverlayBlock& b, MachineAccess& machine) {
  HideMouse(c);
  // Both masks are read once, before the trial unmasks lines for its own use, so both drawings
  // show the state on entry.
  const uint8_t masterMask = machine.In(pic::kMasterMask);
  const uint8_t slaveMask = machine.In(pic::kSlaveMask);
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, 1, 1, kWidth, kRows, c.Text(kInterruptsTitle), true);
  UseHeadingColor(c);
  Put(c, 5, 0, "IRQ Assignments");
  Put(c, 1, 1, "Number  Status  Devices");
  Put(c, 58, 0, "DMA Assignments");
  Put(c, 52, 1, "Number  Devices");
  RepeatCharDown(c, kDividerColumn, 0, kVertical, 18);
  RepeatCharAcross(c, 0, 18, kHorizontal, kRuleWidth);
  Put(c, kDividerColumn, 18, std::string(1, char(kJunction)));
  SetPromptLine(c, c.Text("Gathering information, please wait..."));

  IrqTexts texts{};
  auto draw = [&] {
    DrawInterrupts(c, b, masterMask, slaveMask, texts);
    machine.WaitMs(10);
  };
  // An empty trial gives the serial ports their usual lines without touching them, so the window
  // is filled while the slow trial runs.
  texts = AssignInterrupts(b, nullptr);
  draw();
  // The handler stub lives in a paragraph of the overlay's own.
  const uint16_t stubSeg = AllocateMemory(c, 16);
  if (stubSeg != 0) {
    texts = AssignInterrupts(b, [&](uint16_t base, bool& escaped) {
      const int line = TrySerialLines(c, machine, {0, stubSeg}, b, base, escaped);
      return line;
    });
    // The stub must outlast AssignInterrupts, since each trial port is given its address.
    // LineAnswers has closed its port by now on every path.
    FreeMemory(c, stubSeg);
    draw();
  }
  ResetMouse(c);
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    const int key = WaitDone(c, true);
    if (key != viewkey::kF10) break;
    PrintWindow(c, c.Text(kInterruptsTitle), true);
  }
  if (saved) RestoreScreen(c, saved);
}

void DrawPosRows(ServiceClient& c, const OverlayBlock& b, const std::function<std::string(uint16_t)>& lookup,
                 int top, int rows) {
  const int total = std::min<int>(b.mcaSlotCount, 20);
  for (int row = 0; row < rows; ++row) {
    BlankField(c, 0, row + 1, 70);
    const int slot = top + row;
    if (slot >= total) continue;
    UseHeadingColor(c);
    PutUint32(c, 1, row + 1, uint32_t(slot + 1), 2);
    const uint16_t id = b.mcaAdapterId[slot];
    UseInfoColor1(c);
    PutHex16(c, 8, row + 1, id);
    if (id == 0 || id == 0xFFFF) {
      UseInfoColor2(c);
      Put(c, 19, row + 1, "No Adapter");
      continue;
    }
    const std::string name = lookup(id);
    if (name.empty()) {
      UseOptionKeyColor(c);
      Put(c, 19, row + 1, kPosNotFound);
    } else {
      UseInfoColor1(c);
      Put(c, 19, row + 1, name);
    }
  }
}

void ShowPosAdapters(ServiceClient& c, const OverlayBlock& b) {
  const uint16_t workSeg = AllocateMemory(c, kLibraryWorkSize);
  if (workSeg == 0) return;
  const std::string directory(FieldText(b.programDirectory));
  const uint16_t saved = SaveScreen(c);
  OpenWindow(c, 4, 11, 35, 1, {}, false);
  Put(c, 0, 0, kLoadingLibrary);
  const uint16_t block = LoadLibrary(c, LibraryKind::kPos, directory, {0, workSeg});
  if (saved) RestoreScreen(c, saved);
  if (block == 0) {
    FreeMemory(c, workSeg);
    return;
  }
  const PosTable table(c.memory(), block);
  const auto lookup = [&](uint16_t id) { return table.Lookup(id); };
  const int total = std::min<int>(b.mcaSlotCount, 20);
  // With no slots one row is still shown, and 20 slots give 8 rows to scroll. The window adds one
  // row for the heading.
  const int rows = std::clamp(total, 1, 8);
  const uint16_t view = SaveScreen(c);
  OpenWindow(c, 4, 11, 70, rows + 1, {}, true);
  UseHeadingColor(c);
  Put(c, 1, 0, kPosHeading);
  uint16_t cursor = 0, top = 0;
  DrawPosRows(c, b, lookup, top, rows);
  SetFormatPrompt(c, true);
  for (int i = 0; i < viewkey::kViewKeyLimit; ++i) {
    const uint16_t shownTop = top;
    // ScrollList is not called with an empty list; the key is then read directly, so Esc and F10
    // still work.
    const int key = total == 0 ? GetKeyUpper(c) : ScrollList(c, 1, uint16_t(rows), uint16_t(total), &cursor, &top);
    if (key == viewkey::kEsc) break;
    if (key == viewkey::kF10) {
      if (BeginPrint(c, c.Text(kPosTitle), c.Text(kPosHeading, 1), true)) {
        PrintEchoOn(c);
        for (int slot = 0; slot < total; ++slot) {
          const uint16_t id = b.mcaAdapterId[slot];
          std::string line = std::to_string(slot + 1);
          // Right-aligns the number in two places, then puts the id at offset 7 and the name at
          // offset 18. Printed from column 1, these match the screen's columns 8 and 19.
          line = PadTo(std::string(2 - std::min<size_t>(line.size(), 2), ' ') + line, 7, ' ') + Hex4(id);
          const std::string name = id == 0 || id == 0xFFFF ? "No Adapter" : lookup(id);
          Put(c, 1, slot, PadTo(line, 18, ' ') + (name.empty() ? kPosNotFound : name));
        }
        PrintEchoOff(c);
        EndPrint(c);
      }
      SetFormatPrompt(c, true);
    }
    // A cursor move inside the window needs no new rows; a changed top row or F2 does.
    if (top != shownTop || key == viewkey::kF2) DrawPosRows(c, b, lookup, top, rows);
  }
  if (view) RestoreScreen(c, view);
  FreeLibrary(c, block);
  FreeMemory(c, workSeg);
}

}  // namespace kv
