#include "pc/machine/machine.h"

#include "pc/drivers/driver_set.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "pc/bios/bda.h"
#include "pc/bios/bios.h"
#include "pc/bios/int10.h"
#include "pc/bios/int17.h"
#include "pc/bios/rom_image.h"
#include "pc/core/machine_events.h"
#include "pc/devices/cmos_rtc.h"
#include "pc/devices/disk_drives.h"
#include "pc/machine/dos_disk_view.h"
#include "pc/dos/dos.h"
#include "pc/dos/module_loader.h"
#include "pc/devices/dma.h"
#include "pc/devices/game_port.h"
#include "pc/devices/keyboard_controller.h"
#include "pc/devices/parallel_devices.h"
#include "pc/devices/parallel_port.h"
#include "pc/dos/printer_sinks.h"
#include "pc/devices/pic.h"
#include "pc/devices/pit.h"
#include "pc/devices/pos.h"
#include "pc/devices/speaker.h"
#include "pc/devices/system_board.h"
#include "pc/devices/uart.h"
#include "pc/devices/video_adapter.h"
#include "pc/machine/apply_faults.h"
#include "pc/machine/cmos_defaults.h"
#include "pc/lines/hayes_modem.h"
#include "pc/lines/serial_line.h"
#include "pc/lines/wrap_plug.h"
#include "pc/profile/fault_spec.h"

namespace pc {
namespace {
constexpr Ticks kFrameTicks = Clock::FromMs(10);
constexpr const char* kLptWrapTarget = "wrap";
// The lines' host I/O runs this often at safe points: a reply from the far
// end waits no longer than this for the machine to hear it, whatever the
// front end's frame.
constexpr Ticks kLinePollTicks = Clock::FromMs(1);

MachineDir DirFor(const Profile& p, const MachineOptions& o) {
  return MachineDir(o.machineDir.empty() ? MachineDir::DefaultFor(p.name)
                                         : std::filesystem::path(o.machineDir));
}

// I/O cycles: an 8-bit ISA access costs about a microsecond whatever the CPU.
uint32_t PortCostClocks(const Profile& p) {
  uint64_t c = p.cpuHz / 1'000'000;
  return uint32_t(c < 4 ? 4 : c);
}
}  // namespace

std::string DefaultLineSpec(size_t comIndex) {
  // A PC in the field has its modem on COM1.
  return comIndex == 0 ? "modem" : "none";
}

Machine::Machine(Profile profile, MachineOptions options)
    : profile_(std::move(profile)),
      options_(std::move(options)),
      dir_(DirFor(profile_, options_)),
      clock_(options_.speed),
      ports_(clock_) {
  for (const auto& f : options_.faults) profile_.faults.push_back(f);
  // Checked against the hardware as built, before the faults that remove
  // parts of it (no slave PIC) are applied to the profile.
  faultsApply_ = CheckFaults(profile_, &faultError_);
  ApplyProfileFaults(profile_);
}

Machine::~Machine() { TearDown(); }

bool Machine::Prepare(std::string* error) {
  if (!faultsApply_) {
    if (error) *error = faultError_;
    return false;
  }
  // C: is the machine directory's own drive: the suite is installed there
  // and its options are written there, so another directory cannot take it.
  for (const auto& [letter, dir] : options_.drives) {
    if (std::toupper(static_cast<unsigned char>(letter)) != 'C') continue;
    if (error)
      *error = "--drive C=" + dir + ": C: is this machine's own drive, " + dir_.DriveC().string() +
               " (the suite is installed there); map the directory to another letter, or choose "
               "the machine directory with --machine-dir";
    return false;
  }
  for (const auto& d : profile_.dos.drives) {
    if (std::toupper(static_cast<unsigned char>(d.letter)) != 'C') continue;
    if (error) *error = "profile drive C: C: is the machine directory's drive; give the directory another letter";
    return false;
  }
  // A drive fault must name a drive this machine has: the diskettes, C:,
  // and the mapped drives.
  std::string letters = "C";
  for (size_t i = 0; i < profile_.diskettes.size(); ++i) letters += char('A' + i);
  for (const auto& d : profile_.dos.drives) letters += d.letter;
  for (const auto& d : options_.drives) letters += d.first;
  for (const auto& text : profile_.faults) {
    auto f = ParseFaultSpec(text, nullptr);
    if (f && f->area == "drive" && !f->args.empty() && !f->args[0].empty() &&
        letters.find(char(std::toupper(static_cast<unsigned char>(f->args[0][0])))) ==
            std::string::npos) {
      if (error) *error = "fault \"" + text + "\": this machine has no drive " + f->args[0] + ":";
      return false;
    }
  }
  // Printer targets are checked now, so a typo is not found at the first
  // print job.
  for (const auto& pr : profile_.dos.printers) {
    std::string why;
    if (pr.port < 1 || size_t(pr.port) > profile_.parallel.size()) {
      if (error) *error = "printer LPT" + std::to_string(pr.port) + ": this machine has no such port";
      return false;
    }
    if (pr.target != kLptWrapTarget && !dos::MakePrinterSink(pr.target, &why)) {
      if (error) *error = "printer LPT" + std::to_string(pr.port) + ": " + why;
      return false;
    }
  }
  if (!BuildLines(error)) return false;
  // A wrap plug's open wire needs the plug on that port.
  for (const auto& text : profile_.faults) {
    auto f = ParseFaultSpec(text, nullptr);
    if (!f || f->area != "serial" || f->kind != "wrap-open") continue;
    const size_t n = f->Number(0).value_or(0);
    if (n >= 1 && dynamic_cast<WrapPlug*>(line(n - 1))) continue;
    if (error) *error = "fault \"" + text + "\": COM" + std::to_string(n) + " has no wrap plug (give --com" +
                        std::to_string(n) + " wrap)";
    return false;
  }
  return dir_.Prepare(error) && BuildDisks(error);
}

bool Machine::BuildDisks(std::string* error) {
  if (disks_) return true;
  auto disks = std::make_unique<DiskDrives>(profile_, dir_.root());
  if (!disks->Open(error)) return false;
  for (const auto& text : options_.diskettes) {
    // A=KIND[,wp] or A=none.
    std::string why;
    const size_t eq = text.find('=');
    std::vector<std::string> words;
    if (eq == 1 || (eq == 2 && text[1] == ':')) {
      std::string what = text.substr(eq + 1);
      const bool wp = what.size() > 3 && what.compare(what.size() - 3, 3, ",wp") == 0;
      if (wp) what.resize(what.size() - 3);
      const std::string letter = text.substr(0, 1);
      bool ok = what == "none" ? disks->PanelCommand({"eject", letter}, &why)
                               : disks->PanelCommand({"insert", letter, what}, &why) &&
                                     (!wp || disks->PanelCommand({"protect", letter, "on"}, &why));
      if (ok) continue;
    } else {
      why = "expected A=KIND[,wp] or A=none (KIND: 360k, 1.2m, 720k, 1.44m)";
    }
    if (error) *error = "--diskette " + text + ": " + why;
    return false;
  }
  ApplyDiskFaults(*disks, profile_.faults);
  if (DiskDrive* c = disks->Drive(0x80)) {
    if (!WriteDosLayout(*c, profile_.fixedDisks[0], profile_.dos.version)) {
      if (error) *error = "cannot write the partition table of fixed disk 0 in " + dir_.root().string();
      return false;
    }
    disks->SetSectorView(DosPartitionView([this] { return dos_.get(); }, profile_.fixedDisks[0], profile_.dos.version));
  }
  disks_ = std::move(disks);
  return true;
}

bool Machine::BuildLines(std::string* error) {
  if (linesBuilt_) return true;
  const size_t ports = profile_.serial.size();
  for (size_t i = ports; i < options_.com.size(); ++i) {
    if (options_.com[i].empty()) continue;
    if (error)
      *error = "COM" + std::to_string(i + 1) + ": this machine has " +
               (ports ? "only " + std::to_string(ports) + " serial port" + (ports > 1 ? "s" : "")
                      : std::string("no serial port"));
    return false;
  }
  std::vector<std::unique_ptr<SerialLine>> built;
  for (size_t i = 0; i < ports; ++i) {
    const std::string spec =
        i < options_.com.size() && !options_.com[i].empty() ? options_.com[i] : DefaultLineSpec(i);
    std::string why;
    auto line = MakeLine(spec, clock_, options_.lines, &why);
    if (!line) {
      if (error) *error = "COM" + std::to_string(i + 1) + ": " + why;
      return false;
    }
    built.push_back(std::move(line));
  }
  lines_ = std::move(built);
  linesBuilt_ = true;
  return true;
}

void Machine::PollLines() {
  // Each line bounds its own host I/O per call.
  lastLinePoll_ = clock_.Now();
  for (auto& line : lines_) line->Poll();
}

void Machine::TearDown() {
  if (frameEvent_) clock_.Cancel(frameEvent_);
  frameEvent_ = 0;
  drivers_.reset();
  dos_.reset();
  printerBios_.reset();
  for (auto& sink : sinks_) sink->Flush();
  for (auto& lp : lpt_) lp->Attach(nullptr);
  // A reset clears the UART: its outputs drop, and the line sees DTR go.
  uarts_.clear();
  printers_.clear();
  lptPlugs_.clear();
  sinks_.clear();
  bios_.reset();
  videoBios_.reset();
  video2_.reset();
  video1_.reset();
  pos_.reset();
  lpt_.clear();
  game_.reset();
  dma_.reset();
  keyboard_.reset();
  xtPpiMirror_.Release();
  board_.reset();
  // What the setup wrote survives the reset and the end of the run, as
  // battery-backed CMOS does: it goes to the machine directory now.
  if (cmos_ && profile_.cmos != CmosKind::kNone) {
    cmosImage_ = cmos_->Save();
    SaveCmos();
  }
  cmos_.reset();
  speaker_.reset();
  pit_.reset();
  pic_.reset();
  cpu_.reset();
}

void Machine::BuildDevices() {
  const Profile& p = profile_;
  clock_.SetCpuHz(p.cpuHz);
  ports_.SetCostClocks(PortCostClocks(p));
  if (!memory_) {
    memory_ = std::make_unique<Memory>(p.baseKb, p.cpu >= CpuType::k80286 ? p.extendedKb : 0);
  } else {
    memory_->ClearFaults();
  }
  memory_->SetA20Allowed(p.cpu >= CpuType::k80286);
  memory_->SetA20(false);

  cpu_ = std::make_unique<Cpu>(*memory_, clock_, p.cpu);
  cpu_->SetFpu(p.fpu);
  cpu_->SetV86(p.v86);
  cpu_->SetSafePointHook([this] { OnSafePoint(); });
  ports_.SetSafePoint([this] { cpu_->SafePoint(); });

  pic_ = std::make_unique<PicPair>(ports_, p.slavePic);
  cpu_->SetInterruptSource(pic_.get());
  PicPair* pic = pic_.get();
  pit_ = std::make_unique<Pit>(ports_, clock_, [pic] { pic->RaiseIrq(0); });
  speaker_ = std::make_unique<Speaker>(*pit_, clock_);

  const bool isXt = p.keyboard == KeyboardKind::kXt;
  cmos_ = std::make_unique<CmosRtc>(ports_, clock_, p.cmos, [pic] { pic->RaiseIrq(8); },
                                    /*hasPort70=*/!isXt);
  if (p.cmos != CmosKind::kNone) {
    // The battery keeps the contents across a reset; on first power-on they
    // come from the machine directory, or the setup defaults.
    std::optional<std::vector<uint8_t>> saved;
    if (!cmosImage_.empty())
      saved = cmosImage_;
    else
      saved = dir_.LoadCmos();
    if (!saved || !cmos_->Load(*saved)) WriteCmosDefaults(*cmos_, p);
    if (clock_.speed() == Speed::kRealtime) {
      // The RTC kept running while the machine was off: it shows host time.
      std::time_t now = std::time(nullptr);
      std::tm lt{};
      localtime_r(&now, &lt);
      cmos_->SetDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                         lt.tm_sec);
    }
  }

  Memory* mem = memory_.get();
  CmosRtc* cmos = cmos_.get();
  Cpu* cpu = cpu_.get();
  board_ = std::make_unique<SystemBoard>(
      ports_, clock_, *pit_, *speaker_, isXt, p.bus == Bus::kMca,
      [mem](bool on) { mem->SetA20(on); }, [cpu] { cpu->RaiseNmi(); },
      [cmos] { return cmos->NmiMasked(); }, [] { throw RebootRequest{false}; },
      [this] { keyboard_->XtAcknowledge(); });
  memory_->SetParityHandler([this](uint32_t addr) { board_->ParityError(addr); });

  keyboard_ = std::make_unique<KeyboardController>(
      ports_, clock_, p.keyboard, p.port64Idle, [pic] { pic->RaiseIrq(1); },
      [mem](bool on) { mem->SetA20(on); }, [] { throw RebootRequest{false}; });
  if (isXt) {
    // The XT decodes its 8255 only on A0-A1: 64h-67h answer as 60h-63h.
    xtPpiMirror_ = ports_.Claim(
        "PPI (mirror at 64h-67h)", 0x64, 4, [this](uint16_t port) { return ports_.Peek(uint16_t(0x60 + (port & 3))); },
        [this](uint16_t port, uint8_t v) { ports_.Poke(uint16_t(0x60 + (port & 3)), v); });
  }
  dma_ = std::make_unique<Dma>(ports_, p.secondDma);
  if (p.gamePort) game_ = std::make_unique<GamePort>(ports_, clock_, p.gameAxes);
  for (size_t i = 0; i < p.parallel.size(); ++i) {
    uint16_t base = p.parallel[i].base;
    uint8_t irq = base == 0x278 ? 5 : 7;
    lpt_.push_back(std::make_unique<ParallelPort>(ports_, base, [pic, irq] { pic->RaiseIrq(irq); },
                                                  "LPT" + std::to_string(i + 1) + " port"));
    // A printer stands on every port; its paper is the configured sink.
    // Target "wrap" plugs the loop-back connector in instead.
    printers_.push_back(std::make_unique<Printer>(clock_));
    std::string target = "none";
    for (const auto& pr : p.dos.printers)
      if (size_t(pr.port) == i + 1) target = pr.target;
    lptPlugs_.push_back(target == kLptWrapTarget ? std::make_unique<ParallelWrapPlug>() : nullptr);
    if (lptPlugs_.back()) {
      lpt_.back()->Attach(lptPlugs_.back().get());
      target = "none";
    } else {
      lpt_.back()->Attach(printers_.back().get());
    }
    std::string err;
    auto sink = dos::MakePrinterSink(target, &err);
    if (!sink) sink = dos::MakePrinterSink("none", &err);
    dos::PrinterSink* raw = sink.get();
    printers_.back()->SetOutput([raw](uint8_t b) { raw->Put(b); });
    sinks_.push_back(std::move(sink));
  }
  // Machines built without Prepare (device tests) get their lines here;
  // one that cannot be built leaves its port unplugged.
  if (!linesBuilt_) BuildLines(nullptr);
  for (size_t i = 0; i < p.serial.size(); ++i) {
    const SerialProfile& s = p.serial[i];
    const int irq = s.irq;
    uarts_.push_back(std::make_unique<Uart>(
        ports_, clock_, s.base, s.uart,
        [pic, irq](bool up) {
          if (up)
            pic->RaiseIrq(irq);
          else
            pic->LowerIrq(irq);
        },
        "COM" + std::to_string(i + 1) + " UART"));
    uarts_.back()->SetPaced(options_.lines.paced);
    if (i < lines_.size()) uarts_.back()->Attach(lines_[i].get());
  }
  if (p.bus == Bus::kMca) pos_ = std::make_unique<PosRegisters>(ports_, p.mcaSlots);

  if (p.video.kind != VideoKind::kNone)
    video1_ = std::make_unique<VideoAdapter>(*memory_, ports_, clock_, p.video);
  if (p.secondaryVideo.kind != VideoKind::kNone)
    video2_ = std::make_unique<VideoAdapter>(*memory_, ports_, clock_, p.secondaryVideo);

  bios_ = std::make_unique<Bios>(*memory_, ports_, *cpu_, clock_, p);
  bios_->SetIdle([this] { Idle(); });
  bios_->SetBoot([this] { return Boot(); });
  if (!disks_) {
    // Built without Prepare (device tests): the drives' images in memory.
    disks_ = std::make_unique<DiskDrives>(p, std::filesystem::path());
    disks_->Open(nullptr);
    ApplyDiskFaults(*disks_, profile_.faults);
  }
  bios_->SetDisks(disks_.get());
  bios_->Install();
  videoBios_ = std::make_unique<VideoBios>(*memory_, ports_, *cpu_, clock_, video1_.get(),
                                           video2_.get());
  // INT 10h of the system ROM lives in its last stub slot; the ROM is
  // sealed again so its checksum still holds.
  videoBios_->Install(RomStubSlot(kRomStubCount - 1));
  printerBios_ = std::make_unique<PrinterBios>(*memory_, ports_, *cpu_, clock_);
  printerBios_->Install(RomStubSlot(kRomStubCount - 2));
  SealRom(*memory_, kSystemRomBase, kSystemRomSize);
  drivers_ = std::make_unique<drivers::DriverSet>(*memory_, *cpu_, profile_, [this] { return mouse_; });
  drivers_->PowerOn();
  pc::ApplyFaults(*this, profile_.faults);
}

void Machine::PowerOn() {
  TearDown();
  BuildDevices();
  ScheduleFrame();
}

void Machine::ScheduleFrame() {
  frameEvent_ = clock_.After(kFrameTicks, [this] {
    frameDue_ = true;
    linesDue_ = true;
    ScheduleFrame();
  });
}

void Machine::CallFrontEnd(bool idle) {
  // The front end never re-enters itself, even if it makes the machine run.
  inFrame_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inFrame_};
  // A front end's stop (a script's quit or end) halts the machine.
  try {
    if (idle)
      frontEnd_->Idle(*this);
    else
      frontEnd_->Frame(*this);
  } catch (const host::Stop& stop) {
    throw MachineHalt{stop.reason, stop.exitCode};
  }
}

void Machine::OnSafePoint() {
  // The lines' host I/O every millisecond of virtual time, so a program
  // busy on the UART's ports hears the outside without delay.
  if (linesDue_ || clock_.Now() - lastLinePoll_ >= kLinePollTicks) {
    linesDue_ = false;
    PollLines();
  }
  if (!frameDue_ || inFrame_ || !frontEnd_) return;
  frameDue_ = false;
  CallFrontEnd(false);
}

void Machine::Idle() {
  // Jump (instant) or sleep (realtime) to the next event, never more than a
  // frame, then let interrupts and the front end run.
  clock_.WaitForEvent(kFrameTicks);
  PollLines();
  if (frontEnd_ && !inFrame_ && !frameDue_) CallFrontEnd(true);
  cpu_->SafePoint();
}

bool Machine::Boot() {
  // Without DOS the BIOS reports a missing system disk and waits for a key.
  if (options_.boot == BootMode::kNone) return false;
  dos_ = std::make_unique<dos::Dos>(*memory_, ports_, *cpu_, clock_, profile_);
  dos_->SetIdle([this] { Idle(); });
  dos::BootRequest req;
  req.shell = options_.shell;
  req.args = options_.programArgs;
  req.driveC = dir_.DriveC();
  req.orderIndex = dir_.root() / "dos-dir-order";
  req.moduleDir = options_.moduleDir.empty() ? dos::ModuleLoader::ExecutableModuleDir()
                                             : std::filesystem::path(options_.moduleDir);
  for (const auto& [letter, dir] : options_.drives) req.drives.emplace_back(letter, dir);
  std::string error;
  bool started = dos_->Start(req, &error);
  if (started) {
    drivers_->Boot(*dos_);
    ApplyDosFaults(*this, profile_.faults);
  }
  if (!started) {
    haltMessage_ = error;
    throw MachineHalt{error, 2};
  }
  std::string failure;
  int code = dos_->RunFirstProgram(req, &failure);
  if (code < 0) {
    // The screen said it, but the host may not show the screen.
    haltMessage_ = failure;
    throw MachineHalt{haltMessage_, 2};
  }
  // The first program has ended: the machine has nothing more to run.
  throw MachineHalt{"the start-up program ended", code};
}

void Machine::Start() {
  struct Tty : PostScreen {
    Cpu& cpu;
    explicit Tty(Cpu& c) : cpu(c) {}
    void Line(std::string_view text) override {
      for (char c : text) Put(c);
      Put('\r');
      Put('\n');
    }
    void Put(char c) {
      Regs r;
      r.SetAh(0x0E);
      r.SetAl(uint8_t(c));
      r.SetBx(0x0007);
      cpu.Int(0x10, r);
    }
  } tty(*cpu_);
  bios_->Post(tty);
  Regs r;
  cpu_->Int(0x19, r);
}

void Machine::SaveCmos() {
  if (!cmos_ || profile_.cmos == CmosKind::kNone) return;
  std::string err;
  if (!dir_.SaveCmos(cmos_->Save(), &err)) std::cerr << "rkv: " << err << "\n";
}

int Machine::Run(host::FrontEnd& frontEnd) {
  frontEnd_ = &frontEnd;
  int status = 0;
  for (;;) {
    try {
      PowerOn();
      Start();
      // Start() returns only if the boot code gives up: a halted machine.
      status = 0;
      break;
    } catch (const RebootRequest&) {
      ++resets_;
      SaveCmos();
      continue;
    } catch (const MachineHalt& h) {
      status = h.exitCode;
      break;
    } catch (const MachineFault& f) {
      frontEnd.Shutdown();
      frontEnd_ = nullptr;
      std::cerr << "rkv: the machine stopped: " << f.what() << "\n";
      SaveCmos();
      return 3;
    }
  }
  status = frontEnd.Finish(*this, status);
  frontEnd.Shutdown();
  frontEnd_ = nullptr;
  if (!haltMessage_.empty()) std::cerr << "rkv: " << haltMessage_ << "\n";
  // The guest only saw a silent line; say why once the terminal is back.
  const std::string notice = HostNotice();
  if (!notice.empty()) std::cerr << "rkv: " << notice << "\n";
  SaveCmos();
  return status;
}

host::ScreenView Machine::Screen() {
  host::ScreenView v;
  VideoAdapter* a = video1_ ? video1_.get() : video2_.get();
  if (!a) return v;
  v.generation = a->generation();
  if (a->IsTextMode()) {
    TextView t = a->Text();
    v.text = true;
    v.cols = t.cols;
    v.rows = t.rows;
    v.cells = std::move(t.cells);
    v.cursorRow = t.cursorRow;
    v.cursorCol = t.cursorCol;
    v.cursorVisible = t.cursorVisible;
    v.blinkEnabled = t.blinkEnabled;
    v.textPalette = t.palette;
    std::copy(t.rgb.begin(), t.rgb.end(), v.rgb.begin());
  } else {
    GraphicsView g = a->Graphics();
    v.text = false;
    v.width = g.width;
    v.height = g.height;
    v.pixels = std::move(g.pixels);
    v.rgb = g.rgb;
  }
  return v;
}

void Machine::Key(const host::KeyStroke& key) {
  if (keyboard_) keyboard_->QueueScanCodes(key.scanCodes);
}

void Machine::Mouse(const host::MouseReport& report) { mouse_ = report; }

std::string Machine::HostNotice() const {
  std::string notice;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string trouble = lines_[i]->Trouble();
    if (trouble.empty()) continue;
    if (!notice.empty()) notice += "; ";
    notice += "COM" + std::to_string(i + 1) + ": " + trouble;
  }
  return notice;
}

size_t Machine::PendingKeyBytes() const { return keyboard_ ? keyboard_->pending() : 0; }

bool Machine::KeyRoom() const {
  if (PendingKeyBytes() != 0 || !memory_) return false;
  // The BIOS ring keeps one slot free: full when the tail is one behind
  // the head. A ring not yet set up (before POST) holds nothing back.
  const uint16_t start = memory_->Read16(kBdaSeg, kBdaKbStart), end = memory_->Read16(kBdaSeg, kBdaKbEnd);
  if (start >= end) return true;
  const uint16_t tail = memory_->Read16(kBdaSeg, kBdaKbTail);
  const uint16_t next = uint16_t(tail + 2) >= end ? start : uint16_t(tail + 2);
  return next != memory_->Read16(kBdaSeg, kBdaKbHead);
}

host::PanelLamps Machine::Lamps() const {
  host::PanelLamps lamps;
  for (const auto& line : lines_) {
    const auto* modem = dynamic_cast<const HayesModem*>(line.get());
    if (!modem) continue;
    lamps.modem = true;
    lamps.ringing = modem->ringing();
    lamps.rings = lamps.ringing ? modem->Register(1) : 0;
    lamps.online = modem->mode() == HayesModem::Mode::kData || modem->mode() == HayesModem::Mode::kOnlineCommand;
    for (const auto& [number, target] : modem->phonebook())
      if (target != "busy") lamps.numbers.push_back(number);
    break;  // the first modem's panel, as the online button
  }
  return lamps;
}

bool Machine::PanelAction(const std::string& action, std::string* message) {
  if (action == "quit") throw MachineHalt{"quit from the machine menu", 0};
  if (action == "reset") throw RebootRequest{false};
  if (action.compare(0, 6, "modem ") == 0) {
    // The front-panel button of the first port with a modem on it.
    for (auto& line : lines_)
      if (dynamic_cast<HayesModem*>(line.get())) return ModemPanelAction(line.get(), action, message);
    if (message) *message = "no COM port of this machine has a modem";
    return false;
  }
  if (action == "disk" || action.compare(0, 5, "disk ") == 0) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : action.substr(4)) {
      if (ch == ' ') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += char(std::tolower(static_cast<unsigned char>(ch)));
      }
    }
    if (!word.empty()) words.push_back(word);
    return disks_ && disks_->PanelCommand(words, message);
  }
  if (message) *message = "unknown machine action \"" + action + "\" (known: quit, reset, modem online, disk)";
  return false;
}

}  // namespace pc
