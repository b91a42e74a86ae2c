/*
 * Keeps the video state and turns drawing requests into video memory writes or INT 10h calls.
 * Window-relative output adds the window's corner, builds raw words in the current attribute and
 * passes them to WriteRun, which clips to the page and picks direct memory in text modes or the
 * BIOS in graphics modes. Colour calls only change the shared attribute, so they must come before
 * the output they colour. One saved window rectangle lets full-screen work borrow the screen and
 * hand it back.
 */
#include "ui/screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dosapi/io_ports.h"

namespace kv {
namespace {
constexpr uint16_t kStatusPort = video::kColourStatus;
constexpr uint8_t kRetraceBit = video::kStatusDisplayOff;

// A mode that is not listed counts as 80 columns wide.
int ColumnsOfMode(uint8_t mode) {
  switch (mode) {
    case 0: case 1: case 4: case 5: case 13: case 19: return 40;
    default: return 80;
  }
}

// Clamps instead of wrapping: -3 becomes 0 and 300 becomes 255.
uint8_t ToByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }
// Video memory order, character in the low byte: 'A' in 1Eh gives 1E41h. The public cell calls use
// the opposite order, 411Eh.
uint16_t RawWord(uint8_t ch, uint8_t attribute) { return uint16_t(ch | (attribute << 8)); }
}  // namespace

Screen::Screen(pc::Memory& memory, pc::Cpu& cpu, pc::Ports& ports)
    : memory_(memory), cpu_(cpu), ports_(ports) {
  // These values describe mode 3 without calling the BIOS. The other fields start at zero, so
  // there are no retrace waits and no active window.
  state_.videoMode = 3;
  state_.columns = 80;
  state_.videoSegment = kVideoSegmentColour;
  state_.foreground = 7;
  state_.attribute = 0x07;
  state_.windowRight = 79;
  state_.windowBottom = 24;
}

pc::Regs Screen::Video(uint8_t ah, pc::Regs r) {
  r.SetAh(ah);
  cpu_.Int(0x10, r);
  // The registers come in by value, so results such as the mode or the cursor position reach the
  // caller only through the return value.
  return r;
}

void Screen::HideMouse() {
  if (hooks_.hideMouse) hooks_.hideMouse();
}

// Decides the path in WriteRun: modes 0 to 3 and 7 are written directly, others go through the
// BIOS.
bool Screen::IsTextMode() const { return state_.videoMode <= 3 || state_.videoMode == 7; }

// --- video mode ---

void Screen::SetVideoMode(uint8_t mode, bool noSnow) {
  HideMouse();
  if (!(mode & 0x80)) {
    pc::Regs r;
    r.SetAl(mode);
    Video(0x00, r);
  }
  // The flag must go before the mode is stored, since later tests compare with plain numbers such
  // as 3 and 7.
  mode &= 0x7F;
  state_.videoMode = mode;
  state_.snowFree = 0;
  ResetToFullScreen();
  state_.columns = uint8_t(ColumnsOfMode(mode));
  if (state_.columns == 80 && hooks_.resetMouse) hooks_.resetMouse();
  // Only the monochrome adapter lives at B000h; retrace waits are a colour
  // adapter's business.
  state_.videoSegment = mode == 7 ? kVideoSegmentMono : kVideoSegmentColour;
  if (mode != 7) state_.snowFree = noSnow ? 1 : 0;
}

void Screen::AdoptBiosMode(bool noSnow) {
  const uint8_t mode = Video(0x0F).Al() & 0x7F;  // bit 7: "screen not cleared"
  // A reported mode 3 is passed on as 83h, which updates the state but skips the BIOS mode set
  // that would clear the screen.
  SetVideoMode(uint8_t(mode | 0x80), noSnow);
}

// --- colours ---

void Screen::SetForeground(uint8_t colour) {
  // A monochrome screen knows only normal and bright.
  if (state_.videoMode == 7) colour = colour >= 8 ? 15 : 7;
  state_.foreground = colour;
  // Only the low half changes: attribute 17h with colour 14 becomes 1Eh.
  state_.attribute = uint8_t((state_.attribute & 0xF0) | (colour & 0x0F));
}

void Screen::SetBackground(uint8_t colour) {
  if (state_.videoMode == 7) colour = colour >= 8 ? 7 : 0;
  state_.background = colour;
  // Colours 8 to 15 set bit 7 of the attribute, which the adapter shows as blinking or as a bright
  // background, depending on its setup.
  state_.attribute = uint8_t((state_.attribute & 0x0F) | ((colour & 0x0F) << 4));
}

// Takes the byte as it is, without the monochrome reduction of the two setters above, and splits
// it to keep both colour fields in step.
void Screen::SetAttribute(uint8_t attribute) {
  state_.attribute = attribute;
  state_.foreground = attribute & 0x0F;
  state_.background = attribute >> 4;
}

void Screen::UseRole(ColourRole role) {
  const ColourPair p = ResolveRole(role, scheme_);
  // Going through the setters gives role colours the monochrome reduction too.
  SetForeground(p.foreground);
  SetBackground(p.background);
}

// --- raw access ---

bool Screen::BeginRetrace() {
  // CGA snow rule: touch video memory only during horizontal retrace. Wait
  // out a retrace already running (it may end mid-access), then wait for
  // the next to begin with interrupts off so nothing delays the access.
  int polls = 0;
  // Interrupts stay on during this first wait. When the poll limit runs out the access goes ahead
  // anyway, so a stuck bit costs time but cannot hang the program.
  while ((ports_.In(kStatusPort) & kRetraceBit) && ++polls < kMaxRetracePolls) {
  }
  // Remembered before Cli, so that EndRetrace does not switch interrupts on for a caller who had
  // them off.
  const bool wasOn = cpu_.InterruptsEnabled();
  cpu_.Cli();
  polls = 0;
  while (!(ports_.In(kStatusPort) & kRetraceBit) && ++polls < kMaxRetracePolls) {
  }
  return wasOn;
}

void Screen::EndRetrace(bool interruptsWereOn) {
  if (interruptsWereOn) cpu_.Sti();
}

uint16_t Screen::ReadWord(int index) {
  // Two bytes per cell. The index is not checked here; callers keep it inside the page.
  const uint16_t off = uint16_t(index * 2);
  if (!SnowWait()) return memory_.Read16(state_.videoSegment, off);
  const bool on = BeginRetrace();
  const uint16_t w = memory_.Read16(state_.videoSegment, off);
  EndRetrace(on);
  return w;
}

void Screen::WriteWord(int index, uint16_t word) {
  const uint16_t off = uint16_t(index * 2);
  if (!SnowWait()) return memory_.Write16(state_.videoSegment, off, word);
  // Each word gets its own wait, because a horizontal retrace is too short for a long run.
  const bool on = BeginRetrace();
  memory_.Write16(state_.videoSegment, off, word);
  EndRetrace(on);
}

void Screen::WriteRun(int first, std::span<const uint16_t> words) {
  const int page = PageCells();
  const bool text = IsTextMode();
  for (size_t i = 0; i < words.size(); ++i) {
    const long index = long(first) + long(i);
    // Cells before the page are skipped one by one, while the first one past it ends the run. With
    // first = -3, five words leave the last two in cells 0 and 1.
    if (index < 0) continue;
    if (index >= page) break;
    if (text) {
      WriteWord(int(index), words[i]);
      continue;
    }
    // Graphics modes: the BIOS draws the character, one cell at a time.
    pc::Regs r;
    // BIOS function 09h draws at the cursor and does not advance it, so the cursor is set for each
    // cell. With a count of 1, every cell can have its own colour.
    r.SetBh(0);
    r.SetDh(uint8_t(index / columns()));
    r.SetDl(uint8_t(index % columns()));
    Video(0x02, r);
    r = pc::Regs{};
    r.SetAl(uint8_t(words[i]));
    r.SetBl(uint8_t(words[i] >> 8));
    r.SetBh(0);
    r.SetCx(1);
    Video(0x09, r);
  }
}

// --- cells ---

uint16_t Screen::ReadCell(int column, int row) {
  if (column < 0 || column >= columns() || row < 0 || row >= kRows) return 0;
  const uint16_t w = ReadWord(CellIndex(column, row));
  // Swaps the bytes: raw 0720h, a grey blank, is returned as 2007h.
  return uint16_t((w & 0xFF) << 8 | w >> 8);
}

void Screen::WriteCell(int column, int row, uint16_t cell) {
  if (column < 0 || column >= columns() || row < 0 || row >= kRows) return;
  const uint16_t w = RawWord(uint8_t(cell >> 8), uint8_t(cell));
  WriteRun(CellIndex(column, row), std::span<const uint16_t>(&w, 1));
}

void Screen::SetCellAttribute(int column, int row, uint8_t attribute) {
  if (column < 0 || column >= columns() || row < 0 || row >= kRows) return;
  // The character has to be read first, since a write always replaces the whole cell.
  const uint16_t cell = ReadCell(column, row);
  WriteCell(column, row, uint16_t((cell & 0xFF00) | attribute));
}

void Screen::FillCells(int column, int row, uint8_t ch, int count) {
  if (count <= 0) return;
  // Limits the buffer to one page. From (78, 0) on 80 columns, a count of 5 fills two cells of row
  // 0 and three of row 1.
  count = std::min(count, PageCells());
  std::vector<uint16_t> words(size_t(count), RawWord(ch, state_.attribute));
  WriteRun(CellIndex(column, row), words);
}

void Screen::CopyFromScreen(std::span<uint8_t> bytes) {
  // Counts whole cells, so an odd last byte is left untouched. The direct copy and the loop below
  // both store character, then attribute.
  const size_t n = std::min(bytes.size(), kScreenStateCells * 2) / 2;
  if (!SnowWait()) return memory_.ReadFar(state_.videoSegment, 0, bytes.data(), n * 2);
  for (size_t i = 0; i < n; ++i) {
    const uint16_t w = ReadWord(int(i));
    bytes[2 * i] = uint8_t(w);
    bytes[2 * i + 1] = uint8_t(w >> 8);
  }
}

void Screen::CopyToScreen(std::span<const uint8_t> bytes) {
  const size_t n = std::min(bytes.size(), kScreenStateCells * 2) / 2;
  if (!SnowWait()) return memory_.WriteFar(state_.videoSegment, 0, bytes.data(), n * 2);
  // Rebuilds each word with the character low, the reverse of CopyFromScreen, and lets WriteWord
  // do the retrace wait.
  for (size_t i = 0; i < n; ++i) WriteWord(int(i), uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
}

// --- window-relative output ---

void Screen::PutText(int column, int row, std::string_view text) {
  // A pending jump wins over print echo. In either case the screen and both cursors stay as they
  // were.
  if (OutputSuppressed()) return;
  if (PrintEchoOn()) {
    if (hooks_.printText) hooks_.printText(column, text);
    return;
  }
  const size_t n = std::min(text.size(), size_t(kMaxTextLength));
  uint16_t words[kMaxTextLength];
  for (size_t i = 0; i < n; ++i) words[i] = RawWord(uint8_t(text[i]), state_.attribute);
  WriteRun(CellIndex(left() + column, top() + row), std::span<const uint16_t>(words, n));
  // The logical cursor moves past the text, relative to the window, while the hardware cursor is
  // parked out of sight.
  state_.cursorColumn = ToByte(column + int(n));
  state_.cursorRow = ToByte(row);
  ParkCursor();
}

void Screen::PutTextBefore(int column, int row, std::string_view text) {
  // Uses the same limit as PutText; otherwise an overlong text would start too far left and end
  // early.
  const int n = int(std::min(text.size(), size_t(kMaxTextLength)));
  PutText(column - n, row, text);
}

void Screen::PutTextCentred(int column, int row, std::string_view text) {
  const int n = int(std::min(text.size(), size_t(kMaxTextLength)));
  // Length 7 at column 39 starts at 36. An even length leaves one more cell to the left of the
  // column than to the right.
  PutText(column - n / 2, row, text);
}

void Screen::PutDecimal(int column, int row, uint32_t value, int width) {
  const std::string digits = std::to_string(value);
  // Blanks the field first so that digits of a longer earlier number do not remain. For 42 at
  // column 10 with width 5, columns 10 to 14 are cleared and the digits start at 13.
  RepeatCharAcross(column, row, ' ', width);
  PutText(column + width - int(digits.size()), row, digits);
}

void Screen::RepeatCharAcross(int column, int row, uint8_t ch, int count) {
  // Fills are dropped under print echo, where only text is passed on. Unlike PutText, this leaves
  // both cursors alone in text modes.
  if (count <= 0 || OutputSuppressed() || PrintEchoOn()) return;
  count = std::min(count, PageCells());
  std::vector<uint16_t> words(size_t(count), RawWord(ch, state_.attribute));
  WriteRun(CellIndex(left() + column, top() + row), words);
}

void Screen::RepeatCharDown(int column, int row, uint8_t ch, int count) {
  if (count <= 0 || OutputSuppressed() || PrintEchoOn()) return;
  const int x = left() + column;
  // Without this check, column 80 of an 80-column row would turn into column 0 of the next one.
  if (x < 0 || x >= columns()) return;
  const uint16_t w = RawWord(ch, state_.attribute);
  // Rows above the screen still use up the count: starting at row -2, a count of 5 draws rows 0 to
  // 2.
  for (int y = top() + row, i = 0; i < count && y < kRows; ++i, ++y)
    if (y >= 0) WriteRun(CellIndex(x, y), std::span<const uint16_t>(&w, 1));
}

void Screen::ClearToEndOfRow(int column, int row) {
  // The right edge is included: in a window from 20 to 40, column 5 gives 16 cells, screen columns
  // 25 to 40. Past the edge the count is zero or less and nothing is drawn.
  RepeatCharAcross(column, row, ' ', right() - left() - column + 1);
}

void Screen::RecolourRow(int r) {
  const int y = top() + r;
  if (y < 0 || y >= kRows) return;
  // A window may reach column 79 even in a 40-column mode, so the row is cut at the real width.
  const int last = std::min(right(), columns() - 1);
  for (int x = std::max(left(), 0); x <= last; ++x) {
    const uint16_t w = ReadWord(CellIndex(x, y));
    // A cell in 1Eh under current attribute 70h becomes 7Eh.
    const uint8_t attribute = uint8_t(((w >> 8) & 0x0F) | (state_.attribute & 0xF0));
    WriteWord(CellIndex(x, y), RawWord(uint8_t(w), attribute));
  }
}

void Screen::ScrollRegion(int colFrom, int rowFrom, int colTo, int rowTo, bool up) {
  HideMouse();
  pc::Regs r;
  r.SetAl(1);
  // The line that opens up is filled in the current attribute, so the colour has to be set before
  // scrolling.
  r.SetBh(state_.attribute);
  r.SetCh(uint8_t(std::clamp(top() + rowFrom, 0, kRows - 1)));
  r.SetCl(uint8_t(std::clamp(left() + colFrom, 0, columns() - 1)));
  r.SetDh(uint8_t(std::clamp(top() + rowTo, 0, kRows - 1)));
  r.SetDl(uint8_t(std::clamp(left() + colTo, 0, columns() - 1)));
  Video(up ? 0x06 : 0x07, r);
}

// The corners are made relative because ScrollRegion adds the window's position again.
void Screen::ScrollWindowUp() { ScrollRegion(0, 0, right() - left(), bottom() - top(), true); }
void Screen::ScrollWindowDown() { ScrollRegion(0, 0, right() - left(), bottom() - top(), false); }

// --- cursor ---

CursorPos Screen::HardwareCursor() {
  pc::Regs r;
  r.SetBh(0);
  r = Video(0x03, r);
  return {r.Dl(), r.Dh()};
}

void Screen::SetHardwareCursor(CursorPos pos) {
  pc::Regs r;
  r.SetBh(0);
  r.SetDh(ToByte(pos.row));
  r.SetDl(ToByte(pos.column));
  Video(0x02, r);
}

void Screen::SetCursor(int column, int row) {
  state_.cursorColumn = ToByte(column);
  state_.cursorRow = ToByte(row);
  // The state keeps window-relative values; the BIOS gets whole-screen ones.
  SetHardwareCursor({left() + column, top() + row});
}

// After PutText these give the parked position, not the end of the text, which is kept in the
// state's cursor fields.
int Screen::GetCursorColumn() { return HardwareCursor().column - left(); }
int Screen::GetCursorRow() { return HardwareCursor().row - top(); }

void Screen::ParkCursor() { SetHardwareCursor({0, kRows}); }

void Screen::SetCursorShape(uint8_t startLine, uint8_t endLine) {
  pc::Regs r;
  r.SetCh(startLine);
  r.SetCl(endLine);
  Video(0x01, r);
}

// --- the current window ---

void Screen::SetCurrentWindow(int l, int t, int r, int b) {
  // Limits are 79 and 24 whatever the mode's width. The hardware cursor does not move; only the
  // logical one returns to the corner.
  state_.windowLeft = uint8_t(std::clamp(l, 0, 79));
  state_.windowTop = uint8_t(std::clamp(t, 0, kRows - 1));
  state_.windowRight = uint8_t(std::clamp(r, 0, 79));
  state_.windowBottom = uint8_t(std::clamp(b, 0, kRows - 1));
  state_.windowActive = 1;
  state_.cursorColumn = 0;
  state_.cursorRow = 0;
}

void Screen::EnterFullScreen() {
  HideMouse();
  if (!state_.windowActive) return;  // does not nest: keep the first saved window
  state_.savedWindowCursorColumn = state_.cursorColumn;
  state_.savedWindowCursorRow = state_.cursorRow;
  state_.savedWindowLeft = state_.windowLeft;
  state_.savedWindowTop = state_.windowTop;
  state_.savedWindowRight = state_.windowRight;
  state_.savedWindowBottom = state_.windowBottom;
  // The attribute is saved but not changed, so full-screen work starts in the window's colours.
  state_.savedWindowAttribute = state_.attribute;
  state_.windowLeft = 0;
  state_.windowTop = 0;
  state_.windowRight = 79;
  state_.windowBottom = kRows - 1;
  state_.cursorColumn = 0;
  state_.cursorRow = 0;
  state_.windowActive = 0;
}

void Screen::LeaveFullScreen() {
  HideMouse();
  // An active window means there is no full-screen stretch to end, and restoring would bring back
  // an outdated rectangle.
  if (state_.windowActive) return;
  state_.cursorColumn = state_.savedWindowCursorColumn;
  state_.cursorRow = state_.savedWindowCursorRow;
  state_.windowLeft = state_.savedWindowLeft;
  state_.windowTop = state_.savedWindowTop;
  state_.windowRight = state_.savedWindowRight;
  state_.windowBottom = state_.savedWindowBottom;
  // Undoes any colour change made since EnterFullScreen, though the separate foreground and
  // background fields are not restored.
  state_.attribute = state_.savedWindowAttribute;
  state_.windowActive = 1;
}

void Screen::ResetToFullScreen() {
  // Makes EnterFullScreen do its full work even when the screen is already whole, so the rectangle
  // in use replaces an older saved one.
  state_.windowActive = 1;
  EnterFullScreen();
  EnterFullScreen();
}

}  // namespace kv
