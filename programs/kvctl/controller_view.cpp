#include "programs/kvctl/controller_view.h"

#include <functional>

#include "controller/bios_keys.h"
#include "pc/core/clock.h"

namespace ctl {
namespace {

constexpr uint8_t kStatusAttribute = 0x70;   // black on grey
constexpr uint8_t kPlainAttribute = 0x07;    // for a screen sent without colours

}  // namespace

ControllerView::ControllerView(Engine& engine, Transport& transport, std::function<Millis()> now)
    : engine_(engine), transport_(transport), now_(std::move(now)) {}

pc::Ticks ControllerView::Now() const { return pc::Clock::FromMs(now_()); }

std::string ControllerView::StatusText() const {
  if (engine_.ended()) return engine_.endReason();
  if (transport_.state() != Transport::State::kOpen) return transport_.Describe();
  switch (engine_.phase()) {
    case Engine::Phase::kWaitingHello:
      return "Waiting for the Remote";
    case Engine::Phase::kHandshake:
    case Engine::Phase::kStarting:
      return "Handshake";
    case Engine::Phase::kSession:
      break;
    case Engine::Phase::kEnded:
      return engine_.endReason();
  }
  std::string site = engine_.remoteHello() ? engine_.remoteHello()->siteName : std::string();
  if (engine_.paused()) return "Paused: any key refreshes";
  std::string text = site.empty() ? "Connected" : "Connected to " + site;
  if (!engine_.serviceEvent().empty()) text += " | " + engine_.serviceEvent();
  return text;
}

pc::ScreenView ControllerView::Screen() {
  pc::ScreenView v;
  v.cols = kScreenColumns;
  v.rows = kScreenRows + 1;
  v.cells.assign(size_t(v.cols * v.rows), uint16_t(' ' | kPlainAttribute << 8));
  const ScreenModel& m = engine_.screen();
  const bool colours = engine_.settings().colours;
  if (m.Valid()) {
    for (int c = 0; c < kScreenCells; ++c) {
      const uint8_t attr = colours ? m.Attribute(c) : kPlainAttribute;
      v.cells[size_t(c)] = uint16_t(m.Char(c) | attr << 8);
    }
  }
  v.cursorRow = m.State().cursorRow;
  v.cursorCol = m.State().cursorColumn;
  v.cursorVisible = m.Valid() && v.cursorRow < kScreenRows && v.cursorCol < kScreenColumns;
  // The status on the left, cut to leave the keys whole on the right.
  const std::string keys = kHotkeys;
  const size_t room = size_t(v.cols) - keys.size() - 2;
  std::string line = " " + StatusText().substr(0, room - 1);
  line.append(size_t(v.cols) - 1 - keys.size() - line.size(), ' ');
  line += keys;
  for (int x = 0; x < v.cols; ++x) {
    const uint8_t ch = x < int(line.size()) ? uint8_t(line[size_t(x)]) : ' ';
    v.cells[size_t(kStatusRow * v.cols + x)] = uint16_t(ch | kStatusAttribute << 8);
  }
  // Redraw when the model or the status line changed.
  v.generation = m.Version() * 1000003u ^ std::hash<std::string>{}(line);
  return v;
}

void ControllerView::Key(const pc::KeyStroke& key) {
  for (uint16_t code : BiosKeysFor(key.scanCodes))
    if (!engine_.QueueKey(code)) ++droppedKeys_;
}

bool ControllerView::PanelAction(const std::string& action, std::string* message) {
  if (action == "quit") {
    quit_ = true;
    return true;
  }
  if (action == "hangup") {
    engine_.RequestHangup();
    return true;
  }
  if (action == "refresh") {
    engine_.RequestRefresh();
    return true;
  }
  *message = "the Controller has no \"" + action + "\"; Ctrl-R asks the Remote to reboot";
  return false;
}

}  // namespace ctl
