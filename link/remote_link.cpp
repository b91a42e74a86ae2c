#include "link/remote_link.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "dosapi/bios_data_area.h"
#include "link/file_check.h"
#include "link/protocol/screen_encoder.h"
#include "overlay/records/options_record.h"
#include "overlay/records/overlay_block.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/sound.h"
#include "ui/windows.h"

namespace kv {
namespace {

namespace c = link_code;
using protocol::CursorCell;
using protocol::EncodeScreenUpdate;
using protocol::kScreenBytes;

constexpr int kIndicatorColumn = 1;
constexpr int kBottomRow = 24;
constexpr uint16_t kMaxFileData = 1024;
constexpr uint8_t kErrInvalidPacketLength = 0x18;
constexpr uint8_t kStatusNoAnswer = 0xFF;
constexpr uint8_t kStatusAskAgain = 0x7F;
constexpr uint8_t kStatusEscape = 0x80;
// How long the end of a session waits for its Hangup to go out: well past
// the four failed exchanges that end a silent line.
constexpr uint32_t kEndSessionTicks = 30 * 182 / 10;

// The time a packet of `n` data bytes may take to arrive whole: three
// character times a byte (STX, length and sum included) at the port's
// rate, or at 2400 baud when the port is faster (the modem's line may be
// slower than its computer), and two seconds more; in BIOS ticks.
uint32_t PacketTicks(uint16_t n, uint32_t baud) {
  const uint64_t rate = std::clamp<uint64_t>(baud, 1, 2400);
  const uint64_t ms = (uint64_t(n) + 4) * 30'000 / rate + 2000;
  return uint32_t(ms * 182 / 10'000 + 1);
}

uint32_t BiosTicks(pc::Memory& m) { return bda::Ticks(m); }
uint32_t TicksSince(pc::Memory& m, uint32_t start) { return bda::TicksBetween(start, bda::Ticks(m)); }

// Stubs lie 8 bytes apart from the base. Index 0 belongs to the serial port, 1 to the keyboard
// hook and 2 to the idle hook, so a new stub needs an index of its own.
pc::FarPtr StubAt(pc::FarPtr base, int i) {
  return {uint16_t(base.off + i * 8), base.seg};
}

}  // namespace

RemoteLink::RemoteLink(pc::Memory& memory, pc::Ports& ports, pc::Cpu& cpu, Screen& screen,
                       WindowManager& windows, KeyReader& keys, Questions& questions, Sound& sound,
                       RemoteLinkPlaces places)
    : memory_(memory),
      ports_(ports),
      cpu_(cpu),
      screen_(screen),
      windows_(windows),
      keys_(keys),
      questions_(questions),
      sound_(sound),
      places_(places),
      port_(memory, ports, cpu, sound, StubAt(places.stubs, 0),
            SerialPortHooks{[this] { questions_.MessageBox(kNoBuffersText); }, [this] { OnOpened(); },
                            [this] { OnClosed(); }}),
      owner_(cpu.NewOwner()) {
  keyboardStub_ = cpu_.InstallStub(StubAt(places.stubs, 1), [this](pc::Regs& r) { KeyboardHook(r); }, owner_);
  idleStub_ = cpu_.InstallStub(StubAt(places.stubs, 2), [this](pc::Regs& r) { IdleHook(r); }, owner_);
}

RemoteLink::~RemoteLink() {
  // Closing runs OnClosed, which puts the old INT 16h and INT 28h vectors back. That has to happen
  // before RemoveOwner, or the vectors would still lead to stubs whose owner is gone.
  if (port_.IsLinkOpen()) port_.SerialClose();
  cpu_.RemoveOwner(owner_);
}

// --- open and close ---

void RemoteLink::OnOpened() {
  // Everything of an earlier session goes, queued commands and keys included. Exchanges start
  // suspended so that the modem dialogue has the line to itself; the wait for the handshake lifts
  // this. Each vector is saved before it is replaced, because the hooks chain to the saved one and
  // OnClosed restores it.
  session_ = LinkSession{};
  session_.screenColours = 1;
  session_.remoteKeyboard = 1;
  session_.refreshTicks = 0;
  session_.exchangeSuspended = 1;
  length_ = 0;
  savedKeyboard_ = cpu_.GetVector(0x16);
  cpu_.SetVector(0x16, keyboardStub_);
  savedIdle_ = cpu_.GetVector(0x28);
  cpu_.SetVector(0x28, idleStub_);
  SetBlockLinkFields(true);
}

void RemoteLink::OnClosed() {
  cpu_.SetVector(0x16, savedKeyboard_);
  cpu_.SetVector(0x28, savedIdle_);
  SetBlockLinkFields(false);
}

void RemoteLink::SetBlockLinkFields(bool open) {
  if (!places_.liveBlock || places_.liveBlock->IsNull()) return;
  const pc::FarPtr b = *places_.liveBlock;
  memory_.Write8(b.seg, uint16_t(b.off + offsetof(OverlayBlock, linkActive)), open ? 1 : 0);
  memory_.Write8(b.seg, uint16_t(b.off + offsetof(OverlayBlock, linkIrq)), open ? port_.irq() : 0);
  memory_.Write16(b.seg, uint16_t(b.off + offsetof(OverlayBlock, linkPortBase)),
                  open ? port_.portBase() : 0);
  // Printers of an earlier Controller are not this one's.
  if (open) {
    for (int i = 0; i < 3; ++i)
      memory_.Write16(b.seg, uint16_t(b.off + offsetof(OverlayBlock, controllerPrinters) + i * 2), 0);
  }
}

// --- the packet buffer ---

void RemoteLink::AppendByte(uint8_t b) {
  // A byte that does not fit is dropped without notice. Commands of variable length are therefore
  // measured against Room as a whole before their first byte is appended, since half a command
  // would be misread by the other side.
  if (!Room(1) || port_.packetSegment() == 0) return;
  memory_.Write8(port_.packetSegment(), length_++, b);
}

uint8_t RemoteLink::PacketByte(uint16_t at) {
  // Reading past the end gives the end code, so a packet cut short stops the parser instead of
  // turning up old bytes of the buffer.
  return at < length_ ? memory_.Read8(port_.packetSegment(), at) : c::kEndOfCommands;
}

bool RemoteLink::QueueCommand(uint8_t code) {
  if (session_.queued >= kMaxCommandsPerPacket) return false;
  session_.queue[size_t(session_.queued++)] = code;
  return true;
}

// Each cell takes two bytes with the character first, so row 24, column 1 lies at (24 * 80 + 1) *
// 2 = 3842.
uint16_t RemoteLink::IndicatorCell() { return uint16_t((kBottomRow * 80 + kIndicatorColumn) * 2); }

void RemoteLink::WriteIndicator(uint8_t ch) {
  // Straight into video memory: it must show under print echo and while
  // a menu jump holds the screen back.
  memory_.Write8(port_.videoSegment(), IndicatorCell(), ch);
}

// --- sending and receiving ---

bool RemoteLink::SendPacket() {
  if (!IsLinkOpen()) return false;
  const uint8_t saved = memory_.Read8(port_.videoSegment(), IndicatorCell());
  if (length_ > 1) WriteIndicator('S');
  // Whatever came in before is stale: the Controller never speaks first.
  port_.SerialFlushReceive();
  bool acked = false;
  if (port_.SerialSendFlow(kStx)) {
    // The frame is STX, the length with its low byte first, the packet, and the sum of the
    // packet's bytes modulo 256. STX and the length are not part of the sum: a packet of 0xF0 and
    // 0x20 adds up to 0x110 and sends 0x10.
    uint8_t sum = 0;
    port_.SerialSendRaw(uint8_t(length_));
    port_.SerialSendRaw(uint8_t(length_ >> 8));
    for (uint16_t i = 0; i < length_; ++i) {
      const uint8_t b = memory_.Read8(port_.packetSegment(), i);
      sum = uint8_t(sum + b);
      port_.SerialSendRaw(b);
    }
    port_.SerialSendRaw(sum);
    bool answered = false;
    for (int poll = 0; poll < kAckPolls && IsLinkOpen(); ++poll) {
      uint8_t b = 0;
      if (port_.SerialReceive(&b)) {
        answered = true;
        acked = b == kAck;
        break;
      }
      port_.Delay(1);
    }
    // A silent line counts like a refusal, or a dead line would never end
    // the session; the handshake may wait as long as it likes.
    if (acked) {
      session_.nakCount = 0;
    } else if (answered || !session_.handshakePending) {
      ++session_.nakCount;
    }
    if (!acked) port_.SerialFlushReceive();
  } else if (!session_.handshakePending) {
    ++session_.nakCount;  // CTS never came
  }
  if (IsLinkOpen() && length_ > 1) memory_.Write8(port_.videoSegment(), IndicatorCell(), saved);
  return acked;
}

bool RemoteLink::ReceivePacket() {
  if (!IsLinkOpen()) return false;
  const uint8_t saved = memory_.Read8(port_.videoSegment(), IndicatorCell());
  auto restore = [&] {
    if (IsLinkOpen()) memory_.Write8(port_.videoSegment(), IndicatorCell(), saved);
  };
  uint8_t b = 0;
  bool start = false;
  for (int polls = 0, total = 0; polls < kStxPolls && total < kMaxStxWaitPolls; ++polls, ++total) {
    if (port_.SerialReceive(&b)) {
      if (b == kStx) {
        start = true;
        break;
      }
      polls = -1;  // junk restarts the wait
      continue;
    }
    if (!IsLinkOpen()) break;
    port_.Delay(1);
  }
  if (!start) {
    if (!session_.handshakePending) ++session_.receiveTimeouts;
    restore();
    return false;
  }
  session_.receiveTimeouts = 0;
  uint8_t lo = 0, hi = 0;
  bool ok = port_.SerialReceiveWait(&lo) && port_.SerialReceiveWait(&hi);
  const uint16_t n = uint16_t(lo | hi << 8);
  // Longer than the buffer: refused, nothing written past it.
  if (n > kPacketBufferBytes) ok = false;
  if (ok && n > 1) WriteIndicator('R');
  // Each byte has its wait, and the whole packet a bound too, or a
  // Controller that dribbles its bytes holds the Remote for minutes.
  const uint32_t began = BiosTicks(memory_);
  const uint32_t limit = PacketTicks(n, port_.baud());
  uint32_t lastTick = began;
  uint8_t sum = 0;
  for (uint16_t i = 0; ok && i < n; ++i) {
    ok = port_.SerialReceiveWait(&b);
    if (ok) {
      memory_.Write8(port_.packetSegment(), i, b);
      sum = uint8_t(sum + b);
    }
    const uint32_t now = BiosTicks(memory_);
    if (now != lastTick) {
      lastTick = now;
      // The local keyboard is heard meanwhile: its Ctrl-D ends the wait.
      DrainLocalKeys();
      if (session_.localHangup || TicksSince(memory_, began) > limit) ok = false;
    }
  }
  uint8_t check = 0;
  ok = ok && port_.SerialReceiveWait(&check) && check == sum;
  if (ok) {
    length_ = n;
    port_.SerialSendFlow(kAck);
  } else {
    length_ = 0;
    port_.SerialSendFlow(kNak);
    port_.SerialFlushReceive();
  }
  restore();
  return ok;
}

// --- building ---

void RemoteLink::AppendHello() {
  AppendByte(c::kHello);
  for (size_t i = 0; i < kHelloTagBytes; ++i) AppendByte(uint8_t(kHelloTag[i]));
  for (size_t i = 0; i < kSiteNameBytes; ++i) {
    const uint8_t ch = places_.options.IsNull()
                           ? 0
                           : memory_.Read8(places_.options.seg,
                                           uint16_t(places_.options.off + offsetof(OptionsRecord, siteName) + i));
    AppendByte(ch);
  }
  // Owner identification: the product and nothing of the host or its user.
  char owner[kOwnerBytes] = {};
  std::strncpy(owner, "RKV 2.00", sizeof owner - 1);
  for (size_t i = 0; i < kOwnerBytes; ++i) AppendByte(uint8_t(owner[i]));
  AppendByte(c::kHandshakeRequest);
}

bool RemoteLink::AppendCommand(uint8_t code) {
  TransferState& t = session_.transfer;
  std::vector<uint8_t> cmd{code};
  auto text = [&](const std::string& s) {
    const size_t n = std::min<size_t>(s.size(), 127);
    cmd.insert(cmd.end(), s.begin(), s.begin() + long(n));
    cmd.push_back(0);
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) cmd.push_back(uint8_t(v >> (8 * i)));
  };
  switch (code) {
    case c::kScreenPaused: case c::kBeep: case c::kTransferEnd: case c::kPrintCancel:
    case c::kHangup: case c::kFileEnd:
      break;
    case c::kDirectoryQuery: case c::kFileQuery: case c::kSearchQuery:
      text(t.queryPath);
      break;
    case c::kFetchRequest:
      text(t.fetchDirectory);
      text(t.fetchPattern);
      text(t.fetchRemoteDirectory);
      break;
    case c::kPrintOpen:
      cmd.push_back(t.printer);
      cmd.push_back(t.printMode);
      text(t.printName);
      break;
    case c::kStatusReport:
      cmd.push_back(t.reportStatus);
      break;
    case c::kFileHeader:
      u32(t.sendSize);
      u32(kFileCheckMarker);
      u32(t.sendCheck);
      text(t.sendPath);
      break;
    case c::kFileData: {
      const size_t n = std::min<size_t>(t.sendData.size(), kMaxFileData);
      cmd.push_back(uint8_t(n));
      cmd.push_back(uint8_t(n >> 8));
      cmd.insert(cmd.end(), t.sendData.begin(), t.sendData.begin() + long(n));
      break;
    }
    case c::kPrintData: {
      const size_t n = std::min<size_t>(t.printData.size(), 251);
      cmd.push_back(uint8_t(n));
      cmd.insert(cmd.end(), t.printData.begin(), t.printData.begin() + long(n));
      break;
    }
    default:
      ShowCodeError("Send Error", code);
      return true;  // never sent: off the queue
  }
  // It and the end byte must fit, or it waits for the next packet.
  if (!Room(cmd.size() + 1)) return false;
  for (uint8_t b : cmd) AppendByte(b);
  return true;
}

void RemoteLink::AppendQueued(bool* paused, bool* hangup) {
  // Commands that did not fit stay queued, in order.
  int sent = 0;
  // Stopping at the first command that does not fit keeps the order; a shorter one behind it must
  // not overtake. Nothing is removed here. LinkExchange takes the counted commands off the queue
  // after the ACK, so a refused packet is built again with the same ones.
  for (; sent < session_.queued; ++sent) {
    const uint8_t code = session_.queue[size_t(sent)];
    if (!AppendCommand(code)) break;
    if (code == c::kScreenPaused) *paused = true;
    if (code == c::kHangup) *hangup = true;
  }
  sentCommands_ = sent;
}

// --- the exchange ---

void RemoteLink::LinkExchange() {
  if (!IsLinkOpen() || session_.exchangeSuspended) return;
  const uint8_t tick = memory_.Read8(bda::kSegment, bda::kTicks);
  // Ticks since the last exchange, as the counter wraps.
  if (session_.refreshLimitOn && !session_.transferWaiting && !session_.printWaiting &&
      uint8_t(tick - session_.lastExchangeTick) < session_.refreshTicks) {
    return;
  }
  session_.lastExchangeTick = tick;
  length_ = 0;
  sentCommands_ = 0;
  bool paused = false, hangupSent = false;
  if (session_.handshakePending) {
    AppendHello();
  } else {
    if (session_.screenEnabled) {
      std::array<uint8_t, kScreenBytes> now{}, old{};
      memory_.ReadFar(port_.videoSegment(), 0, now.data(), now.size());
      memory_.ReadFar(port_.shadowSegment(), 0, old.data(), old.size());
      // The indicator cell is ours, not the screen's.
      pc::Regs r;
      r.SetAh(0x03);
      r.SetBh(0);
      cpu_.Int(0x10, r);
      const uint16_t cursor = r.Dx();
      std::optional<CursorCell> moved;
      if (cursor != session_.lastCursor) moved = CursorCell{uint8_t(cursor & 0xFF), uint8_t(cursor >> 8)};
      const std::vector<uint8_t> update = EncodeScreenUpdate(now, old, session_.screenColours != 0, moved);
      if (Room(update.size() + 1))
        for (uint8_t b : update) AppendByte(b);
    }
    AppendQueued(&paused, &hangupSent);
  }
  AppendByte(c::kEndOfCommands);

  bool hangupReceived = false;
  if (!SendPacket()) {
    if (!IsLinkOpen()) return;
    if (session_.nakCount > 3 || CarrierLost()) {
      DisconnectScreen(true);
      return;
    }
  } else {
    // Only what went out leaves the queue.
    std::copy(session_.queue.begin() + sentCommands_, session_.queue.begin() + session_.queued,
              session_.queue.begin());
    session_.queued -= sentCommands_;
    TakeScreenSnapshot();
    if (paused) session_.screenEnabled = 0;
    length_ = 0;
    if (!ReceivePacket()) {
      if (!IsLinkOpen()) return;
      if (session_.receiveTimeouts > 3 || CarrierLost()) {
        DisconnectScreen(true);
        return;
      }
    } else {
      ProcessReceived(&hangupReceived);
    }
  }
  if (IsLinkOpen() && (hangupSent || hangupReceived)) DisconnectScreen(session_.handshakePending != 0);
}

bool RemoteLink::CarrierLost() {
  // The modem has hung up: no later exchange can succeed, not even the
  // handshake, which otherwise waits as long as it likes.
  return IsLinkOpen() && !(port_.In(uart::kMsr) & uart::kMsrDcd);
}

void RemoteLink::ShowCodeError(std::string_view what, uint8_t code) {
  screen_.EnterFullScreen();
  screen_.UseOptionKeyColor();
  screen_.PutText(20, kBottomRow, what);
  char number[8];
  std::snprintf(number, sizeof number, "%4u", unsigned(code));
  screen_.PutText(31, kBottomRow, number);
  screen_.LeaveFullScreen();
}

void RemoteLink::ApplyHello(uint16_t at) {
  namespace f = protocol::controller_hello;
  auto byte = [&](size_t i) { return PacketByte(uint16_t(at + i)); };
  const uint8_t printers = byte(f::kPrinters);
  if (places_.liveBlock && !places_.liveBlock->IsNull()) {
    const pc::FarPtr b = *places_.liveBlock;
    for (int i = 0; i < 3; ++i)
      if (printers & (1 << i))
        memory_.Write16(b.seg, uint16_t(b.off + offsetof(OverlayBlock, controllerPrinters) + i * 2), 1);
  }
  const bool coloursChanged = session_.screenColours != (byte(f::kColours) ? 1 : 0);
  session_.screenColours = byte(f::kColours) ? 1 : 0;
  session_.remoteKeyboard = byte(f::kKeyboard) ? 1 : 0;
  session_.refreshTicks = std::min<uint8_t>(byte(f::kRefresh), kMaxRefreshTicks);
  // Texts from the other side: bounded, always terminated.
  auto copy = [&](auto& field, size_t from) {
    for (size_t i = 0; i + 1 < field.size(); ++i) field[i] = char(byte(from + i));
    field[field.size() - 1] = 0;
  };
  copy(session_.controllerName, f::kSiteName);
  for (size_t line = 0; line < session_.controllerLines.size(); ++line)
    copy(session_.controllerLines[line], f::kLines + line * kLineBytes);
  // A Hello that ends a handshake restarted by Reinitialise starts the
  // Controller's picture afresh (the handshake's snapshots refilled the
  // shadow), as does one that changes the colours mid-session. The first
  // handshake's leaves it: updates start with the first key anyway.
  if (session_.reinitialised || (coloursChanged && !session_.handshakePending)) ClearShadow();
  session_.reinitialised = 0;
  session_.handshakePending = 0;
}

void RemoteLink::ProcessReceived(bool* hangup) {
  TransferState& t = session_.transfer;
  uint16_t at = 0;
  const uint16_t end = length_;
  auto take = [&]() { return at < end ? PacketByte(at++) : uint8_t(c::kEndOfCommands); };
  auto take16 = [&]() {
    const uint8_t lo = take();
    return uint16_t(lo | take() << 8);
  };
  auto take32 = [&]() {
    const uint32_t lo = take16();
    return lo | uint32_t(take16()) << 16;
  };
  auto text = [&](size_t limit) {
    std::string s;
    while (at < end) {
      const uint8_t ch = PacketByte(at++);
      if (ch == 0) break;
      if (s.size() < limit) s.push_back(char(ch));
    }
    return s;
  };
  for (int commands = 0; commands < kMaxCommandsPerPacket && at < end; ++commands) {
    const uint8_t code = take();
    switch (code) {
      case c::kEndOfCommands:
        return;
      case c::kHangup:
        *hangup = true;
        return;
      case c::kHello:
        // A Hello cut short by the end of the packet is not applied.
        if (size_t(end - at) < kHelloBodyBytes) return;
        ApplyHello(at);
        at = uint16_t(at + kHelloBodyBytes);
        break;
      case c::kReinitialise:
        ClearShadow();
        session_.handshakePending = 1;
        session_.reinitialised = 1;
        break;
      case c::kKeys:
        for (int keys = 0; at < end && keys < 0x8000; ++keys) {
          const uint16_t key = take16();
          if (key == 0) break;
          PutKey(key, true);
        }
        break;
      case c::kIgnored3:
        at = uint16_t(std::min<int>(end, at + 3));
        break;
      case c::kStatusRequest:
        t.reportStatus = t.localError;
        QueueCommand(c::kStatusReport);
        break;
      case c::kTransferEnd:
      case c::kStatusReport:
        t.status = take();
        t.lastReply = code;
        break;
      case c::kDirectoryReply:
        t.directoryValid = take();
        // One more than a 61-byte field holds marks it over-long: refused.
        t.directory = text(61);
        if (t.directory.size() > 60) t.directoryValid = 0;
        t.status = 0;
        break;
      case c::kFileReply:
        t.fileResult = take();
        t.status = 0;
        break;
      case c::kSearchReply:
        t.searchBytes = take32();
        t.searchFiles = take16();
        t.status = 0;
        break;
      case c::kPrintStatus:
        t.printStatus = take();
        break;
      case c::kFileHeader:
        t.fileSize = take32();
        t.fileMarker = take32();
        t.fileCheck = take32();
        t.destPath = text(61);  // over-long ones the transfer refuses
        t.status = 0;
        t.lastReply = code;
        break;
      case c::kFileData: {
        const uint16_t n = take16();
        const uint16_t avail = uint16_t(end - at);
        if (n > kMaxFileData || n > avail) {
          t.localError = kErrInvalidPacketLength;
          at = uint16_t(at + std::min(n, avail));  // never parsed as commands
          break;
        }
        t.data.clear();
        for (uint16_t i = 0; i < n; ++i) t.data.push_back(char(take()));
        t.status = 0;
        t.lastReply = code;
        break;
      }
      case c::kFileEnd:
        t.status = 0;
        t.lastReply = code;
        break;
      default:
        ShowCodeError("Recv Error", code);
        break;
    }
  }
}

bool RemoteLink::SetRemoteRefresh(bool on) {
  session_.refreshLimitOn = on ? session_.refreshTicks : 0;
  return IsLinkOpen();
}

uint8_t RemoteLink::CheckEscapeRound() { return keys_.CheckEscape() ? 1 : 0; }

uint8_t RemoteLink::RequestAndWait(uint8_t code) {
  TransferState& t = session_.transfer;
  for (int round = 0; round < kMaxHookRounds; ++round) {
    if (t.localError) return t.localError;
    if (!IsLinkOpen()) return 0x1B;  // the link closed under the request
    // A request from an earlier round may still be waiting in the queue, and adding it again would
    // ask the Controller twice.
    if (std::find(session_.queue.begin(), session_.queue.begin() + session_.queued, code) ==
        session_.queue.begin() + session_.queued)
      QueueCommand(code);
    t.status = kStatusNoAnswer;
    session_.transferWaiting = 1;
    // Looking for Esc is also what gives the link its turn: the key poll reaches the keyboard
    // hook, that raises INT 28h, and the parser overwrites kStatusNoAnswer. The waiting flag is up
    // only around this call, so that the refresh limit does not hold the exchange back.
    if (CheckEscapeRound()) t.status = t.localError = kStatusEscape;
    session_.transferWaiting = 0;
    if (t.status == kStatusNoAnswer || t.status == kStatusAskAgain) continue;
    // The first error sticks, and the next request returns it at once until localError is cleared.
    // An Esc is kept as 0x80 but handed to the caller as 0x1B.
    if (!t.localError) t.localError = t.status;
    return t.status == kStatusEscape ? 0x1B : t.status;
  }
  return 0x1B;
}

uint16_t RemoteLink::PrintRequest(uint8_t code) {
  TransferState& t = session_.transfer;
  // The command is queued once and not repeated as in RequestAndWait. The status leaves
  // kStatusNoAnswer through the parser, through Esc as 0x1B, or through a closed link as 0; if the
  // rounds run out first, 0xFF itself is returned.
  session_.printWaiting = 1;
  QueueCommand(code);
  t.printStatus = kStatusNoAnswer;
  for (int round = 0; round < kMaxHookRounds && t.printStatus == kStatusNoAnswer; ++round) {
    if (CheckEscapeRound()) t.printStatus = 0x1B;
    if (!IsLinkOpen()) {
      if (t.printStatus == kStatusNoAnswer) t.printStatus = 0;  // a lost line prints nothing
      break;
    }
  }
  session_.printWaiting = 0;
  return t.printStatus;
}

// --- the end of a session ---

void RemoteLink::EndSessionForReboot() {
  const uint16_t guard = session_.rebootGuard;
  session_.rebootGuard = kRebootAsked;
  EndSession(true);
  session_.rebootGuard = guard;
}

void RemoteLink::EndSession(bool reboot) {
  if (IsLinkOpen() && !session_.exchangeSuspended) {
    if (session_.handshakePending) {
      // No Hangup goes out while handshaking: end it here.
      DisconnectScreen(true);
    } else {
      // The Hangup goes out at the next raise, whatever the refresh limit;
      // a full queue makes room as packets go out. A line that stops
      // answering ends the session through its failure counts; anything
      // else that keeps it open past the bound is closed here.
      session_.refreshLimitOn = 0;
      bool queued = QueueCommand(c::kHangup);
      const uint32_t start = BiosTicks(memory_);
      // The time bound is 30 * 182 / 10 = 546 ticks, about 30 seconds at 18.2 ticks a second. The
      // count of rounds bounds the loop as well, should the tick count stand still.
      for (int n = 0; n < kMaxEndSessionExchanges && IsLinkOpen() &&
                      TicksSince(memory_, start) < kEndSessionTicks;
           ++n) {
        pc::Regs idle;
        cpu_.Int(0x28, idle);
        if (!queued && IsLinkOpen()) queued = QueueCommand(c::kHangup);
      }
      if (IsLinkOpen()) DisconnectScreen(true);
    }
  }
  if (reboot) RebootMachine();
  SetBlockLinkFields(false);
}

void RemoteLink::DisconnectScreen(bool notResponding) {
  const bool pending = session_.handshakePending != 0;
  const uint16_t saved = windows_.SaveScreen();
  screen_.EnterFullScreen();
  screen_.SetForeground(15);
  screen_.SetBackground(0);
  screen_.FillCells(0, 0, ' ', 2000);
  screen_.LeaveFullScreen();
  windows_.OpenWindow(10, 10, 60, 6, "Disconnected", false);
  screen_.UseInfoColor1();
  screen_.PutTextCentred(30, 1, notResponding || pending ? kNotResponding : kSessionComplete);
  screen_.PutTextCentred(30, 3, "Hanging up modem, please wait...");
  port_.SerialClose();
  if (onLinkClosed) onLinkClosed();
  keys_.Beep();
  // Row 3 of the window, across its interior (width + 1 cells).
  screen_.RepeatCharAcross(0, 3, ' ', 61);
  if (!session_.returnToMenu || session_.rebootGuard == kRebootAsked) {
    screen_.PutTextCentred(30, 3, "Press any key to reboot...");
    if (!session_.rebootGuard) keys_.WaitAnyKey();
    RebootMachine();
  }
  screen_.PutTextCentred(30, 3, "Press any key to return to Offline Menu...");
  keys_.WaitAnyKey();
  windows_.RestoreScreen(saved);
  if (onSessionEnded) onSessionEnded();
}

void RemoteLink::RebootMachine() {
  cpu_.Cli();
  // The far jump at FFFF:0000, followed as the processor would.
  const uint32_t at = 0xFFFF0;
  // The bytes are the opcode, the offset and the segment, both low byte first: EA 5B E0 00 F0
  // leads to F000:E05B. With another opcode there is no jump to follow, and the caller gets
  // control back with interrupts off.
  if (memory_.ReadPhys(at) != 0xEA) return;
  const pc::FarPtr target{uint16_t(memory_.ReadPhys(at + 1) | memory_.ReadPhys(at + 2) << 8),
                          uint16_t(memory_.ReadPhys(at + 3) | memory_.ReadPhys(at + 4) << 8)};
  pc::Regs r;
  cpu_.CallFar(target, r);
}

}  // namespace kv
