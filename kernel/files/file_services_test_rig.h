#pragma once
// A booted PC with DOS for the file-service and disk-error tests: POST,
// DOS on the machine's memory with C: and D: in a fresh directory, one
// process current, RKV's screen, disk-error handler and file services set
// up in that process's memory as the main program has them.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/front_end.h"
#include "kernel/files/disk_error.h"
#include "kernel/files/file_services.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/dos/file_system.h"
#include "pc/dos/memory_arena.h"
#include "pc/dos/module_loader.h"
#include "pc/dos/psp.h"
#include "host/keymap.h"
#include "pc/machine/apply_faults.h"
#include "pc/machine/machine.h"
#include "pc/profile/builtin_profiles.h"
#include "ui/screen.h"
#include "testkit/booted_machine.h"

namespace kv::testkit {

namespace fs = std::filesystem;


inline pc::Profile AtProfile(pc::DosVersion version, std::vector<std::string> faults = {}) {
  std::string err;
  auto p = pc::BuiltinProfile("at", &err);
  if (!p) throw std::runtime_error(err);
  p->dos.version = version;
  p->faults = std::move(faults);
  return *p;
}

class DosMachine {
 public:
  // Scratch memory of the process: texts at 0..3FFh, then the file
  // services' workspace, then the INT 24h stub.
  static constexpr uint16_t kWorkspaceOffset = 0x400;
  static constexpr uint16_t kStubOffset = kWorkspaceOffset + FileServices::kWorkspaceBytes;
  // Idle rounds before a wait counts as hung: far more than any test needs.
  static constexpr int kMaxIdles = 20000;

  explicit DosMachine(pc::Profile profile)
      : booted_(std::move(profile), Options, ::testkit::BootedMachine::Lines::kPrepared, "kernel"),
        machine_(booted_.machine()) {
    std::string err;
    auto idle = [this] {
      if (++idles_ > kMaxIdles) throw host::Stop{"test: waited too long", 99};
      if (onIdle) onIdle();
      machine_.Idle();
    };
    machine_.bios().SetIdle(idle);
    dos_ = std::make_unique<pc::dos::Dos>(machine_.memory(), machine_.ports(), machine_.cpu(),
                                          machine_.clock(), machine_.profile());
    dos_->SetIdle(idle);
    pc::dos::BootRequest req;
    req.driveC = booted_.dir() / "C";
    req.moduleDir = pc::dos::ModuleLoader::ExecutableModuleDir();
    req.drives.emplace_back('D', booted_.dir() / "D");
    if (!dos_->Start(req, &err)) throw std::runtime_error(err);
    pc::ApplyDosFaults(*dos_, machine_.profile().faults);
    StartProcess();
    screen_ = std::make_unique<Screen>(machine_.memory(), machine_.cpu(), machine_.ports());
    screen_->AdoptBiosMode(false);
    handler_ = std::make_unique<DiskErrorHandler>(*screen_, flag_);
    handler_->Install(At(kStubOffset));
    files_ = std::make_unique<FileServices>(machine_.memory(), machine_.cpu(), flag_, At(kWorkspaceOffset));
  }
  ~DosMachine() {
    files_.reset();
    handler_.reset();
    dos_.reset();
  }

  // Runs at every idle round of a wait (a key wait inside the prompt).
  std::function<void()> onIdle;

  pc::Machine& machine() { return machine_; }
  pc::Memory& mem() { return machine_.memory(); }
  pc::dos::Dos& dos() { return *dos_; }
  Screen& screen() { return *screen_; }
  DiskErrorFlag& flag() { return flag_; }
  DiskErrorHandler& handler() { return *handler_; }
  FileServices& files() { return *files_; }
  uint16_t scratch() const { return uint16_t(psp_ + 0x10); }
  pc::FarPtr At(uint16_t offset) const { return {offset, scratch()}; }
  fs::path C() const { return booted_.dir() / "C"; }
  fs::path D() const { return booted_.dir() / "D"; }

  // A NUL-terminated text at scratch:offset; returns its address.
  pc::FarPtr Text(uint16_t offset, const std::string& s) {
    mem().WriteFar(scratch(), offset, s.c_str(), s.size() + 1);
    return At(offset);
  }
  std::string ReadText(pc::FarPtr at, size_t max = 256) {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
      const char c = char(mem().Read8(at.seg, uint16_t(at.off + i)));
      if (c == 0) break;
      s.push_back(c);
    }
    return s;
  }
  void Write(const fs::path& host, const std::string& bytes) {
    std::ofstream(host, std::ios::binary) << bytes;
  }
  std::string Contents(const fs::path& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Keys as typed on the keyboard ('\r' Enter, '\x1b' Esc).
  void Type(std::string_view keys) {
    for (char c : keys) machine_.Key(host::KeyForChar(c));
  }
  // Row 24 of the screen as characters.
  std::string Row24() {
    std::string s;
    for (int c = 0; c < 80; ++c) s.push_back(char(screen_->ReadCell(c, 24) >> 8));
    return s;
  }
  // Keys still waiting in the BIOS buffer.
  bool KeyPending() {
    pc::Regs r;
    r.SetAh(0x01);
    machine_.cpu().Int(0x16, r);
    return !r.Zf();
  }

 private:
  static constexpr uint16_t kProcessParas = 0x100;

  static pc::MachineOptions Options(const fs::path& dir) {
    fs::create_directories(dir / "D");
    pc::MachineOptions o;
    o.drives.emplace_back('D', (dir / "D").string());
    return o;
  }
  void StartProcess() {
    uint16_t seg = 0, largest = 0;
    if (dos_->arena().Allocate(kProcessParas, 0x0008, &seg, &largest) != pc::dos::kErrNone ||
        dos_->arena().SetOwner(seg, seg) != pc::dos::kErrNone)
      throw std::runtime_error("no memory for the test process");
    pc::dos::PspParams p;
    p.memTop = uint16_t(seg + kProcessParas);
    p.parent = seg;
    p.version = dos_->state().version;
    p.major = dos_->state().major;
    p.minor = dos_->state().minor;
    pc::dos::BuildPsp(mem(), seg, p);
    dos_->state().currentPsp = seg;
    dos_->files().InitProcessHandles(seg);
    psp_ = seg;
  }

  ::testkit::BootedMachine booted_;
  pc::Machine& machine_;
  std::unique_ptr<pc::dos::Dos> dos_;
  std::unique_ptr<Screen> screen_;
  DiskErrorFlag flag_;
  std::unique_ptr<DiskErrorHandler> handler_;
  std::unique_ptr<FileServices> files_;
  uint16_t psp_ = 0;
  int idles_ = 0;
};

}  // namespace kv::testkit
