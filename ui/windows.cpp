/*
 * Places framed windows on the text screen, draws them through Screen and goes back from them. Two
 * stacks are kept: open_ holds the window, cursor and attribute that were current before each
 * OpenWindow, and saved_ tracks the DOS blocks behind saved screens. CloseWindow puts back state
 * without repainting, so getting the covered cells back takes a SaveScreen before the window and a
 * RestoreScreen after it. Restoring also drops the windows opened since the save.
 */
#include "ui/windows.h"

#include <algorithm>
#include <string>

#include "dosapi/memory_blocks.h"

namespace kv {
namespace {
// These bound the interior; the frame is one cell further out. At 77 the frame is in column 78 and
// the shadow in 79; at 78 the frame takes column 79 and OpenWindow draws no shadow. Likewise a
// bottom of 21 leaves row 23 for the shadow and 22 does not.
constexpr int kRightLimitAtColumn0 = 78;
constexpr int kRightLimit = 77;
constexpr int kBottomLimitHigh = 22;  // windows starting on rows 0 and 1
constexpr int kBottomLimit = 21;
constexpr int kTitleMargin = 7;

int ClampStyle(int style) { return std::clamp(style, 0, kFrameStyles - 1); }
}  // namespace

// The interior has w + 1 columns but h rows. A window past a limit is moved back, and cut if it
// would then start before column or row 1. For example (60, 18, 30, 6) without a title gives
// columns 61 to 91 and rows 19 to 24, which become 47 to 77 and 16 to 21.
WindowRect WindowGeometry(int x, int y, int w, int h, int titleLength) {
  w = std::max(w, 0);
  h = std::max(h, 1);
  w = std::max(w, titleLength + kTitleMargin);
  WindowRect g;
  g.left = x + 1;
  g.top = y + 1;
  g.right = g.left + w;
  g.bottom = g.top + h - 1;
  const int rightLimit = x == 0 ? kRightLimitAtColumn0 : kRightLimit;
  if (g.right > rightLimit) {
    g.left = std::max(g.left - (g.right - rightLimit), 1);
    g.right = rightLimit;
  }
  const int bottomLimit = y <= 1 ? kBottomLimitHigh : kBottomLimit;
  if (g.bottom > bottomLimit) {
    g.top = std::max(g.top - (g.bottom - bottomLimit), 1);
    g.bottom = bottomLimit;
  }
  return g;
}

void WindowManager::OpenWindow(int x, int y, int w, int h, std::string_view title, bool f10) {
  const WindowRect g = WindowGeometry(x, y, w, h, int(title.size()));
  const ScreenState& s = screen_.state();
  // At the limit the oldest entry is dropped; once the rest are closed, a further CloseWindow
  // finds the stack empty and resets to the full screen.
  if (open_.size() >= kMaxOpenWindows) open_.erase(open_.begin());
  open_.push_back({s.windowLeft, s.windowTop, s.windowRight, s.windowBottom, s.windowActive,
                   s.cursorColumn, s.cursorRow, s.attribute});

  screen_.SetCurrentWindow(g.left, g.top, g.right, g.bottom);
  screen_.EnterFullScreen();  // the frame is drawn in whole-screen coordinates
  const int frameLeft = g.left - 1, frameTop = g.top - 1;
  const int frameRight = g.right + 1, frameBottom = g.bottom + 1;
  if (!screen_.OutputSuppressed()) {
    const int style = ClampStyle(options_.frameStyle);
    screen_.UseFrameColor();
    if (options_.explodingWindows && !explosionsSuppressed_) Explode(frameLeft, frameTop, frameRight, frameBottom, style);
    for (int row = frameTop; row <= g.bottom; ++row)
      screen_.RepeatCharAcross(frameLeft, row, ' ', frameRight - frameLeft + 1);
    DrawFrame(frameLeft, frameTop, frameRight, frameBottom, style);
    if (options_.shadow3d && g.right + 1 < 79 && g.bottom + 1 < 23) Shadow(g);
    // A frame in the background colour would hide the close box and title.
    if (screen_.scheme().frameColor == screen_.scheme().windowBackground)
      screen_.UseHeadingColor();
    else
      screen_.UseFrameColor();
    screen_.PutText(g.right - 2, frameTop, "[\376]");
    if (!title.empty()) screen_.PutText(g.left + 1, frameTop, " " + std::string(title) + " ");
    if (f10) screen_.PutText(g.right - 12, frameBottom, "\263F10 Print\263");
  }
  screen_.LeaveFullScreen();
  // LeaveFullScreen makes the new window current but also puts back the attribute from before the
  // frame, so the heading colour has to be set after it.
  screen_.UseHeadingColor();
}

void WindowManager::OpenInnerWindow(int r, int w, int h, std::string_view title, bool f10) {
  OpenWindow(screen_.left() + 1, screen_.top() + r + 1, w, h, title, f10);
}

void WindowManager::OpenItemWindow(int w, int h, std::string_view title, int keyResult) {
  OpenWindow(screen_.left() + 1, screen_.top() + keyResult + 1, w, h, title, true);
}

void WindowManager::CloseWindow() {
  if (open_.empty()) {
    screen_.ResetToFullScreen();
    return;
  }
  const OpenEntry e = open_.back();
  open_.pop_back();
  ScreenState& s = screen_.state();
  s.windowLeft = e.left;
  s.windowTop = e.top;
  s.windowRight = e.right;
  s.windowBottom = e.bottom;
  s.windowActive = e.active;
  s.cursorColumn = e.cursorColumn;
  s.cursorRow = e.cursorRow;
  s.attribute = e.attribute;
}

void WindowManager::DrawFrame(int left, int top, int right, int bottom, int style) {
  const uint8_t* c = kFrameChars[ClampStyle(style)];
  const int width = right - left + 1, height = bottom - top + 1;
  screen_.RepeatCharAcross(left, top, c[0], width);
  screen_.RepeatCharDown(right, top, c[1], height);
  screen_.RepeatCharAcross(left, bottom, c[2], width);
  screen_.RepeatCharDown(left, top, c[3], height);
  // Corners come last because the edge runs cover them.
  screen_.RepeatCharAcross(right, top, c[4], 1);
  screen_.RepeatCharAcross(right, bottom, c[5], 1);
  screen_.RepeatCharAcross(left, bottom, c[6], 1);
  screen_.RepeatCharAcross(left, top, c[7], 1);
}

void WindowManager::Explode(int left, int top, int right, int bottom, int style) {
  if (options_.sound) {
    sound_.Tone(1000, kOpenToneMs);
    sound_.Tone(1500, kOpenToneMs);
    sound_.Silence();
  }
  // Grows from the centre: a column each side per step, a row each side
  // every third step while there is height left.
  const int cx = (right - left) / 2 + left;
  const int cy = (bottom - top) / 2 + top;
  int i = 0;
  // For columns 10 to 30 and rows 5 to 12 the centre is (20, 8): count runs 0 to 10, and i grows
  // after counts 0, 3 and 6, then stays at 3 because the top row is reached.
  for (int count = 0; cx + count <= right && cx - count >= left; ++count) {
    DrawFrame(cx - count, cy - i, cx + count, cy + i, style);
    sound_.Delay(kExplodeStepMs);
    DrawFrame(cx - count, cy - i, cx + count, cy + i, kFrameStyles - 1);
    if (count % 3 == 0 && cy + i < bottom && cy - i > top) ++i;
  }
}

// Recolours cells without changing their characters. The strip lies one cell beyond the frame, so
// the caller must have checked that column right + 2 and row bottom + 2 are on the page.
void WindowManager::Shadow(const WindowRect& g) {
  for (int row = g.top; row <= g.bottom + 2; ++row)
    screen_.SetCellAttribute(g.right + 2, row, kShadowAttribute);
  for (int col = g.left + 1; col <= g.right + 2; ++col)
    screen_.SetCellAttribute(col, g.bottom + 2, kShadowAttribute);
}

void WindowManager::CaptureScreenInto(ScreenState& s) {
  const CursorPos cursor = screen_.HardwareCursor();
  screen_.CopyFromScreen(s.savedCells);
  s.savedMode = s.videoMode;
  s.savedCursorColumn = uint8_t(cursor.column);
  s.savedCursorRow = uint8_t(cursor.row);
}

uint16_t WindowManager::SaveScreen() {
  if (saved_.size() >= kMaxSaved) return 0;
  const uint16_t segment = dosapi::AllocateSegment(screen_.cpu(), kSaveParagraphs);
  if (segment == 0) return 0;  // no memory: the caller goes on without
  ScreenState& s = screen_.state();
  // The block keeps the state as it was, the screen saved before included;
  // the live state then holds this screen.
  screen_.memory().WriteFar(segment, 0, &s, sizeof(ScreenState));
  CaptureScreenInto(s);
  saved_.push_back({segment, open_.size()});
  return segment;
}

void WindowManager::RestoreScreen(uint16_t handle) {
  // Screens come back in reverse order: a handle other than the last one saved is ignored, and so
  // is the 0 that a failed SaveScreen returns.
  if (handle == 0 || saved_.empty() || saved_.back().segment != handle) return;
  const SavedEntry entry = saved_.back();
  saved_.pop_back();
  ScreenState& s = screen_.state();
  // The cursor and cells are taken before ReadFar, which overwrites them with those of the save
  // before.
  const CursorPos cursor{s.savedCursorColumn, s.savedCursorRow};
  screen_.CopyToScreen(s.savedCells);
  screen_.memory().ReadFar(handle, 0, &s, sizeof(ScreenState));
  screen_.SetHardwareCursor(cursor);
  dosapi::Free(screen_.cpu(), handle);
  if (open_.size() > entry.openWindows) open_.resize(entry.openWindows);
}

void WindowManager::CaptureStartupScreen() { CaptureScreenInto(screen_.state()); }

// Works from the live savedCells, which SaveScreen overwrites, so screens saved since startup have
// to be restored first.
void WindowManager::PutBackStartupScreen() {
  const ScreenState& s = screen_.state();
  screen_.CopyToScreen(s.savedCells);
  screen_.SetHardwareCursor({s.savedCursorColumn, s.savedCursorRow});
}

}  // namespace kv
