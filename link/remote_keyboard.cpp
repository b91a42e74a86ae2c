// RemoteLink: the remote keyboard, the INT 16h and INT 28h hooks, the key
// ring that merges the Controller's keys with the local ones, and the chat
// and reboot dialogs the Controller's keys open.
#include "link/remote_link.h"

#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/sound.h"
#include "ui/windows.h"

namespace kv {
namespace {

namespace c = link_code;
constexpr uint16_t kCtrlC = 3, kCtrlD = 4, kCtrlR = 0x12, kCtrlS = 0x13, kAltF10 = 0x171;

}  // namespace

// --- the keyboard ---

uint16_t RemoteLink::Normalised(uint16_t key) {
  return (key & 0xFF) != 0 ? uint16_t(key & 0xFF) : uint16_t(0x100 + (key >> 8));
}

void RemoteLink::PutKey(uint16_t key, bool fromController) {
  // Ctrl-Break leaves a code 0 in the BIOS buffer; in the ring 0 means
  // "empty", so stored it would hide every key behind it for good.
  if (key == 0) return;
  const uint16_t v = Normalised(key);
  if (v == kCtrlD) {
    QueueCommand(c::kHangup);
    if (!fromController) session_.localHangup = 1;
    return;
  }
  if (v == kCtrlS) {
    if (session_.screenEnabled) QueueCommand(c::kScreenPaused);
    return;
  }
  if (!fromController && !session_.remoteKeyboard && !session_.exchangeSuspended && v != kCtrlC &&
      !session_.chatActive) {
    return;  // the Remote's keyboard is locked
  }
  const bool empty = session_.keyRead == session_.keyWrite;
  if (empty && !session_.screenEnabled) ForceFullRefresh();
  const uint8_t next = uint8_t((session_.keyWrite + 1) % kKeyRingSize);
  if (next == session_.keyRead) return;  // full: the newest key is lost
  session_.keyRing[session_.keyWrite] = key;
  session_.keyWrite = next;
}

uint16_t RemoteLink::PeekRingKey() {
  for (int guard = 0; guard < kKeyRingSize && session_.keyRead != session_.keyWrite; ++guard) {
    const uint16_t key = session_.keyRing[session_.keyRead];
    const uint16_t v = Normalised(key);
    auto drop = [&] { session_.keyRead = uint8_t((session_.keyRead + 1) % kKeyRingSize); };
    if (v == kAltF10) {
      drop();
    } else if (v == kCtrlC && !session_.handshakePending) {
      drop();
      if (!session_.chatActive) {
        const uint8_t keyboard = session_.remoteKeyboard;
        Chat();
        session_.remoteKeyboard = keyboard;
      }
    } else if (v == kCtrlR) {
      drop();
      AskRebootRemote();
    } else {
      return key;
    }
    if (!IsLinkOpen()) return 0;
  }
  return 0;
}

uint16_t RemoteLink::TakeRingKey() {
  const uint16_t key = PeekRingKey();
  if (key != 0) session_.keyRead = uint8_t((session_.keyRead + 1) % kKeyRingSize);
  return key;
}

void RemoteLink::DrainLocalKeys() {
  for (int drained = 0; drained < 64; ++drained) {
    pc::Regs q;
    q.SetAh(0x01);
    cpu_.CallFar(savedKeyboard_, q);
    if (q.Zf()) break;
    pc::Regs k;
    k.SetAh(0x00);
    cpu_.CallFar(savedKeyboard_, k);
    PutKey(k.Ax(), false);
  }
}

void RemoteLink::KeyboardHook(pc::Regs& r) {
  const uint8_t fn = r.Ah();
  if (!IsLinkOpen() || (fn != 0x00 && fn != 0x01 && fn != 0x10 && fn != 0x11)) {
    cpu_.CallFar(savedKeyboard_, r);
    return;
  }
  const pc::FarPtr previous = savedKeyboard_;
  const bool extended = fn >= 0x10;
  const bool read = fn == 0x00 || fn == 0x10;
  cpu_.Sti();
  for (int round = 0; round < kMaxHookRounds; ++round) {
    // The session may have ended inside the last exchange: the BIOS again.
    if (!IsLinkOpen()) {
      cpu_.CallFar(previous, r);
      return;
    }
    for (int drained = 0; drained < 64; ++drained) {
      pc::Regs q;
      q.SetAh(extended ? 0x11 : 0x01);
      cpu_.CallFar(previous, q);
      if (q.Zf()) break;
      pc::Regs k;
      k.SetAh(extended ? 0x10 : 0x00);
      cpu_.CallFar(previous, k);
      PutKey(k.Ax(), false);
    }
    const uint16_t key = read ? TakeRingKey() : PeekRingKey();
    if (key != 0) {
      r.SetAx(key);
      if (!read) r.SetZf(false);
      return;
    }
    pc::Regs idle;
    cpu_.Int(0x28, idle);
    if (!read) {
      r.SetAx(0);
      r.SetZf(true);
      return;
    }
  }
  r.SetAx(0);
}

void RemoteLink::IdleHook(pc::Regs& r) {
  if (session_.exchangeBusy) {
    cpu_.CallFar(savedIdle_, r);
    return;
  }
  session_.exchangeBusy = 1;
  const pc::FarPtr previous = savedIdle_;
  pc::Regs chained = r;
  cpu_.CallFar(previous, chained);
  cpu_.Sti();
  LinkExchange();
  session_.exchangeBusy = 0;
}

void RemoteLink::Chat() {
  if (session_.chatActive) return;
  session_.chatActive = 1;
  keys_.Beep();
  const uint16_t saved = windows_.SaveScreen();
  windows_.OpenWindow(3, 8, 70, 8, "Chat", false);
  int column = 0, line = 0;
  auto nextLine = [&] {
    column = 0;
    if (line < 7) {
      ++line;
    } else {
      screen_.ScrollWindowUp();
    }
  };
  for (int n = 0; n < kMaxHookRounds && IsLinkOpen(); ++n) {
    screen_.UseInfoColor1();
    screen_.SetCursor(column, line);
    const int k = keys_.GetKey();
    if (k == key::kEsc) break;
    if (k == key::kEnter) {
      nextLine();
    } else if (k == key::kBackspace || k == key::kLeft) {
      if (column > 0) {
        --column;
      } else if (line > 0) {
        --line;
        column = 70;
      }
      if (k == key::kBackspace) screen_.PutText(column, line, " ");
    } else if (k == key::kUp) {
      if (line > 0) --line;
    } else if (k == key::kDown) {
      if (line < 7) ++line; else screen_.ScrollWindowUp();
    } else if (k == key::kRight || (k >= 0x20 && k <= 0xFF)) {
      if (k != key::kRight) screen_.PutText(column, line, std::string(1, char(k)));
      if (++column > 70) nextLine();
    }
  }
  windows_.RestoreScreen(saved);
  session_.chatActive = 0;
}

void RemoteLink::AskRebootRemote() {
  if (session_.rebootGuard) return;
  session_.rebootGuard = 1;
  const uint16_t saved = windows_.SaveScreen();
  windows_.OpenWindow(7, 2, 60, 1, "", false);
  screen_.UseOptionKeyColor();
  keys_.Beep();
  if (questions_.AskYesNo(2, 0, "Do you want to reboot the Remote Site's computer") == 1) {
    screen_.RepeatCharAcross(0, 0, ' ', 61);  // the window's row, not the screen's
    screen_.PutTextCentred(30, 0, "Rebooting Remote Site's computer...");
    // Nobody is there to press a key: the hook that carried the
    // Controller's keys is gone once the session ends.
    session_.rebootGuard = kRebootAsked;
    EndSession(true);
  }
  windows_.RestoreScreen(saved);
  session_.rebootGuard = 0;
}

}  // namespace kv
