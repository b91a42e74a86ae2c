#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "host/front_end.h"
#include "host/key_hold.h"
#include "host/panel_menu.h"
#include "host/terminal_render.h"

namespace host {

// Shows the PC's display on the host terminal with curses and feeds host
// keys and mouse reports back. The terminal is taken over on the first
// Frame and given back by Shutdown. Ctrl-] opens the machine menu.
class TerminalFrontEnd : public FrontEnd {
 public:
  TerminalFrontEnd() = default;
  ~TerminalFrontEnd() override;
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  void Frame(View& view) override;
  void Shutdown() override;

  // The machine menu's items, for callers that add actions.
  PanelMenu& menu() { return menu_; }

 private:
  void Start();
  void ReadInput(View& view);
  void ShowLamps(View& view);
  void DrawLampLine();
  void RunMenuAction(View& view, const std::string& action);
  void MouseEvent(View& view);
  void Draw(const ScreenView& screen);
  void DrawText(const ScreenView& screen);
  void DrawGraphics(const ScreenView& screen, TermSize have);
  void DrawMenu();
  void PlaceCursor(const ScreenView& screen);
  short PairFor(int fg, int bg);

  bool started_ = false;
  bool ended_ = false;
  bool dirty_ = true;
  uint64_t drawnGeneration_ = 0;
  bool tooSmall_ = false;
  int colours_ = 8;
  std::array<short, 256> pairs_{};  // curses pair per fg * 16 + bg; 0 = none yet
  short nextPair_ = 1;
  PanelMenu menu_;
  KeyHold held_;  // keys typed ahead of the machine
  PanelLamps lamps_;
  int lampRow_ = -1;  // the free terminal row below the picture; -1: none
  // The machine's host-side news (a line's refused connection), shown on
  // the lamp row.
  std::string notice_;
  uint8_t buttons_ = 0;
  // What the last draw covered, to turn mouse positions into screen cells.
  int cellWidth_ = 1;
  int drawnCols_ = 80, drawnRows_ = 25, screenCols_ = 80, screenRows_ = 25;
};

}  // namespace host
