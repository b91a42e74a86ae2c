/*
 * Draws the PC's screen with curses and turns terminal keys and mouse events into calls on a View.
 * Frame drives it all: read input, feed held keys, take lamps and screen, redraw if the generation
 * moved or dirty_ is set, then lamp line, cursor and refresh. Draw and its helpers leave behind
 * the cell width and grid sizes that MouseEvent and PlaceCursor use to convert positions, and the
 * row DrawLampLine writes to. The first Frame starts curses; once Shutdown has ended it, later
 * Frames return at once.
 */
#include "host/terminal_front_end.h"

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/keymap.h"

#ifndef NCURSES_WIDECHAR
// Must come before curses.h, which declares cchar_t, get_wch and the other wide calls only when
// this is set.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace host {
namespace {

// Bounds the input loop, so a long paste or a stream of mouse motion cannot hold off drawing; the
// rest waits for the next frame.
constexpr int kMaxReadsPerFrame = 256;
// Its foreground is the upper pixel and its background the lower, so one terminal cell carries two
// pixels.
constexpr wchar_t kUpperHalfBlock = 0x2580;

void PutCell(int y, int x, wchar_t ch, attr_t attrs, short pair) {
  wchar_t text[2] = {ch, 0};
  cchar_t cell;
  setcchar(&cell, text, attrs, pair, nullptr);
  mvadd_wch(y, x, &cell);
}

attr_t AttrsFor(const CellStyle& s) {
  attr_t a = A_NORMAL;
  if (s.bold) a |= A_BOLD;
  if (s.blink) a |= A_BLINK;
  return a;
}

}  // namespace

TerminalFrontEnd::~TerminalFrontEnd() { Shutdown(); }

void TerminalFrontEnd::Start() {
  started_ = true;
  // Before initscr, since curses takes the character encoding from the locale in force.
  std::setlocale(LC_ALL, "");
  initscr();
  raw();  // Ctrl-C, Ctrl-Z and Ctrl-\ belong to the PC, not to the host
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // get_wch then returns ERR at once when nothing is waiting, which ends the loop in ReadInput.
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  // Milliseconds curses waits after Esc to tell the key itself from the start of a function-key
  // sequence.
  set_escdelay(25);
  if (has_colors()) {
    start_color();
    // Terminals with 88 or 256 colours count as 16, as no colour number above 15 is used.
    colours_ = COLORS >= 16 ? 16 : 8;
  }
  mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
  mouseinterval(0);  // presses and releases as they come, no click folding
  dirty_ = true;
}

// Does nothing before curses has started or on a second call, so the destructor may follow an
// explicit Shutdown.
void TerminalFrontEnd::Shutdown() {
  if (!started_ || ended_) return;
  ended_ = true;
  curs_set(1);
  endwin();
}

void TerminalFrontEnd::Frame(View& view) {
  if (ended_) return;
  if (!started_) Start();
  ReadInput(view);
  // ReadInput calls into the view; if that leads to Shutdown, the refresh below would switch the
  // terminal back to curses.
  if (ended_) return;
  held_.Feed(view);
  ShowLamps(view);
  ScreenView screen = view.Screen();
  notice_ = view.HostNotice();
  bool redraw = dirty_ || screen.generation != drawnGeneration_;
  if (redraw) Draw(screen);
  // After Draw, which sets lampRow_, and on each frame, because the ring count or the notice can
  // change without a new generation.
  DrawLampLine();
  // Last before refresh, because the drawing calls move the curses cursor.
  PlaceCursor(screen);
  refresh();
}

void TerminalFrontEnd::ShowLamps(View& view) {
  PanelLamps now = view.Lamps();
  // A real modem rings aloud: the terminal's bell, once a ring.
  if (now.ringing && now.rings > lamps_.rings) beep();
  // lamps_ still holds the last frame's state here. A change forces a full redraw only for an open
  // menu, whose modem item gets a new label; the lamp line is repainted anyway.
  if (now.ringing != lamps_.ringing || now.online != lamps_.online) dirty_ = dirty_ || menu_.open();
  lamps_ = std::move(now);
  if (PanelMenu::Item* item = menu_.Find(kModemOnlineAction)) {
    if (lamps_.ringing) {
      item->label = "Modem online: answer the call (RINGING)";
      item->field.clear();
      item->offers.clear();
    } else {
      item->label = lamps_.online ? "Modem online (on line)" : "Modem online: dial a number";
      item->field = "Number to dial:";
      item->offers = lamps_.numbers;
    }
  }
}

void TerminalFrontEnd::DrawLampLine() {
  if (lampRow_ < 0) return;
  std::string text;
  if (lamps_.ringing)
    text = "Modem: RING " + std::to_string(lamps_.rings) + " - Ctrl-] then M (Modem online) answers";
  else if (lamps_.online)
    text = "Modem: on line";
  if (!notice_.empty()) text += (text.empty() ? "" : "  |  ") + notice_;
  int termRows = 0, termCols = 0;
  getmaxyx(stdscr, termRows, termCols);
  // The terminal may have shrunk since Draw chose the row.
  if (lampRow_ >= termRows) return;
  move(lampRow_, 0);
  clrtoeol();
  if (text.empty()) return;
  attr_t a = lamps_.ringing ? A_REVERSE | A_BOLD : notice_.empty() ? A_NORMAL : A_REVERSE;
  attron(a);
  mvaddnstr(lampRow_, 0, text.c_str(), termCols);
  attroff(a);
}

// Pairs are made on first use and kept, since a terminal may offer fewer than the 256
// combinations. Foreground 15 on background 1 has key 15 * 16 + 1 = 241. Pair 0 is curses' own
// default pair, so 0 can mark an empty slot and nextPair_ starts at 1.
short TerminalFrontEnd::PairFor(int fg, int bg) {
  if (!has_colors()) return 0;
  size_t key = size_t(fg & 15) * 16 + size_t(bg & 15);
  if (pairs_[key] == 0) {
    if (nextPair_ >= COLOR_PAIRS) return 0;  // out of pairs: terminal default
    init_pair(nextPair_, short(fg), short(bg));
    pairs_[key] = nextPair_++;
  }
  return pairs_[key];
}

void TerminalFrontEnd::Draw(const ScreenView& screen) {
  dirty_ = false;
  drawnGeneration_ = screen.generation;
  int termRows = 0, termCols = 0;
  getmaxyx(stdscr, termRows, termCols);
  TermSize have{termCols, termRows};
  TermSize need = NeededSize(screen);
  erase();
  if (have.cols < need.cols || have.rows < need.rows) {
    tooSmall_ = true;
    std::string msg = TooSmallMessage(need, have);
    int y = std::max(0, termRows / 2);
    int x = std::max(0, (termCols - int(msg.size())) / 2);
    mvaddnstr(y, x, msg.c_str(), std::max(0, termCols - x));
  } else {
    tooSmall_ = false;
    if (screen.text)
      DrawText(screen);
    else
      DrawGraphics(screen, have);
  }
  // A 25-row picture on a 30-row terminal leaves row 25 for the lamps; on a 25-row terminal there
  // is none.
  lampRow_ = !tooSmall_ && drawnRows_ < termRows ? drawnRows_ : -1;
  if (menu_.open()) DrawMenu();
}

void TerminalFrontEnd::DrawText(const ScreenView& screen) {
  // 40-column modes get two terminal columns per cell to keep their shape.
  cellWidth_ = screen.cols > 0 && screen.cols <= 40 ? 2 : 1;
  screenCols_ = drawnCols_ = screen.cols;
  screenRows_ = drawnRows_ = screen.rows;
  for (int r = 0; r < screen.rows; ++r) {
    for (int c = 0; c < screen.cols; ++c) {
      size_t i = size_t(r) * size_t(screen.cols) + size_t(c);
      // A cell vector shorter than the grid reads as blanks, grey on black.
      uint16_t cell = i < screen.cells.size() ? screen.cells[i] : 0x0720;
      CellStyle style = StyleForAttribute(uint8_t(cell >> 8), screen.blinkEnabled, colours_);
      wchar_t ch = wchar_t(Cp437ToUnicode(uint8_t(cell)));
      // In 40-column modes cell 3 covers terminal columns 6 and 7: the character, then a blank in
      // the same style so the background has no gaps.
      for (int k = 0; k < cellWidth_; ++k)
        PutCell(r, c * cellWidth_ + k, k == 0 ? ch : L' ', AttrsFor(style),
                PairFor(style.fg, style.bg));
    }
  }
}

void TerminalFrontEnd::DrawGraphics(const ScreenView& screen, TermSize have) {
  HalfBlockImage img = ScaleToHalfBlocks(screen, have.cols, have.rows);
  cellWidth_ = 1;
  drawnCols_ = std::max(1, img.cols);
  drawnRows_ = std::max(1, img.rows);
  // Mouse positions over graphics are reported on an 80 by 25 grid, whatever the image size.
  screenCols_ = 80;
  screenRows_ = 25;
  std::array<int, 256> pcColour{};
  // Matched once per palette entry, so the cell loop needs no colour search.
  for (size_t i = 0; i < pcColour.size(); ++i) pcColour[i] = NearestPcColour(screen.rgb[i]);
  for (int r = 0; r < img.rows; ++r) {
    for (int c = 0; c < img.cols; ++c) {
      const HalfBlockCell& cell = img.cells[size_t(r) * size_t(img.cols) + size_t(c)];
      CellStyle style = StyleForColours(pcColour[cell.upper], pcColour[cell.lower], colours_);
      PutCell(r, c, kUpperHalfBlock, AttrsFor(style), PairFor(style.fg, style.bg));
    }
  }
}

void TerminalFrontEnd::DrawMenu() {
  // Drawn into the host screen over the PC's picture; the PC's video memory
  // never sees it. The next full draw repaints what it covered.
  const auto& items = menu_.items();
  int width = 24;
  for (const auto& item : items) width = std::max(width, int(item.label.size()) + 6);
  width = std::max(width, int(menu_.status().size()) + 4);
  const bool field = menu_.mode() == PanelMenu::Mode::kField;
  std::string fieldLine, offersLine;
  if (field) {
    const PanelMenu::Item& item = items[size_t(menu_.selected())];
    fieldLine = item.field + " " + menu_.fieldText() + "_";
    offersLine = item.offers.empty() ? "Enter dials, Esc goes back" : "Up/Down:";
    for (const std::string& n : item.offers) offersLine += " " + n;
    // Room is taken for the longest entry at once, so the box does not widen as the user types.
    width = std::max(width, int(PanelMenu::kMaxFieldText + item.field.size()) + 6);
  }
  // Two frame rows and a blank row above and below the items, plus one row for a status and three
  // for the field. Six items with neither give 10 rows.
  int height = int(items.size()) + 4 + (menu_.status().empty() ? 0 : 1) + (field ? 3 : 0);
  int termRows = 0, termCols = 0;
  getmaxyx(stdscr, termRows, termCols);
  width = std::min(width, termCols);
  height = std::min(height, termRows);
  // Keeps the counts width - 4 and width - 6 positive; curses takes a count of -1 as the whole
  // string.
  if (width < 8 || height < 3) return;
  int top = (termRows - height) / 2, left = (termCols - width) / 2;
  short pair = PairFor(CursesColourFor(15, colours_), CursesColourFor(1, colours_));
  attr_t bold = colours_ < 16 ? A_BOLD : A_NORMAL;
  attr_t frame = COLOR_PAIR(pair) | bold;
  // Box drawing as Unicode, like the PC's own frames, not the terminal's
  // alternate character set.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool side = x == 0 || x == width - 1, edge = y == 0 || y == height - 1;
      wchar_t ch = L' ';
      if (side && edge)
        ch = y == 0 ? (x == 0 ? 0x250C : 0x2510) : (x == 0 ? 0x2514 : 0x2518);
      else if (edge)
        ch = 0x2500;
      else if (side)
        ch = 0x2502;
      PutCell(top + y, left + x, ch, bold, pair);
    }
  }
  attron(frame);
  mvaddnstr(top, left + 2, (" " + menu_.title() + " ").c_str(), width - 4);
  // Items that would reach the bottom frame are left out: at height 8, i + 2 < 7 lets five
  // through.
  for (size_t i = 0; i < items.size() && int(i) + 2 < height - 1; ++i) {
    int y = top + int(i) + 2;
    attr_t extra = int(i) == menu_.selected() ? A_REVERSE : A_NORMAL;
    attron(extra);
    // Blanks first, so the highlight spans the row and not just the label.
    mvhline(y, left + 2, ' ', width - 4);
    mvaddnstr(y, left + 3, items[i].label.c_str(), width - 6);
    int hot = menu_.HotkeyPos(int(i));
    if (hot >= 0 && hot < width - 6)
      mvaddch(y, left + 3 + hot, chtype(uint8_t(items[i].label[size_t(hot)])) | A_UNDERLINE);
    attroff(extra);
  }
  // Drawn only if both the field row and the offers row fit above the bottom frame.
  if (field && int(items.size()) + 5 < height) {
    int y = top + int(items.size()) + 3;
    attron(A_REVERSE);
    mvhline(y, left + 2, ' ', width - 4);
    mvaddnstr(y, left + 3, fieldLine.c_str(), width - 6);
    attroff(A_REVERSE);
    mvaddnstr(y + 1, left + 3, offersLine.c_str(), width - 6);
  }
  if (!menu_.status().empty())
    mvaddnstr(top + height - 2, left + 2, menu_.status().c_str(), width - 4);
  attroff(frame);
}

void TerminalFrontEnd::PlaceCursor(const ScreenView& screen) {
  bool show = !menu_.open() && !tooSmall_ && screen.text && screen.cursorVisible &&
              screen.cursorRow >= 0 && screen.cursorRow < screen.rows && screen.cursorCol >= 0 &&
              screen.cursorCol < screen.cols;
  curs_set(show ? 1 : 0);
  if (show) move(screen.cursorRow, screen.cursorCol * cellWidth_);
}

void TerminalFrontEnd::ReadInput(View& view) {
  std::vector<HostKey> batch;
  auto flush = [&] {
    for (const KeyStroke& k : DecodeHostKeys(batch))
      if (!held_.Push(view, k)) beep();  // lost, as a full keyboard beeps
    batch.clear();
  };
  for (int n = 0; n < kMaxReadsPerFrame; ++n) {
    wint_t ch = 0;
    int r = get_wch(&ch);
    if (r == ERR) break;
    if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
      dirty_ = true;
      continue;
    }
    if (r == KEY_CODE_YES && ch == KEY_MOUSE) {
      if (!menu_.open()) MouseEvent(view);
      continue;
    }
    HostKey key{r == KEY_CODE_YES, int(ch)};
    if (menu_.open()) {
      std::optional<std::string> action = menu_.HandleKey(key);
      dirty_ = true;
      if (action) RunMenuAction(view, *action);
      continue;
    }
    if (!key.function && key.code == 0x1D) {  // Ctrl-]: the machine menu
      // Keys typed before Ctrl-] go into held_ first, ahead of whatever the menu then does.
      flush();
      menu_.Open();
      dirty_ = true;
      continue;
    }
    batch.push_back(key);
  }
  flush();
}

void TerminalFrontEnd::RunMenuAction(View& view, const std::string& action) {
  if (action.empty()) return;
  // "key NAME" presses one key straight through view.Key, past held_; a name KeyByName does not
  // know is ignored.
  if (action.rfind("key ", 0) == 0) {
    if (std::optional<KeyStroke> k = KeyByName(action.substr(4))) view.Key(*k);
    return;
  }
  std::string message;
  if (!view.PanelAction(action, &message)) {
    // A refused action brings the menu up with the reason. ReadInput has already set dirty_, so it
    // shows in this frame.
    menu_.Open();
    menu_.SetStatus(message.empty() ? "cannot " + action : message);
  }
}

void TerminalFrontEnd::MouseEvent(View& view) {
  MEVENT ev;
  if (getmouse(&ev) != OK) return;
  struct Button {
    mmask_t pressed, released, clicked;
    uint8_t bit;
  };
  // Curses button 2 is the middle one and 3 the right, so the bits are 1 left, 2 right, 4 middle.
  const Button kButtons[] = {{BUTTON1_PRESSED, BUTTON1_RELEASED, BUTTON1_CLICKED, 1},
                             {BUTTON3_PRESSED, BUTTON3_RELEASED, BUTTON3_CLICKED, 2},
                             {BUTTON2_PRESSED, BUTTON2_RELEASED, BUTTON2_CLICKED, 4}};
  MouseReport report;
  int x = ev.x / cellWidth_;
  // On a picture 200 columns wide, column 100 becomes 100 * 80 / 200 = 40. Positions outside the
  // picture are clamped to its edge.
  report.x = std::clamp(x * screenCols_ / std::max(1, drawnCols_), 0, screenCols_ - 1);
  report.y = std::clamp(ev.y * screenRows_ / std::max(1, drawnRows_), 0, screenRows_ - 1);
  bool clicked = false;
  for (const Button& b : kButtons) {
    // buttons_ carries over between events, since an event tells what changed and not what is
    // still held.
    if (ev.bstate & b.pressed) buttons_ |= b.bit;
    if (ev.bstate & b.released) buttons_ &= uint8_t(~b.bit);
    if (ev.bstate & b.clicked) clicked = true;
  }
  if (clicked) {
    // A click folded by the terminal: report the press, then the release.
    MouseReport down = report;
    for (const Button& b : kButtons)
      if (ev.bstate & b.clicked) down.buttons |= b.bit;
    down.buttons |= buttons_;
    view.Mouse(down);
  }
  // The clicked button is absent here, which makes this the release: a left click with the right
  // button held reports 3, then 2.
  report.buttons = buttons_;
  view.Mouse(report);
}

}  // namespace host
