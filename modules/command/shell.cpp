#include "modules/command/shell.h"

#include <algorithm>
#include <cstdio>

#include "modules/command/batch_text.h"
#include "modules/command/command_text.h"
#include "modules/command/dir_format.h"
#include "modules/command/dos_paths.h"
#include "modules/command/prompt.h"
#include "modules/command/wildcard.h"

namespace cmd {
namespace {

constexpr size_t kMaxFindEntries = 65535;
constexpr size_t kMaxCopyChunks = size_t(1) << 20;
constexpr int kDirPageLines = 23;
constexpr int kMaxQuestionTries = 16;
constexpr size_t kMaxTail = 126;  // count byte + 126 characters + CR fill PSP:80h

constexpr const char* kBadCommand = "Bad command or file name";
constexpr const char* kFileNotFound = "File not found";
constexpr const char* kInvalidDrive = "Invalid drive specification";
constexpr const char* kInvalidParams = "Invalid number of parameters";
constexpr const char* kSyntaxError = "Syntax error";

std::vector<std::string> Arguments(std::string_view rest, std::vector<std::string>* switches = nullptr) {
  std::vector<std::string> args;
  for (std::string& t : Tokenize(rest)) {
    if (t[0] == '/') {
      if (switches) switches->push_back(Upper(t));
    } else {
      args.push_back(std::move(t));
    }
  }
  return args;
}

bool HasSwitch(const std::vector<std::string>& switches, std::string_view s) {
  return std::find(switches.begin(), switches.end(), s) != switches.end();
}

// "X:" or a path ending in '\' or ':' names a directory by its form alone.
bool EndsAsDirectory(std::string_view path) {
  return !path.empty() && (path.back() == '\\' || path.back() == ':');
}

std::string CopiedLine(unsigned n) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%9u file(s) copied", n);
  return buf;
}

std::string_view SkipDelimiters(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsDelimiter(s[i])) ++i;
  return s.substr(i);
}

}  // namespace

bool Shell::IsBuiltin(std::string_view n) {
  static constexpr const char* kNames[] = {
      "DIR",   "CD",   "CHDIR", "MD",    "MKDIR", "RD",     "RMDIR", "DEL",  "ERASE", "REN",
      "RENAME", "COPY", "TYPE", "CLS",   "VER",   "VOL",    "SET",   "PATH", "PROMPT", "ECHO",
      "REM",   "PAUSE", "EXIT", "GOTO",  "IF",    "SHIFT",  "CALL"};
  for (const char* k : kNames)
    if (n == k) return true;
  return false;
}

void Shell::Print(std::string_view text) {
  if (dos_.Aborted()) return;  // the rest of an abandoned command says nothing
  atTop_ = false;
  dos_.Write(text);
}

void Shell::PrintLine(std::string_view text) {
  std::string s(text);
  s += "\r\n";
  Print(s);
}

bool Shell::Dos5Messages() {
  // MS-DOS 5 reworded the parameter errors and the wide listing; DR DOS
  // 3.41 and the earlier versions keep the old ones.
  return !dos_.IsDrDos() && dos_.VersionWord() >= 0x0500;
}

void Shell::ParameterCountError(const std::vector<std::string>& args, size_t least, size_t most) {
  if (!Dos5Messages()) {
    PrintLine(kInvalidParams);
  } else if (args.size() < least) {
    PrintLine("Required parameter missing");
  } else {
    PrintLine("Too many parameters - " + args[std::min(most, args.size() - 1)]);
  }
}

void Shell::GiveUpIfAborted() {
  if (!dos_.Aborted()) return;
  dos_.ClearAborted();
  if (!batches_.empty()) {
    batches_.clear();
    echo_ = echoBeforeBatch_;
  }
}

// --- running ---------------------------------------------------------------

int Shell::Run(std::string_view tail) {
  ShellSwitches sw = ParseShellSwitches(tail);
  permanent_ = sw.permanent;
  size_t capacity = 0;
  LoadEnvironment(&capacity);
  size_t wanted = sw.envBytes ? std::max<size_t>(sw.envBytes, 160) : (permanent_ ? kMinMasterEnvironment : 0);
  if (wanted > capacity) dos_.ResizeEnvironment(wanted);
  if (permanent_ && dos_.IsDrDos()) {
    // DR DOS's shell announces itself in the master environment.
    if (!Var("OS")) SetVariable("OS", "DRDOS");
    if (!Var("VER")) SetVariable("VER", "3.41");
  }
  if (permanent_ && !sw.skipAutoexec && Exists("\\AUTOEXEC.BAT")) Breakable([&] { Execute("\\AUTOEXEC.BAT"); });
  if (sw.runThenExit) {
    Breakable([&] { Execute(sw.command); });
    return errorLevel_;
  }
  if (sw.runThenPrompt) Breakable([&] { Execute(sw.command); });
  exit_ = false;
  // Each pass waits for a line at the keyboard; the machine ends the loop
  // (halt or reboot) for the root shell, EXIT for the others.
  while (!exit_) {
    Breakable([&] {
      if (echo_) ShowPrompt();
      std::string line = dos_.ReadLine();
      Print("\r\n");  // buffered input echoes only the CR
      Execute(line);
    });
  }
  return errorLevel_;
}

void Shell::Breakable(const std::function<void()>& work) {
  try {
    work();
  } catch (const CommandBreak&) {
    // Ctrl-C (DOS has shown "^C"): the command is dropped. In a batch file
    // the user says whether the rest of it runs.
    dos_.Abandon();
    calling_ = false;
    if (batches_.empty()) return;
    bool terminate = true;
    for (int i = 0; i < kMaxQuestionTries; ++i) {
      Print("Terminate batch job (Y/N)? ");
      char c = Upper(std::string(1, dos_.ReadKey()))[0];
      if (c != 'Y' && c != 'N') {
        Print("\r\n");
        continue;
      }
      Print(std::string(1, c) + "\r\n");
      terminate = c == 'Y';
      break;
    }
    if (!terminate) return Breakable([this] { RunBatches(); });
    batches_.clear();
    echo_ = echoBeforeBatch_;
    batchLinesRun_ = 0;
  }
}

void Shell::Execute(std::string_view line) {
  RunLine(line);
  RunBatches();
}

void Shell::RunBatches() {
  while (!batches_.empty() && !exit_) {
    Batch& b = batches_.back();
    if (b.next >= b.lines.size()) {
      batches_.pop_back();
      if (batches_.empty()) echo_ = echoBeforeBatch_;
      continue;
    }
    if (++batchLinesRun_ > kBatchLineLimit) {
      PrintLine("Batch file loop limit");
      batches_.clear();
      echo_ = echoBeforeBatch_;
      break;
    }
    std::string raw = b.lines[b.next++];
    if (LabelOf(raw)) continue;
    std::vector<std::string> params(b.params.begin() + long(std::min(b.shift, b.params.size())), b.params.end());
    std::string line = ExpandBatchLine(raw, params, [this](std::string_view n) { return Var(n); });
    std::string_view text = TrimLeft(line);
    bool quiet = !text.empty() && text[0] == '@';
    if (quiet) text.remove_prefix(1);
    if (Trim(text).empty()) continue;
    if (echo_ && !quiet) {
      ShowPrompt();
      PrintLine(text);
    }
    RunLine(text);  // may push, replace or clear batches: `b` is not used after this
  }
  if (batches_.empty()) batchLinesRun_ = 0;
}

void Shell::RunLine(std::string_view line) {
  std::string_view text = TrimLeft(line);
  if (!text.empty() && text[0] == '@') text.remove_prefix(1);
  Redirection r = ParseRedirection(text);
  if (r.input.empty() && r.output.empty()) {
    RunSimple(r.command);
    GiveUpIfAborted();
    return;
  }
  uint16_t savedOut = 0xFFFF, savedIn = 0xFFFF;
  bool ok = true;
  if (!r.output.empty()) {
    uint16_t h = 0;
    bool opened = false;
    if (r.append && dos_.Open(r.output, 1, &h) == 0) {
      dos_.SeekEnd(h);
      opened = true;
    }
    if (!opened && dos_.Create(r.output, &h) != 0) {
      PrintLine("File creation error");
      ok = false;
    } else if (dos_.Duplicate(1, &savedOut) == 0) {
      dos_.ForceDuplicate(h, 1);
      dos_.Close(h);
    } else {
      dos_.Close(h);
      savedOut = 0xFFFF;
    }
  }
  if (ok && !r.input.empty()) {
    uint16_t h = 0;
    if (dos_.Open(r.input, 0, &h) != 0) {
      PrintLine(kFileNotFound);
      ok = false;
    } else if (dos_.Duplicate(0, &savedIn) == 0) {
      dos_.ForceDuplicate(h, 0);
      dos_.Close(h);
    } else {
      dos_.Close(h);
      savedIn = 0xFFFF;
    }
  }
  auto restore = [&] {
    if (savedOut != 0xFFFF) {
      dos_.ForceDuplicate(savedOut, 1);
      dos_.Close(savedOut);
    }
    if (savedIn != 0xFFFF) {
      dos_.ForceDuplicate(savedIn, 0);
      dos_.Close(savedIn);
    }
  };
  try {
    if (ok) RunSimple(r.command);
  } catch (const CommandBreak&) {
    restore();  // the console comes back before the prompt does
    throw;
  }
  restore();
  GiveUpIfAborted();
}

void Shell::RunSimple(std::string_view line) {
  CommandSplit c = SplitCommand(line, &Shell::IsBuiltin);
  if (c.name.empty()) return;
  if (auto drive = DriveChange(c.name); drive && Trim(c.rest).empty()) return ChangeDrive(*drive);
  std::string n = Upper(c.name);
  std::string_view rest = c.rest;
  if (n == "DIR") return Dir(rest);
  if (n == "CD" || n == "CHDIR") return ChDir(rest);
  if (n == "MD" || n == "MKDIR") return MkDir(rest);
  if (n == "RD" || n == "RMDIR") return RmDir(rest);
  if (n == "DEL" || n == "ERASE") return Del(rest);
  if (n == "REN" || n == "RENAME") return Ren(rest);
  if (n == "COPY") return Copy(rest);
  if (n == "TYPE") return Type(rest);
  if (n == "CLS") {
    dos_.ClearScreen();
    atTop_ = true;
    return;
  }
  if (n == "VER") return Ver();
  if (n == "VOL") return Vol(rest);
  if (n == "SET") return Set(rest);
  if (n == "PATH") return Path(rest);
  if (n == "PROMPT") return Prompt(rest);
  if (n == "ECHO") return Echo(rest);
  if (n == "REM") return;
  if (n == "PAUSE") return Pause();
  if (n == "EXIT") return Exit();
  if (n == "GOTO") return Goto(rest);
  if (n == "IF") return If(rest);
  if (n == "SHIFT") return Shift();
  if (n == "CALL") return Call(rest);
  RunExternal(c.name, rest);
}

void Shell::ChangeDrive(uint8_t drive) {
  uint8_t before = dos_.CurrentDrive();
  dos_.SelectDrive(drive);
  if (dos_.CurrentDrive() != drive) {
    PrintLine(kInvalidDrive);
    return;
  }
  // Reading the disk now finds a drive without a diskette: Abort goes back
  // to the drive we came from, Fail stays on a drive that cannot be used.
  uint32_t freeBytes = 0;
  bool ready = dos_.FreeSpace(drive, &freeBytes);
  if (dos_.Aborted()) {
    dos_.SelectDrive(before);
    return;
  }
  lostDrive_ = ready ? -1 : drive;
}

std::string Shell::CwdOf(int drive) {
  std::string dir;
  dos_.CurrentDir(uint8_t(drive), &dir);
  return dir;
}

std::string Shell::CurrentPath(int drive) {
  return std::string(1, char('A' + drive)) + ":\\" + CwdOf(drive);
}

void Shell::ShowPrompt() {
  PromptContext ctx;
  uint8_t drive = dos_.CurrentDrive();
  const char* gap = atTop_ ? "" : "\r\n";
  if (lostDrive_ == drive) {
    Print(std::string(gap) + "Current drive is no longer valid>");
    return;
  }
  ctx.drive = char('A' + drive);
  ctx.cwd = CurrentPath(drive);
  uint16_t v = dos_.VersionWord();
  char buf[40];
  if (dos_.IsDrDos()) {
    std::snprintf(buf, sizeof buf, "DR DOS Release 3.41");
  } else {
    std::snprintf(buf, sizeof buf, "MS-DOS Version %u.%02u", unsigned(v >> 8), unsigned(v & 0xFF) % 100u);
  }
  ctx.version = buf;
  auto spec = Var("PROMPT");
  std::string s = spec ? *spec : kDefaultPrompt;
  if (s.find_first_of("$") != std::string::npos) {
    if (s.find("$T") != std::string::npos || s.find("$t") != std::string::npos)
      dos_.GetTime(&ctx.hour, &ctx.minute, &ctx.second, &ctx.hundredths);
    if (s.find("$D") != std::string::npos || s.find("$d") != std::string::npos)
      dos_.GetDate(&ctx.year, &ctx.month, &ctx.day, &ctx.weekday);
  }
  Print(gap + ExpandPrompt(s, ctx));
}

// --- environment -----------------------------------------------------------

EnvironmentBlock Shell::LoadEnvironment(size_t* capacity) {
  return ParseEnvironment(dos_.ReadEnvironment(capacity));
}

std::optional<std::string> Shell::Var(std::string_view name) {
  size_t capacity = 0;
  return GetVar(LoadEnvironment(&capacity), name);
}

bool Shell::SetVariable(std::string_view name, std::string_view value) {
  size_t capacity = 0;
  EnvironmentBlock env = LoadEnvironment(&capacity);
  SetVar(env, name, value);
  auto bytes = FitEnvironment(env, capacity);
  if (!bytes || !dos_.WriteEnvironment(*bytes)) {
    PrintLine("Out of environment space");
    return false;
  }
  return true;
}

// --- files -----------------------------------------------------------------

bool Shell::Exists(std::string_view path) {
  uint8_t attr = 0;
  return dos_.GetAttributes(path, &attr) == 0 && !(attr & (kAttrDirectory | kAttrVolume));
}

bool Shell::IsDirectory(std::string_view path) {
  uint8_t attr = 0;
  if (path.size() == 2 && path[1] == ':') return true;
  std::string name = SplitPath(path).name;
  if (name == "." || name == "..") return true;
  return dos_.GetAttributes(path, &attr) == 0 && (attr & kAttrDirectory);
}

std::vector<FindEntry> Shell::FindAll(std::string_view pattern, uint8_t attr) {
  std::vector<FindEntry> out;
  FindEntry e;
  if (dos_.FindFirst(pattern, attr, &e) != 0) return out;
  do {
    out.push_back(e);
  } while (out.size() < kMaxFindEntries && dos_.FindNext(&e) == 0);
  return out;
}

bool Shell::ReadWholeFile(std::string_view path, std::string* text, size_t limit) {
  uint16_t h = 0;
  if (dos_.Open(path, 0, &h) != 0) return false;
  std::vector<uint8_t> chunk;
  for (size_t i = 0; i < kMaxCopyChunks && text->size() < limit; ++i) {
    if (dos_.Read(h, &chunk, 0xFFFF) != 0 || chunk.empty()) break;
    text->append(chunk.begin(), chunk.end());
  }
  if (text->size() > limit) text->resize(limit);
  dos_.Close(h);
  return true;
}

bool Shell::AskYesNo(std::string_view question) {
  for (int i = 0; i < kMaxQuestionTries; ++i) {
    Print(question);
    std::string answer = dos_.ReadLine();
    Print("\r\n");
    std::string_view a = Trim(answer);
    if (a.empty()) continue;
    char c = Upper(a.substr(0, 1))[0];
    if (c == 'Y') return true;
    if (c == 'N') return false;
  }
  return false;
}

// --- programs and batch files ----------------------------------------------

void Shell::RunExternal(const std::string& name, std::string_view rest) {
  auto path = Var("PATH");
  std::string found;
  for (const std::string& c : SearchCandidates(name, path ? *path : "")) {
    if (Exists(c)) {
      found = c;
      break;
    }
  }
  if (found.empty()) {
    PrintLine(kBadCommand);
    return;
  }
  std::string ext = Upper(found.substr(found.size() >= 4 ? found.size() - 4 : 0));
  if (ext == ".BAT") {
    StartBatch(found, name, rest);
    return;
  }
  atTop_ = false;  // the program's output does not pass through Print
  std::string tail(rest);
  if (!tail.empty() && tail[0] != ' ' && tail[0] != '\t' && tail[0] != '/') tail.insert(0, 1, ' ');
  if (tail.size() > kMaxTail) tail.resize(kMaxTail);
  uint8_t code = 0;
  uint16_t err = dos_.Exec(found, tail, &code);
  switch (err) {
    case 0: errorLevel_ = code; break;
    case 2:
    case 3: PrintLine(kBadCommand); break;
    case 5: PrintLine("Access denied"); break;
    case 8: PrintLine("Program too big to fit in memory"); break;
    default: PrintLine("EXEC failure"); break;
  }
}

void Shell::StartBatch(const std::string& path, const std::string& name, std::string_view rest) {
  std::string text;
  if (!ReadWholeFile(path, &text, kMaxBatchBytes)) {
    PrintLine("Batch file missing");
    return;
  }
  Batch b{path, SplitBatchLines(text), BatchParameters(name, rest), 0, 0};
  if (calling_ || batches_.empty()) {
    if (batches_.size() >= kBatchDepthLimit) {
      PrintLine("Batch nesting too deep");
      return;
    }
    if (batches_.empty()) echoBeforeBatch_ = echo_;
    batches_.push_back(std::move(b));
  } else {
    batches_.back() = std::move(b);  // a batch file named in a batch file replaces it
  }
}

// --- built-in commands -----------------------------------------------------

void Shell::Dir(std::string_view rest) {
  std::vector<std::string> sw;
  std::vector<std::string> args = Arguments(rest, &sw);
  bool wide = HasSwitch(sw, "/W"), paged = HasSwitch(sw, "/P");
  std::string spec = args.empty() ? "" : args[0];
  int drive = PathDrive(spec);
  if (drive < 0) drive = dos_.CurrentDrive();
  uint32_t freeBytes = 0;
  if (!dos_.FreeSpace(uint8_t(drive), &freeBytes)) {
    PrintLine(kInvalidDrive);
    return;
  }
  std::string pattern;
  if (spec.empty()) {
    pattern = "*.*";
  } else if (EndsAsDirectory(spec) || (!HasWildcards(spec) && IsDirectory(spec))) {
    pattern = JoinPath(spec, "*.*");
  } else {
    PathParts p = SplitPath(spec);
    std::string name = p.name;
    if (name[0] == '.') {
      name = "*" + name;  // DIR .BAT lists *.BAT
    } else if (name.find('.') == std::string::npos) {
      name += ".*";       // DIR FOO lists FOO.*
    }
    pattern = p.dir + name;
  }
  std::string dirPart = SplitPath(pattern).dir;
  std::string shown = MakeAbsolute(dirPart, dos_.CurrentDrive(), [this](int d) { return CwdOf(d); });

  std::string label;
  FindEntry vol;
  std::string root = std::string(1, char('A' + drive)) + ":\\*.*";
  if (dos_.FindFirst(root, kAttrVolume, &vol) == 0 && (vol.attr & kAttrVolume)) {
    for (char c : vol.name)
      if (c != '.') label.push_back(c);
  }
  PrintLine(FormatVolumeLine(char('A' + drive), label));
  uint32_t serial = 0;
  if (dos_.VolumeSerial(uint8_t(drive), &serial)) PrintLine(FormatSerialLine(serial));
  PrintLine(" Directory of " + shown);
  PrintLine("");

  std::vector<FindEntry> entries = FindAll(pattern, kAttrDirectory);
  if (entries.empty()) {
    PrintLine(kFileNotFound);
    return;
  }
  int lines = 0;
  auto lineDone = [&]() {
    if (paged && ++lines >= kDirPageLines) {
      Print("Strike a key when ready . . . ");
      dos_.ReadKey();
      Print("\r\n");
      lines = 0;
    }
  };
  int column = 0;
  const DirStyle style = Dos5Messages() ? DirStyle::kDos5 : DirStyle::kDos3;
  for (const FindEntry& e : entries) {
    if (wide) {
      std::string cell = FormatWideCell(e, style);
      // The last cell is not padded: five full cells would fill the row
      // and the cursor's wrap would leave an empty line under it.
      if (column + 1 == kWideCellsPerLine) cell.erase(cell.find_last_not_of(' ') + 1);
      Print(cell);
      if (++column == kWideCellsPerLine) {
        Print("\r\n");
        column = 0;
        lineDone();
      }
    } else {
      PrintLine(FormatDirLine(e, style));
      lineDone();
    }
  }
  if (wide && column) Print("\r\n");
  dos_.FreeSpace(uint8_t(drive), &freeBytes);
  uint32_t listed = 0;
  for (const FindEntry& e : entries)
    if (!(e.attr & kAttrDirectory)) listed += e.size;
  PrintLine(FormatDirSummary(unsigned(entries.size()), freeBytes, style, listed));
}

void Shell::ChDir(std::string_view rest) {
  std::vector<std::string> args = Arguments(rest);
  if (args.size() > 1) {
    ParameterCountError(args, 0, 1);
    return;
  }
  if (args.empty() || DriveChange(args[0])) {
    int drive = args.empty() ? dos_.CurrentDrive() : *DriveChange(args[0]);
    std::string dir;
    if (dos_.CurrentDir(uint8_t(drive), &dir) != 0) {
      PrintLine(kInvalidDrive);
      return;
    }
    PrintLine(std::string(1, char('A' + drive)) + ":\\" + dir);
    return;
  }
  if (dos_.ChangeDir(args[0]) != 0) PrintLine("Invalid directory");
}

void Shell::MkDir(std::string_view rest) {
  std::vector<std::string> args = Arguments(rest);
  if (args.size() != 1) {
    ParameterCountError(args, 1, 1);
    return;
  }
  if (dos_.MakeDir(args[0]) != 0) PrintLine("Unable to create directory");
}

void Shell::RmDir(std::string_view rest) {
  std::vector<std::string> args = Arguments(rest);
  if (args.size() != 1) {
    ParameterCountError(args, 1, 1);
    return;
  }
  if (dos_.RemoveDir(args[0]) != 0) PrintLine("Invalid path, not directory,\r\nor directory not empty");
}

void Shell::Del(std::string_view rest) {
  std::vector<std::string> args = Arguments(rest);
  if (args.size() != 1) {
    ParameterCountError(args, 1, 1);
    return;
  }
  std::string spec = args[0];
  if (EndsAsDirectory(spec) || (!HasWildcards(spec) && IsDirectory(spec))) spec = JoinPath(spec, "*.*");
  PathParts p = SplitPath(spec);
  if (ToFcbName(p.name) == std::string(11, '?') &&
      !AskYesNo("All files in directory will be deleted!\r\nAre you sure (Y/N)?"))
    return;
  std::vector<FindEntry> files = FindAll(spec, 0);
  if (files.empty()) {
    PrintLine(kFileNotFound);
    return;
  }
  for (const FindEntry& f : files) {
    uint16_t err = dos_.Delete(p.dir + f.name);
    if (err == 5) PrintLine("Access denied");
    else if (err != 0) PrintLine(kFileNotFound);
  }
}

void Shell::Ren(std::string_view rest) {
  std::vector<std::string> args = Arguments(rest);
  if (args.size() != 2) {
    ParameterCountError(args, 2, 2);
    return;
  }
  if (!SplitPath(args[1]).dir.empty()) {
    PrintLine("Invalid parameter");
    return;
  }
  PathParts p = SplitPath(args[0]);
  std::vector<FindEntry> files = FindAll(args[0], 0);
  bool failed = files.empty();
  for (const FindEntry& f : files) {
    std::string to = RenameByPattern(f.name, args[1]);
    if (dos_.Rename(p.dir + f.name, p.dir + to) != 0) failed = true;
  }
  if (failed) PrintLine(Dos5Messages() ? "Duplicate file name or file not found" : "Duplicate file name or File not found");
}

bool Shell::CopyOneFile(const std::string& from, const std::string& to, uint16_t outHandle,
                        bool toEndOfText) {
  uint16_t in = 0;
  if (dos_.Open(from, 0, &in) != 0) {
    PrintLine(kFileNotFound);
    return false;
  }
  uint16_t date = 0, time = 0;
  // A device has no date of its own: the new file gets the time of writing.
  bool haveTime = !toEndOfText && dos_.GetFileTime(in, &date, &time) == 0;
  uint16_t out = outHandle;
  bool own = outHandle == 0xFFFF;
  if (own && dos_.Create(to, &out) != 0) {
    dos_.Close(in);
    PrintLine("File creation error");
    return false;
  }
  bool ok = true;
  std::vector<uint8_t> chunk;
  for (size_t i = 0; i < kMaxCopyChunks; ++i) {
    if (dos_.Read(in, &chunk, 0xFFFF) != 0) {
      ok = false;
      break;
    }
    if (chunk.empty()) break;
    auto end = chunk.end();
    if (toEndOfText) end = std::find(chunk.begin(), chunk.end(), uint8_t(0x1A));
    uint16_t n = uint16_t(end - chunk.begin()), written = 0;
    if (n && (dos_.WriteHandle(out, chunk.data(), n, &written) != 0 || written != n)) {
      PrintLine("Insufficient disk space");
      ok = false;
      break;
    }
    if (end != chunk.end()) break;
  }
  // COPY keeps the source's date and time.
  if (own && ok && haveTime) dos_.SetFileTime(out, date, time);
  if (own) dos_.Close(out);
  dos_.Close(in);
  if (own && !ok) dos_.Delete(to);
  return ok;
}

void Shell::CopyFromDevice(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    PrintLine("File cannot be copied onto itself");
    PrintLine(CopiedLine(0));
    return;
  }
  std::string to = args[1];
  if (EndsAsDirectory(to) || (!HasWildcards(to) && IsDirectory(to))) to = JoinPath(to, SplitPath(args[0]).name);
  PrintLine(CopiedLine(CopyOneFile(args[0], to, 0xFFFF, true) ? 1 : 0));
}

void Shell::Copy(std::string_view rest) {
  std::vector<std::string> args = Arguments(rest);
  if (args.empty() || args.size() > 2) {
    ParameterCountError(args, 1, 2);
    return;
  }
  // A device has no directory entry to find: it is read until Ctrl-Z.
  if (IsDeviceName(args[0])) return CopyFromDevice(args);
  std::string src = args[0];
  if (EndsAsDirectory(src) || (!HasWildcards(src) && IsDirectory(src))) src = JoinPath(src, "*.*");
  PathParts sp = SplitPath(src);
  std::vector<FindEntry> files = FindAll(src, 0);
  if (files.empty()) {
    PrintLine(kFileNotFound);
    PrintLine(CopiedLine(0));
    return;
  }
  std::string destDir, destPattern = "*.*";
  if (args.size() == 2) {
    const std::string& d = args[1];
    if (EndsAsDirectory(d) || (!HasWildcards(d) && IsDirectory(d))) {
      destDir = d;
    } else {
      PathParts dp = SplitPath(d);
      destDir = dp.dir;
      destPattern = dp.name;
    }
  }
  bool several = HasWildcards(sp.name);
  auto cwd = [this](int d) { return CwdOf(d); };
  int drive = dos_.CurrentDrive();
  unsigned copied = 0;
  // Many sources into one named file: they are joined, as DOS joins them.
  if (files.size() > 1 && !HasWildcards(destPattern)) {
    std::string to = JoinPath(destDir, destPattern);
    uint16_t out = 0;
    if (dos_.Create(to, &out) != 0) {
      PrintLine("File creation error");
      PrintLine(CopiedLine(0));
      return;
    }
    bool ok = true;
    for (const FindEntry& f : files) {
      std::string from = sp.dir + f.name;
      if (MakeAbsolute(from, drive, cwd) == MakeAbsolute(to, drive, cwd)) continue;
      PrintLine(Upper(from));
      ok = CopyOneFile(from, to, out) && ok;
    }
    dos_.Close(out);
    PrintLine(CopiedLine(ok ? 1 : 0));
    return;
  }
  for (const FindEntry& f : files) {
    std::string from = sp.dir + f.name;
    std::string to = JoinPath(destDir, RenameByPattern(f.name, destPattern));
    if (MakeAbsolute(from, drive, cwd) == MakeAbsolute(to, drive, cwd)) {
      PrintLine("File cannot be copied onto itself");
      break;
    }
    if (several) PrintLine(Upper(from));
    if (CopyOneFile(from, to, 0xFFFF)) ++copied;
  }
  PrintLine(CopiedLine(copied));
}

void Shell::Type(std::string_view rest) {
  std::vector<std::string> args = Arguments(rest);
  if (args.size() != 1) {
    ParameterCountError(args, 1, 1);
    return;
  }
  if (HasWildcards(args[0])) {
    PrintLine("Invalid filename or file not found");
    return;
  }
  uint16_t h = 0;
  if (dos_.Open(args[0], 0, &h) != 0) {
    PrintLine(kFileNotFound);
    return;
  }
  std::vector<uint8_t> chunk;
  for (size_t i = 0; i < kMaxCopyChunks; ++i) {
    if (dos_.Read(h, &chunk, 0xFFFF) != 0 || chunk.empty()) break;
    auto eof = std::find(chunk.begin(), chunk.end(), uint8_t(0x1A));  // text ends at Ctrl-Z
    dos_.Write(std::string(chunk.begin(), eof));
    if (eof != chunk.end()) break;
  }
  dos_.Close(h);
}

void Shell::Ver() {
  char buf[48];
  if (dos_.IsDrDos()) {
    std::snprintf(buf, sizeof buf, "DR DOS Release 3.41");
  } else {
    uint16_t v = dos_.VersionWord();
    std::snprintf(buf, sizeof buf, "MS-DOS Version %u.%02u", unsigned(v >> 8), unsigned(v & 0xFF) % 100u);
  }
  PrintLine("");
  PrintLine(buf);
}

void Shell::Vol(std::string_view rest) {
  std::vector<std::string> args = Arguments(rest);
  int drive = args.empty() ? dos_.CurrentDrive() : PathDrive(args[0]);
  uint32_t freeBytes = 0;
  if (drive < 0 || !dos_.FreeSpace(uint8_t(drive), &freeBytes)) {
    PrintLine(kInvalidDrive);
    return;
  }
  std::string label;
  FindEntry vol;
  std::string root = std::string(1, char('A' + drive)) + ":\\*.*";
  if (dos_.FindFirst(root, kAttrVolume, &vol) == 0 && (vol.attr & kAttrVolume))
    for (char c : vol.name)
      if (c != '.') label.push_back(c);
  PrintLine(FormatVolumeLine(char('A' + drive), label));
  uint32_t serial = 0;
  if (dos_.VolumeSerial(uint8_t(drive), &serial)) PrintLine(FormatSerialLine(serial));
}

void Shell::Set(std::string_view rest) {
  std::string_view r = Trim(SkipDelimiters(rest));
  if (r.empty()) {
    size_t capacity = 0;
    for (const std::string& v : LoadEnvironment(&capacity).vars) PrintLine(v);
    return;
  }
  size_t eq = r.find('=');
  std::string_view name = eq == std::string_view::npos ? r : Trim(r.substr(0, eq));
  if (eq == std::string_view::npos || name.empty()) {
    PrintLine(kSyntaxError);
    return;
  }
  SetVariable(name, r.substr(eq + 1));
}

void Shell::Path(std::string_view rest) {
  // Only blanks and '=' come between PATH and its value: ';' alone clears it.
  std::string_view r = Trim(rest);
  if (!r.empty() && r[0] == '=') r = Trim(r.substr(1));
  if (r.empty()) {
    auto p = Var("PATH");
    PrintLine(p ? "PATH=" + *p : "No Path");
    return;
  }
  if (r == ";") {
    SetVariable("PATH", "");
    return;
  }
  SetVariable("PATH", Upper(r));
}

void Shell::Prompt(std::string_view rest) {
  std::string_view r = Trim(SkipDelimiters(rest));
  SetVariable("PROMPT", r);  // empty: back to the default
}

void Shell::Echo(std::string_view rest) {
  if (Trim(rest).empty() && (rest.empty() || rest[0] != '.')) {
    PrintLine(echo_ ? "ECHO is on" : "ECHO is off");
    return;
  }
  std::string_view text = rest.substr(1);  // the separator after ECHO is not echoed
  if (rest[0] != '.') {
    if (EqualsNoCase(Trim(text), "ON")) {
      echo_ = true;
      return;
    }
    if (EqualsNoCase(Trim(text), "OFF")) {
      echo_ = false;
      return;
    }
  }
  PrintLine(text);
}

void Shell::Pause() {
  Print("Press any key to continue . . .");
  dos_.ReadKey();
  Print("\r\n");
}

void Shell::Exit() {
  if (permanent_) return;  // the root shell cannot be left
  exit_ = true;
  batches_.clear();
}

void Shell::Goto(std::string_view rest) {
  if (batches_.empty()) return;
  std::string_view r = SkipDelimiters(rest);
  if (!r.empty() && r[0] == ':') r.remove_prefix(1);
  std::vector<std::string> args = Arguments(r);
  if (args.empty()) return;
  Batch& b = batches_.back();
  if (auto at = FindLabel(b.lines, args[0])) {
    b.next = *at;
  } else {
    PrintLine("Label not found");
    batches_.pop_back();
    if (batches_.empty()) echo_ = echoBeforeBatch_;
  }
}

void Shell::If(std::string_view rest) {
  auto clause = ParseIf(rest);
  if (!clause) {
    PrintLine(kSyntaxError);
    return;
  }
  bool truth = false;
  switch (clause->kind) {
    case IfClause::Kind::kErrorLevel: truth = errorLevel_ >= std::stoul(clause->left); break;
    case IfClause::Kind::kExist: {
      FindEntry e;
      truth = dos_.FindFirst(clause->left, 0, &e) == 0;
      break;
    }
    case IfClause::Kind::kCompare: truth = clause->left == clause->right; break;
  }
  if (truth != clause->negate) RunLine(clause->command);
}

void Shell::Shift() {
  if (!batches_.empty() && batches_.back().shift < batches_.back().params.size()) ++batches_.back().shift;
}

void Shell::Call(std::string_view rest) {
  calling_ = true;
  RunLine(rest);
  calling_ = false;
}

}  // namespace cmd
