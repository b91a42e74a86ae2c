#include "utilities/file_utilities.h"

#include <cctype>
#include <vector>

#include "dosapi/dos_codes.h"
#include "overlay/client/client_routines.h"
#include "overlay/key_codes.h"

namespace kv {
namespace {

constexpr int kAskLimit = 1000;
constexpr size_t kMatchLimit = 4096;  // entries of one directory taken at once
constexpr uint16_t kNoFreeSpace = 0xFFFF;
constexpr uint16_t kSetAttributes = 0x4301;

void Put(ServiceClient& c, int column, int row, const std::string& text) { PutText(c, column, row, c.Text(text)); }

std::string Upper(std::string s) {
  for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

std::string ReadText(pc::Memory& m, pc::FarPtr at, size_t max) {
  std::string s;
  for (size_t i = 0; i < max; ++i) {
    const uint8_t ch = m.Read8(at.seg, uint16_t(at.off + i));
    if (ch == 0) break;
    s.push_back(char(ch));
  }
  return s;
}

std::string Letter(int drive) { return std::string(1, char('A' + drive)); }

// A drive, asked again until its root answers (the drive is ready).
int ReadyDrive(ServiceClient& c, const FileWork& work, int column, int row) {
  for (int i = 0; i < kAskLimit; ++i) {
    const uint16_t saved = SaveScreen(c);
    const int drive = SelectDosDrive(c, column, row, false);
    if (saved) RestoreScreen(c, saved);
    if (drive < 0) return -1;
    const std::string root = Letter(drive) + ":\\";
    c.memory().WriteFar(work.At(FileWork::kName).seg, work.At(FileWork::kName).off, root.c_str(), root.size() + 1);
    if (CheckDirectory(c, work.At(FileWork::kName))) return drive;
  }
  return -1;
}

// The file specification edited at (column, row): an empty part takes its
// default. Empty on Esc.
bool AskFileSpec(ServiceClient& c, const FileWork& work, int column, int row, const std::string& emptyExtension,
                 std::string* spec) {
  const pc::FarPtr buffer = work.At(FileWork::kSpec);
  for (int i = 0; i < kAskLimit; ++i) {
    c.memory().Write8(buffer.seg, buffer.off, 0);
    UseInfoColor1(c);
    BlankField(c, column, row, 12);
    const uint16_t key = EditText(c, column, row, 12, buffer);
    if (key == key::kEsc) return false;
    if (key != key::kEnter) continue;
    std::string name, extension;
    SplitFileSpec(Upper(ReadText(c.memory(), buffer, 13)), "*", emptyExtension, &name, &extension);
    *spec = name + extension;
    BlankField(c, column, row, 12);
    Put(c, column, row, *spec);
    return true;
  }
  return false;
}

// Text on a window's frame row, in whole-screen cells: window-relative
// rows start inside the frame.
void PutOnScreen(ServiceClient& c, int column, int row, const std::string& text) {
  const uint8_t attribute = GetAttribute(c);
  for (size_t i = 0; i < text.size() && column + int(i) < 80; ++i)
    WriteCell(c, column + int(i), row, uint16_t(uint8_t(text[i]) << 8 | attribute));
}

// Between entries: Esc pending stops.
bool EscapePending(ServiceClient& c) { return CheckEscape(c); }

bool DeleteByName(ServiceClient& c, pc::FarPtr name) { return DeleteFile(c, name); }

bool SetAttributes(ServiceClient& c, pc::FarPtr name, uint8_t attributes) {
  pc::Regs r;
  r.SetAx(kSetAttributes);
  r.SetCx(attributes);
  r.ds = name.seg;
  r.SetDx(name.off);
  c.cpu().Int(0x21, r);
  return !r.Cf();
}

// Outcome of one entry of Remove.
enum class RemoveStep { kNext, kStop };

}  // namespace

uint32_t AllocationFigures::BadBytes() const {
  const uint64_t total = uint64_t(totalClusters) * cluster;
  const uint64_t counted = uint64_t(hiddenBytes) + uint64_t(availableClusters) * cluster + directoryBytes + userBytes;
  return counted >= total ? 0 : uint32_t(total - counted);
}

uint32_t RoundToClusters(uint32_t bytes, uint32_t cluster) {
  if (cluster == 0) return bytes;
  const uint64_t rounded = (uint64_t(bytes) + cluster - 1) / cluster * cluster;
  return rounded > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(rounded);
}

void RemoveFiles(ServiceClient& c, const FileWork& work, int column, int row) {
  const int drive = ReadyDrive(c, work, column, row);
  if (drive < 0) return;
  const uint16_t saved = SaveScreen(c);
  const std::string title = "Remove Files on Drive " + Letter(drive) + ":";
  std::string spec;
  int ask = -1;
  for (int i = 0; i < kAskLimit && ask < 0; ++i) {
    OpenWindow(c, column, row, 50, 9, c.Text(title), false);
    PutLabel(c, 34, 0, "Enter remove file spec");
    UseInfoColor1(c);
    Put(c, 1, 1, "Ask before file is removed? (Y/N)");
    SetPromptLine(c, c.Text(""));
    if (!AskFileSpec(c, work, 35, 0, ".BAK", &spec)) break;
    OpenWindow(c, column, row, 50, 9, c.Text(title + " " + spec), false);
    PutLabel(c, 34, 0, "Enter remove file spec");
    UseInfoColor1(c);
    Put(c, 35, 0, spec);
    const uint16_t answer = AskYesNo(c, 1, 1, c.Text("Ask before file is removed"));
    if (answer == key::kEsc) continue;
    ask = answer == 1 ? 1 : 0;
  }
  if (ask < 0) {
    if (saved) RestoreScreen(c, saved);
    return;
  }
  PutLabel(c, 20, 3, "Files removed");
  PutLabel(c, 35, 3, "Bytes");
  uint32_t removed = 0, bytes = 0;
  auto showCounts = [&] {
    UseInfoColor1(c);
    PutUint32(c, 20, 3, removed, 8);
    PutUint32(c, 35, 3, bytes, 8);
  };
  showCounts();
  const pc::FarPtr name = work.At(FileWork::kName);
  bool stop = false;
  // One entry: ask when asked to (and always for read-only and system
  // files), delete, count only what DOS deleted.
  auto removeOne = [&](const std::string& dir, const FoundEntry& e) {
    const std::string full = dir + e.name;
    if (full.size() >= 160) return RemoveStep::kNext;
    c.memory().WriteFar(name.seg, name.off, full.c_str(), full.size() + 1);
    const bool guarded = (e.attribute & (dosapi::kAttrReadOnly | dosapi::kAttrSystem)) != 0;
    if (ask == 1 || guarded) {
      const std::string kind = (e.attribute & dosapi::kAttrReadOnly) ? "read-only file "
                               : (e.attribute & dosapi::kAttrSystem) ? "system file "
                                                                      : "";
      UseInfoColor1(c);
      BlankField(c, 0, 8, 50);
      const uint16_t answer = AskYesNo(c, 1, 8, c.Text("Remove " + kind + e.name));
      BlankField(c, 0, 8, 50);
      if (answer == key::kEsc) return RemoveStep::kStop;
      if (answer != 1) return RemoveStep::kNext;
      c.memory().WriteFar(name.seg, name.off, full.c_str(), full.size() + 1);
    }
    bool deleted = false;
    if (guarded) {
      if (SetAttributes(c, name, uint8_t(e.attribute & dosapi::kAttrArchive))) {
        deleted = DeleteByName(c, name);
        if (!deleted) SetAttributes(c, name, uint8_t(e.attribute & ~dosapi::kAttrDirectory));
      }
    } else {
      deleted = DeleteByName(c, name);
    }
    if (deleted) {
      ++removed;
      bytes += e.size;
      showCounts();
    }
    return RemoveStep::kNext;
  };
  DirectoryWalk walk(c, work.Walk());
  DirectoryWalk::Visitor v;
  v.enter = [&](const std::string& dir) {
    UseInfoColor1(c);
    BlankField(c, 0, 5, 50);
    BlankField(c, 0, 6, 50);
    Put(c, 1, 5, "Searching directory:");
    Put(c, 2, 6, dir);
    // The matches are taken first: deleting under a running search would
    // move the entries it has not reached yet.
    const std::vector<FoundEntry> found = FindAll(c, work.At(FileWork::kSearch), dir + spec, kMatchLimit);
    bool finished = true;
    for (const FoundEntry& e : found) {
      if (EscapePending(c)) {
        finished = false;
        break;
      }
      if (e.IsDirectory() || (e.attribute & dosapi::kAttrVolume) || e.name.empty() || e.name[0] == '.') continue;
      if (removeOne(dir, e) == RemoveStep::kStop) {
        finished = false;
        break;
      }
    }
    UseInfoColor1(c);
    BlankField(c, 0, 8, 50);
    Put(c, 1, 8, finished ? "Searching..." : "Aborted");
    stop = !finished;
    return finished;
  };
  walk.Run(uint8_t(drive), v);
  if (removed == 0 && !stop) {
    UseInfoColor1(c);
    BlankField(c, 0, 8, 50);
    Put(c, 1, 8, "No files found");
  }
  WaitDone(c, false);
  if (saved) RestoreScreen(c, saved);
}

void FindFiles(ServiceClient& c, const FileWork& work, int column, int row) {
  const int drive = ReadyDrive(c, work, column, row);
  if (drive < 0) return;
  const uint16_t saved = SaveScreen(c);
  const std::string title = "Find Files on Drive " + Letter(drive) + ":";
  std::string spec;
  bool printing = false, go = false;
  for (int i = 0; i < kAskLimit && !go; ++i) {
    OpenWindow(c, column, row, 50, 3, c.Text(title), false);
    PutLabel(c, 24, 0, "Enter search file spec");
    SetPromptLine(c, c.Text(""));
    if (!AskFileSpec(c, work, 25, 0, ".*", &spec)) break;
    OpenWindow(c, column, row, 50, 3, c.Text(title + " " + spec), false);
    PutLabel(c, 24, 0, "Enter search file spec");
    UseInfoColor1(c);
    Put(c, 25, 0, spec);
    const uint16_t answer = AskYesNo(c, 1, 2, c.Text("Print Files"));
    if (answer == key::kEsc) continue;
    printing = answer == 1;
    if (printing && !BeginPrint(c, c.Text(title + " " + spec), {}, true)) continue;
    go = true;
  }
  if (!go) {
    if (saved) RestoreScreen(c, saved);
    return;
  }
  const std::string fullTitle = title + " " + spec;
  OpenWindow(c, 1, 1, 76, 20, c.Text(fullTitle), false);
  // The window's column 0 is screen column 2, its frame screen row 1.
  UseHeadingColor(c);
  PutOnScreen(c, 59, 1, " Files Found:");
  uint32_t count = 0;
  auto showCount = [&] {
    UseInfoColor1(c);
    const std::string n = std::to_string(count);
    PutOnScreen(c, 72, 1, std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') + n);
  };
  showCount();
  const char* kSearching = "Searching, press Spacebar to pause...";
  SetPromptLine(c, c.Text(kSearching));
  auto print = [&](int col, const std::string& text) {
    if (!printing) return;
    PrintEchoOn(c);
    Put(c, col, 0, text);
    PrintEchoOff(c);
  };
  bool stopped = false;
  // Keys between names: Esc stops, Space pauses until the next key.
  auto keys = [&] {
    if (PeekKey(c) == 0) return true;
    uint16_t key = GetKey(c);
    if (key == ' ') {
      SetPromptLine(c, c.Text("Paused, press any key to continue..."));
      key = GetKey(c);
      SetPromptLine(c, c.Text(kSearching));
    }
    return key != key::kEsc;
  };
  DirectoryWalk walk(c, work.Walk());
  DirectoryWalk::Visitor v;
  v.enter = [&](const std::string& dir) {
    UseInfoColor1(c);
    BlankField(c, 0, 19, 76);
    Put(c, 1, 19, "Searching... ");
    Put(c, 15, 19, dir);
    const std::vector<FoundEntry> found = FindAll(c, work.At(FileWork::kSearch), dir + spec, kMatchLimit);
    int k = -1;
    bool finished = true;
    for (const FoundEntry& e : found) {
      if (!keys()) {
        finished = false;
        break;
      }
      if (e.name.empty() || e.name[0] == '.' || (e.attribute & dosapi::kAttrVolume)) continue;
      UseInfoColor1(c);
      if (k < 0) {
        BlankField(c, 0, 19, 76);
        Put(c, 1, 19, dir);
        print(1, dir);
        ScrollWindowUp(c);
        k = 0;
      } else if (k == 5) {
        ScrollWindowUp(c);
        k = 0;
      }
      const std::string shown = e.name + (e.IsDirectory() ? "\\" : "");
      Put(c, 3 + 15 * k, 19, shown);
      print(3 + 15 * k, shown);
      ++k;
      ++count;
      showCount();
    }
    if (k >= 0) ScrollWindowUp(c);
    UseInfoColor1(c);
    BlankField(c, 0, 19, 76);
    Put(c, 1, 19, count == 0 ? "No files found" : finished ? "Done" : "Aborted");
    stopped = !finished;
    return finished;
  };
  walk.Run(uint8_t(drive), v);
  UseInfoColor1(c);
  BlankField(c, 0, 19, 76);
  Put(c, 1, 19, count == 0 ? "No files found" : stopped ? "Aborted" : "Done");
  if (printing) {
    PrintEchoOn(c);
    Put(c, 0, 0, std::string(8 - std::min<size_t>(8, std::to_string(count).size()), ' ') + std::to_string(count) +
                     " file(s) found");
    PrintEchoOff(c);
    EndPrint(c);
  }
  WaitDone(c, false);
  if (saved) RestoreScreen(c, saved);
}

namespace {

bool FreeSpace(ServiceClient& c, int drive, AllocationFigures* f, uint32_t* dosCluster) {
  pc::Regs r;
  r.SetAh(dosapi::kDosFreeSpace);
  r.SetDl(uint8_t(drive + 1));
  c.cpu().Int(0x21, r);
  if (r.Ax() == kNoFreeSpace) return false;
  f->availableClusters = r.Bx();
  f->totalClusters = r.Dx();
  *dosCluster = uint32_t(r.Ax()) * r.Cx();
  return true;
}

void ShowFigure(ServiceClient& c, int row, uint32_t value, const std::string& text, bool hex) {
  UseInfoColor1(c);
  BlankField(c, 0, row, 50);
  if (hex) {
    PutHex32(c, 3, row, value);
  } else {
    PutUint32(c, 1, row, value, 10);
  }
  Put(c, 12, row, text);
}

void ShowFigures(ServiceClient& c, int drive, const AllocationFigures& f) {
  const bool hex = GetDisplayFormat(c) == 0;
  (void)drive;
  ShowFigure(c, 2, f.totalClusters * f.cluster, "bytes total disk space", hex);
  ShowFigure(c, 3, f.hiddenBytes, "bytes in " + std::to_string(f.hiddenFiles) + " hidden files", hex);
  ShowFigure(c, 4, f.directoryBytes, "bytes in " + std::to_string(f.directories) + " directories", hex);
  ShowFigure(c, 5, f.userBytes, "bytes in " + std::to_string(f.userFiles) + " user files", hex);
  ShowFigure(c, 6, f.BadBytes(), "bytes in bad sectors", hex);
  ShowFigure(c, 7, f.availableClusters * f.cluster, "bytes available on disk", hex);
  BlankField(c, 0, 8, 50);
  ShowFigure(c, 9, f.cluster, "bytes in each allocation unit", hex);
  ShowFigure(c, 10, f.totalClusters, "total allocation units on disk", hex);
  ShowFigure(c, 11, f.availableClusters, "available allocation units on disk", hex);
}

}  // namespace

void CheckDiskAllocation(ServiceClient& c, const FileWork& work, int column, int row) {
  int drive = -1;
  for (int i = 0; i < kAskLimit && drive < 0; ++i) {
    const uint16_t saved = SaveScreen(c);
    const int chosen = SelectDosDrive(c, column, row, false);
    if (saved) RestoreScreen(c, saved);
    if (chosen < 0) return;
    if (DosAbsoluteRead(c, uint8_t(chosen), 0, 1, work.At(FileWork::kSector), work.At(FileWork::kPacket)))
      drive = chosen;
  }
  if (drive < 0) return;
  const uint16_t saved = SaveScreen(c);
  const char* kTitle = "Check Disk Allocation";
  OpenWindow(c, column, row, 50, 12, c.Text(kTitle), true);
  UseHeadingColor(c);
  Put(c, 1, 0, "Drive x:");
  UseInfoColor1(c);
  Put(c, 7, 0, Letter(drive));
  PutTextRight(c, 39, 3, "Checking file allocations...");
  SetCursor(c, 41, 3);
  pc::Memory& m = c.memory();
  const pc::FarPtr boot = work.At(FileWork::kSector);
  const uint32_t bytesPerSector = m.Read16(boot.seg, uint16_t(boot.off + 11));
  const uint32_t sectorsPerCluster = m.Read8(boot.seg, uint16_t(boot.off + 13));
  AllocationFigures f;
  uint32_t dosCluster = 0;
  if (!FreeSpace(c, drive, &f, &dosCluster)) {
    UseInfoColor1(c);
    PutUint32(c, 0, 0, 2, 6);
    Put(c, 7, 0, "Error reading drive");
    WaitDone(c, false);
    if (saved) RestoreScreen(c, saved);
    return;
  }
  // A zeroed boot sector says nothing of the clusters: DOS's figure then.
  f.cluster = sectorsPerCluster * bytesPerSector;
  if (f.cluster == 0) f.cluster = dosCluster;
  std::vector<uint32_t> levelBytes;
  bool escaped = false;
  DirectoryWalk walk(c, work.Walk());
  DirectoryWalk::Visitor v;
  v.enter = [&](const std::string&) {
    // A subdirectory holds its "." and ".." entries too.
    levelBytes.push_back(levelBytes.empty() ? 0 : 64);
    return true;
  };
  v.entry = [&](const std::string&, const FoundEntry& e) {
    if (EscapePending(c)) {
      escaped = true;
      return false;
    }
    levelBytes.back() += 32;
    if (e.IsDirectory()) return true;
    if (e.attribute & (dosapi::kAttrHidden | dosapi::kAttrSystem | dosapi::kAttrVolume)) {
      ++f.hiddenFiles;
      f.hiddenBytes += RoundToClusters(e.size, f.cluster);
    } else {
      ++f.userFiles;
      f.userBytes += RoundToClusters(e.size, f.cluster);
    }
    return true;
  };
  v.leave = [&](const std::string&, bool) {
    // The root's entries sit in the root directory area, not in clusters.
    if (levelBytes.size() > 1) {
      f.directoryBytes += RoundToClusters(levelBytes.back(), f.cluster);
      ++f.directories;
    }
    levelBytes.pop_back();
  };
  walk.Run(uint8_t(drive), v);
  if (escaped) {
    if (saved) RestoreScreen(c, saved);
    return;
  }
  ShowFigures(c, drive, f);
  for (int i = 0; i < kAskLimit; ++i) {
    const uint16_t key = GetKeyUpper(c);
    if (key == key::kEsc) break;
    if (key == key::kF2) {
      ChooseDisplayFormat(c, 1);
      ShowFigures(c, drive, f);
    } else if (key == key::kF10) {
      PrintWindow(c, c.Text(kTitle), true);
    }
  }
  if (saved) RestoreScreen(c, saved);
}

}  // namespace kv
