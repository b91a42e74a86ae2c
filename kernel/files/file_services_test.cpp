// The file services on a booted PC with DOS: drive D: is a fresh host
// directory, and every call goes through INT 21h as RKV's do.
#include "kernel/files/file_services.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kernel/files/file_services_test_rig.h"

namespace kv {
namespace {

using testkit::AtProfile;
using testkit::DosMachine;
namespace fs = std::filesystem;
using pc::DosVersion;

// Text and buffer offsets in the rig's scratch memory.
constexpr uint16_t kPathAt = 0x000;
// The four areas lie 100h apart and must end below 400h, where the rig puts the file services'
// workspace. The longest use of the last one, 80h bytes from 300h, ends at 37Fh.
constexpr uint16_t kNameAt = 0x100;
constexpr uint16_t kBufferAt = 0x200;
constexpr uint16_t kCallerDta = 0x300;

// INT 21h function 2Fh hands the current DTA back in ES:BX, so the segment comes from ES and not
// from DS as in the calls below.
pc::FarPtr GetDta(DosMachine& rig) {
  pc::Regs r;
  r.SetAx(0x2F00);
  rig.machine().cpu().Int(0x21, r);
  return {r.Bx(), r.es};
}
void SetDta(DosMachine& rig, pc::FarPtr dta) {
  pc::Regs r;
  r.SetAx(0x1A00);
  r.ds = dta.seg;
  r.SetDx(dta.off);
  rig.machine().cpu().Int(0x21, r);
}
// With carry set, AX holds a DOS error code instead of a result, so a caller that cares about
// failure has to pass `cf`.
uint16_t Dos(DosMachine& rig, uint16_t ax, pc::FarPtr dsdx, uint16_t cx = 0, bool* cf = nullptr) {
  pc::Regs r;
  r.SetAx(ax);
  r.SetCx(cx);
  r.ds = dsdx.seg;
  r.SetDx(dsdx.off);
  rig.machine().cpu().Int(0x21, r);
  if (cf) *cf = r.Cf();
  return r.Ax();
}

// Every test gets a newly booted machine, so files, current directories, open handles and the
// disk-error flag do not carry over from one test to the next.
class FileServicesTest : public ::testing::Test {
 protected:
  FileServicesTest() : rig(AtProfile(DosVersion::k330)) {}
  // Each call overwrites the text of the one before. A service that takes two paths needs its
  // second one elsewhere, as the rename test does with kNameAt.
  pc::FarPtr Path(const std::string& s) { return rig.Text(kPathAt, s); }
  DosMachine rig;
};

TEST_F(FileServicesTest, CheckDirectoryNormalisesInPlace) {
  fs::create_directories(rig.D() / "TEMP" / "SUB");
  rig.Write(rig.D() / "TEMP" / "X.TXT", "x");
  rig.Write(rig.D() / "NOTE", "a file without an extension");
  const struct {
    const char* in;
    const char* out;
    // A result of 0 does not mean the text was left alone: "d:\nosuch" still comes back as
    // "D:\NOSUCH\". Without a valid drive prefix the text is only put in upper case, as "1:\temp"
    // shows.
    uint16_t result;
  } cases[] = {
      {"d", "D:\\", 1},
      {"d:", "D:\\", 1},
      {"d:\\", "D:\\", 1},
      {"d:temp", "D:\\TEMP\\", 1},
      {"d:\\temp", "D:\\TEMP\\", 1},
      {"D:\\TEMP\\", "D:\\TEMP\\", 1},
      {"d:\\temp\\sub", "D:\\TEMP\\SUB\\", 1},
      {"d:\\nosuch", "D:\\NOSUCH\\", 0},
      {"d:\\temp\\x.txt", "D:\\TEMP\\X.TXT\\", 0},
      {"d:\\note", "D:\\NOTE\\", 0},  // found, but not a directory
      {"d:\\te*", "D:\\TE*\\", 0},
      {"d:\\temp\\\\sub", "D:\\TEMP\\\\SUB\\", 0},
      {"1:\\temp", "1:\\TEMP", 0},
      {"dx", "DX", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(rig.files().CheckDirectory(Path(c.in)), c.result);
    EXPECT_EQ(rig.ReadText(rig.At(kPathAt)), c.out);
  }
}

TEST_F(FileServicesTest, FindSkipsEmptyFilesAndDirectories) {
  // SUBDIR.TXT matches *.TXT by name, so only its directory attribute can keep it out of the
  // results.
  fs::create_directories(rig.D() / "DIR" / "SUBDIR.TXT");
  rig.Write(rig.D() / "DIR" / "A.TXT", "abc");
  rig.Write(rig.D() / "DIR" / "EMPTY.TXT", "");
  rig.Write(rig.D() / "DIR" / "B.TXT", "hello");
  rig.Write(rig.D() / "DIR" / "C.DAT", "other");
  // Keyed by name, so the test does not depend on the order in which DOS lists the directory.
  std::map<std::string, uint32_t> found;
  uint32_t size = rig.files().FindFirstFile(rig.At(kNameAt), Path("D:\\DIR\\*.TXT"));
  // The bound of 10 ends the loop even if the search kept returning entries.
  for (int i = 0; size != 0 && i < 10; ++i) {
    found[rig.ReadText(rig.At(kNameAt))] = size;
    size = rig.files().FindNextFile(rig.At(kNameAt));
  }
  EXPECT_EQ(found, (std::map<std::string, uint32_t>{{"A.TXT", 3}, {"B.TXT", 5}}));
  // Nothing more once the search has ended.
  EXPECT_EQ(rig.files().FindNextFile(rig.At(kNameAt)), 0u);

  fs::create_directories(rig.D() / "HOLLOW");
  rig.Write(rig.D() / "HOLLOW" / "ONE", "");
  rig.Write(rig.D() / "HOLLOW" / "TWO", "");
  // The marker shows that a search ending with 0 writes nothing to the name buffer, not even the
  // name of an empty file it stepped over.
  rig.Text(kNameAt, "untouched");
  EXPECT_EQ(rig.files().FindFirstFile(rig.At(kNameAt), Path("D:\\HOLLOW\\*.*")), 0u);
  EXPECT_EQ(rig.ReadText(rig.At(kNameAt)), "untouched");
}

// DOS keeps the state of a search in the DTA, so a lookup that shared the search's DTA would make
// the next step continue the wrong search. The lookups here also overwrite the pattern at kPathAt,
// so FindNextFile has to manage without that text.
TEST_F(FileServicesTest, LookupsLeaveTheSearchAndTheCallersDtaAlone) {
  fs::create_directories(rig.D() / "DIR");
  // Each file holds its own name as contents, which makes it 5 bytes long; an empty file would be
  // skipped by the search.
  for (const char* n : {"A.TXT", "B.TXT", "C.TXT"}) rig.Write(rig.D() / "DIR" / n, n);
  rig.Write(rig.D() / "OTHER.BIN", "12345678");
  const pc::FarPtr callerDta = rig.At(kCallerDta);
  SetDta(rig, callerDta);
  // A search run in this DTA would overwrite part of the pattern, which the loop at the end checks
  // byte by byte over the 80h bytes of a default-sized DTA.
  rig.mem().FillFar(callerDta.seg, callerDta.off, 0xA5, 0x80);

  std::set<std::string> names;
  ASSERT_NE(rig.files().FindFirstFile(rig.At(kNameAt), Path("D:\\DIR\\*.TXT")), 0u);
  names.insert(rig.ReadText(rig.At(kNameAt)));
  // Three files take one FindFirstFile and two successful FindNextFile calls; the third round gets
  // 0 and leaves the loop, so five rounds are more than enough.
  for (int i = 0; i < 5; ++i) {
    // Every kind of one-shot lookup between two steps of the search.
    EXPECT_EQ(rig.files().CheckDirectory(Path("d:\\dir")), 1);
    EXPECT_EQ(rig.files().GetFileSize(Path("D:\\OTHER.BIN")), 8u);
    EXPECT_TRUE(rig.files().FindEntry("D:\\OTHER.BIN", 0));
    if (rig.files().FindNextFile(rig.At(kNameAt)) == 0) break;
    names.insert(rig.ReadText(rig.At(kNameAt)));
  }
  EXPECT_EQ(names, (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
  EXPECT_EQ(GetDta(rig), callerDta);
  for (uint16_t i = 0; i < 0x80; ++i) ASSERT_EQ(rig.mem().Read8(callerDta.seg, uint16_t(callerDta.off + i)), 0xA5) << i;
}

TEST_F(FileServicesTest, GetCurrentDirectoryInDriveColonBackslashForm) {
  fs::create_directories(rig.D() / "TEMP" / "SUB");
  bool cf = true;
  // Function 3Bh changes the directory of drive D: but not the current drive, which is why the
  // empty spec below still answers for C:.
  Dos(rig, 0x3B00, Path("D:\\TEMP\\SUB"), 0, &cf);
  ASSERT_FALSE(cf);
  const pc::FarPtr out = rig.At(kBufferAt);
  const struct {
    const char* spec;
    uint16_t result;
    const char* text;
  } cases[] = {
      {"D", 1, "D:\\TEMP\\SUB\\"},
      {"d:\\whatever", 1, "D:\\TEMP\\SUB\\"},
      {"", 1, "C:\\"},  // the current drive, at its root
      {"Q", 0, "before"},
      {"7", 0, "before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    // Written afresh for each case, so that a refused drive can be seen to leave the output buffer
    // as it was.
    rig.Text(kBufferAt, "before");
    EXPECT_EQ(rig.files().GetCurrentDirectory(Path(c.spec), out), c.result);
    EXPECT_EQ(rig.ReadText(out), c.text);
  }
  // A buffer too small for the text is left alone.
  rig.Text(kBufferAt, "before");
  // "D:\TEMP\SUB\" has 12 characters and needs 13 bytes with its NUL, so a capacity of 12 fails
  // and 13 is the smallest that works.
  EXPECT_EQ(rig.files().GetCurrentDirectory(Path("D"), out, 12), 0);
  EXPECT_EQ(rig.ReadText(out), "before");
  EXPECT_EQ(rig.files().GetCurrentDirectory(Path("D"), out, 13), 1);
}

TEST_F(FileServicesTest, CreateOpenAppendAndClose) {
  FileServices& f = rig.files();
  rig.Write(rig.D() / "OLD.TXT", "old contents");
  const uint16_t created = f.CreateFile(Path("D:\\OLD.TXT"));  // truncates
  ASSERT_NE(created, 0);
  EXPECT_EQ(f.WriteFile(created, rig.Text(kBufferAt, "new"), 3), 1);
  EXPECT_EQ(f.CloseFile(created), 1);
  EXPECT_EQ(f.CloseFile(created), 0);  // DOS refuses a closed handle
  EXPECT_EQ(rig.Contents(rig.D() / "OLD.TXT"), "new");

  // The handle must start at the end of the file: from position 0, writing "er" over "new" would
  // give "erw" instead of "newer".
  const uint16_t appended = f.OpenFileAppend(Path("D:\\OLD.TXT"));
  ASSERT_NE(appended, 0);
  EXPECT_EQ(f.WriteFile(appended, rig.Text(kBufferAt, "er"), 2), 1);
  EXPECT_EQ(f.CloseFile(appended), 1);
  EXPECT_EQ(rig.Contents(rig.D() / "OLD.TXT"), "newer");

  EXPECT_EQ(f.OpenFileRead(Path("D:\\MISSING.TXT")), 0);
  // Appending does not create a missing file; a caller that wants one has to fall back on
  // CreateFile.
  EXPECT_EQ(f.OpenFileAppend(Path("D:\\MISSING.TXT")), 0);
  EXPECT_EQ(f.CreateFile(Path("D:\\NODIR\\NEW.TXT")), 0);
  EXPECT_EQ(f.FileExists(Path("D:\\OLD.TXT")), 1);
  EXPECT_EQ(f.FileExists(Path("D:\\MISSING.TXT")), 0);
}

// To DOS, handle 0 is standard input, but here 0 is also what a failed open returns. The services
// must refuse it themselves, or a read after a failed open would wait for the keyboard.
TEST_F(FileServicesTest, HandleZeroIsNoFile) {
  FileServices& f = rig.files();
  const pc::FarPtr buf = rig.Text(kBufferAt, "text");
  EXPECT_EQ(f.CloseFile(0), 0);
  EXPECT_EQ(f.ReadFile(0, buf, 4), 0);
  EXPECT_EQ(f.WriteFile(0, buf, 4), 0);
  EXPECT_EQ(f.SeekFile(0, 0), 0);
  EXPECT_EQ(f.ReadByte(0), -1);
  EXPECT_EQ(f.WriteByte(0, 'x'), -1);
  EXPECT_EQ(f.ReadLine(0, buf, 4), -1);
  EXPECT_EQ(f.WriteLine(0, buf), 0);
  EXPECT_EQ(f.WriteEndOfFile(0), -1);
  // The console was never touched: no key was waited for.
  EXPECT_FALSE(rig.KeyPending());
}

TEST_F(FileServicesTest, ReadWriteSeekAndBytes) {
  FileServices& f = rig.files();
  // The explicit length of 4 is needed because the text contains a NUL, at which a plain literal
  // would end.
  rig.Write(rig.D() / "DATA.BIN", std::string("A\xFF\x00Z", 4));
  const uint16_t h = f.OpenFileRead(Path("D:\\DATA.BIN"));
  ASSERT_NE(h, 0);
  // FFh is a byte like any other, not the end of the file.
  EXPECT_EQ(f.ReadByte(h), 'A');
  EXPECT_EQ(f.ReadByte(h), 0xFF);
  EXPECT_EQ(f.ReadByte(h), 0);
  EXPECT_EQ(f.ReadByte(h), 'Z');
  EXPECT_EQ(f.ReadByte(h), -1);
  EXPECT_EQ(f.ReadFile(h, rig.At(kBufferAt), 10), 0);
  EXPECT_EQ(f.SeekFile(h, 3), 1);
  // The result is success and not a count: one byte was left of the 10 asked for, and a short read
  // still gives 1. Only the read above, which got no bytes, gives 0.
  EXPECT_EQ(f.ReadFile(h, rig.At(kBufferAt), 10), 1);
  EXPECT_EQ(rig.mem().Read8(rig.scratch(), kBufferAt), 'Z');
  EXPECT_EQ(f.WriteByte(h, 'x'), -1);  // opened for reading
  EXPECT_EQ(f.CloseFile(h), 1);

  const uint16_t w = f.CreateFile(Path("D:\\OUT.TXT"));
  ASSERT_NE(w, 0);
  EXPECT_EQ(f.WriteLine(w, rig.Text(kBufferAt, "abc")), 1);
  EXPECT_EQ(f.WriteLine(w, rig.Text(kBufferAt, "")), 1);
  EXPECT_EQ(f.WriteByte(w, 'x'), 1);
  // For INT 21h function 40h a count of 0 sets the file's length to the current position;
  // WriteFile reports such a call as success.
  EXPECT_EQ(f.WriteFile(w, rig.At(kBufferAt), 0), 1);  // nothing to write: the file stays
  EXPECT_EQ(f.WriteEndOfFile(w), 1);
  // The seek moves back into the file, and the next write replaces the "b" at position 1 without
  // shortening what follows.
  EXPECT_EQ(f.SeekFile(w, 1), 1);
  EXPECT_EQ(f.WriteByte(w, 'B'), 1);
  EXPECT_EQ(f.CloseFile(w), 1);
  EXPECT_EQ(rig.Contents(rig.D() / "OUT.TXT"), "aBc\r\n\r\nx\x1A");
}

TEST_F(FileServicesTest, ReadBytesCountsAndDeleteAndRenameFollowDos) {
  FileServices& f = rig.files();
  rig.Write(rig.D() / "DATA.BIN", "0123456789");
  const uint16_t h = f.OpenFileRead(Path("D:\\DATA.BIN"));
  ASSERT_NE(h, 0);
  EXPECT_EQ(f.ReadBytes(h, rig.At(kBufferAt), 4), 4);
  EXPECT_EQ(f.ReadBytes(h, rig.At(kBufferAt), 100), 6);  // short at the end
  // ReadBytes adds no NUL, so the comparison is limited to the 6 bytes just read.
  EXPECT_EQ(rig.ReadText(rig.At(kBufferAt), 6), "456789");
  EXPECT_EQ(f.ReadBytes(h, rig.At(kBufferAt), 100), 0);
  EXPECT_EQ(f.ReadBytes(0, rig.At(kBufferAt), 1), -1);
  // After an abort nothing is read until a service clears the flag.
  EXPECT_EQ(f.SeekFile(h, 0), 1);
  rig.flag().Set();
  EXPECT_EQ(f.ReadBytes(h, rig.At(kBufferAt), 4), -1);
  EXPECT_EQ(f.CloseFile(h), 1);

  const pc::FarPtr to = rig.Text(kNameAt, "D:\\NEW.BIN");
  EXPECT_TRUE(f.RenameFile(Path("D:\\DATA.BIN"), to));
  EXPECT_TRUE(fs::exists(rig.D() / "NEW.BIN"));
  rig.Write(rig.D() / "OTHER.BIN", "x");
  EXPECT_FALSE(f.RenameFile(Path("D:\\OTHER.BIN"), to));  // the target exists
  EXPECT_FALSE(f.RenameFile(Path("D:\\GONE.BIN"), to));
  EXPECT_TRUE(f.DeleteFile(to));
  EXPECT_FALSE(fs::exists(rig.D() / "NEW.BIN"));
  EXPECT_FALSE(f.DeleteFile(to));
  // OTHER.BIN would match this pattern, so its survival shows that the wildcard was refused and
  // not merely unmatched.
  EXPECT_FALSE(f.DeleteFile(Path("D:\\*.BIN")));
  EXPECT_TRUE(fs::exists(rig.D() / "OTHER.BIN"));
}

// The result counts consumed bytes, including the CR and LF that never reach the buffer: "ABC" CR
// LF gives 5 for three characters. It stops as soon as `count` characters are stored, so a line of
// exactly 10 leaves its CR LF to be read as an empty line of 2 bytes.
TEST_F(FileServicesTest, ReadLineCountsWhatItConsumes) {
  FileServices& f = rig.files();
  rig.Write(rig.D() / "LINES.TXT", "ABC\r\n\r\nexactly10!\r\nfifteen chars!!\nA\rB\n\nlast");
  const uint16_t h = f.OpenFileRead(Path("D:\\LINES.TXT"));
  ASSERT_NE(h, 0);
  const struct {
    int result;
    const char* text;
  } expected[] = {
      {5, "ABC"},
      {2, ""},               // an empty line is not the end of the file
      {10, "exactly10!"},    // a full line leaves its CR LF behind
      {2, ""},
      {10, "fifteen ch"},
      {6, "ars!!"},          // the rest of the line, and its LF
      {4, "AB"},             // a CR inside a line is dropped too
      {1, ""},
      {4, "last"},           // the end of the file ends the last line
      {-1, ""},
  };
  const pc::FarPtr buf = rig.At(kBufferAt);
  for (const auto& e : expected) {
    SCOPED_TRACE(e.text);
    // Filling with 'z' makes a missing NUL visible. The buffer needs one byte more than the count:
    // 11 for the 10 asked for here.
    rig.mem().FillFar(buf.seg, buf.off, 'z', 16);
    EXPECT_EQ(f.ReadLine(h, buf, 10), e.result);
    EXPECT_EQ(rig.ReadText(buf), e.text);
  }
  EXPECT_EQ(f.CloseFile(h), 1);
}

TEST_F(FileServicesTest, GetFileSizeSeesEveryAttribute) {
  FileServices& f = rig.files();
  rig.Write(rig.D() / "SEEN.TXT", "1234567");
  rig.Write(rig.D() / "SECRET.SYS", "12345");
  fs::create_directories(rig.D() / "DIR");
  bool cf = true;
  // Function 4301h sets the file's attributes from CX.
  Dos(rig, 0x4301, Path("D:\\SECRET.SYS"), 0x06, &cf);  // hidden and system
  ASSERT_FALSE(cf);
  EXPECT_EQ(f.GetFileSize(Path("D:\\SEEN.TXT")), 7u);
  EXPECT_EQ(f.GetFileSize(Path("D:\\SECRET.SYS")), 5u);
  EXPECT_EQ(f.GetFileSize(Path("D:\\NOSUCH.TXT")), 0u);
  // A normal search does not see the hidden file.
  EXPECT_EQ(f.FindFirstFile(rig.At(kNameAt), Path("D:\\SECRET.SYS")), 0u);
  // A search with attribute 10h finds directories in addition to normal files, so the attribute of
  // the entry still has to be checked.
  const std::optional<FoundFile> dir = f.FindEntry("D:\\DIR", 0x10);
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->name, "DIR");
  EXPECT_TRUE(dir->attribute & 0x10);
}

// DOS reports a full disk as a short count with carry clear, so the services have to compare the
// bytes written with those asked for. The number ending a fault is the room left on the drive:
// "abc" with CR LF needs 5 bytes, so 4 fails and 5 succeeds.
TEST(FileServicesFaultTest, ShortWritesOnAFullDiskFail) {
  const struct {
    const char* fault;
    const char* what;
    int expected;
  } cases[] = {
      {"drive:disk-full:D:10", "WriteFile 20", 0},
      {"drive:disk-full:D:20", "WriteFile 20", 1},
      {"drive:disk-full:D:4", "WriteLine abc", 0},  // the text fits, CR LF does not
      {"drive:disk-full:D:5", "WriteLine abc", 1},
      {"drive:disk-full:D", "WriteByte", -1},
      {"drive:disk-full:D", "WriteEndOfFile", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.what);
    // The fault is part of the profile the machine boots with, so each case needs a machine of its
    // own and cannot use the fixture.
    DosMachine rig(AtProfile(DosVersion::k330, {c.fault}));
    FileServices& f = rig.files();
    const uint16_t h = f.CreateFile(rig.Text(kPathAt, "D:\\FULL.DAT"));
    ASSERT_NE(h, 0);
    // As a std::string it is compared by contents, where two const char pointers would compare
    // addresses. Each text in the table must match one of the branches exactly.
    const std::string what = c.what;
    int got = 0;
    if (what == "WriteFile 20") got = f.WriteFile(h, rig.Text(kBufferAt, std::string(20, 'w')), 20);
    if (what == "WriteLine abc") got = f.WriteLine(h, rig.Text(kBufferAt, "abc"));
    if (what == "WriteByte") got = f.WriteByte(h, 'b');
    if (what == "WriteEndOfFile") got = f.WriteEndOfFile(h);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(f.CloseFile(h), 1);
    // A full disk is no disk error: no prompt, no flag.
    EXPECT_EQ(f.GetDiskErrorFlag(), 0);
  }
}

// The options file is written whole or reported as not written.
TEST(FileServicesFaultTest, WholeFileOnAFullDiskIsNotWritten) {
  const struct {
    const char* fault;
    bool written;
  } cases[] = {
      {"drive:disk-full:D:100", false},
      {"drive:disk-full:D:553", false},
      {"drive:disk-full:D:554", true},
      {"drive:disk-full:D", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    DosMachine rig(AtProfile(DosVersion::k330, {c.fault}));
    // The 554 bytes run from 0 to 229h, across the path and name areas. That does no harm here, as
    // the file name is passed as a host string, and the data ends below the workspace at 400h.
    rig.mem().FillFar(rig.scratch(), 0, 'o', 554);
    EXPECT_EQ(rig.files().WriteWholeFile("D:\\RKV.OPT", rig.At(0), 554), c.written);
  }
}

TEST_F(FileServicesTest, WholeFilesRoundTrip) {
  FileServices& f = rig.files();
  // The length is 7 + 1 + 5 = 13; the NUL in the middle shows that whole-file I/O goes by count
  // and does not stop at a terminator.
  const std::string data("options\0bytes", 13);
  rig.mem().WriteFar(rig.scratch(), kBufferAt, data.data(), data.size());
  EXPECT_TRUE(f.WriteWholeFile("D:\\RKV.OPT", rig.At(kBufferAt), uint16_t(data.size())));
  EXPECT_EQ(rig.Contents(rig.D() / "RKV.OPT"), data);
  rig.mem().FillFar(rig.scratch(), kBufferAt, 0, 64);
  EXPECT_EQ(f.ReadWholeFile("D:\\RKV.OPT", rig.At(kBufferAt), 64), long(data.size()));
  // A file longer than the capacity is no error: the first 4 of 13 bytes are read and 4 is
  // returned, so the result alone does not tell that more was there.
  EXPECT_EQ(f.ReadWholeFile("D:\\RKV.OPT", rig.At(kBufferAt), 4), 4);
  EXPECT_EQ(f.ReadWholeFile("D:\\NONE.OPT", rig.At(kBufferAt), 64), -1);
  EXPECT_FALSE(f.WriteWholeFile("D:\\NODIR\\RKV.OPT", rig.At(kBufferAt), 4));
}

}  // namespace
}  // namespace kv
