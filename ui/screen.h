#pragma once
// The suite's screen: video state, the current attribute and colour roles,
// cell access to video memory (snow-free on a CGA when asked), text output
// relative to the current window, and the hardware cursor. Everything
// reaches the machine the way a real-mode program does: video memory
// through pc::Memory, the BIOS through INT 10h, retrace through port 3DAh.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "overlay/records/screen_state.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "ui/colours.h"

namespace kv {

inline constexpr uint16_t kVideoSegmentMono = 0xB000;
inline constexpr uint16_t kVideoSegmentColour = 0xB800;

// What other parts of the interface decide and the screen obeys. Any hook
// left empty means "no": no jump pending, no print echo, no mouse.
struct ScreenHooks {
  std::function<bool()> menuJumpPending;  // output draws nothing
  std::function<bool()> printEchoOn;      // text goes to the print line
  std::function<void(int column, std::string_view text)> printText;
  std::function<void()> hideMouse;   // before the screen changes under it
  std::function<void()> resetMouse;  // after an 80-column mode set
};

struct CursorPos {
  int column = 0;
  int row = 0;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kMaxTextLength = 80;
  // Port 3DAh polls allowed per retrace edge: a line is far shorter, so
  // only a stuck retrace bit ever reaches it.
  static constexpr int kMaxRetracePolls = 2048;
  static constexpr uint16_t kBlankCell = 0x0720;  // raw word: blank, grey on black

  Screen(pc::Memory& memory, pc::Cpu& cpu, pc::Ports& ports);

  pc::Memory& memory() { return memory_; }
  pc::Cpu& cpu() { return cpu_; }
  pc::Ports& ports() { return ports_; }

  void SetHooks(ScreenHooks hooks) { hooks_ = std::move(hooks); }
  void SetScheme(const ColourScheme& scheme) { scheme_ = scheme; }
  const ColourScheme& scheme() const { return scheme_; }

  // The whole interface state, as SaveScreen stores it.
  ScreenState& state() { return state_; }
  const ScreenState& state() const { return state_; }

  // --- video mode ---
  // Bit 7 of `mode`: adopt the mode without calling the BIOS.
  void SetVideoMode(uint8_t mode, bool noSnow);
  // Takes the mode the BIOS reports (INT 10h 0Fh) without setting it.
  void AdoptBiosMode(bool noSnow);
  uint8_t videoMode() const { return state_.videoMode; }
  int columns() const { return state_.columns; }
  uint16_t videoSegment() const { return state_.videoSegment; }
  bool snowFree() const { return state_.snowFree != 0; }
  bool IsTextMode() const;
  int PageCells() const { return columns() * kRows; }

  // --- colours ---
  void SetForeground(uint8_t colour);
  void SetBackground(uint8_t colour);
  void SetAttribute(uint8_t attribute);
  uint8_t GetAttribute() const { return state_.attribute; }
  void UseRole(ColourRole role);
  void UseOptionKeyColor() { UseRole(ColourRole::kOptionKey); }
  void UseInfoColor1() { UseRole(ColourRole::kInfo1); }
  void UseInfoColor2() { UseRole(ColourRole::kInfo2); }
  void UseHeadingColor() { UseRole(ColourRole::kHeading); }
  void UseBackdropColor() { UseRole(ColourRole::kBackdrop); }
  void UseFrameColor() { UseRole(ColourRole::kFrame); }
  void UseHighlightColor() { UseRole(ColourRole::kHighlight); }
  void UsePromptColor1() { UseRole(ColourRole::kPrompt1); }
  void UsePromptColor2() { UseRole(ColourRole::kPrompt2); }
  void UseInactiveColor() { UseRole(ColourRole::kInactive); }

  // --- cells, whole-screen coordinates; a cell is character * 256 + attribute ---
  // Outside the page a read gives 0 and a write does nothing.
  uint16_t ReadCell(int column, int row);
  void WriteCell(int column, int row, uint16_t cell);
  // Replaces only the attribute of a cell.
  void SetCellAttribute(int column, int row, uint8_t attribute);
  // `count` cells of `ch` in the current attribute from (column, row),
  // running on along the rows and stopping at the end of the page.
  void FillCells(int column, int row, uint8_t ch, int count);
  // Video memory as stored (character, attribute), from cell 0.
  void CopyFromScreen(std::span<uint8_t> bytes);
  void CopyToScreen(std::span<const uint8_t> bytes);

  // --- output relative to the current window ---
  // At most 80 characters; runs on to the next row past the window and the
  // screen edge, but never past the last cell of the page.
  void PutText(int column, int row, std::string_view text);
  // Ends just before `column`.
  void PutTextBefore(int column, int row, std::string_view text);
  // Centred on `column`: starts at column - length / 2.
  void PutTextCentred(int column, int row, std::string_view text);
  // Unsigned decimal, right-aligned in a blanked field of `width` cells.
  void PutDecimal(int column, int row, uint32_t value, int width);
  void RepeatCharAcross(int column, int row, uint8_t ch, int count);
  void RepeatCharDown(int column, int row, uint8_t ch, int count);
  void ClearToEndOfRow(int column, int row);
  // Window row `r` takes the current background; characters and
  // foregrounds stay.
  void RecolourRow(int r);
  void ScrollWindowUp();
  void ScrollWindowDown();
  // A part of the window, relative coordinates, one line.
  void ScrollRegion(int colFrom, int rowFrom, int colTo, int rowTo, bool up);

  // --- cursor ---
  void SetCursor(int column, int row);  // logical and hardware
  int GetCursorColumn();                // hardware, relative to the window
  int GetCursorRow();
  void ParkCursor();                    // row 25 hides it
  void SetCursorShape(uint8_t startLine, uint8_t endLine);
  CursorPos HardwareCursor();           // whole-screen
  void SetHardwareCursor(CursorPos pos);

  // --- the current window ---
  int left() const { return state_.windowLeft; }
  int top() const { return state_.windowTop; }
  int right() const { return state_.windowRight; }
  int bottom() const { return state_.windowBottom; }
  bool windowActive() const { return state_.windowActive != 0; }
  // Makes the interior (whole-screen coordinates) the current window.
  void SetCurrentWindow(int left, int top, int right, int bottom);
  // Whole-screen coordinates until LeaveFullScreen; the pair does not nest.
  void EnterFullScreen();
  void LeaveFullScreen();
  // Whole screen for good (after mode sets and before full-screen menus).
  void ResetToFullScreen();

  bool OutputSuppressed() const { return hooks_.menuJumpPending && hooks_.menuJumpPending(); }
  bool PrintEchoOn() const { return hooks_.printEchoOn && hooks_.printEchoOn(); }

 private:
  int CellIndex(int column, int row) const { return column + row * columns(); }
  // Writes raw words (character | attribute << 8) from cell `first`,
  // dropping what falls outside the page.
  void WriteRun(int first, std::span<const uint16_t> words);
  uint16_t ReadWord(int index);
  void WriteWord(int index, uint16_t word);
  // Snow-free access: waits for the start of a horizontal retrace with
  // interrupts off; returns whether interrupts were on.
  bool BeginRetrace();
  void EndRetrace(bool interruptsWereOn);
  bool SnowWait() const { return state_.snowFree && state_.videoMode == 3; }
  void HideMouse();
  pc::Regs Video(uint8_t ah, pc::Regs r = {});

  pc::Memory& memory_;
  pc::Cpu& cpu_;
  pc::Ports& ports_;
  ScreenHooks hooks_;
  ColourScheme scheme_;
  ScreenState state_{};
};

}  // namespace kv
