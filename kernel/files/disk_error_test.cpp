// RKV's disk-error prompt on a booted PC with DOS: drive faults make DOS
// call INT 24h, the prompt asks on row 24, and an abort sets the flag that
// quiets the file services until one that clears it.
#include "kernel/files/disk_error.h"

#include <gtest/gtest.h>

#include <functional>

#include "kernel/files/file_services_test_rig.h"

namespace kv {
namespace {

using pc::DosVersion;
using pc::dos::DriveFault;
using testkit::AtProfile;
using testkit::DosMachine;
namespace fs = std::filesystem;

constexpr uint16_t kPathAt = 0x000;
constexpr uint16_t kBufferAt = 0x200;
constexpr uint16_t kCounterStub = 0x3F0;

// Counts INT 24h calls on their way to RKV's handler, chaining to it as a
// resident program would.
struct Int24Counter {
  explicit Int24Counter(DosMachine& rig) : cpu(rig.machine().cpu()) {
    next = cpu.GetVector(0x24);
    owner = cpu.NewOwner();
    cpu.SetVector(0x24, cpu.InstallStub(rig.At(kCounterStub), [this](pc::Regs& r) {
      ++calls;
      cpu.CallFar(next, r);
      answers.push_back(r.Al());
    }, owner));
  }
  ~Int24Counter() {
    cpu.SetVector(0x24, next);
    cpu.RemoveOwner(owner);
  }
  pc::Cpu& cpu;
  pc::FarPtr next;
  uint32_t owner = 0;
  int calls = 0;
  std::vector<uint8_t> answers;
};

TEST(DiskErrorTest, TextNamesTheOperationAndDrive) {
  EXPECT_EQ(DiskErrorText(0, false), "Error reading drive A:");
  EXPECT_EQ(DiskErrorText(3, true), "Error writing drive D:");
  EXPECT_EQ(DiskErrorText(25, false), "Error reading drive Z:");
}

TEST(DiskErrorTest, PromptOnRow24OverAnyMenuJumpThenRowRestored) {
  DosMachine rig(AtProfile(DosVersion::k330));
  rig.Write(rig.D() / "DATA.TXT", "data");
  // A pending menu jump silences the interface's own output, not the prompt.
  ScreenHooks hooks;
  hooks.menuJumpPending = [] { return true; };
  rig.screen().SetHooks(hooks);
  for (int c = 0; c < 80; ++c) rig.screen().WriteCell(c, 24, uint16_t(('a' + c % 26) << 8 | 0x17));
  rig.dos().files().SetDriveFault('D', DriveFault::kNotReady, 1);

  std::string shown;
  std::vector<uint8_t> attrs;
  rig.onIdle = [&] {
    if (!shown.empty()) return;
    shown = rig.Row24();
    for (int c = 0; c < 80; ++c) attrs.push_back(uint8_t(rig.screen().ReadCell(c, 24)));
    rig.Type("\r");
  };
  const uint16_t h = rig.files().OpenFileRead(rig.Text(kPathAt, "D:\\DATA.TXT"));
  EXPECT_NE(h, 0);  // retried, and then it worked

  std::string want(80, ' ');
  want.replace(0, 12, "\263DISK ERROR\263");
  want.replace(23, 22, "Error reading drive D:");
  want.replace(56, 23, "\263Enter Retry\263Esc Abort\263");
  EXPECT_EQ(shown, want);
  EXPECT_EQ(attrs, std::vector<uint8_t>(80, 0x4F));
  for (int c = 0; c < 80; ++c)
    ASSERT_EQ(rig.screen().ReadCell(c, 24), uint16_t(('a' + c % 26) << 8 | 0x17)) << c;
  EXPECT_EQ(rig.flag().value(), 0);
}

TEST(DiskErrorTest, RetryUntilItWorksIgnoringOtherKeys) {
  DosMachine rig(AtProfile(DosVersion::k500));
  rig.Write(rig.D() / "DATA.TXT", "data");
  rig.dos().files().SetDriveFault('D', DriveFault::kNotReady, 2);
  Int24Counter count(rig);
  rig.Type("xq\r \r");
  const uint16_t h = rig.files().OpenFileRead(rig.Text(kPathAt, "D:\\DATA.TXT"));
  EXPECT_NE(h, 0);
  EXPECT_EQ(count.calls, 2);
  EXPECT_EQ(count.answers, (std::vector<uint8_t>{kCritRetry, kCritRetry}));
  EXPECT_FALSE(rig.KeyPending());
  EXPECT_EQ(rig.files().ReadFile(h, rig.At(kBufferAt), 4), 1);
  EXPECT_EQ(rig.flag().value(), 0);
}

// Abort on a read: the call fails, and the reads after it fail at once
// without a prompt until the next open. A DOS that knows no Fail is told
// to ignore instead, since an abort would end RKV.
TEST(DiskErrorTest, AbortQuietsReadsUntilTheNextOpen) {
  const struct {
    DosVersion version;
    uint8_t answer;
  } cases[] = {{DosVersion::k330, kCritFail}, {DosVersion::k211, kCritIgnore}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    DosMachine rig(AtProfile(c.version));
    rig.Write(rig.D() / "DATA.TXT", "data");
    rig.Write(rig.D() / "MORE.TXT", "more");
    FileServices& f = rig.files();
    const uint16_t h = f.OpenFileRead(rig.Text(kPathAt, "D:\\DATA.TXT"));
    ASSERT_NE(h, 0);
    rig.dos().files().SetDriveFault('D', DriveFault::kNotReady, -1);
    Int24Counter count(rig);
    rig.Type("\x1b");
    f.ReadFile(h, rig.At(kBufferAt), 4);
    EXPECT_EQ(count.calls, 1);
    EXPECT_EQ(count.answers, std::vector<uint8_t>{c.answer});
    EXPECT_EQ(f.GetDiskErrorFlag(), 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(f.ReadFile(h, rig.At(kBufferAt), 4), 0);
      EXPECT_EQ(f.ReadByte(h), -1);
      EXPECT_EQ(f.ReadLine(h, rig.At(kBufferAt), 4), -1);
      EXPECT_EQ(f.SeekFile(h, 0), 0);
    }
    EXPECT_EQ(count.calls, 1);
    // The next open clears the flag, asks again, and a retry after the
    // drive is back goes through.
    rig.Type("\r");
    rig.onIdle = [&] { rig.dos().files().SetDriveFault('D', DriveFault::kNone, 0); };
    const uint16_t h2 = f.OpenFileRead(rig.Text(kPathAt, "D:\\MORE.TXT"));
    EXPECT_EQ(count.calls, 2);
    EXPECT_NE(h2, 0);
    EXPECT_EQ(f.GetDiskErrorFlag(), 0);
    EXPECT_EQ(f.ReadFile(h2, rig.At(kBufferAt), 4), 1);
    EXPECT_EQ(rig.mem().Read8(rig.scratch(), kBufferAt), 'm');
  }
}

TEST(DiskErrorTest, AbortOnAWriteProtectedDrive) {
  DosMachine rig(AtProfile(DosVersion::k401));
  FileServices& f = rig.files();
  rig.dos().files().SetDriveFault('D', DriveFault::kWriteProtected, -1);
  Int24Counter count(rig);
  rig.Type("\x1b");
  EXPECT_EQ(f.CreateFile(rig.Text(kPathAt, "D:\\NEW.TXT")), 0);
  EXPECT_EQ(count.calls, 1);
  EXPECT_EQ(f.GetDiskErrorFlag(), 1);
  // A handle on C: meets no fault, but the flag still holds writes back.
  const uint16_t h = f.OpenFileAppend(rig.Text(kPathAt, "C:\\LOG.TXT"));
  EXPECT_EQ(h, 0);  // no such file; the open cleared the flag all the same
  EXPECT_EQ(f.GetDiskErrorFlag(), 0);
  const uint16_t c = f.CreateFile(rig.Text(kPathAt, "C:\\LOG.TXT"));
  ASSERT_NE(c, 0);
  rig.flag().Set();
  EXPECT_EQ(f.WriteFile(c, rig.Text(kBufferAt, "abc"), 3), 0);
  EXPECT_EQ(f.WriteByte(c, 'x'), -1);
  EXPECT_EQ(f.WriteLine(c, rig.At(kBufferAt)), 0);
  EXPECT_EQ(f.WriteEndOfFile(c), -1);
  EXPECT_EQ(f.CloseFile(c), 1);
  EXPECT_EQ(count.calls, 1);
  EXPECT_EQ(fs::file_size(rig.C() / "LOG.TXT"), 0u);
}

TEST(DiskErrorTest, OnlyTheNamedServicesClearTheFlag) {
  DosMachine rig(AtProfile(DosVersion::k330));
  FileServices& f = rig.files();
  rig.Write(rig.D() / "A.TXT", "a");
  const pc::FarPtr path = rig.At(kPathAt);
  const pc::FarPtr buf = rig.At(kBufferAt);
  auto name = [&] { rig.Text(kPathAt, "D:\\A.TXT"); };
  const struct {
    const char* service;
    bool clears;
    std::function<void()> call;
  } cases[] = {
      {"CheckDirectory", true, [&] { rig.Text(kPathAt, "d:"); f.CheckDirectory(path); }},
      {"FindFirstFile", true, [&] { name(); f.FindFirstFile(buf, path); }},
      {"FindNextFile", true, [&] { f.FindNextFile(buf); }},
      {"GetCurrentDirectory", true, [&] { rig.Text(kPathAt, ""); f.GetCurrentDirectory(path, buf); }},
      {"CreateFile", true, [&] { rig.Text(kPathAt, "D:\\B.TXT"); f.CloseFile(f.CreateFile(path)); }},
      {"OpenFileRead", true, [&] { name(); f.OpenFileRead(path); }},
      {"OpenFileAppend", true, [&] { name(); f.OpenFileAppend(path); }},
      {"CloseFile", true, [&] { f.CloseFile(0); }},
      {"FileExists", true, [&] { name(); f.FileExists(path); }},
      {"GetFileSize", true, [&] { name(); f.GetFileSize(path); }},
      {"ReadWholeFile", true, [&] { f.ReadWholeFile("D:\\A.TXT", buf, 1); }},
      {"WriteWholeFile", true, [&] { f.WriteWholeFile("D:\\C.TXT", buf, 1); }},
      {"ReadFile", false, [&] { f.ReadFile(5, buf, 1); }},
      {"WriteFile", false, [&] { f.WriteFile(5, buf, 1); }},
      {"SeekFile", false, [&] { f.SeekFile(5, 0); }},
      {"ReadByte", false, [&] { f.ReadByte(5); }},
      {"WriteByte", false, [&] { f.WriteByte(5, 1); }},
      {"ReadLine", false, [&] { f.ReadLine(5, buf, 4); }},
      {"WriteLine", false, [&] { f.WriteLine(5, path); }},
      {"WriteEndOfFile", false, [&] { f.WriteEndOfFile(5); }},
      {"FindEntry", false, [&] { f.FindEntry("D:\\A.TXT", 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    rig.flag().Set();
    c.call();
    EXPECT_EQ(f.GetDiskErrorFlag(), c.clears ? 0 : 1);
  }
}

TEST(DiskErrorTest, FlagAlreadySetFailsWithoutAsking) {
  DosMachine rig(AtProfile(DosVersion::k330));
  rig.flag().Set();
  const struct {
    uint8_t ah;
    uint8_t al;
  } cases[] = {{0x39, kCritFail}, {0x00, kCritIgnore}};
  for (const auto& c : cases) {
    pc::Regs r;
    r.SetAh(c.ah);
    r.SetAl(3);
    rig.handler().Handle(r);  // a key wait here would hang the test
    EXPECT_EQ(r.Al(), c.al);
  }
}

TEST(DiskErrorTest, RemoveGivesBackTheVector) {
  DosMachine rig(AtProfile(DosVersion::k330));
  pc::Cpu& cpu = rig.machine().cpu();
  const pc::FarPtr ours = cpu.GetVector(0x24);
  EXPECT_EQ(ours, rig.At(DosMachine::kStubOffset));
  rig.handler().Remove();
  EXPECT_FALSE(rig.handler().installed());
  const pc::FarPtr before = cpu.GetVector(0x24);
  EXPECT_NE(before, ours);
  rig.handler().Install(rig.At(DosMachine::kStubOffset));
  EXPECT_EQ(cpu.GetVector(0x24), ours);
  rig.handler().Remove();
  EXPECT_EQ(cpu.GetVector(0x24), before);
}

}  // namespace
}  // namespace kv
