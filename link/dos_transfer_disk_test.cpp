// The transfers' disk on a booted PC with DOS: drive D: is a fresh host
// directory, and every call goes through the main program's file services
// (or, for directories, INT 21h) as the dialogs' do.
#include "link/dos_transfer_disk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kernel/files/file_services_test_rig.h"

namespace kv {
namespace {

using testkit::AtProfile;
using testkit::DosMachine;
namespace fs = std::filesystem;

// The largest block DOS could give now, in paragraphs.
uint16_t LargestFree(DosMachine& rig) {
  pc::Regs r;
  r.SetAh(0x48);
  r.SetBx(0xFFFF);
  rig.machine().cpu().Int(0x21, r);
  return r.Bx();
}

class DosTransferDiskTest : public ::testing::Test {
 protected:
  DosTransferDiskTest()
      : rig(AtProfile(pc::DosVersion::k330)), disk(rig.files(), rig.mem(), rig.machine().cpu()) {}
  DosMachine rig;
  DosTransferDisk disk;
};

TEST_F(DosTransferDiskTest, CheckDirectoryNormalisesAsTheFileServicesDo) {
  fs::create_directories(rig.D() / "IN" / "SUB");
  rig.Write(rig.D() / "IN" / "X.TXT", "x");
  struct Case {
    const char* typed;
    const char* normalised;
    bool exists;
  };
  const Case cases[] = {
      {"d", "D:\\", true},
      {"d:", "D:\\", true},
      {"d:in", "D:\\IN\\", true},
      {"D:\\IN\\SUB\\", "D:\\IN\\SUB\\", true},
      {"d:\\in\\x.txt", "D:\\IN\\X.TXT\\", false},  // names a file
      {"d:\\nothere", "D:\\NOTHERE\\", false},
      {"d:\\in\\*", "D:\\IN\\*\\", false},
      {"1:\\in", "1:\\IN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string path = c.typed;
    EXPECT_EQ(disk.CheckDirectory(path), c.exists);
    EXPECT_EQ(path, c.normalised);
  }
  std::string tooLong = "D:\\" + std::string(200, 'A');
  EXPECT_FALSE(disk.CheckDirectory(tooLong));
}

TEST_F(DosTransferDiskTest, FindOffersNonEmptyFilesOnly) {
  rig.Write(rig.D() / "A.TXT", "abc");
  rig.Write(rig.D() / "EMPTY.TXT", "");
  rig.Write(rig.D() / "B.TXT", "hello");
  rig.Write(rig.D() / "C.DAT", "other");
  fs::create_directories(rig.D() / "SUB.TXT");
  std::set<std::string> found;
  std::string name;
  uint32_t size = 0;
  for (bool more = disk.FindFirst("D:\\*.TXT", &name, &size); more; more = disk.FindNext(&name, &size)) {
    EXPECT_EQ(size, name == "A.TXT" ? 3u : 5u) << name;
    found.insert(name);
    ASSERT_LT(found.size(), 10u);
  }
  EXPECT_EQ(found, (std::set<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_FALSE(disk.FindFirst("D:\\EMPTY.TXT", &name, &size));
}

TEST_F(DosTransferDiskTest, FilesRoundTripThroughTheBuffer) {
  ASSERT_TRUE(disk.AllocBuffer(2048));
  std::vector<uint8_t> data(1500);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  const uint16_t w = disk.Create("D:\\OUT.BIN");
  ASSERT_NE(w, 0);
  EXPECT_EQ(disk.Write(w, data.data(), 1500), 1500);
  EXPECT_EQ(disk.Write(w, data.data(), 2049), -1);  // more than the buffer holds
  EXPECT_TRUE(disk.Close(w));
  EXPECT_EQ(rig.Contents(rig.D() / "OUT.BIN"), std::string(data.begin(), data.end()));

  const uint16_t r = disk.OpenRead("D:\\OUT.BIN");
  ASSERT_NE(r, 0);
  std::vector<uint8_t> back(2048);
  EXPECT_EQ(disk.Read(r, back.data(), 1000), 1000);
  EXPECT_EQ(disk.Read(r, back.data() + 1000, 1000), 500);  // short at the end
  EXPECT_EQ(disk.Read(r, back.data(), 1000), 0);
  EXPECT_TRUE(disk.Close(r));
  back.resize(1500);
  EXPECT_EQ(back, data);
  EXPECT_EQ(disk.OpenRead("D:\\MISSING.BIN"), 0);

  disk.FreeBuffer();
  EXPECT_EQ(disk.Read(r, back.data(), 1), -1);  // no buffer, no I/O
  EXPECT_FALSE(disk.AllocBuffer(0));
  EXPECT_FALSE(disk.AllocBuffer(0x10000));
}

TEST_F(DosTransferDiskTest, RenameDeleteAndOneLevelOfDirectory) {
  rig.Write(rig.D() / "RKVRECV.$$$", "new");
  rig.Write(rig.D() / "OLD.TXT", "old");
  EXPECT_FALSE(disk.Rename("D:\\RKVRECV.$$$", "D:\\OLD.TXT"));  // the target exists
  EXPECT_TRUE(disk.Delete("D:\\OLD.TXT"));
  EXPECT_TRUE(disk.Rename("D:\\RKVRECV.$$$", "D:\\OLD.TXT"));
  EXPECT_EQ(rig.Contents(rig.D() / "OLD.TXT"), "new");
  EXPECT_FALSE(disk.Delete("D:\\RKVRECV.$$$"));

  EXPECT_FALSE(disk.MakeDirectory("D:\\ONE\\TWO"));  // one level only
  EXPECT_TRUE(disk.MakeDirectory("D:\\ONE"));
  EXPECT_TRUE(fs::is_directory(rig.D() / "ONE"));
  EXPECT_TRUE(disk.RemoveDirectory("D:\\ONE"));
  EXPECT_FALSE(fs::exists(rig.D() / "ONE"));
}

TEST_F(DosTransferDiskTest, ReleaseGivesBackEveryBlock) {
  const uint16_t before = LargestFree(rig);
  ASSERT_TRUE(disk.AllocBuffer(0xF800));
  std::string path = "D:\\";
  ASSERT_TRUE(disk.CheckDirectory(path));
  EXPECT_LT(LargestFree(rig), before);
  disk.Release();
  EXPECT_EQ(LargestFree(rig), before);
}

}  // namespace
}  // namespace kv
