/*
 * Drives FileSystem the way a DOS program would: a test loads a register set, calls Int21, Int25
 * or Int26 directly and checks the carry flag, AX, emulated memory and the host directory behind
 * the drive. The fixture maps a temporary directory as C:, and its helpers put path strings and
 * data at fixed offsets of one segment before each call. Emulated memory, DosState and the
 * recording tables outlive the FileSystem object, so a test can rebuild that object to play a
 * second run over the same host tree. Disk faults go through a handler installed on vector 24h,
 * and its answer decides how the interrupted call ends.
 */
#include "pc/dos/file_system.h"
#include "testkit/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

namespace pc::dos {
namespace {
namespace fs = std::filesystem;

// Records what the file system pushes into the kernel's tables.
class FakeTables : public KernelTables {
 public:
  // FarPtr takes the offset first, so this is 0070:0026. The disk-error test derives the expected
  // BP:SI from these two numbers.
  FarPtr ListOfLists() const override { return FarPtr{0x0026, 0x0070}; }
  uint16_t FirstMcb() const override { return 0x0100; }
  int SftCount() const override { return 30; }
  FarPtr SftEntry(int) const override { return {}; }
  // Keeps the last state written for an entry, and ClearSftEntry erases it, so a count of 0 means
  // the entry is free again.
  void WriteSftEntry(int index, const SftInfo& info) override { sft[index] = info; }
  void ClearSftEntry(int index) override { sft.erase(index); }
  int LastDrive() const override { return 5; }
  void SetCurrentDirectory(int drive, std::string_view path) override { cds[drive] = std::string(path); }
  // The parameter hides the map of the same name, hence the explicit this.
  void SetDriveValid(int drive, bool valid) override { this->valid[drive] = valid; }
  std::map<int, SftInfo> sft;
  std::map<int, std::string> cds;
  std::map<int, bool> valid;
};

constexpr uint16_t kPsp = 0x1000;
constexpr uint16_t kData = 0x2000;  // strings and buffers
// The first string has 0x100 bytes before the second, and Call writes the second one last, so a
// longer path would lose its tail. The longest path used here is 142 characters plus the NUL.
constexpr uint16_t kStrOff = 0x0000, kStr2Off = 0x0100, kBufOff = 0x1000;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = dir_.path();
    root_ = top_ / "C";
    fs::create_directories(root_);
    MakeFs();
  }
  // The FileSystem goes first, while its host tree still exists. Owner permissions are then added
  // back, since a directory without them could not be emptied. Errors land in ec, so a failed
  // cleanup does not throw out of the teardown.
  void TearDown() override {
    files_.reset();
    std::error_code ec;
    for (auto& p : fs::recursive_directory_iterator(top_, ec)) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(top_, ec);
  }
  void MakeFs() {
    // Assigning the new object alone would build it while the old one still lives. Resetting first
    // ends the old run before the next begins, which the tests that call MakeFs a second time
    // depend on.
    files_.reset();
    files_ = std::make_unique<FileSystem>(mem_, cpu_, clock_, state_, &tables_);
    std::string err;
    ASSERT_TRUE(files_->MapDrive('C', root_, false, &err)) << err;
    // Drives count from 0 here, so 2 is C:.
    state_.currentDrive = 2;
    state_.currentPsp = kPsp;
    // PSP:0080, where DOS puts the default transfer area of a program.
    state_.dta = FarPtr{0x80, kPsp};
    files_->InitProcessHandles(kPsp);
    files_->conOut = [this](uint8_t c) { con_ += char(c); };
    files_->prnOut = [this](uint8_t c) { prn_ += char(c); };
  }
  // Writes straight to the host, past DOS: no handle, no directory slot and no disk-error check is
  // involved. Missing parent directories are made, and an existing file is replaced.
  void Touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // INT 21h with DS:DX -> `path` (and ES:DI -> `path2`).
  Regs Call(uint8_t ah, uint8_t al, const std::string& path = "", uint16_t cx = 0,
            const std::string& path2 = "") {
    // The extra byte copies the terminating NUL that DOS strings need. Both strings are rewritten
    // on each call, so an omitted path leaves an empty string rather than the previous one.
    mem_.WriteFar(kData, kStrOff, path.c_str(), path.size() + 1);
    mem_.WriteFar(kData, kStr2Off, path2.c_str(), path2.size() + 1);
    Regs r;
    r.SetAh(ah);
    r.SetAl(al);
    r.SetCx(cx);
    r.ds = kData;
    // kStrOff is 0, so DL is 0 as well. Functions that take a drive in DL, such as 36h and 47h,
    // therefore get the default drive when called through here.
    r.SetDx(kStrOff);
    r.es = kData;
    r.SetDi(kStr2Off);
    EXPECT_TRUE(files_->Int21(r));
    return r;
  }
  // For calls that take a handle in BX. Memory is left alone, so the caller fills the buffer
  // first. For a seek, CX:DX is the offset and the default DX would be wrong.
  Regs Handle(uint8_t ah, uint8_t al, uint16_t bx, uint16_t cx = 0, uint16_t dx = kBufOff) {
    Regs r;
    r.SetAh(ah);
    r.SetAl(al);
    r.SetBx(bx);
    r.SetCx(cx);
    r.SetDx(dx);
    r.ds = kData;
    EXPECT_TRUE(files_->Int21(r));
    return r;
  }
  // Expects success. On failure the value returned is the error code, not a handle.
  uint16_t Open(const std::string& path, uint8_t mode = 0) {
    Regs r = Call(0x3D, mode, path);
    EXPECT_FALSE(r.Cf()) << path << " error " << r.Ax();
    return r.Ax();
  }
  // Returns the count DOS reports, which may be less than asked. Empty data gives CX = 0, which
  // truncates or extends the file at the current position instead of writing.
  uint16_t Write(uint16_t h, const std::string& data) {
    mem_.WriteFar(kData, kBufOff, data.data(), data.size());
    Regs r = Handle(0x40, 0, h, uint16_t(data.size()));
    EXPECT_FALSE(r.Cf());
    return r.Ax();
  }
  // Sizes the result by AX, so a short read at the end of a file gives a shorter string. The
  // buffer is the one Write uses.
  std::string Read(uint16_t h, uint16_t n) {
    Regs r = Handle(0x3F, 0, h, n);
    EXPECT_FALSE(r.Cf());
    std::string s(r.Ax(), '\0');
    mem_.ReadFar(kData, kBufOff, s.data(), s.size());
    return s;
  }
  // Names a find returns, in order.
  std::vector<std::string> Find(const std::string& pattern, uint16_t attr) {
    std::vector<std::string> names;
    Regs r = Call(0x4E, 0, pattern, attr);
    // The limit ends the loop if a search never reports its end. The name is a NUL-terminated
    // field of 13 bytes at offset 1Eh of the DTA. Each 4Fh goes through Call, which overwrites the
    // pattern with an empty string, so the search has to continue from its own saved state.
    for (int i = 0; i < 1000 && !r.Cf(); ++i) {
      char name[13];
      mem_.ReadFar(state_.dta.seg, uint16_t(state_.dta.off + 0x1E), name, 13);
      names.emplace_back(name);
      r = Call(0x4F, 0);
    }
    // An empty result must end with the same error, so a pattern in a missing directory fails
    // here. Such cases are checked with Call directly.
    EXPECT_EQ(r.Ax(), kErrNoMoreFiles);
    return names;
  }
  // Drops the order and any repeated name. Use Find or a multiset where either matters.
  std::set<std::string> FindSet(const std::string& pattern, uint16_t attr) {
    auto v = Find(pattern, attr);
    return {v.begin(), v.end()};
  }
  // Places a stub at 0050:0000 that runs fn and points vector 24h at it. The handler changes the
  // registers it is given: AL on return is the answer (0 ignore, 1 retry, 2 abort, 3 fail).
  void InstallInt24(std::function<void(Regs&)> fn) {
    FarPtr at = cpu_.InstallStub(FarPtr{0x0000, 0x0050}, std::move(fn), cpu_.NewOwner());
    cpu_.SetVector(0x24, at);
  }

  // Members are built in the order declared. Cpu takes mem_ and clock_, and the FileSystem made in
  // MakeFs refers to all of these, so they have to come before their users.
  Memory mem_{640, 0};
  Clock clock_;
  Cpu cpu_{mem_, clock_, CpuType::k80286};
  DosState state_;
  FakeTables tables_;
  std::unique_ptr<FileSystem> files_;
  ::testkit::TempDir dir_{"fs"};
  fs::path top_, root_;
  std::string con_, prn_;
};

TEST_F(FileSystemTest, PathsStayInsideTheDrive) {
  Touch(top_ / "SECRET.TXT");
  Touch(top_ / "OUTDIR" / "X.TXT");
  Touch(root_ / "IN" / "INSIDE.TXT");
  fs::create_symlink(top_ / "SECRET.TXT", root_ / "OUTFILE.TXT");
  fs::create_directory_symlink(top_ / "OUTDIR", root_ / "OUTDIR");
  fs::create_symlink(root_ / "IN" / "INSIDE.TXT", root_ / "LINKIN.TXT");
  // Going up from the root stays at the root, so ..\..\SECRET.TXT is looked up as C:\SECRET.TXT,
  // which does not exist. An outside link gives "file not found" as the last part of a path and
  // "path not found" as a directory in it. Links that stay inside the drive work.
  struct { const char* path; uint16_t error; } cases[] = {
      {"..\\..\\SECRET.TXT", kErrFileNotFound},
      {"C:..\\SECRET.TXT", kErrFileNotFound},
      {"\\..\\..\\..\\OUTDIR\\X.TXT", kErrPathNotFound},
      {"OUTFILE.TXT", kErrFileNotFound},
      {"OUTDIR\\X.TXT", kErrPathNotFound},
      {"*.TXT", kErrFileNotFound},
      {"IN?\\INSIDE.TXT", kErrPathNotFound},
      {"Q:\\X.TXT", kErrInvalidDrive},
      {"LINKIN.TXT", kErrNone},
      {"\\IN\\..\\..\\IN\\INSIDE.TXT", kErrNone},
      {"\\IN\\NUL", kErrNone},
  };
  for (const auto& c : cases) {
    Regs r = Call(0x3D, 0, c.path);
    // AX holds a handle after a successful open, so success is mapped to 0 before comparing with
    // the error codes.
    EXPECT_EQ(r.Cf() ? r.Ax() : 0, c.error) << c.path;
    if (!r.Cf()) Handle(0x3E, 0, r.Ax());
  }
  // 1 + 40 + 1 + 100 = 142 characters, more than a DOS path may have.
  std::string longPath = "\\" + std::string(40, 'A') + "\\" + std::string(100, 'B');
  EXPECT_EQ(Call(0x3D, 0, longPath).Ax(), kErrPathNotFound);
  // Searches hide the two outside links just as opens do.
  EXPECT_EQ(FindSet("*.*", 0x10), (std::set<std::string>{"IN", "LINKIN.TXT"}));
}

TEST_F(FileSystemTest, ShowsOnly83NamesAndLooksThemUpCaseInsensitively) {
  Touch(root_ / "readme.txt", "hello");
  Touch(root_ / "LongFileName.txt");
  Touch(root_ / ".profile");
  Touch(root_ / "Mixed.Bat");
  // 16h asks for directories, hidden and system files too, so the missing names are not merely
  // hidden by their attributes.
  EXPECT_EQ(FindSet("*.*", 0x16), (std::set<std::string>{"README.TXT", "MIXED.BAT"}));
  uint16_t h = Open("ReadMe.TXT");
  EXPECT_EQ(Read(h, 100), "hello");
  // A long host name gets no shortened alias; it cannot be reached at all.
  EXPECT_EQ(Call(0x3D, 0, "LONGFILE.TXT").Ax(), kErrFileNotFound);
  EXPECT_EQ(Call(0x3D, 0, ".PROFILE").Ax(), kErrFileNotFound);
  // A created file takes the DOS name on the host.
  Regs r = Call(0x3C, 0, "new.dat");
  ASSERT_FALSE(r.Cf());
  // The host name is upper case although the program asked for new.dat, which matters on a
  // case-sensitive host.
  EXPECT_TRUE(fs::exists(root_ / "NEW.DAT"));
}

TEST_F(FileSystemTest, HostReadOnlyFilesShowAndActReadOnly) {
  Touch(root_ / "RO.TXT", "data");
  fs::permissions(root_ / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
  Regs r = Call(0x43, 0, "RO.TXT");
  ASSERT_FALSE(r.Cf());
  EXPECT_EQ(r.Cx() & 0x01, 0x01);
  // Modes 1 and 2 both need write access, so they fail while mode 0 still opens the file further
  // down.
  EXPECT_EQ(Call(0x3D, 1, "RO.TXT").Ax(), kErrAccessDenied);
  EXPECT_EQ(Call(0x3D, 2, "RO.TXT").Ax(), kErrAccessDenied);
  EXPECT_EQ(Call(0x3C, 0, "RO.TXT").Ax(), kErrAccessDenied);
  EXPECT_EQ(Call(0x41, 0, "RO.TXT").Ax(), kErrAccessDenied);
  EXPECT_EQ(Read(Open("RO.TXT"), 10), "data");
  // 20h is the archive bit alone. Leaving bit 0 out is what gives the host file its owner write
  // permission back.
  ASSERT_FALSE(Call(0x43, 1, "RO.TXT", 0x20).Cf());  // clear read-only
  EXPECT_NE(fs::status(root_ / "RO.TXT").permissions() & fs::perms::owner_write, fs::perms::none);
  Handle(0x3E, 0, Open("RO.TXT", 2));
  EXPECT_FALSE(Call(0x41, 0, "RO.TXT").Cf());
  EXPECT_FALSE(fs::exists(root_ / "RO.TXT"));
}

TEST_F(FileSystemTest, FindMatchesAttributesAsDos) {
  Touch(root_ / "SUB" / "PLAIN.TXT");
  Touch(root_ / "SUB" / "HID.TXT");
  Touch(root_ / "SUB" / "SYS.TXT");
  Touch(root_ / "SUB" / "EMPTY.TXT", "");
  fs::create_directory(root_ / "SUB" / "DIR");
  ASSERT_FALSE(Call(0x43, 1, "SUB\\HID.TXT", 0x02).Cf());
  ASSERT_FALSE(Call(0x43, 1, "SUB\\SYS.TXT", 0x04).Cf());
  using S = std::set<std::string>;
  // Hidden, system and directory bits widen a search: plain files still match, and an entry with
  // one of these attributes needs its bit set in the request. With 02h, HID.TXT joins the plain
  // files but SYS.TXT does not. 08h alone asks for just a volume label.
  struct { uint16_t attr; S names; } cases[] = {
      {0x00, S{"PLAIN.TXT", "EMPTY.TXT"}},
      {0x02, S{"PLAIN.TXT", "EMPTY.TXT", "HID.TXT"}},
      {0x04, S{"PLAIN.TXT", "EMPTY.TXT", "SYS.TXT"}},
      {0x10, S{".", "..", "DIR", "PLAIN.TXT", "EMPTY.TXT"}},
      {0x1F, S{".", "..", "DIR", "PLAIN.TXT", "EMPTY.TXT", "HID.TXT", "SYS.TXT"}},
      {0x08, S{}},  // host drives carry no volume label
  };
  for (const auto& c : cases) EXPECT_EQ(FindSet("SUB\\*.*", c.attr), c.names) << "attr " << c.attr;
  // The entry fields after the reserved part.
  ASSERT_FALSE(Call(0x4E, 0, "SUB\\DIR", 0x10).Cf());
  EXPECT_EQ(mem_.Read8(state_.dta.seg, uint16_t(state_.dta.off + 0x15)), 0x10);
  ASSERT_FALSE(Call(0x4E, 0, "SUB\\PLAIN.TXT", 0).Cf());
  EXPECT_EQ(mem_.Read32(state_.dta.seg, uint16_t(state_.dta.off + 0x1A)), 1u);
  // The archive bit is reported although the search asked for attribute 0, since it does not take
  // part in the matching.
  EXPECT_EQ(mem_.Read8(state_.dta.seg, uint16_t(state_.dta.off + 0x15)), 0x20);
  // A missing directory and a directory without a match give different errors.
  EXPECT_EQ(Call(0x4E, 0, "NOSUCH\\*.*", 0).Ax(), kErrPathNotFound);
  EXPECT_EQ(Call(0x4E, 0, "SUB\\*.XYZ", 0).Ax(), kErrNoMoreFiles);
}

TEST_F(FileSystemTest, SearchesWithDifferentDtasRunSideBySideAndSurviveDeletes) {
  for (const char* n : {"A1", "A2", "A3"}) Touch(root_ / "A" / n);
  for (const char* n : {"B1", "B2"}) Touch(root_ / "B" / n);
  // Both areas lie above the two strings that Call rewrites. The name field ends at 2Bh, so 0x100
  // bytes between them leave no overlap.
  const FarPtr dtaA{0x0200, kData}, dtaB{0x0300, kData};
  auto name = [&](FarPtr dta) {
    char s[13];
    mem_.ReadFar(dta.seg, uint16_t(dta.off + 0x1E), s, 13);
    return std::string(s);
  };
  // A multiset, so that an entry returned twice is noticed as well as one left out.
  std::multiset<std::string> seen;
  state_.dta = dtaA;
  ASSERT_FALSE(Call(0x4E, 0, "A\\*.*", 0).Cf());
  seen.insert(name(dtaA));
  state_.dta = dtaB;
  ASSERT_FALSE(Call(0x4E, 0, "B\\*.*", 0).Cf());
  seen.insert(name(dtaB));
  // A remove-files walk: delete each entry right after finding it.
  ASSERT_FALSE(Call(0x41, 0, "B\\" + name(dtaB)).Cf());
  // Three names in A and two in B are done by the third turn: A2 and B2, then A3 and the end of B,
  // then the end of A. B is asked once more after its end and must fail again.
  for (int i = 0; i < 10; ++i) {
    state_.dta = dtaA;
    Regs ra = Call(0x4F, 0);
    if (!ra.Cf()) seen.insert(name(dtaA));
    state_.dta = dtaB;
    Regs rb = Call(0x4F, 0);
    if (!rb.Cf()) {
      seen.insert(name(dtaB));
      ASSERT_FALSE(Call(0x41, 0, "B\\" + name(dtaB)).Cf());
    }
    if (ra.Cf() && rb.Cf()) break;
  }
  EXPECT_EQ(seen, (std::multiset<std::string>{"A1", "A2", "A3", "B1", "B2"}));
}

TEST_F(FileSystemTest, HandlesReadWriteSeekAndErrors) {
  uint16_t h = Call(0x3C, 0, "F.BIN").Ax();
  EXPECT_EQ(h, 5);  // 0-4 are the standard devices
  EXPECT_EQ(Write(h, "0123456789"), 10);
  Regs r = Handle(0x42, 0, h, 0, 4);  // seek to 4
  EXPECT_EQ(r.Ax(), 4);
  EXPECT_EQ(Read(h, 3), "456");
  // FFFF:FFFE is -2 as a 32-bit offset, and from the end of 10 bytes that gives 8.
  r = Handle(0x42, 2, h, 0xFFFF, 0xFFFE);  // end - 2
  EXPECT_EQ(r.Ax(), 8);
  EXPECT_EQ(r.Dx(), 0);
  EXPECT_EQ(Write(h, ""), 0);  // CX = 0 cuts the file at the position
  EXPECT_EQ(fs::file_size(root_ / "F.BIN"), 8u);
  // The file is handle 5 but system entry 3: the five standard handles share three device entries,
  // 0 to 2.
  EXPECT_EQ(tables_.sft.at(3).size, 8u);  // mirrored into the kernel SFT
  // Duplicates share the position; closing one leaves the other working.
  uint16_t d = Handle(0x45, 0, h).Ax();
  // The seek uses h and the read after it uses d. Reading "12" shows that d moved to offset 1 too.
  Handle(0x42, 0, h, 0, 1);
  ASSERT_FALSE(Handle(0x3E, 0, h).Cf());
  EXPECT_EQ(Read(d, 2), "12");
  EXPECT_EQ(Handle(0x3F, 0, h, 1).Ax(), kErrInvalidHandle);
  EXPECT_EQ(Handle(0x3E, 0, h).Ax(), kErrInvalidHandle);
  // 19 is the last slot of the 20-entry handle table and unused; 200 lies beyond the table. Both
  // must give the same error.
  EXPECT_EQ(Handle(0x3E, 0, 19).Ax(), kErrInvalidHandle);
  EXPECT_EQ(Handle(0x3E, 0, 200).Ax(), kErrInvalidHandle);
  // The position is 3 after the two bytes read from offset 1, so this empty write cuts the file to
  // 3 bytes.
  EXPECT_EQ(Handle(0x40, 0, d, 0).Ax(), 0);
  uint16_t ro = Open("F.BIN", 0);
  // The open mode decides here, as the file itself is writable.
  EXPECT_EQ(Handle(0x40, 0, ro, 1).Ax(), kErrAccessDenied);
  EXPECT_EQ(Call(0x3D, 3, "F.BIN").Ax(), kErrInvalidAccess);
  EXPECT_EQ(Handle(0x42, 3, ro).Ax(), kErrInvalidFunction);
  Regs info = Handle(0x44, 0, ro);
  // Bit 6 set means not written so far, and the low bits are the drive, 2 for C:.
  EXPECT_EQ(info.Dx(), 0x40 | 2);  // a file on C:, not written
  // Bit 7 marks a device rather than a file.
  EXPECT_EQ(Handle(0x44, 0, 1).Dx() & 0x80, 0x80);
  // Closing every handle of the process empties its kernel SFT entries.
  files_->CloseAllFor(kPsp);
  EXPECT_EQ(tables_.sft.count(3), 0u);
  EXPECT_EQ(tables_.sft.count(4), 0u);
}

TEST_F(FileSystemTest, TooManyOpenFiles) {
  // The sixth open fails on the system-wide table: the process has used 10 of its 20 handles by
  // then.
  files_->SetMaxFiles(8);  // 3 device entries + 5
  Touch(root_ / "X");
  for (int i = 0; i < 5; ++i) Open("X");
  EXPECT_EQ(Call(0x3D, 0, "X").Ax(), kErrTooManyOpenFiles);
  // The JFT runs out first when FILES= is larger: 20 handles, 5 in use.
  files_->SetMaxFiles(40);
  // 5 standard handles, 5 files from before and these 10 fill all 20 slots, while FILES=40 still
  // has entries left.
  for (int i = 0; i < 10; ++i) Open("X");
  EXPECT_EQ(Call(0x3D, 0, "X").Ax(), kErrTooManyOpenFiles);
  // A duplicate needs no new system entry, but it does need a free handle slot.
  EXPECT_EQ(Handle(0x45, 0, 5).Ax(), kErrTooManyOpenFiles);
}

TEST_F(FileSystemTest, DevicesGoToTheirCallbacks) {
  // Hands out one scripted key per call, then -1 for "no key". The lambda is mutable because it
  // eats its own queue.
  files_->conIn = [q = std::string("ab\bc\r")]() mutable {
    if (q.empty()) return -1;
    int c = uint8_t(q[0]);
    q.erase(0, 1);
    return c;
  };
  Write(1, "hi");
  Write(4, "P");
  // The directory does not exist and the name has an extension, yet it is still the printer: a
  // device name wins over both.
  uint16_t lpt = Call(0x3D, 1, "\\ANY\\LPT1.DOC").Ax();
  Write(lpt, "Q");
  Write(Call(0x3C, 0, "NUL").Ax(), "lost");
  EXPECT_EQ(prn_, "PQ");
  // The backspace removes the b, so the finished line is "ac" plus CR LF. The first read takes two
  // of the four bytes and the next one gets the rest without new keys.
  EXPECT_EQ(Read(0, 2), "ac");  // cooked line, given out over several reads
  EXPECT_EQ(Read(0, 10), "\r\n");
  EXPECT_EQ(con_.substr(0, 2), "hi");
  EXPECT_NE(con_.find("ab\b \bc\r\n"), std::string::npos);  // echoed with editing
  // Ctrl-Z stays in the line, shown as ^Z; a rubbed-out control key takes two cells.
  files_->conIn = [q = std::string("x\x01\b\x1Ay\r")]() mutable {
    if (q.empty()) return -1;
    int c = uint8_t(q[0]);
    q.erase(0, 1);
    return c;
  };
  con_.clear();
  EXPECT_EQ(Read(0, 10), "x\x1Ay\r\n");
  EXPECT_EQ(con_, "x^A\b \b\b \b^Zy\r\n");
  // Handle 1 redirected to a file.
  uint16_t f = Call(0x3C, 0, "OUT.TXT").Ax();
  // 46h makes the handle in CX refer to the same open file as the one in BX, so handle 1 now
  // writes to OUT.TXT.
  ASSERT_FALSE(Handle(0x46, 0, f, 1).Cf());
  Write(1, "to file");
  // Both handles have to be closed before the file itself is closed. The host file is read after
  // that.
  Handle(0x3E, 0, f);
  Handle(0x3E, 0, 1);
  EXPECT_EQ(Slurp(root_ / "OUT.TXT"), "to file");
}

TEST_F(FileSystemTest, DiskFullGivesShortWrites) {
  uint16_t h = Call(0x3C, 0, "BIG.DAT").Ax();
  // The budget is 10 bytes, so the first write of 100 stores 10 and the second none. Carry stays
  // clear both times: DOS reports a full disk by the short count in AX.
  files_->SetDriveFault('C', DriveFault::kDiskFull, 10);
  mem_.FillFar(kData, kBufOff, 'z', 100);
  Regs r = Handle(0x40, 0, h, 100);
  EXPECT_FALSE(r.Cf());
  EXPECT_EQ(r.Ax(), 10);
  r = Handle(0x40, 0, h, 100);
  EXPECT_FALSE(r.Cf());
  EXPECT_EQ(r.Ax(), 0);
  r = Call(0x36, 0);
  EXPECT_EQ(r.Bx(), 0);  // no free clusters
  EXPECT_EQ(fs::file_size(root_ / "BIG.DAT"), 10u);
}

// One scenario of the disk-error dialogue: how many accesses fail (-1 for all), what the handler
// answers each time, and the outcome expected for the call that hit the fault.
struct CritCase {
  const char* name;
  DosVersion version;
  uint8_t major, minor;
  int faultTimes;
  uint8_t answer;       // what the handler returns every time
  bool succeeds;
  uint16_t error;       // when not
  int calls;
  bool aborted;
};

class CriticalErrorTest : public FileSystemTest, public ::testing::WithParamInterface<CritCase> {};

TEST_P(CriticalErrorTest, HonoursTheHandlersAnswer) {
  const CritCase& c = GetParam();
  // The version has to be set before the call, because it decides whether the answer "fail" is
  // honoured or turned into an abort.
  state_.version = c.version;
  state_.major = c.major;
  state_.minor = c.minor;
  Touch(root_ / "F.TXT");
  int calls = 0, aborts = 0;
  Regs seen;
  InstallInt24([&](Regs& r) {
    seen = r;
    ++calls;
    r.SetAl(c.answer);
  });
  // This callback counts and returns, so Int21 also returns after an abort and its result can be
  // checked.
  files_->abortProgram = [&] { ++aborts; };
  files_->SetDriveFault('C', DriveFault::kNotReady, c.faultTimes);
  Regs r = Call(0x3D, 0, "F.TXT");
  EXPECT_EQ(!r.Cf(), c.succeeds);
  if (!c.succeeds) {
    EXPECT_EQ(r.Ax(), c.error);
  }
  EXPECT_EQ(calls, c.calls);
  EXPECT_EQ(aborts > 0, c.aborted);
  EXPECT_EQ(seen.Ah() & 0x80, 0);  // a disk
  EXPECT_EQ(seen.Ah() & 0x01, 0);  // a read
  EXPECT_EQ(seen.Al(), 2);         // C:
  EXPECT_EQ(seen.Di() & 0xFF, kCritNotReady);
  if (!c.succeeds) {
    // The recorded error stays the original cause, even where AX says that INT 24h answered
    // "fail".
    EXPECT_EQ(state_.lastError, kErrDriveNotReady);
  }
}

// With two faults and the answer "retry", the open fails, asks, fails, asks again and then
// succeeds: 2 calls. When all accesses fail, retries stop at kMaxRetries and the call ends as if
// answered "fail". "Ignore" lets the open go on although the fault is still set.
INSTANTIATE_TEST_SUITE_P(
    Answers, CriticalErrorTest,
    ::testing::Values(
        CritCase{"RetryThenSuccess", DosVersion::k330, 3, 30, 2, 1, true, 0, 2, false},
        CritCase{"RetryBounded", DosVersion::k330, 3, 30, -1, 1, false, kErrFailOnInt24,
                 CriticalErrors::kMaxRetries, false},
        CritCase{"Fail", DosVersion::k330, 3, 30, -1, 3, false, kErrFailOnInt24, 1, false},
        CritCase{"FailBefore310IsAbort", DosVersion::k300, 3, 0, -1, 3, false, kErrDriveNotReady, 1, true},
        CritCase{"Abort", DosVersion::k330, 3, 30, -1, 2, false, kErrDriveNotReady, 1, true},
        CritCase{"Ignore", DosVersion::k330, 3, 30, -1, 0, true, 0, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSystemTest, WriteProtectAndNoMediumRaiseDiskErrors) {
  fs::create_directories(top_ / "D");
  std::string err;
  // D: is mapped read-only, so a create on it must raise the write-protect error. A: has no
  // medium.
  ASSERT_TRUE(files_->MapDrive('D', top_ / "D", true, &err));
  std::vector<Regs> seen;
  InstallInt24([&](Regs& r) {
    seen.push_back(r);
    r.SetAl(3);
  });
  EXPECT_EQ(Call(0x3C, 0, "D:\\X.TXT").Ax(), kErrFailOnInt24);
  EXPECT_EQ(Call(0x3D, 0, "A:\\X.TXT").Ax(), kErrFailOnInt24);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Al(), 3);
  EXPECT_EQ(seen[0].Ah() & 0x01, 1);  // a write
  EXPECT_EQ(seen[0].Di() & 0xFF, kCritWriteProtect);
  EXPECT_EQ(seen[1].Al(), 0);
  EXPECT_EQ(seen[1].Di() & 0xFF, kCritNotReady);
  EXPECT_EQ(seen[1].Bp(), 0x0070);  // BP:SI -> the NUL device in the list of lists
  // The NUL device header sits at offset 22h of the list of lists, which gives 0070:0048.
  EXPECT_EQ(seen[1].Si(), 0x0026 + 0x22);
  // The refusal comes before the host directory is touched.
  EXPECT_FALSE(fs::exists(top_ / "D" / "X.TXT"));
}

TEST_F(FileSystemTest, EntriesKeepTheirSlotsAcrossRuns) {
  // The index lies beside the drive's directory, not in it, so it does not turn up in the
  // listings.
  const fs::path index = top_ / "order";
  files_->SetOrderIndex(index);
  // Closes each file at once, since a handle left open would use up a slot. An ASSERT in here
  // leaves just the lambda, not the test.
  auto create = [&](const std::string& name) {
    Regs r = Call(0x3C, 0, name, 0);
    ASSERT_FALSE(r.Cf()) << name;
    Handle(0x3E, 0, r.Ax());
  };
  // Created in an order neither the names nor the host keep.
  for (const char* n : {"ZED.TXT", "ALPHA.TXT", "MID.TXT", "BETA.TXT"}) create(n);
  ASSERT_FALSE(Call(0x39, 0, "SUB").Cf());
  EXPECT_EQ(Find("*.*", 0x10), (std::vector<std::string>{"ZED.TXT", "ALPHA.TXT", "MID.TXT", "BETA.TXT", "SUB"}));
  // A deleted entry's slot is the next one created.
  ASSERT_FALSE(Call(0x41, 0, "ALPHA.TXT").Cf());
  create("NEW.TXT");
  // A rename keeps the slot; a move to another directory takes a new one.
  ASSERT_FALSE(Call(0x56, 0, "MID.TXT", 0, "CENTRE.TXT").Cf());
  ASSERT_FALSE(Call(0x56, 0, "ZED.TXT", 0, "SUB\\ZED.TXT").Cf());
  // The slots start as ZED, ALPHA, MID, BETA, SUB. NEW takes ALPHA's slot 1, CENTRE stays in slot
  // 2, and moving ZED away leaves slot 0 empty.
  const std::vector<std::string> want = {"NEW.TXT", "CENTRE.TXT", "BETA.TXT", "SUB"};
  EXPECT_EQ(Find("*.*", 0x10), want);
  // Files the host side adds take the free slots in name order.
  Touch(root_ / "host2.txt");
  Touch(root_ / "host1.txt");
  // HOST1 comes first by name and takes the free slot 0. No other slot is free, so HOST2 goes to
  // the end.
  const std::vector<std::string> withHost = {"HOST1.TXT", "NEW.TXT", "CENTRE.TXT", "BETA.TXT", "SUB", "HOST2.TXT"};
  EXPECT_EQ(Find("*.*", 0x10), withHost);
  // The next run of the machine reads the same order back.
  MakeFs();
  files_->SetOrderIndex(index);
  EXPECT_EQ(Find("*.*", 0x10), withHost);
  EXPECT_EQ(Find("SUB\\*.*", 0), (std::vector<std::string>{"ZED.TXT"}));
}

TEST_F(FileSystemTest, AttributesSetThroughDosLastBetweenRuns) {
  const fs::path index = top_ / "order";
  files_->SetOrderIndex(index);
  Touch(root_ / "hid.txt");
  Touch(root_ / "SUB" / "PLAIN.TXT");
  ASSERT_FALSE(Call(0x43, 1, "HID.TXT", 0x02).Cf());   // hidden, archive cleared
  ASSERT_FALSE(Call(0x43, 1, "SUB\\PLAIN.TXT", 0x00).Cf());  // archive cleared
  ASSERT_FALSE(Call(0x43, 1, "SUB", 0x04).Cf());       // a system directory
  MakeFs();
  files_->SetOrderIndex(index);
  EXPECT_EQ(Call(0x43, 0, "HID.TXT").Cx(), 0x02);
  EXPECT_EQ(Call(0x43, 0, "SUB\\PLAIN.TXT").Cx(), 0x00);
  // 10h for the directory plus the system bit 04h that was set.
  EXPECT_EQ(Call(0x43, 0, "SUB").Cx(), 0x14);
  // Attribute 0 matches neither the hidden file nor the directory, so the drive looks empty.
  EXPECT_EQ(Find("*.*", 0), (std::vector<std::string>{}));
  EXPECT_EQ(FindSet("*.*", 0x16), (std::set<std::string>{"HID.TXT", "SUB"}));
  // A rename takes the bits along; a delete drops them, so a new file of
  // the name is plain again.
  ASSERT_FALSE(Call(0x56, 0, "HID.TXT", 0, "SUB\\MOVED.TXT").Cf());
  EXPECT_EQ(Call(0x43, 0, "SUB\\MOVED.TXT").Cx(), 0x02);
  ASSERT_FALSE(Call(0x41, 0, "SUB\\MOVED.TXT").Cf());
  Touch(root_ / "SUB" / "MOVED.TXT");
  // The archive bit is what a file without stored bits shows. A value of 02h here would mean the
  // deleted file's bits were still attached to the name.
  EXPECT_EQ(Call(0x43, 0, "SUB\\MOVED.TXT").Cx(), 0x20);
}

TEST_F(FileSystemTest, AFixedDiskDriveShowsThePartitionAndWhatTheTreeUses) {
  // The XT's 10 MB disk: FAT12, 4 KB clusters.
  FixedDiskProfile xt{306, 4, 17, 1, 3600, 6};
  state_.version = DosVersion::k330;
  state_.major = 3;
  DiskGeometry g = FixedDiskGeometry(xt, false);
  files_->SetDriveDisk('C', g);
  auto freeSpace = [&] {
    Regs fr;
    fr.SetAh(0x36);
    // 36h counts drives from 1, so C: is 3. INT 25h and 26h count from 0 and take 2 for the same
    // drive.
    fr.SetDl(3);
    files_->Int21(fr);
    return fr;
  };
  Regs fr = freeSpace();
  EXPECT_EQ(fr.Ax(), 8);
  EXPECT_EQ(fr.Cx(), 512);
  EXPECT_EQ(fr.Dx(), g.totalClusters);
  EXPECT_EQ(fr.Bx(), fr.Dx());  // an empty disk
  EXPECT_LE(uint64_t(fr.Dx()) * 8 * 512, uint64_t(306) * 4 * 17 * 512);
  // 1 byte and 4097 bytes take one and two clusters; a subdirectory with
  // one file takes a cluster for its entries and one for the file.
  Touch(root_ / "ONE.TXT", "x");
  Touch(root_ / "TWO.TXT", std::string(4097, 'y'));
  Touch(root_ / "SUB" / "IN.TXT", "z");
  // The root directory's own entries cost nothing, as a FAT12 root lies outside the data clusters.
  // The files were put on the host directly, so the free count has to follow the tree as it is
  // now.
  EXPECT_EQ(freeSpace().Bx(), g.totalClusters - 5);
  // The boot sector INT 25h reads describes the same partition.
  Regs rd;
  // AL is the drive, CX the number of sectors, DX the first sector and DS:BX the buffer.
  rd.SetAl(2);
  rd.SetCx(1);
  rd.SetDx(0);
  rd.ds = kData;
  rd.SetBx(kBufOff);
  files_->Int25(rd);
  ASSERT_FALSE(rd.Cf());
  auto b8 = [&](int o) { return mem_.Read8(kData, uint16_t(kBufOff + o)); };
  auto b16 = [&](int o) { return mem_.Read16(kData, uint16_t(kBufOff + o)); };
  EXPECT_EQ(b16(0x0B), fr.Cx());
  EXPECT_EQ(b8(0x0D), fr.Ax());
  // Clusters start after the reserved sectors, the FAT copies and the root directory, whose
  // entries are 32 bytes each. The sectors left over, divided by the cluster size, must equal the
  // total 36h reports.
  uint32_t dataStart = b16(0x0E) + b8(0x10) * b16(0x16) + b16(0x11) * 32 / b16(0x0B);
  EXPECT_EQ((b16(0x13) - dataStart) / b8(0x0D), fr.Dx());
  EXPECT_EQ(b16(0x18), 17);  // sectors per track
  EXPECT_EQ(b16(0x1A), 4);   // heads
  EXPECT_EQ(b16(0x1C), 17);  // the partition starts on the second track
  // The FAT it points to has as many free entries as 36h counts.
  const uint16_t spf = b16(0x16);
  uint32_t freeEntries = 0;
  std::vector<uint8_t> fat;
  // Reads the first FAT copy one sector at a time into 0x800 to 0x9FF. That stays below kBufOff,
  // so the boot sector is intact while its fields are still being read.
  for (uint16_t i = 0; i < spf; ++i) {
    Regs fr1;
    fr1.SetAl(2);
    fr1.SetCx(1);
    fr1.SetDx(uint16_t(b16(0x0E) + i));
    fr1.ds = kData;
    fr1.SetBx(0x800);
    files_->Int25(fr1);
    ASSERT_FALSE(fr1.Cf());
    for (int k = 0; k < 512; ++k) fat.push_back(mem_.Read8(kData, uint16_t(0x800 + k)));
  }
  EXPECT_EQ(fat[0], 0xF8);
  // Entries 0 and 1 are reserved; the first cluster is number 2.
  for (uint32_t n = 2; n < uint32_t(fr.Dx()) + 2; ++n) {
    // FAT12 packs two entries into three bytes. Entry 2 is the low 12 bits of the word at byte 3,
    // and entry 3 the high 12 bits of the word at byte 4. Zero means free.
    uint32_t pair = uint32_t(fat[n * 3 / 2] | (fat[n * 3 / 2 + 1] << 8));
    if (((n & 1) ? pair >> 4 : pair & 0xFFF) == 0) ++freeEntries;
  }
  EXPECT_EQ(freeEntries, freeSpace().Bx());
  // More than the disk holds: none free, never a wrapped count.
  std::ofstream big(root_ / "BIG.DAT", std::ios::binary);
  // Seeking to 11 MB and writing one byte gives a file of 11,534,337 bytes, against 306 * 4 * 17 *
  // 512 = 10,653,696 on the whole disk.
  big.seekp(std::streamoff(11) << 20);
  big.put('!');
  // Closed before the query so that the byte has reached the host and the size is final.
  big.close();
  EXPECT_EQ(freeSpace().Bx(), 0);
}

TEST_F(FileSystemTest, FreeSpaceAgreesWithTheBootSector) {
  struct { DosVersion v; uint8_t major; uint64_t total; bool needsPacket; } cases[] = {
      {DosVersion::k330, 3, uint64_t(20) << 20, false},
      {DosVersion::k330, 3, uint64_t(500) << 20, false},  // capped to what 3.30 can address
      {DosVersion::k401, 4, uint64_t(1) << 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    state_.version = c.v;
    state_.major = c.major;
    files_->SetDriveSpace('C', c.total, c.total / 4);
    Regs fr;
    fr.SetAh(0x36);
    fr.SetDl(3);
    ASSERT_TRUE(files_->Int21(fr));
    Regs rd;
    rd.SetAl(2);
    rd.SetCx(1);
    rd.SetDx(0);
    rd.ds = kData;
    rd.SetBx(kBufOff);
    files_->Int25(rd);
    // Volumes too large for 16-bit sector numbers refuse the plain register form with 0207h. The
    // call is then repeated with a packet: first sector (4 bytes), count (2), buffer offset (2)
    // and segment (2). CX = FFFFh selects this form, and DS:BX points to the packet.
    if (c.needsPacket) {
      EXPECT_TRUE(rd.Cf());
      EXPECT_EQ(rd.Ax(), 0x0207);
      mem_.Write32(kData, 0x500, 0);
      mem_.Write16(kData, 0x504, 1);
      mem_.Write16(kData, 0x506, kBufOff);
      mem_.Write16(kData, 0x508, kData);
      // AX held the error code, so the drive number has to be loaded again.
      rd.SetAl(2);
      rd.SetCx(0xFFFF);
      rd.SetBx(0x500);
      files_->Int25(rd);
    }
    ASSERT_FALSE(rd.Cf());
    auto b8 = [&](int o) { return mem_.Read8(kData, uint16_t(kBufOff + o)); };
    auto b16 = [&](int o) { return mem_.Read16(kData, uint16_t(kBufOff + o)); };
    uint16_t bps = b16(0x0B), spc = b8(0x0D), reserved = b16(0x0E), rootEntries = b16(0x11);
    // A 16-bit sector count of zero means that the 32-bit field at 20h holds the real total.
    uint32_t totalSectors = b16(0x13) ? b16(0x13) : mem_.Read32(kData, kBufOff + 0x20);
    uint32_t dataStart = reserved + b8(0x10) * b16(0x16) + rootEntries * 32 / bps;
    EXPECT_EQ(fr.Ax(), spc);
    EXPECT_EQ(fr.Cx(), bps);
    EXPECT_EQ(fr.Dx(), (totalSectors - dataStart) / spc);
    EXPECT_LE(fr.Bx(), fr.Dx());
    EXPECT_EQ(b16(0x1FE), 0xAA55);
    if (c.major < 4) {
      // 500 MB would be 1,024,000 sectors of 512 bytes, so this holds for the second case because
      // the size is capped.
      EXPECT_LE(totalSectors, 0xFFFFu);
    }
  }
  Regs bad;
  bad.SetAh(0x36);
  bad.SetDl(26);  // Z: does not exist
  files_->Int21(bad);
  // 36h reports an invalid drive by FFFFh in AX.
  EXPECT_EQ(bad.Ax(), 0xFFFF);
  Regs a;
  a.SetAl(0);  // A: without a medium
  a.SetCx(1);
  files_->Int25(a);
  EXPECT_TRUE(a.Cf());
  // The high byte 80h says that the drive did not respond, and the low byte 02h is the "not ready"
  // code.
  EXPECT_EQ(a.Ax(), 0x8002);
  Regs w;
  w.SetAl(2);
  w.SetCx(1);
  files_->Int26(w);
  EXPECT_TRUE(w.Cf());
}

TEST_F(FileSystemTest, CurrentDirectoryAndTheCds) {
  ASSERT_FALSE(Call(0x39, 0, "SUB").Cf());
  ASSERT_FALSE(Call(0x39, 0, "sub\\deep").Cf());
  EXPECT_EQ(Call(0x39, 0, "SUB").Ax(), kErrAccessDenied);
  EXPECT_EQ(Call(0x39, 0, "NONE\\X").Ax(), kErrPathNotFound);
  ASSERT_FALSE(Call(0x3B, 0, "SUB\\DEEP").Cf());
  // The table gets the full path with its drive, while 47h below returns it without the drive and
  // the leading backslash.
  EXPECT_EQ(tables_.cds[2], "C:\\SUB\\DEEP");
  Regs g = Call(0x47, 0);
  g.SetAh(0x47);
  g.SetDl(0);
  g.SetSi(0x0400);
  files_->Int21(g);
  ASSERT_FALSE(g.Cf());
  char buf[64];
  mem_.ReadFar(kData, 0x0400, buf, sizeof buf);
  EXPECT_STREQ(buf, "SUB\\DEEP");
  g.SetAh(0x47);
  // 47h counts drives from 1 with 0 for the default, so 27 is one past Z:.
  g.SetDl(27);
  files_->Int21(g);
  EXPECT_EQ(g.Ax(), kErrInvalidDrive);
  // Relative paths now start in C:\SUB\DEEP.
  ASSERT_FALSE(Call(0x3C, 0, "..\\UP.TXT").Cf());
  EXPECT_TRUE(fs::exists(root_ / "SUB" / "UP.TXT"));
  EXPECT_EQ(Call(0x3A, 0, "\\SUB\\DEEP").Ax(), kErrRemoveCurrentDir);
  EXPECT_EQ(Call(0x3A, 0, "\\SUB").Ax(), kErrAccessDenied);  // not empty
  EXPECT_EQ(Call(0x3B, 0, "\\NOWHERE").Ax(), kErrPathNotFound);
  EXPECT_EQ(Call(0x3B, 0, "\\SUB\\UP.TXT").Ax(), kErrPathNotFound);
  // DEEP has to stop being the current directory before its removal further down can succeed.
  ASSERT_FALSE(Call(0x3B, 0, "\\").Cf());
  EXPECT_EQ(tables_.cds[2], "C:\\");
  EXPECT_FALSE(Call(0x3A, 0, "SUB\\DEEP").Cf());
  EXPECT_FALSE(fs::exists(root_ / "SUB" / "DEEP"));
}

TEST_F(FileSystemTest, RenameTimesAndProgramLookup) {
  fs::create_directories(top_ / "D");
  std::string err;
  ASSERT_TRUE(files_->MapDrive('D', top_ / "D", false, &err));
  Touch(root_ / "OLD.TXT", "abc");
  fs::create_directory(root_ / "DIR");
  EXPECT_EQ(Call(0x56, 0, "OLD.TXT", 0, "D:\\NEW.TXT").Ax(), kErrNotSameDevice);
  EXPECT_EQ(Call(0x56, 0, "MISSING.TXT", 0, "NEW.TXT").Ax(), kErrFileNotFound);
  ASSERT_FALSE(Call(0x56, 0, "OLD.TXT", 0, "DIR\\NEW.TXT").Cf());
  EXPECT_EQ(Slurp(root_ / "DIR" / "NEW.TXT"), "abc");
  Touch(root_ / "OTHER.TXT");
  // A rename does not replace an existing target.
  EXPECT_EQ(Call(0x56, 0, "OTHER.TXT", 0, "DIR\\NEW.TXT").Ax(), kErrAccessDenied);

  uint16_t h = Open("DIR\\NEW.TXT", 2);
  // Packed DOS values: 10:20:30, with the seconds stored halved as 15, and 4 March 1992, with the
  // year counted from 1980.
  const uint16_t time = (10 << 11) | (20 << 5) | 15, date = (12 << 9) | (3 << 5) | 4;
  Regs s = Handle(0x57, 1, h, time, date);
  ASSERT_FALSE(s.Cf());
  Handle(0x3E, 0, h);
  // Opening the file again shows that closing it kept the stamp set by hand instead of putting the
  // current time on it.
  h = Open("DIR\\NEW.TXT");
  Regs g = Handle(0x57, 0, h);
  EXPECT_EQ(g.Cx(), time);
  EXPECT_EQ(g.Dx(), date);

  std::string full;
  fs::path host;
  EXPECT_EQ(files_->ResolveProgram("dir\\new.txt", &full, &host), kErrNone);
  EXPECT_EQ(full, "C:\\DIR\\NEW.TXT");
  // Compared in canonical form, since the same host file may be spelled in more than one way.
  EXPECT_EQ(fs::canonical(host), fs::canonical(root_ / "DIR" / "NEW.TXT"));
  EXPECT_EQ(files_->ResolveProgram("C:\\DIR\\NONE.EXE", &full, &host), kErrFileNotFound);
  EXPECT_EQ(files_->ResolveProgram("C:\\NODIR\\X.EXE", &full, &host), kErrPathNotFound);
}

}  // namespace
}  // namespace pc::dos
