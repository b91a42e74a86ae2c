#include "pc/dos/dos.h"

#include "pc/dos/disk_sectors.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "pc/core/machine_events.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/environment.h"
#include "pc/dos/file_system.h"
#include "pc/dos/kernel_layout.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/module_loader.h"
#include "pc/dos/process_manager.h"

namespace pc::dos {
namespace fs = std::filesystem;

namespace {
void VersionOf(DosVersion v, uint8_t* major, uint8_t* minor) {
  switch (v) {
    case DosVersion::k211: *major = 2; *minor = 11; return;
    case DosVersion::k300: *major = 3; *minor = 0; return;
    case DosVersion::k310: *major = 3; *minor = 10; return;
    case DosVersion::k330: *major = 3; *minor = 30; return;
    case DosVersion::k401: *major = 4; *minor = 1; return;
    case DosVersion::k500: *major = 5; *minor = 0; return;
    case DosVersion::kDrDos341: *major = 3; *minor = 31; return;  // what DR DOS 3.41 reports
  }
}

const char* CriticalText(uint8_t code) {
  switch (code) {
    case 0x00: return "Write protect error";
    case 0x01: return "Unknown unit error";
    case 0x02: return "Not ready error";
    case 0x03: return "Unknown command error";
    case 0x04: return "Data error (CRC)";
    case 0x06: return "Seek error";
    case 0x07: return "Unknown media type";
    case 0x08: return "Sector not found";
    case 0x09: return "Printer out of paper error";
    case 0x0A: return "Write fault error";
    case 0x0B: return "Read fault error";
    default: return "General failure error";
  }
}
}  // namespace

Dos::Dos(Memory& mem, Ports& ports, Cpu& cpu, Clock& clock, const Profile& profile)
    : mem_(mem), ports_(ports), cpu_(cpu), clock_(clock), profile_(profile),
      owner_(cpu.NewOwner()) {
  state_.version = profile.dos.version;
  VersionOf(profile.dos.version, &state_.major, &state_.minor);
}

Dos::~Dos() { cpu_.RemoveOwner(owner_); }

bool Dos::Start(const BootRequest& req, std::string* error) {
  kernel_ = std::make_unique<KernelLayout>(mem_, profile_);
  kernel_->Build();
  arena_ = std::make_unique<MemoryArena>(mem_, kernel_->FirstMcb());
  if (profile_.dos.reserveBytes) arena_->Reserve(profile_.dos.reserveBytes);
  loader_ = std::make_unique<ModuleLoader>(req.moduleDir);
  processes_ = std::make_unique<ProcessManager>(mem_, cpu_, clock_, ports_, state_, *arena_, *loader_);
  files_ = std::make_unique<FileSystem>(mem_, cpu_, clock_, state_, kernel_.get());

  files_->conOut = [this](uint8_t c) { PutChar(c); };
  files_->conBreakCheck = [this] { CheckBreak(); };
  files_->conControlC = [this] { ControlC(); };
  // The file system echoes and edits the cooked line itself: a bare key.
  files_->conIn = [this]() -> int { return uint8_t(WaitKey()); };
  files_->prnOut = [this](uint8_t c) {
    Regs p;
    p.SetAh(0x00);
    p.SetAl(c);
    p.SetDx(0);
    cpu_.Int(0x17, p);
  };
  files_->abortProgram = [this] { processes_->Terminate(0, kExitCriticalError); };
  processes_->resolveProgram = [this](std::string_view dosPath, std::string* full, fs::path* host) {
    DosError e = files_->ResolveProgram(dosPath, full, host);
    if (e != kErrNone) return e;
    std::string base = full->substr(full->find_last_of("\\:") + 1);
    for (const auto& [name, code] : execFaults_)
      if (name == base) return DosError(code);
    return e;
  };
  processes_->onStart = [this](uint16_t psp) {
    uint16_t parent = mem_.Read16(psp, 0x16);
    if (parent == psp)
      files_->InitProcessHandles(psp);
    else
      files_->InheritHandles(parent, psp);
  };
  processes_->onExit = [this](uint16_t psp) { files_->CloseAllFor(psp); };

  if (!req.orderIndex.empty()) files_->SetOrderIndex(req.orderIndex);
  if (!req.driveC.empty()) {
    std::error_code ec;
    fs::create_directories(req.driveC, ec);
    files_->AllowLinkTarget(req.moduleDir);
    if (!files_->MapDrive('C', req.driveC, false, error)) return false;
    // C: is the DOS partition of the first fixed disk, as its DPB says.
    if (!profile_.fixedDisks.empty())
      files_->SetDriveDisk('C', FixedDiskGeometry(profile_.fixedDisks[0], HasLargePartitions(state_.version)));
  }
  for (const auto& d : profile_.dos.drives)
    if (!files_->MapDrive(d.letter, d.hostDir, d.readOnly, error)) return false;
  for (const auto& [letter, dir] : req.drives)
    if (!files_->MapDrive(letter, dir, false, error)) return false;
  state_.currentDrive = 2;

  InstallSuite(req);
  InstallVectors();
  InitDate();
  masterEnv_ = BuildMasterEnvironment();
  return true;
}

uint16_t Dos::BuildMasterEnvironment() {
  // The master environment: the boot's variables with room to grow to the
  // configured size, owned by DOS until the first program takes it.
  std::vector<std::string> vars = {"COMSPEC=" + profile_.dos.comspec, "PATH=" + profile_.dos.path,
                                   "PROMPT=$P$G"};
  // DR DOS's shell says who it is in the environment.
  if (state_.version == DosVersion::kDrDos341) vars.push_back("OS=DRDOS");
  std::vector<uint8_t> bytes = BuildEnvironment(vars, "", false);
  size_t size = std::max<size_t>(bytes.size(), profile_.dos.envSize);
  uint16_t seg = 0, largest = 0;
  if (arena_->Allocate(ParagraphsFor(size), 0x0008, &seg, &largest) != kErrNone) return 0;
  bytes.resize(size_t(ParagraphsFor(size)) * 16, 0);
  mem_.WriteFar(seg, 0, bytes.data(), bytes.size());
  return seg;
}

void Dos::InstallSuite(const BootRequest& req) {
  // The suite's programs are linked from the build, so a rebuilt module is
  // what the machine runs next; stale links are replaced.
  if (req.driveC.empty() || req.moduleDir.empty()) return;
  std::error_code ec;
  fs::create_directories(req.driveC / "RKV", ec);
  auto link = [&](const fs::path& target, const fs::path& at) {
    if (!fs::exists(target, ec)) return;
    if (fs::is_symlink(at, ec) && fs::read_symlink(at, ec) == target) return;
    fs::remove(at, ec);
    fs::create_symlink(target, at, ec);
  };
  link(req.moduleDir / "COMMAND.so", req.driveC / "COMMAND.COM");
  link(req.moduleDir / "RKV.so", req.driveC / "RKV" / "RKV.EXE");
  for (int i = 0; i <= 4; ++i)
    link(req.moduleDir / ("KVOVL" + std::to_string(i) + ".so"),
         req.driveC / "RKV" / ("KVOVL" + std::to_string(i) + ".EXE"));
  // Data files are copied, so the suite may edit its own copies.
  fs::path data = req.moduleDir / "data";
  if (fs::is_directory(data, ec)) {
    for (const auto& e : fs::directory_iterator(data, ec)) {
      fs::path to = req.driveC / "RKV" / e.path().filename();
      if (e.is_regular_file(ec) && !fs::exists(to, ec)) fs::copy_file(e.path(), to, ec);
    }
  }
}

void Dos::InstallVectors() {
  // The handlers live in the kernel's code area, just below the first MCB.
  FarPtr area{0, uint16_t(kernel_->FirstMcb() - 0x10)};
  int slot = 0;
  auto stub = [&](Handler fn) {
    FarPtr at{uint16_t(area.off + slot++ * 8), area.seg};
    return cpu_.InstallStub(at, std::move(fn), owner_);
  };
  cpu_.SetVector(0x20, stub([this](Regs& r) { processes_->Int20(r); }));
  cpu_.SetVector(0x21, stub([this](Regs& r) { Int21(r); }));
  cpu_.SetVector(0x22, stub([](Regs&) {}));
  cpu_.SetVector(0x23, stub([this](Regs&) { processes_->Terminate(0, kExitCtrlC); }));
  cpu_.SetVector(0x24, stub([this](Regs& r) { DefaultCriticalError(r); }));
  cpu_.SetVector(0x25, stub([this](Regs& r) { files_->Int25(r); }));
  cpu_.SetVector(0x26, stub([this](Regs& r) { files_->Int26(r); }));
  cpu_.SetVector(0x27, stub([this](Regs& r) { processes_->Int27(r); }));
  cpu_.SetVector(0x28, stub([](Regs&) {}));  // idle: nobody resident yet
  cpu_.SetVector(0x29, stub([this](Regs& r) {
    Regs t;
    t.SetAh(0x0E);
    t.SetAl(r.Al());
    t.SetBx(0x0007);
    cpu_.Int(0x10, t);
  }));
  // The multiplex chain's end: nothing installed answers.
  cpu_.SetVector(0x2F, stub([](Regs&) {}));
}

void Dos::DefaultCriticalError(Regs& r) {
  // The shell's handler: name the error, then ask.
  std::string msg = "\r\n";
  msg += CriticalText(uint8_t(r.Di()));
  if (!(r.Ah() & 0x80)) {
    msg += (r.Ah() & 0x01) ? " writing drive " : " reading drive ";
    msg += char('A' + r.Al());
  }
  msg += "\r\n";
  const bool canFail = state_.major > 3 || (state_.major == 3 && state_.minor >= 10);
  msg += canFail ? "Abort, Retry, Fail?" : "Abort, Retry, Ignore?";
  for (char c : msg) PutChar(uint8_t(c));
  // Bounded by keys, like the real prompt.
  for (;;) {
    uint8_t c = uint8_t(WaitKey());
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
    uint8_t answer = 0xFF;
    if (c == 'A') answer = 2;
    if (c == 'R') answer = 1;
    if (c == 'F' && canFail) answer = 3;
    if (c == 'I' && (!canFail || (r.Ah() & 0x20))) answer = 0;
    if (answer == 0xFF) continue;
    PutChar(c);
    PutChar('\r');
    PutChar('\n');
    r.SetAl(answer);
    return;
  }
}

bool Dos::MiscInt21(Regs& r) {
  switch (r.Ah()) {
    case 0x00:
      processes_->Terminate(0, kExitNormal);
      return true;
    case 0x25:
      cpu_.SetVector(r.Al(), FarPtr{r.Dx(), r.ds});
      return true;
    case 0x35: {
      FarPtr v = cpu_.GetVector(r.Al());
      r.es = v.seg;
      r.SetBx(v.off);
      return true;
    }
    case 0x2E:
      state_.verify = r.Al() & 1;
      return true;
    case 0x54:
      r.SetAl(state_.verify ? 1 : 0);
      return true;
    case 0x30:
      r.SetAl(state_.major);
      r.SetAh(state_.minor);
      // BH: OEM (FFh Microsoft; DR DOS answers 00h with its own string elsewhere)
      r.SetBh(state_.version == DosVersion::kDrDos341 ? 0x00 : 0xFF);
      r.SetBl(0);
      r.SetCx(0);
      return true;
    case 0x33:
      switch (r.Al()) {
        case 0x00: r.SetDl(state_.breakCheck ? 1 : 0); return true;
        case 0x01: state_.breakCheck = r.Dl() & 1; return true;
        // A subfunction the kernel does not know answers AL=FFh, as any
        // other unknown one does: programs tell DOS 5 by 3306h this way.
        case 0x05:
          if (state_.major < 4) {
            r.SetAl(0xFF);
            return true;
          }
          r.SetDl(3);  // booted from C:
          return true;
        case 0x06:
          if (state_.major < 5) {
            r.SetAl(0xFF);
            return true;
          }
          r.SetBl(state_.major);
          r.SetBh(state_.minor);
          r.SetDx(profile_.dos.dosHigh ? 0x1000 : 0x0000);
          return true;
        default:
          r.SetAl(0xFF);
          return true;
      }
    case 0x52: {
      FarPtr lol = kernel_->ListOfLists();
      r.es = lol.seg;
      r.SetBx(lol.off);
      return true;
    }
    case 0x59:  // extended error: the last error is not tracked in detail
      r.SetAx(state_.lastError);
      r.SetBh(0x0D);  // class: unknown
      r.SetBl(0x04);  // action: abort
      r.SetCh(0x01);  // locus: unknown
      return true;
    default:
      return false;
  }
}

void Dos::Int21(Regs& r) {
  ++state_.inDosLevel;
  struct Leave {
    uint16_t& level;
    ~Leave() { --level; }
  } leave{state_.inDosLevel};
  r.SetCf(false);
  if (ConsoleInt21(r) || TimeInt21(r) || MiscInt21(r) || files_->Int21(r) ||
      processes_->Int21(r)) {
    // A failed critical error leaves the device's own error for 59h.
    if (r.Cf() && r.Ax() != kErrFailOnInt24) state_.lastError = r.Ax();
    return;
  }
  // Unknown function: DOS 3+ answers error 1; DOS 2 returned AL=0.
  if (state_.major >= 3) {
    r.SetAx(kErrInvalidFunction);
    r.SetCf(true);
  } else {
    r.SetAl(0);
  }
}

void Dos::SetExecFault(const std::string& name, uint16_t code) {
  std::string upper;
  for (char c : name) upper += char(std::toupper(static_cast<unsigned char>(c)));
  execFaults_.emplace_back(upper, code);
}

namespace {
std::string ExecErrorText(int code) {
  std::string t = "DOS error " + std::to_string(code);
  if (code == kErrFileNotFound) t += ": file not found";
  if (code == kErrPathNotFound) t += ": path not found";
  if (code == kErrInsufficientMemory) t += ": not enough memory";
  if (code == kErrBadFormat) t += ": not a program module";
  return t;
}
}  // namespace

int Dos::RunFirstProgram(const BootRequest& req, std::string* failure) {
  std::string tail;
  std::string program = req.program;
  if (req.shell) {
    program = profile_.dos.comspec;
    tail = " /P";
  } else {
    for (const auto& a : req.args) tail += " " + a;
  }
  if (!req.shell) {
    // A program is started from the resident command interpreter, as from
    // a real machine's prompt: the interpreter holds the master environment
    // and its memory sits below the program's. Its exit code is the
    // program's. AUTOEXEC.BAT is left to the machine booted to the prompt.
    std::string full;
    fs::path host;
    if (processes_->resolveProgram && processes_->resolveProgram(program, &full, &host) == kErrNone &&
        processes_->resolveProgram(profile_.dos.comspec, &full, &host) == kErrNone) {
      const int code = processes_->RunRoot(profile_.dos.comspec, " /P /D /C " + program + tail, masterEnv_);
      // The interpreter ran but could not start the program (it said so on
      // the screen, which the host may not show).
      if (code >= 0 && processes_->firstChildResult() != kErrNone) {
        if (failure) *failure = "cannot start " + program + " (" + ExecErrorText(processes_->firstChildResult()) + ")";
        return -1;
      }
      if (code >= 0) return code;
    }
  }
  int code = processes_->RunRoot(program, tail, masterEnv_);
  if (code >= 0) return code;
  if (req.shell) {
    if (failure) *failure = "cannot start " + program + " (" + ExecErrorText(-code) + ")";
    return -1;
  }
  // The suite is not installed: say so and give the user a prompt instead.
  std::string msg = "Cannot run " + program + " (error " + std::to_string(-code) +
                    "): starting the DOS shell\r\n";
  for (char c : msg) PutChar(uint8_t(c));
  const int shellCode = processes_->RunRoot(profile_.dos.comspec, " /P", masterEnv_);
  if (shellCode >= 0) return shellCode;
  if (failure)
    *failure = "cannot start " + program + " (" + ExecErrorText(-code) + ") nor " + profile_.dos.comspec +
               " (" + ExecErrorText(-shellCode) + ")";
  return -1;
}

}  // namespace pc::dos
