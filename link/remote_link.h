#pragma once
// The Remote's side of a Controller session: the exchange that runs from
// the DOS idle interrupt (one packet out, one back), the keyboard hook that
// merges the Controller's keys with the local ones and keeps exchanges
// running while any program waits for a key, the remote screen, the chat
// and reboot dialogs, and the end of a session.
// One class in three files, by topic: remote_link.cpp the packet exchange
// and the session, remote_screen.cpp the screen, remote_keyboard.cpp the
// keyboard hooks and the key ring.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "link/link_session.h"
#include "link/serial_port.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"

namespace kv {

class KeyReader;
class Questions;
class Screen;
class Sound;
class WindowManager;

inline constexpr char kSessionComplete[] = "Session complete";
inline constexpr char kNotResponding[] = "Remote site is not responding";

struct RemoteLinkPlaces {
  pc::FarPtr stubs;                 // kStubCount stubs of the program's own
  const pc::FarPtr* liveBlock = nullptr;  // the live OverlayBlock
  pc::FarPtr options;               // the OptionsRecord (site name)
};

class RemoteLink {
 public:
  static constexpr int kStubCount = 3;  // UART interrupt, 16h, 28h
  static constexpr int kStxPolls = 3000;
  static constexpr int kMaxStxWaitPolls = 10'000;  // junk on the line
  static constexpr int kAckPolls = 1000;
  static constexpr int kMaxEndSessionExchanges = 1000;
  static constexpr int kMaxHookRounds = 1'000'000;
  // The reboot guard while the question is up (1), and once it was
  // answered yes (2).
  static constexpr uint16_t kRebootAsked = 2;

  RemoteLink(pc::Memory& memory, pc::Ports& ports, pc::Cpu& cpu, Screen& screen,
             WindowManager& windows, KeyReader& keys, Questions& questions, Sound& sound,
             RemoteLinkPlaces places);
  ~RemoteLink();
  RemoteLink(const RemoteLink&) = delete;
  RemoteLink& operator=(const RemoteLink&) = delete;

  SerialPort& port() { return port_; }
  LinkSession& session() { return session_; }
  bool IsLinkOpen() const { return port_.IsLinkOpen(); }

  uint16_t SerialOpen(uint8_t portIndex, uint8_t irq, uint32_t baud) {
    return port_.SerialOpen(portIndex, irq, baud);
  }
  void SerialClose() { port_.SerialClose(); }

  // The protocol.
  bool QueueCommand(uint8_t code);
  bool SendPacket();
  bool ReceivePacket();
  void LinkExchange();
  bool SetRemoteRefresh(bool on);
  uint8_t RequestAndWait(uint8_t code);
  uint16_t PrintRequest(uint8_t code);

  // The screen.
  void TakeScreenSnapshot();
  void ClearShadow();
  void ForceFullRefresh();

  // The keyboard.
  void PutKey(uint16_t key, bool fromController);
  uint16_t PeekRingKey();
  uint16_t TakeRingKey();
  void Chat();
  void AskRebootRemote();
  // A child's reset ends the session as a reboot the Controller asked for
  // does: the Hangup goes out, nothing waits for a key, the machine resets.
  void EndSessionForReboot();

  // The end of a session.
  void EndSession(bool reboot);
  void DisconnectScreen(bool notResponding);
  // Called after a session ended (the menus come back).
  std::function<void()> onSessionEnded;
  // Called as the port closes, before the disconnect screen waits for its
  // key (after which the machine may reboot): work in hand for the
  // session is dropped here.
  std::function<void()> onLinkClosed;

  // The packet buffer, for the builders and for tests.
  uint16_t packetLength() const { return length_; }
  void AppendByte(uint8_t b);
  bool Room(size_t bytes) const { return length_ + bytes <= kPacketBufferBytes; }

  uint8_t CheckEscapeRound();  // one key check as the key reader does it

 private:
  void OnOpened();
  void OnClosed();
  void KeyboardHook(pc::Regs& r);
  // The BIOS keyboard's keys into the ring, as the hook takes them.
  void DrainLocalKeys();
  void IdleHook(pc::Regs& r);
  void AppendHello();
  void AppendQueued(bool* paused, bool* hangup);
  bool AppendCommand(uint8_t code);
  // False when the packet ends (Hangup noted in `hangup`).
  void ProcessReceived(bool* hangup);
  void ApplyHello(uint16_t at);
  void ShowCodeError(std::string_view what, uint8_t code);
  bool CarrierLost();
  uint8_t PacketByte(uint16_t at);
  void WriteIndicator(uint8_t ch);
  uint16_t IndicatorCell();
  void SetBlockLinkFields(bool open);
  void RebootMachine();
  static uint16_t Normalised(uint16_t key);

  pc::Memory& memory_;
  pc::Ports& ports_;
  pc::Cpu& cpu_;
  Screen& screen_;
  WindowManager& windows_;
  KeyReader& keys_;
  Questions& questions_;
  Sound& sound_;
  RemoteLinkPlaces places_;
  SerialPort port_;
  uint32_t owner_;
  pc::FarPtr keyboardStub_, idleStub_;
  pc::FarPtr savedKeyboard_{}, savedIdle_{};
  LinkSession session_;
  uint16_t length_ = 0;
  int sentCommands_ = 0;  // queued commands the last packet carried
};

}  // namespace kv
