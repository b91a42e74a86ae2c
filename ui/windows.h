#pragma once
// Windows: framed rectangles drawn over whatever is on the screen. Opening
// one draws it and makes its interior the current window; nothing is saved
// under it, so the caller closes it by redrawing or by restoring a screen
// saved beforehand. SaveScreen/RestoreScreen keep whole screen-and-interface
// states in DOS memory blocks, restored in reverse order only.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/colours.h"
#include "ui/screen.h"
#include "ui/sound.h"

namespace kv {

// A window's interior, whole-screen columns and rows.
struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The interior OpenWindow gives (x, y, w, h) with a title of that length:
// w + 1 columns by h rows, widened for the title, moved left and up to stay
// on screen. Plain int arithmetic: no coordinate can wrap.
WindowRect WindowGeometry(int x, int y, int w, int h, int titleLength);

// Frame characters per style, in the order top, right, bottom, left edge,
// then the top-right, bottom-right, bottom-left and top-left corners.
inline constexpr int kFrameStyles = 4;
inline constexpr uint8_t kFrameChars[kFrameStyles][8] = {
    {0xC4, 0xB3, 0xC4, 0xB3, 0xBF, 0xD9, 0xC0, 0xDA},  // single line
    {0xCD, 0xBA, 0xCD, 0xBA, 0xBB, 0xBC, 0xC8, 0xC9},  // double line
    {0xDF, 0xDB, 0xDC, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},  // solid
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // none
};
inline constexpr uint8_t kShadowAttribute = 0x08;  // dark grey on black

class WindowManager {
 public:
  // 264 paragraphs = 4224 bytes, room for one ScreenState.
  static constexpr uint16_t kSaveParagraphs = 264;
  static_assert(kSaveParagraphs * 16 >= sizeof(ScreenState));
  static constexpr size_t kMaxSaved = 64;
  static constexpr size_t kMaxOpenWindows = 64;
  static constexpr int kExplodeStepMs = 4;
  static constexpr int kOpenToneMs = 25;

  WindowManager(Screen& screen, Sound& sound) : screen_(screen), sound_(sound) {}

  void SetOptions(const WindowOptions& options) { options_ = options; }
  const WindowOptions& options() const { return options_; }
  // While a Controller link is being made or used, windows open without
  // exploding. The user's option (and so RKV.OPT) is left as it is.
  void SuppressExplosions(bool on) { explosionsSuppressed_ = on; }
  bool explosionsSuppressed() const { return explosionsSuppressed_; }

  void OpenWindow(int x, int y, int w, int h, std::string_view title, bool f10);
  // At (current left + 1, current top + r + 1).
  void OpenInnerWindow(int r, int w, int h, std::string_view title, bool f10);
  // Just below the item chosen last in the current pick list.
  void OpenItemWindow(int w, int h, std::string_view title, int keyResult);
  // Output goes back to the window that was current before the last
  // OpenWindow (the whole screen after the outermost one). It draws
  // nothing: the caller redraws or restores what lies underneath.
  void CloseWindow();
  size_t openWindows() const { return open_.size(); }

  // Window-relative corners; styles above 3 draw as 3 (none).
  void DrawFrame(int left, int top, int right, int bottom, int style);

  // Handle: the segment of the DOS block, 0 when DOS has no memory.
  uint16_t SaveScreen();
  // Only the newest outstanding handle is restored; 0 and any other
  // handle do nothing.
  void RestoreScreen(uint16_t handle);
  size_t outstandingSaves() const { return saved_.size(); }

  // The DOS screen at start-up goes into the saved-screen area, and comes
  // back from there when the program ends.
  void CaptureStartupScreen();
  void PutBackStartupScreen();

 private:
  struct OpenEntry {
    uint8_t left, top, right, bottom, active, cursorColumn, cursorRow, attribute;
  };
  struct SavedEntry {
    uint16_t segment;
    size_t openWindows;  // window stack depth when it was saved
  };
  void Explode(int left, int top, int right, int bottom, int style);
  void Shadow(const WindowRect& interior);
  void CaptureScreenInto(ScreenState& state);

  Screen& screen_;
  Sound& sound_;
  WindowOptions options_;
  std::vector<OpenEntry> open_;
  std::vector<SavedEntry> saved_;
  bool explosionsSuppressed_ = false;
};

}  // namespace kv
