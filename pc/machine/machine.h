#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/ports.h"
#include "host/front_end.h"
#include "host/view.h"
#include "pc/lines/line_factory.h"
#include "pc/machine/machine_dir.h"
#include "pc/profile/profile.h"

namespace pc {

class PicPair;
class Pit;
class Speaker;
class SystemBoard;
class KeyboardController;
class Dma;
class CmosRtc;
class GamePort;
class ParallelPort;
class PosRegisters;
class Printer;
class ParallelWrapPlug;
class PrinterBios;
class VideoAdapter;
class VideoBios;
class Uart;
class SerialLine;
class Bios;
class DiskDrives;
namespace dos {
class Dos;
class PrinterSink;
}
namespace drivers {
class DriverSet;
}

enum class BootMode { kNone, kDos };

struct MachineOptions {
  std::string machineDir;  // empty: the default for the profile
  Speed speed = Speed::kInstant;
  BootMode boot = BootMode::kDos;
  std::vector<std::string> faults;  // added to the profile's own
  std::vector<std::string> programArgs;  // the start-up program's command line
  bool shell = false;  // boot to COMMAND.COM instead of the suite
  std::vector<std::pair<char, std::string>> drives;  // --drive X=DIR
  std::string moduleDir;  // program modules; empty: beside the executable
  // What each serial port is wired to, as a line spec (MakeLine): entry i
  // is the profile's port i, COM1 first. Missing or empty entries take
  // DefaultLineSpec.
  std::vector<std::string> com;
  LineOptions lines;
  // The diskette drives' media at power-on, each "A=KIND[,wp]" or "A=none"
  // (KIND: 360k, 1.2m, 720k, 1.44m); drives not named keep what the
  // machine directory last held.
  std::vector<std::string> diskettes;
};

// The line a COM port gets when the command line names none.
std::string DefaultLineSpec(size_t comIndex);

// The whole PC: devices built from the profile and wired together, the
// BIOS, and the front panel. One instance per machine; no globals, so a
// test can run two.
// The view's time is the machine's own: both count master-oscillator ticks.
static_assert(host::kTicksPerSecond == kOscHz);

class Machine final : public host::View {
 public:
  Machine(Profile profile, MachineOptions options);
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Checks the profile's faults and prepares the machine directory.
  bool Prepare(std::string* error);
  // Powers on and runs until the machine halts; returns the exit status.
  int Run(host::FrontEnd& frontEnd);

  // Lets time pass while the running program waits (keyboard waits, DOS
  // console input). Bounded: at most one front-end frame of virtual time.
  void Idle();

  const Profile& profile() const { return profile_; }
  Memory& memory() { return *memory_; }
  Ports& ports() { return ports_; }
  Clock& clock() { return clock_; }
  Cpu& cpu() { return *cpu_; }
  PicPair& pic() { return *pic_; }
  Pit& pit() { return *pit_; }
  Speaker& speaker() { return *speaker_; }
  SystemBoard& board() { return *board_; }
  KeyboardController& keyboard() { return *keyboard_; }
  Dma& dma() { return *dma_; }
  CmosRtc* cmos() { return cmos_.get(); }
  GamePort* gamePort() { return game_.get(); }
  ParallelPort* parallel(size_t i) { return i < lpt_.size() ? lpt_[i].get() : nullptr; }
  Printer* printer(size_t i) { return i < printers_.size() ? printers_[i].get() : nullptr; }
  // The wrap plug on LPTn (target "wrap") instead of its printer, if any.
  ParallelWrapPlug* lptPlug(size_t i) { return i < lptPlugs_.size() ? lptPlugs_[i].get() : nullptr; }
  PosRegisters* pos() { return pos_.get(); }
  Uart* uart(size_t i) { return i < uarts_.size() ? uarts_[i].get() : nullptr; }
  SerialLine* line(size_t i) { return i < lines_.size() ? lines_[i].get() : nullptr; }
  VideoAdapter* video(int display) { return display ? video2_.get() : video1_.get(); }
  Bios& bios() { return *bios_; }
  DiskDrives* disks() { return disks_.get(); }
  dos::Dos* dos() { return dos_.get(); }
  drivers::DriverSet* drivers() { return drivers_.get(); }
  uint64_t resets() const { return resets_; }

  // Builds devices and BIOS without running POST: for tests that drive
  // the hardware directly.
  void PowerOn();
  // POST plus the boot attempt; returns only through a machine event.
  void Start();

  // host::View
  host::ScreenView Screen() override;
  void Key(const host::KeyStroke& key) override;
  void Mouse(const host::MouseReport& report) override;
  host::Ticks Now() const override { return clock_.Now(); }
  size_t PendingKeyBytes() const override;
  bool KeyRoom() const override;
  host::PanelLamps Lamps() const override;
  bool PanelAction(const std::string& action, std::string* message) override;
  std::string HostNotice() const override;
  const host::MouseReport& lastMouse() const { return mouse_; }

 private:
  void BuildDevices();
  void TearDown();
  void OnSafePoint();
  void CallFrontEnd(bool idle);
  void ScheduleFrame();
  void SaveCmos();
  bool Boot();
  // Builds the COM ports' lines once: they outlive a reset, as a modem or
  // a cable stays plugged in while the PC reboots.
  bool BuildLines(std::string* error);
  void PollLines();
  // Builds the drives once, with their images and faults, and lays the
  // partition table and C:'s boot sector on the first fixed disk.
  bool BuildDisks(std::string* error);

  Profile profile_;
  MachineOptions options_;
  MachineDir dir_;
  Clock clock_;
  Ports ports_;
  std::unique_ptr<Memory> memory_;
  std::unique_ptr<Cpu> cpu_;
  std::unique_ptr<PicPair> pic_;
  std::unique_ptr<Pit> pit_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<CmosRtc> cmos_;
  std::unique_ptr<SystemBoard> board_;
  std::unique_ptr<KeyboardController> keyboard_;
  PortRange xtPpiMirror_;
  std::unique_ptr<Dma> dma_;
  std::unique_ptr<GamePort> game_;
  std::vector<std::unique_ptr<ParallelPort>> lpt_;
  std::vector<std::unique_ptr<Printer>> printers_;      // one on each parallel port
  std::vector<std::unique_ptr<ParallelWrapPlug>> lptPlugs_;  // null: the printer is plugged in
  std::vector<std::unique_ptr<dos::PrinterSink>> sinks_;  // where each printer's output goes
  std::unique_ptr<PrinterBios> printerBios_;
  std::unique_ptr<PosRegisters> pos_;
  std::vector<std::unique_ptr<SerialLine>> lines_;  // before the UARTs: outlives them
  bool linesBuilt_ = false;
  std::vector<std::unique_ptr<Uart>> uarts_;
  std::unique_ptr<VideoAdapter> video1_, video2_;
  std::unique_ptr<VideoBios> videoBios_;
  std::unique_ptr<Bios> bios_;
  std::unique_ptr<DiskDrives> disks_;  // outlives a reset: media stay in
  std::unique_ptr<dos::Dos> dos_;
  std::unique_ptr<drivers::DriverSet> drivers_;
  host::FrontEnd* frontEnd_ = nullptr;
  host::MouseReport mouse_;
  Clock::EventId frameEvent_ = 0;
  bool frameDue_ = false;
  bool linesDue_ = false;
  Ticks lastLinePoll_ = 0;
  bool inFrame_ = false;
  std::vector<uint8_t> cmosImage_;  // CMOS contents carried across a reset
  uint64_t resets_ = 0;
  std::string haltMessage_;  // printed after the front end has closed
  bool faultsApply_ = true;  // every fault names something this machine has
  std::string faultError_;
};

}  // namespace pc
