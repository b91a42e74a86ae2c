#include "kernel/overlay_launcher.h"

#include <cstddef>

#include "dosapi/dos_codes.h"
#include "overlay/records/overlay_block.h"

namespace kv {
namespace {

constexpr uint16_t kErrFileNotFound = dosapi::kErrorFileNotFound;
constexpr uint16_t kErrPathNotFound = dosapi::kErrorPathNotFound;
constexpr uint16_t kErrInsufficientMemory = dosapi::kErrorInsufficientMemory;
constexpr uint16_t kErrInvalidData = dosapi::kErrorInvalidData;
constexpr uint16_t kErrGeneralFailure = dosapi::kErrorGeneralFailure;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kProgramDirectory = offsetof(OverlayBlock, programDirectory);
constexpr size_t kProgramDirectorySize = sizeof(OverlayBlock{}.programDirectory);
constexpr size_t kCurrentDirSize = 64;  // what 47h may write
using dosapi::kAttrVolume, dosapi::kAttrDirectory;

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view OverlayName(int overlay) {
  static constexpr std::string_view kNames[kOverlayCount] = {"KVOVL0", "KVOVL1", "KVOVL2",
                                                             "KVOVL3", "KVOVL4"};
  return overlay >= 0 && overlay < kOverlayCount ? kNames[overlay] : std::string_view{};
}

std::string OverlayCommandLine(std::string_view programDirectory, int overlay, pc::FarPtr block) {
  std::string line(programDirectory);
  line += OverlayName(overlay);
  line += ".EXE /S:" + std::to_string(block.seg) + " /O:" + std::to_string(block.off);
  return line;
}

OverlayLauncher::OverlayLauncher(pc::Memory& memory, pc::Cpu& cpu, uint16_t mainPsp,
                                 pc::FarPtr execArea, pc::FarPtr& liveBlock, LauncherHooks hooks)
    : memory_(memory),
      cpu_(cpu),
      mainPsp_(mainPsp),
      execArea_(execArea),
      liveBlock_(liveBlock),
      hooks_(std::move(hooks)) {}

std::string OverlayLauncher::ProgramDirectory() {
  char field[kProgramDirectorySize];
  memory_.ReadFar(liveBlock_.seg, uint16_t(liveBlock_.off + kProgramDirectory), field, sizeof field);
  size_t len = 0;
  while (len < sizeof field && field[len] != '\0') ++len;
  return std::string(field, len);
}

void OverlayLauncher::SetProgramDirectory(std::string_view dir) {
  char field[kProgramDirectorySize] = {};
  for (size_t i = 0; i < dir.size() && i < kMaxDirectory; ++i) field[i] = dir[i];
  memory_.WriteFar(liveBlock_.seg, uint16_t(liveBlock_.off + kProgramDirectory), field, sizeof field);
}

bool OverlayLauncher::RunOverlay(int overlay) {
  if (OverlayName(overlay).empty()) return false;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (hooks_.promptLine) hooks_.promptLine(kPleaseWaitText);
    const std::string dir = ProgramDirectory();
    const std::string path = dir + std::string(OverlayName(overlay)) + ".EXE";
    // The child learns the live block's address from its command line
    // only; when an overlay asks for another, that is the caller's copy.
    const uint16_t code = ExecProgram(OverlayCommandLine(dir, overlay, liveBlock_));
    if (code == 0) return true;
    if (!HandleLoadFailure(code, path)) return false;
  }
  return false;
}

uint16_t OverlayLauncher::ExecProgram(std::string_view commandLine) {
  commandLine = commandLine.substr(0, commandLine.find('\0'));
  // The tail starts at the first blank or slash, which it keeps.
  const size_t split = commandLine.find_first_of(" /");
  const std::string_view path = commandLine.substr(0, split);
  const std::string_view tail =
      split == std::string_view::npos ? std::string_view{} : commandLine.substr(split);
  if (path.size() >= kPathFieldSize || tail.size() > kMaxTail) return kErrInvalidData;

  memory_.FillFar(execArea_.seg, execArea_.off, 0, kExecAreaSize);
  const pc::FarPtr pathAt = Area(kPathField), tailAt = Area(kTailField), fcbAt = Area(kFcbField);
  memory_.WriteFar(pathAt.seg, pathAt.off, path.data(), path.size());
  memory_.Write8(tailAt.seg, tailAt.off, uint8_t(tail.size()));
  memory_.WriteFar(tailAt.seg, uint16_t(tailAt.off + 1), tail.data(), tail.size());
  memory_.Write8(tailAt.seg, uint16_t(tailAt.off + 1 + tail.size()), '\r');
  // Parameter block: environment 0 (the child inherits ours), tail, FCBs.
  const pc::FarPtr block = Area(0);
  memory_.Write16(block.seg, uint16_t(block.off + 2), tailAt.off);
  memory_.Write16(block.seg, uint16_t(block.off + 4), tailAt.seg);
  for (uint16_t fcb : {uint16_t(6), uint16_t(10)}) {
    memory_.Write16(block.seg, uint16_t(block.off + fcb), fcbAt.off);
    memory_.Write16(block.seg, uint16_t(block.off + fcb + 2), fcbAt.seg);
  }

  // The service interrupt is ours only while the child runs. A child that
  // ends between its two block hand-overs (Ctrl-Break, an aborted disk
  // error) leaves the live block in memory DOS has just freed: serve from
  // the block the child was given again.
  struct Restore {
    OverlayLauncher& self;
    pc::FarPtr vector;
    pc::FarPtr live;
    ~Restore() {
      self.cpu_.SetVector(kServiceVector, vector);
      self.liveBlock_ = live;
    }
  } restore{*this, cpu_.GetVector(kServiceVector), liveBlock_};
  if (!dispatcher_.IsNull()) cpu_.SetVector(kServiceVector, dispatcher_);

  pc::Regs r;
  r.SetAx(0x4B00);
  r.ds = pathAt.seg;
  r.SetDx(pathAt.off);
  r.es = block.seg;
  r.SetBx(block.off);
  cpu_.Int(0x21, r);
  if (!r.Cf()) return 0;
  return r.Ax() != 0 ? r.Ax() : kErrGeneralFailure;
}

bool OverlayLauncher::HandleLoadFailure(uint16_t code, std::string_view path) {
  if (code == kErrInsufficientMemory) {
    if (hooks_.memoryError) hooks_.memoryError();
    return false;
  }
  // Only a missing file is worth a search; a file that is there but will
  // not load goes to the prompt, as does a search that finds the very file
  // that just failed (retrying it would fail the same way for good).
  if (code == kErrFileNotFound || code == kErrPathNotFound) {
    const size_t cut = path.find_last_of("\\:");
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    const std::string_view dirPart = cut == std::string_view::npos ? "" : path.substr(0, cut + 1);
    if (auto found = SearchProgram(name)) {
      auto failed = AbsoluteDirectory(dirPart);
      if (!failed || *failed != *found) {
        SetProgramDirectory(*found);
        return true;
      }
    }
  }
  return AskForDirectory();
}

bool OverlayLauncher::AskForDirectory() {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (!hooks_.askPath) return false;
    std::string dir = ProgramDirectory();
    if (!hooks_.askPath(&dir)) return false;
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    if (dir.size() > kMaxDirectory) continue;  // would not fit programDirectory: ask again
    SetProgramDirectory(dir);
    return true;
  }
  return false;
}

std::optional<std::string> OverlayLauncher::SearchProgram(std::string_view fileName) {
  const std::string name = UpperCase(fileName);
  if (auto here = AbsoluteDirectory(""); here && FileExists(*here + name)) return here;
  // PATH is read where it lives, in the main program's environment.
  const std::string path = EnvironmentValue("PATH");
  std::string_view rest = path;
  for (int n = 0; n < kMaxPathEntries && !rest.empty(); ++n) {
    const size_t semi = rest.find(';');
    const std::string_view entry = Trim(rest.substr(0, semi));
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    if (entry.empty()) continue;
    // Entries that do not fit programDirectory are skipped.
    if (auto dir = AbsoluteDirectory(entry); dir && FileExists(*dir + name)) return dir;
  }
  return std::nullopt;
}

std::optional<std::string> OverlayLauncher::AbsoluteDirectory(std::string_view dirText) {
  const std::string dir = UpperCase(Trim(dirText));
  if (dir.size() > kMaxDirectory) return std::nullopt;
  char drive = 0;
  std::string_view rest = dir;
  if (dir.size() >= 2 && dir[1] == ':') {
    drive = dir[0];
    if (drive < 'A' || drive > 'Z') return std::nullopt;
    rest.remove_prefix(2);
  } else {
    drive = CurrentDrive();
  }
  std::string abs;
  if (!rest.empty() && rest.front() == '\\') {
    abs = rest;
  } else {
    // Relative to the drive's current directory.
    auto cwd = CurrentDirectory(drive);
    if (!cwd) return std::nullopt;
    abs = "\\" + *cwd;
    if (!rest.empty()) {
      if (abs.back() != '\\') abs += '\\';
      abs += rest;
    }
  }
  while (abs.size() > 1 && abs.back() == '\\') abs.pop_back();
  if (abs != "\\") abs += '\\';
  std::string result = std::string(1, drive) + ":" + abs;
  if (result.size() > kMaxDirectory) return std::nullopt;
  return result;
}

char OverlayLauncher::CurrentDrive() {
  pc::Regs r;
  r.SetAh(0x19);
  cpu_.Int(0x21, r);
  return char('A' + (r.Al() % 26));
}

std::optional<std::string> OverlayLauncher::CurrentDirectory(char driveLetter) {
  // DOS writes the directory (no drive, no leading backslash) into the
  // execution block's tail field, which every EXEC rebuilds anyway.
  const pc::FarPtr buffer = Area(kTailField);
  memory_.FillFar(buffer.seg, buffer.off, 0, kCurrentDirSize);
  pc::Regs r;
  r.SetAh(0x47);
  r.SetDl(uint8_t(driveLetter - 'A' + 1));
  r.ds = buffer.seg;
  r.SetSi(buffer.off);
  cpu_.Int(0x21, r);
  if (r.Cf()) return std::nullopt;
  std::string dir;
  for (size_t i = 0; i < kCurrentDirSize; ++i) {
    char c = char(memory_.Read8(buffer.seg, uint16_t(buffer.off + i)));
    if (c == '\0') break;
    dir.push_back(c);
  }
  return UpperCase(dir);
}

bool OverlayLauncher::FileExists(std::string_view path) {
  if (path.size() >= kPathFieldSize) return false;
  const pc::FarPtr at = Area(kPathField);
  memory_.FillFar(at.seg, at.off, 0, kPathFieldSize);
  memory_.WriteFar(at.seg, at.off, path.data(), path.size());
  pc::Regs r;
  r.SetAx(0x4300);
  r.ds = at.seg;
  r.SetDx(at.off);
  cpu_.Int(0x21, r);
  return !r.Cf() && (r.Cx() & (kAttrDirectory | kAttrVolume)) == 0;
}

std::string OverlayLauncher::EnvironmentValue(std::string_view name, uint16_t envSeg) {
  const uint16_t env = envSeg != 0 ? envSeg : memory_.Read16(mainPsp_, kPspEnvironment);
  if (env == 0) return {};
  size_t at = 0;
  std::string var;
  while (at < kMaxEnvironment) {
    var.clear();
    for (; at < kMaxEnvironment; ++at) {
      char c = char(memory_.Read8(uint16_t(env + at / 16), uint16_t(at % 16)));
      if (c == '\0') break;
      var.push_back(c);
    }
    ++at;
    if (var.empty()) break;  // the double NUL ends the variables
    if (var.size() > name.size() && var[name.size()] == '=' &&
        UpperCase(var.substr(0, name.size())) == UpperCase(std::string(name)))
      return var.substr(name.size() + 1);
  }
  return {};
}

}  // namespace kv
