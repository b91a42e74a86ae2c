/*
 * Drives a whole Shell against an in-memory DOS and judges it by the transcript, files and
 * variables it leaves behind. A test sets up FakeDos where needed, calls the fixture's Run with a
 * command tail and typed lines, then looks at dos.out and the fake's maps. Screen text and
 * redirected text both go through Write, which looks up handle 1 to choose between transcript and
 * file. One shell and one fake serve all the runs inside a test, so drive, directories and
 * variables carry over, and dos.out has to be cleared before a later run is compared as a whole.
 */
#include "modules/command/shell.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

#include "modules/command/dos_paths.h"
#include "modules/command/env_block.h"
#include "modules/command/wildcard.h"

namespace cmd {
namespace {

// Ends an interactive run when the typed lines are used up.
struct NoMoreInput {};

// A small DOS in memory: drives A: and C:, files and directories by full
// path, a handle table with duplication, and a console transcript.
class FakeDos : public DosApi {
 public:
  struct File {
    std::string data;
    uint8_t attr = kAttrArchive;
    // These defaults are what the DIR test expects to see printed: 0x1B9F packs 1980 + 13, month
    // 12, day 31, and 0xBF60 packs 23:59, shown as 11:59p.
    uint16_t date = 0x1B9F, time = 0xBF60;
  };
  std::map<std::string, File> files;
  // Directories are full paths without a closing backslash, except the roots. A drive exists only
  // if its root is in this set, which is why D: is invalid.
  std::set<std::string> dirs{"A:\\", "C:\\"};
  // Current directory by drive number (0 is A:), kept without drive or leading backslash: "SUB"
  // for C:\SUB, empty for the root.
  std::map<int, std::string> cwd;
  uint8_t drive = 2;
  std::string out;
  std::deque<std::string> lines;
  EnvironmentBlock env;
  size_t envCapacity = 512;
  struct ExecCall {
    std::string path, tail;
  };
  std::vector<ExecCall> execs;
  std::map<std::string, uint8_t> exitCodes;
  // Major version in the high byte, minor in the low one: 0x031E is 3 and 30, printed as 3.30.
  uint16_t version = 0x031E;
  bool drDos = false;
  std::string label;
  std::map<int, bool> notReady;  // drive -> true: Abort is answered, false: Fail
  bool aborted = false;

  // Handles 0 to 4 start open on id 0, the console; -1 marks a free slot, so the first file opened
  // gets handle 5.
  FakeDos() { jft_.assign(20, -1); for (int i = 0; i < 5; ++i) jft_[i] = 0; }

  void AddFile(const std::string& path, std::string data) { files[path].data = std::move(data); }

  // Ctrl-C as the interpreter's INT 23h handler gives it: typed at the
  // prompt ("^C" as a line), or waiting when this text is written.
  std::string breakOnText;
  int abandons = 0;
  void Abandon() override { ++abandons; }

  void Write(std::string_view text) override {
    // The trigger is cleared before the throw, so it breaks in once and the same text can be
    // written later. The text that sets it off never reaches the transcript.
    if (!breakOnText.empty() && text.find(breakOnText) != std::string_view::npos) {
      breakOnText.clear();
      out += "^C\r\n";
      throw CommandBreak{};
    }
    // Looked up on each write, so pointing handle 1 elsewhere with ForceDuplicate redirects
    // everything the shell prints from then on.
    int id = jft_[1];
    if (id == 0) {
      out += text;
    } else {
      files[opens_[id]].data += text;
    }
  }
  std::string ReadLine() override {
    if (lines.empty()) throw NoMoreInput{};
    std::string l = lines.front();
    lines.pop_front();
    if (l == "^C") {
      out += "^C\r\n";
      throw CommandBreak{};
    }
    // The typed line is echoed with a bare CR. The shell then writes its own CR LF, which is why
    // expected transcripts show "\r\r\n" after typed lines but "\r\n" after output.
    out += l + "\r";
    return l;
  }
  std::deque<char> keys;  // ReadKey's answers; a blank when none are left
  char ReadKey() override {
    if (keys.empty()) return ' ';
    char c = keys.front();
    keys.pop_front();
    return c;
  }
  void ClearScreen() override { out += "<CLS>"; }
  uint16_t VersionWord() override { return version; }
  bool IsDrDos() override { return drDos; }
  uint8_t CurrentDrive() override { return drive; }
  void SelectDrive(uint8_t d) override {
    // An unknown drive is ignored without an error, so the caller has to read CurrentDrive back to
    // learn whether the change took place.
    if (dirs.count(std::string(1, char('A' + d)) + ":\\")) drive = d;
  }
  uint16_t CurrentDir(uint8_t d, std::string* dir) override {
    if (!dirs.count(std::string(1, char('A' + d)) + ":\\")) return 0x0F;
    *dir = cwd[d];
    return 0;
  }
  uint16_t ChangeDir(std::string_view path) override {
    std::string a = Abs(path);
    if (!dirs.count(a)) return 3;
    // Drops the "C:\" prefix: "C:\SUB" is stored as "SUB", and the root as an empty string.
    cwd[a[0] - 'A'] = a.substr(3);
    return 0;
  }
  uint16_t MakeDir(std::string_view path) override {
    std::string a = Abs(path);
    if (dirs.count(a) || files.count(a) || !dirs.count(DirOf(a))) return 5;
    dirs.insert(a);
    return 0;
  }
  uint16_t RemoveDir(std::string_view path) override {
    std::string a = Abs(path);
    if (!dirs.count(a)) return 3;
    for (auto& [p, f] : files)
      if (DirOf(p) == a) return 5;
    dirs.erase(a);
    return 0;
  }
  bool FreeSpace(uint8_t d, uint32_t* bytes) override {
    *bytes = 1048576;
    if (auto it = notReady.find(d); it != notReady.end()) {
      // An Abort answer sticks until ClearAborted is called, while a Fail answer only makes this
      // call return false.
      aborted = aborted || it->second;  // what the user answered to the disk error
      return false;
    }
    return dirs.count(std::string(1, char('A' + d)) + ":\\") > 0;
  }
  bool Aborted() override { return aborted; }
  void ClearAborted() override { aborted = false; }
  uint16_t FindFirst(std::string_view pattern, uint8_t attr, FindEntry* e) override {
    std::string a = Abs(pattern);
    std::string dir = DirOf(a), name = SplitPath(a).name;
    // There is one search at a time. The matches are copied here up front, so a caller may delete
    // or rename files between FindNext calls without disturbing the walk.
    found_.clear();
    next_ = 0;
    if (attr == kAttrVolume) {
      if (label.empty()) return 0x12;
      found_.push_back({label, kAttrVolume, 0, 0, 0});
    } else {
      // Directories come before files, each group in name order, and DIR's expected output depends
      // on that. The size test keeps the roots from being listed.
      for (const std::string& d : dirs)
        if ((attr & kAttrDirectory) && d.size() > 3 && DirOf(d) == dir && MatchName(name, SplitPath(d).name))
          found_.push_back({SplitPath(d).name, kAttrDirectory, 0, 0x1B9F, 0x4800});
      for (auto& [p, f] : files)
        if (DirOf(p) == dir && MatchName(name, SplitPath(p).name))
          found_.push_back({SplitPath(p).name, f.attr, uint32_t(f.data.size()), f.date, f.time});
    }
    // Any failure becomes 2, so an empty result reads as "not found" on the first call and as 0x12
    // only on later ones.
    return FindNext(e) ? 2 : 0;
  }
  uint16_t FindNext(FindEntry* e) override {
    if (next_ >= found_.size()) return 0x12;
    *e = found_[next_++];
    return 0;
  }
  uint16_t GetAttributes(std::string_view path, uint8_t* attr) override {
    std::string a = Abs(path);
    // The comma expression fills *attr first and then returns 0.
    if (dirs.count(a)) return *attr = kAttrDirectory, 0;
    if (!files.count(a)) return 2;
    *attr = files[a].attr;
    return 0;
  }
  uint16_t Delete(std::string_view path) override {
    std::string a = Abs(path);
    if (!files.count(a)) return 2;
    if (files[a].attr & kAttrReadOnly) return 5;
    files.erase(a);
    return 0;
  }
  uint16_t Rename(std::string_view from, std::string_view to) override {
    std::string f = Abs(from), t = Abs(to);
    if (!files.count(f)) return 2;
    // An existing target is refused, not replaced; the "Duplicate file name" case in RenAndType
    // rests on this.
    if (files.count(t) || dirs.count(t)) return 5;
    files[t] = files[f];
    files.erase(f);
    return 0;
  }
  uint16_t Open(std::string_view path, uint8_t, uint16_t* h) override {
    std::string a = Abs(path);
    if (!files.count(a)) return 2;
    return NewHandle(a, h);
  }
  uint16_t Create(std::string_view path, uint16_t* h) override {
    std::string a = Abs(path);
    if (!dirs.count(DirOf(a)) || dirs.count(a)) return 5;
    // Replaces an existing file with an empty one, whereas Open keeps the contents. That is the
    // difference between > and >> in the redirection test.
    files[a] = File{};
    return NewHandle(a, h);
  }
  uint16_t Read(uint16_t h, std::vector<uint8_t>* data, uint16_t max) override {
    // Small reads, so callers have to loop.
    const std::string& d = files[opens_[jft_[h]]].data;
    size_t& pos = pos_[jft_[h]];
    // At the end of the file n is 0 and the call still succeeds, so empty data is the only sign of
    // the end. A 33-byte file takes seven reads with data.
    size_t n = std::min<size_t>({max, 5, d.size() - pos});
    data->assign(d.begin() + long(pos), d.begin() + long(pos + n));
    pos += n;
    return 0;
  }
  uint16_t WriteHandle(uint16_t h, const uint8_t* data, uint16_t n, uint16_t* written) override {
    files[opens_[jft_[h]]].data.append(reinterpret_cast<const char*>(data), n);
    *written = n;
    return 0;
  }
  uint16_t SeekEnd(uint16_t h) override {
    pos_[jft_[h]] = files[opens_[jft_[h]]].data.size();
    return 0;
  }
  uint16_t Close(uint16_t h) override {
    if (h >= jft_.size() || jft_[h] < 0) return 6;
    jft_[h] = -1;
    return 0;
  }
  uint16_t GetFileTime(uint16_t h, uint16_t* date, uint16_t* time) override {
    File& f = files[opens_[jft_[h]]];
    *date = f.date;
    *time = f.time;
    return 0;
  }
  uint16_t SetFileTime(uint16_t h, uint16_t date, uint16_t time) override {
    File& f = files[opens_[jft_[h]]];
    f.date = date;
    f.time = time;
    return 0;
  }
  uint16_t Duplicate(uint16_t h, uint16_t* copy) override {
    // The copy gets the same id in the lowest free slot. Both handles then share one file
    // position, and closing either leaves the other usable.
    for (uint16_t i = 0; i < jft_.size(); ++i)
      if (jft_[i] < 0) return jft_[i] = jft_[h], *copy = i, 0;
    return 4;
  }
  uint16_t ForceDuplicate(uint16_t h, uint16_t target) override {
    jft_[target] = jft_[h];
    return 0;
  }
  uint16_t Exec(std::string_view path, std::string_view tail, uint8_t* code) override {
    std::string a = Abs(path);
    if (!files.count(a)) return 2;
    // Programs do not run; the resolved path and the exact tail, leading blank included, are
    // recorded for the test, and the exit code is 0 unless the test set one.
    execs.push_back({a, std::string(tail)});
    *code = exitCodes[a];
    return 0;
  }
  std::vector<uint8_t> ReadEnvironment(size_t* capacity) override {
    *capacity = envCapacity;
    std::vector<uint8_t> b = SerializeEnvironment(env, true);
    // Padded with zeros to the full capacity, so the caller must find the end of the variables
    // itself and cannot take the vector's size for it.
    b.resize(envCapacity);
    return b;
  }
  bool WriteEnvironment(const std::vector<uint8_t>& bytes) override {
    // A block over capacity is refused and the old variables stay. On success they are parsed back
    // from the bytes, so tests see what was really stored.
    if (bytes.size() > envCapacity) return false;
    env = ParseEnvironment(bytes);
    return true;
  }
  bool ResizeEnvironment(size_t bytes) override {
    resized = bytes;
    envCapacity = bytes;
    return true;
  }
  void GetDate(uint16_t* y, uint8_t* m, uint8_t* d, uint8_t* w) override { *y = 1993, *m = 12, *d = 31, *w = 5; }
  void GetTime(uint8_t* h, uint8_t* m, uint8_t* s, uint8_t* c) override { *h = 11, *m = 59, *s = 0, *c = 0; }

  std::string Abs(std::string_view path) {
    return MakeAbsolute(path, drive, [this](int d) { return cwd[d]; });
  }
  static std::string DirOf(const std::string& abs) {
    std::string d = SplitPath(abs).dir;
    // Takes off the closing backslash so the result matches the spelling in dirs; "C:\" has three
    // characters and keeps its own.
    if (d.size() > 3 && d.back() == '\\') d.pop_back();
    return d;
  }
  size_t resized = 0;

 private:
  uint16_t NewHandle(const std::string& path, uint16_t* h) {
    // Ids are never reused, so a handle opened later cannot inherit the position or path of a
    // closed one.
    int id = nextId_++;
    opens_[id] = path;
    pos_[id] = 0;
    for (uint16_t i = 0; i < jft_.size(); ++i)
      if (jft_[i] < 0) return jft_[i] = id, *h = i, 0;
    return 4;
  }
  // Handle number to open id. opens_ and pos_ are keyed by that id, not by the handle, which is
  // what lets duplicates share state.
  std::vector<int> jft_;
  std::map<int, std::string> opens_;
  std::map<int, size_t> pos_;
  int nextId_ = 1;
  std::vector<FindEntry> found_;
  size_t next_ = 0;
};

class ShellTest : public ::testing::Test {
 protected:
  // Runs the shell with `tail`, typing `typed`; an interactive run that
  // outlives its input stops there.
  int Run(std::string_view tail, std::vector<std::string> typed = {}) {
    // Replaces any lines left over from an earlier run in the same test.
    dos.lines.assign(typed.begin(), typed.end());
    try {
      return shell.Run(tail);
    } catch (const NoMoreInput&) {
      return -1;
    }
  }
  // Text after `from` in the transcript.
  bool InOrder(std::vector<std::string> parts) {
    // Each part is searched for after the end of the one before, so parts cannot overlap, but
    // other text may lie between them.
    size_t at = 0;
    for (const std::string& p : parts) {
      at = dos.out.find(p, at);
      if (at == std::string::npos) return false;
      at += p.size();
    }
    return true;
  }
  // Declared before shell, which keeps a reference to it, so it is built first and destroyed last.
  FakeDos dos;
  Shell shell{dos};
};

TEST_F(ShellTest, PromptVersionAndExit) {
  EXPECT_EQ(Run("", {"ver", "exit"}), 0);
  EXPECT_EQ(dos.out, "\r\nC:\\>ver\r\r\n\r\nMS-DOS Version 3.30\r\n\r\nC:\\>exit\r\r\n");
}

TEST_F(ShellTest, UnknownCommandsAndDrives) {
  // D: has no root in the fake, so the drive stays C: until "a:" succeeds.
  Run("", {"NOSUCH", "D:", "a:", "exit"});
  EXPECT_TRUE(InOrder({"Bad command or file name", "Invalid drive specification", "\r\nA:\\>"}));
  EXPECT_EQ(dos.drive, 0);
}

TEST_F(ShellTest, ProgramSearchOrderTailAndErrorLevel) {
  SetVar(dos.env, "PATH", "C:\\DOS");
  dos.dirs.insert("C:\\DOS");
  dos.AddFile("C:\\DOS\\FOO.COM", "");
  dos.AddFile("C:\\FOO.EXE", "");
  dos.AddFile("C:\\DOS\\BAR.EXE", "");
  dos.AddFile("C:\\DOS\\BAR.COM", "");
  dos.exitCodes["C:\\DOS\\BAR.COM"] = 3;
  Run("", {"foo a b", "bar/x", "if errorlevel 3 echo high", "if errorlevel 4 echo higher", "exit"});
  ASSERT_EQ(dos.execs.size(), 2u);
  EXPECT_EQ(dos.execs[0].path, "C:\\FOO.EXE");  // the current directory before PATH
  EXPECT_EQ(dos.execs[0].tail, " a b");
  EXPECT_EQ(dos.execs[1].path, "C:\\DOS\\BAR.COM");  // .COM before .EXE
  EXPECT_EQ(dos.execs[1].tail, "/x");
  EXPECT_EQ(shell.errorLevel(), 3);
  // The line ending tells output from typing: the echoed command ends in "high\r\r\n", so only
  // ECHO's own output can match "high\r\n".
  EXPECT_NE(dos.out.find("high\r\n"), std::string::npos);
  EXPECT_EQ(dos.out.find("higher\r\n"), std::string::npos);
}

TEST_F(ShellTest, RunThenExitReturnsTheExitCode) {
  dos.AddFile("C:\\TOOL.EXE", "");
  dos.exitCodes["C:\\TOOL.EXE"] = 7;
  EXPECT_EQ(Run(" /C TOOL /Q"), 7);
  ASSERT_EQ(dos.execs.size(), 1u);
  EXPECT_EQ(dos.execs[0].tail, " /Q");
}

TEST_F(ShellTest, DirListing) {
  dos.dirs.insert("C:\\DOS");
  dos.AddFile("C:\\AUTOEXEC.BAT", std::string(128, 'x'));
  Run(" /C DIR");
  // The count covers directories too: DOS and AUTOEXEC.BAT make 2 file(s).
  EXPECT_EQ(dos.out,
            " Volume in drive C has no label\r\n"
            " Directory of C:\\\r\n"
            "\r\n"
            "DOS          <DIR>     12-31-93   9:00a\r\n"
            "AUTOEXEC BAT       128 12-31-93  11:59p\r\n"
            "        2 file(s)   1048576 bytes free\r\n");
  dos.out.clear();
  dos.label = "WORK";
  Run(" /C DIR *.TXT");
  EXPECT_TRUE(InOrder({" Volume in drive C is WORK", "File not found\r\n"}));
}

TEST_F(ShellTest, DelAllAsksFirst) {
  dos.AddFile("C:\\A.TXT", "a");
  dos.AddFile("C:\\B.DOC", "b");
  // The "n" answers the question and leaves both files alone. The first *.txt then removes A.TXT
  // without asking, and the second finds nothing.
  Run("", {"del *.*", "n", "del *.txt", "del *.txt", "exit"});
  EXPECT_TRUE(InOrder({"All files in directory will be deleted!\r\nAre you sure (Y/N)?", "File not found"}));
  EXPECT_EQ(dos.files.count("C:\\B.DOC"), 1u);
  EXPECT_EQ(dos.files.count("C:\\A.TXT"), 0u);
  // A lone "." names the whole directory, so it asks just as *.* does.
  Run("", {"erase .", "y", "exit"});
  EXPECT_TRUE(dos.files.empty());
}

TEST_F(ShellTest, CopyWildcardsIntoADirectoryKeepsBytesAndDates) {
  dos.dirs.insert("C:\\SUB");
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once. The 0x1A near the front shows that a plain file copy does not stop at Ctrl-Z.
  std::string binary("\x00\x1A\xFF text that spans several reads", 33);
  dos.AddFile("C:\\ONE.TXT", binary);
  dos.AddFile("C:\\TWO.TXT", "second");
  dos.files["C:\\ONE.TXT"].date = 0x1234;
  Run(" /C COPY *.TXT SUB");
  EXPECT_TRUE(InOrder({"ONE.TXT", "TWO.TXT", "        2 file(s) copied\r\n"}));
  EXPECT_EQ(dos.files["C:\\SUB\\ONE.TXT"].data, binary);
  EXPECT_EQ(dos.files["C:\\SUB\\ONE.TXT"].date, 0x1234);
  EXPECT_EQ(dos.files["C:\\SUB\\TWO.TXT"].data, "second");

  dos.out.clear();
  // The current directory is C:\, so source and target come out as the same full path.
  Run(" /C COPY ONE.TXT C:\\");
  EXPECT_EQ(dos.out, "File cannot be copied onto itself\r\n        0 file(s) copied\r\n");
  dos.out.clear();
  Run(" /C COPY ONE.TXT NEW.BIN");
  EXPECT_EQ(dos.out, "        1 file(s) copied\r\n");
  EXPECT_EQ(dos.files["C:\\NEW.BIN"].data, binary);
}

TEST_F(ShellTest, DirectoryCommands) {
  Run("", {"md sub", "md sub", "cd sub", "cd", "cd ..", "cd nowhere", "rd sub", "rd sub", "exit"});
  EXPECT_TRUE(InOrder({"Unable to create directory", "C:\\SUB>cd\r\r\nC:\\SUB\r\n", "Invalid directory",
                       "Invalid path, not directory,\r\nor directory not empty"}));
  EXPECT_FALSE(dos.dirs.count("C:\\SUB"));
}

TEST_F(ShellTest, RenAndType) {
  dos.AddFile("C:\\A.TXT", "hello\r\n\x1Aignored");
  dos.AddFile("C:\\B.TXT", "b");
  // After the first REN both files end in .BAK, so renaming A.BAK to B.BAK runs into an existing
  // name.
  Run("", {"ren *.txt *.bak", "type a.bak", "ren a.bak b.bak", "ren x", "exit"});
  EXPECT_TRUE(dos.files.count("C:\\A.BAK") && dos.files.count("C:\\B.BAK"));
  EXPECT_TRUE(InOrder({"hello\r\n\r\nC:\\>", "Duplicate file name or File not found",
                       "Invalid number of parameters"}));
  EXPECT_EQ(dos.out.find("ignored"), std::string::npos);
}

TEST_F(ShellTest, SetPathPromptAndEnvironmentSpace) {
  // X=12345 and PROMPT=$n$g take 8 + 12 bytes with their zeros. LONG needs 37 more, and
  // PATH=C:\DOS 12 more, which fills all 32 and leaves no room for the block's closing zero.
  dos.envCapacity = 32;
  Run("", {"path", "set X=12345", "prompt $n$g", "set", "set LONG=0123456789012345678901234567890",
           "path c:\\dos", "exit"});
  EXPECT_TRUE(InOrder({"No Path", "\r\nC>", "X=12345\r\nPROMPT=$n$g\r\n", "Out of environment space",
                       "Out of environment space"}));
  EXPECT_FALSE(GetVar(dos.env, "LONG"));
  EXPECT_EQ(GetVar(dos.env, "X"), "12345");
}

TEST_F(ShellTest, BatchParametersCallGotoAndEchoOff) {
  SetVar(dos.env, "GREETING", "hi");
  dos.AddFile("C:\\T.BAT",
              "@ECHO OFF\r\nECHO %1-%2 %GREETING%\r\nIF \"%1\"==\"\" GOTO END\r\nCALL SUB x\r\n"
              "SHIFT\r\nECHO shifted %1\r\n:END\r\nECHO done\r\n");
  dos.AddFile("C:\\SUB.BAT", "ECHO in sub %1\r\n");
  // %1 is a until SHIFT moves b into its place. SUB sees its own %1, x, and because of CALL
  // control comes back to the SHIFT line.
  Run(" /C T.BAT a b");
  EXPECT_TRUE(InOrder({"a-b hi\r\n", "in sub x\r\n", "shifted b\r\n", "done\r\n"}));
  EXPECT_EQ(dos.out.find("C:\\>"), std::string::npos);  // nothing echoed
  EXPECT_TRUE(shell.echoOn());  // back on when the batch ends

  dos.out.clear();
  // Without arguments %1 and %2 are empty, so the comparison holds and GOTO skips the CALL and the
  // SHIFT.
  Run(" /C T");
  EXPECT_EQ(dos.out, "- hi\r\ndone\r\n");
}

TEST_F(ShellTest, BatchEchoesCommandsAndChainsWithoutReturning) {
  dos.AddFile("C:\\A.BAT", "echo one\r\nB\r\necho never\r\n");
  dos.AddFile("C:\\B.BAT", "@echo two\r\n");
  Run(" /C A");
  // Starting B without CALL replaces A, so A's last line never runs. The @ keeps B's line from
  // being echoed.
  EXPECT_EQ(dos.out, "\r\nC:\\>echo one\r\none\r\n\r\nC:\\>B\r\ntwo\r\n");
}

TEST_F(ShellTest, EndlessBatchLoopIsStopped) {
  dos.AddFile("C:\\LOOP.BAT", "@echo off\r\n:top\r\ngoto top\r\n");
  dos.AddFile("C:\\MISS.BAT", "goto nowhere\r\necho after\r\n");
  // The loop ends only through kBatchLineLimit. The same shell then runs MISS, so the spent limit
  // must not carry over.
  Run(" /C LOOP");
  EXPECT_EQ(dos.out, "Batch file loop limit\r\n");
  dos.out.clear();
  Run(" /C MISS");
  EXPECT_TRUE(InOrder({"Label not found"}));
  EXPECT_EQ(dos.out.find("after"), std::string::npos);
}

TEST_F(ShellTest, CtrlCGivesANewPromptAndEndsTheBatchItBrokeInto) {
  dos.AddFile("C:\\BIG.TXT", "BIG DATA\r\n");
  dos.AddFile("C:\\B.BAT", "@echo one\r\n@type big.txt\r\n@echo two\r\n");
  // The first five-byte read gives "BIG D", so the break falls inside TYPE, in the middle of the
  // batch.
  dos.breakOnText = "B";  // TYPE writes what each read gives
  // The x is no answer, so the question is asked again; y then ends the batch.
  dos.keys = {'x', 'y'};
  EXPECT_EQ(Run(" /P /D", {"^C", "b", "echo after"}), -1);
  EXPECT_TRUE(InOrder({"C:\\>^C\r\n", "C:\\>b", "one", "^C\r\n", "Terminate batch job (Y/N)? \r\n",
                       "Terminate batch job (Y/N)? Y\r\n", "C:\\>echo after", "after"}))
      << testing::PrintToString(dos.out);
  EXPECT_EQ(dos.out.find("two"), std::string::npos);
  // One for the Ctrl-C at the prompt and one for the broken TYPE.
  EXPECT_EQ(dos.abandons, 2);
  // N: the batch goes on with its next line.
  dos.out.clear();
  dos.breakOnText = "B";
  dos.keys = {'n'};
  Run(" /P /D", {"b"});
  EXPECT_TRUE(InOrder({"one", "^C\r\n", "Terminate batch job (Y/N)? N\r\n", "two"})) << testing::PrintToString(dos.out);
  // COMMAND /C broken off ends like the command would, without escaping.
  dos.out.clear();
  dos.breakOnText = "B";  // TYPE writes what each read gives
  EXPECT_EQ(Run(" /C type big.txt"), 0);
}

TEST_F(ShellTest, ParameterErrorsInTheWordsOfTheVersion) {
  struct Case {
    uint16_t version;
    const char* typed;
    const char* said;
  } cases[] = {
      {0x031E, "del", "Invalid number of parameters"},
      {0x031E, "cd a b", "Invalid number of parameters"},
      {0x0500, "del", "Required parameter missing"},
      {0x0500, "ren a", "Required parameter missing"},
      {0x0500, "type", "Required parameter missing"},
      {0x0500, "cd a b", "Too many parameters - b"},
      {0x0500, "md x y z", "Too many parameters - y"},
      {0x0500, "copy a b c", "Too many parameters - c"},
  };
  // One shell sees the version change from 3.30 to 5.00, so it must not keep the first answer. The
  // newer wording names the first surplus argument: y for "md x y z".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dos.version = c.version;
    dos.out.clear();
    Run(" /C " + std::string(c.typed));
    EXPECT_TRUE(InOrder({c.said})) << testing::PrintToString(dos.out);
  }
}

TEST_F(ShellTest, PermanentShellRunsAutoexecAndIgnoresExit) {
  dos.AddFile("C:\\AUTOEXEC.BAT", "@echo booted\r\n");
  dos.drDos = true;
  EXPECT_EQ(Run(" /P", {"exit", "ver"}), -1);  // still prompting when input ran out
  // The DR DOS flag decides the VER text even though the version word still says 3.30.
  EXPECT_TRUE(InOrder({"booted\r\n", "C:\\>exit", "C:\\>ver", "DR DOS Release 3.41"}));
  EXPECT_EQ(GetVar(dos.env, "OS"), "DRDOS");
  EXPECT_GE(dos.envCapacity, kMinMasterEnvironment);
}

TEST_F(ShellTest, PermanentShellWithSlashDLeavesAutoexecAlone) {
  dos.AddFile("C:\\AUTOEXEC.BAT", "@echo booted\r\n");
  Run(" /P /D /C ver");
  EXPECT_EQ(dos.out.find("booted"), std::string::npos);
}

TEST_F(ShellTest, OutputRedirection) {
  Run("", {"echo hello > out.txt", "echo more>>OUT.TXT", "type out.txt", "exit"});
  // The blank before > belongs to the echoed text, hence "hello " with a trailing blank; >>
  // follows "more" directly, so none is added there.
  EXPECT_EQ(dos.files["C:\\OUT.TXT"].data, "hello \r\nmore\r\n");
  EXPECT_TRUE(InOrder({"type out.txt\r\r\nhello \r\nmore\r\n"}));
  EXPECT_EQ(dos.out.find("\r\nhello \r\n\r\nC:\\>echo more"), std::string::npos);
}

TEST_F(ShellTest, EchoAndPause) {
  // PAUSE takes its answer from ReadKey, which gives a blank when keys is empty, so it uses up
  // none of the typed lines.
  Run("", {"echo", "echo off", "echo", "echo on", "echo.", "pause", "exit"});
  EXPECT_TRUE(InOrder({"ECHO is on", "ECHO is off", "echo.\r\r\n\r\n", "Press any key to continue . . .\r\n"}));
}

TEST_F(ShellTest, CopyFromConsoleStopsAtCtrlZ) {
  // The fake knows no devices: CON is a file here, so only the name tells
  // the shell to read it as a device, up to the Ctrl-Z.
  dos.AddFile("C:\\CON", "@echo off\r\necho hi\r\n\x1A\r\nnot this\r\n");
  Run(" /C COPY CON X.BAT");
  EXPECT_EQ(dos.out, "        1 file(s) copied\r\n");
  EXPECT_EQ(dos.files["C:\\X.BAT"].data, "@echo off\r\necho hi\r\n");
  dos.out.clear();
  // With no target the copy goes to the same name in the current directory, which is the source
  // itself.
  Run(" /C COPY CON");
  EXPECT_TRUE(InOrder({"File cannot be copied onto itself", "0 file(s) copied"}));
}

TEST_F(ShellTest, PromptAfterClsHasNoBlankLineAbove) {
  Run("", {"cls", "cd", "exit"});
  // Only the first prompt after CLS lacks the blank line; the one after CD has it again.
  EXPECT_TRUE(InOrder({"<CLS>C:\\>cd\r\r\nC:\\\r\n\r\nC:\\>exit"}));
}

TEST_F(ShellTest, PathSemicolonClearsAndEqualsSets) {
  Run("", {"path c:\\dos", "path ;", "path", "path=a:\\", "exit"});
  EXPECT_TRUE(InOrder({"No Path"}));
  EXPECT_EQ(GetVar(dos.env, "PATH"), "A:\\");
}

TEST_F(ShellTest, WideDirectoryFillsFiveCellsWithoutPaddingTheLast) {
  for (const char* n : {"A", "B", "C", "D", "E", "F"}) dos.AddFile(std::string("C:\\") + n + ".TXT", "");
  Run(" /C DIR /W");
  // A cell is 12 characters and 4 blanks. Five full cells would come to 80 columns, so the fifth
  // is left at 12 and the row ends at 76; F is not fifth and keeps its blanks.
  EXPECT_TRUE(InOrder({"\r\nA        TXT    B        TXT    C        TXT    D        TXT    E        TXT\r\n"
                       "F        TXT    \r\n        6 file(s)"}));
}

TEST_F(ShellTest, DiskErrorAnsweredAbortOrFail) {
  // A: exists, so selecting it works and only FreeSpace reports the disk error.
  dos.notReady[0] = true;  // Abort: back on C:, nothing more said
  Run("", {"a:", "exit"});
  EXPECT_EQ(dos.drive, 2);
  EXPECT_EQ(dos.out, "\r\nC:\\>a:\r\r\n\r\nC:\\>exit\r\r\n");
  EXPECT_FALSE(dos.aborted);

  dos.notReady[0] = false;  // Fail: on A:, which cannot be used
  dos.out.clear();
  Run("", {"a:", "c:", "exit"});
  EXPECT_TRUE(InOrder({"Current drive is no longer valid>c:", "\r\nC:\\>exit"}));

  // Abort inside a batch file ends the batch file.
  dos.notReady[0] = true;
  dos.AddFile("C:\\T.BAT", "@dir a:\r\n@echo after\r\n");
  dos.out.clear();
  Run(" /C T");
  // Neither DIR's heading nor "after" may appear, so the disk has to be tried before anything is
  // printed.
  EXPECT_EQ(dos.out, "");
}

}  // namespace
}  // namespace cmd
