#pragma once
// Dialling and answering the Controller: the port opened, the modem set up
// with AT commands (or by the user in manual mode), the result words read,
// and the wait for the Controller's handshake.
#include <string>
#include <string_view>

#include "overlay/records/options_record.h"

namespace kv {

class FieldEditor;
class KeyReader;
class MenuSystem;
class PromptLine;
class RemoteLink;
class Screen;
class WindowManager;

// WaitForConnect results.
enum ConnectResult : int {
  kConnectAborted = 0,
  kConnected = 1,
  kNoCarrier = 2,
  kNoDialtone = 3,
  kBusy = 4,
  kNoAnswer = 5,
};

// The result word a modem line starts with (case-insensitive; the later
// words win), or -1 when it starts with none. "RING" gives 0.
int ModemResultWord(std::string_view line);

// What a session opens the port with, from settings a short or foreign
// options file may leave at 0: a rate the modem settings do not offer is
// the default 2400, an IRQ outside 2..7 the port's own (4 for COM1 and
// COM3, 3 for COM2 and COM4).
uint32_t ModemBaudOrDefault(uint32_t baud);
uint16_t ModemIrqOrDefault(uint16_t irq, uint16_t port);

class ModemControl {
 public:
  static constexpr size_t kLineLimit = 50;
  // Bytes a connect wait reads at most; only a line that never stops
  // talking gets there.
  static constexpr int kMaxWaitRounds = 2'000'000;

  ModemControl(RemoteLink& link, Screen& screen, WindowManager& windows, KeyReader& keys,
               FieldEditor& fields, PromptLine& prompt, MenuSystem& menus);

  // 1 when a session is established, 0 with the port closed.
  int DialController(int x, int y, const OptionsRecord& options);
  int AnswerController(int x, int y, const OptionsRecord& options);

  void ModemSendCommand(std::string_view text);
  void ModemReset(std::string_view command);
  void ModemHangUp();
  void ShowLinkStatus(std::string_view text);
  int WaitForConnect();
  int WaitForController();

 private:
  int Session(int x, int y, const OptionsRecord& options, bool dial);
  int AutoDial(int x, int y, const OptionsRecord& options);
  int ManualDial(int x, int y, const OptionsRecord& options);
  int AutoAnswer(int x, int y, const OptionsRecord& options);
  int ManualAnswer(int x, int y);
  int WaitEnterOrEsc();
  void EscapeSequence();

  RemoteLink& link_;
  Screen& screen_;
  WindowManager& windows_;
  KeyReader& keys_;
  FieldEditor& fields_;
  PromptLine& prompt_;
  MenuSystem& menus_;
};

}  // namespace kv
