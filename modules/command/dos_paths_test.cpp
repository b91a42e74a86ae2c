#include "modules/command/dos_paths.h"

#include <gtest/gtest.h>

namespace cmd {
namespace {

TEST(SearchCandidates, CurrentDirectoryThenPathEachWithComExeBat) {
  std::vector<std::string> want = {"FOO.COM",           "FOO.EXE",           "FOO.BAT",
                                   "C:\\DOS\\FOO.COM",  "C:\\DOS\\FOO.EXE",  "C:\\DOS\\FOO.BAT",
                                   "D:\\UTIL\\FOO.COM", "D:\\UTIL\\FOO.EXE", "D:\\UTIL\\FOO.BAT"};
  EXPECT_EQ(SearchCandidates("FOO", "C:\\DOS;;D:\\UTIL\\"), want);
}

TEST(SearchCandidates, ExtensionsAndDirectoriesNarrowTheSearch) {
  EXPECT_EQ(SearchCandidates("chkdsk.com", "C:\\DOS"),
            (std::vector<std::string>{"chkdsk.com", "C:\\DOS\\chkdsk.com"}));
  EXPECT_EQ(SearchCandidates("\\BIN\\X", "C:\\DOS"),
            (std::vector<std::string>{"\\BIN\\X.COM", "\\BIN\\X.EXE", "\\BIN\\X.BAT"}));
  EXPECT_EQ(SearchCandidates("A:SETUP.EXE", "C:\\DOS"), (std::vector<std::string>{"A:SETUP.EXE"}));
  EXPECT_TRUE(SearchCandidates("README.TXT", "C:\\DOS").empty());
  EXPECT_TRUE(SearchCandidates("F*.COM", "").empty());
}

TEST(MakeAbsolute, ResolvesAgainstEachDrivesDirectory) {
  auto cwd = [](int drive) { return drive == 2 ? std::string("DOS\\UTIL") : std::string(); };
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"x.txt", "C:\\DOS\\UTIL\\X.TXT"},
      {"..\\x.txt", "C:\\DOS\\X.TXT"},
      {"\\x.txt", "C:\\X.TXT"},
      {"..\\..\\..\\..", "C:\\"},
      {"A:x", "A:\\X"},
      {".", "C:\\DOS\\UTIL"},
      {"", "C:\\DOS\\UTIL"},
      {"C:.\\SUB\\.\\F", "C:\\DOS\\UTIL\\SUB\\F"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeAbsolute(c.in, 2, cwd), c.out) << c.in;
}

TEST(JoinAndSplit, KeepDriveAndRootSeparators) {
  EXPECT_EQ(JoinPath("C:\\DOS", "X"), "C:\\DOS\\X");
  EXPECT_EQ(JoinPath("C:\\", "X"), "C:\\X");
  EXPECT_EQ(JoinPath("A:", "X"), "A:X");
  EXPECT_EQ(JoinPath("", "X"), "X");
  PathParts p = SplitPath("C:\\DOS\\X.COM");
  EXPECT_EQ(p.dir, "C:\\DOS\\");
  EXPECT_EQ(p.name, "X.COM");
  EXPECT_EQ(SplitPath("A:X").dir, "A:");
  EXPECT_EQ(SplitPath("X").dir, "");
}

}  // namespace
}  // namespace cmd

namespace cmd {
namespace {

TEST(IsDeviceName, DevicesInAnyDirectoryWithAnyExtension) {
  struct Case {
    const char* path;
    bool device;
  } cases[] = {
      {"CON", true},      {"con", true},         {"PRN:", true},   {"C:\\DOS\\NUL", true},
      {"D:AUX.TXT", true}, {"LPT1", true},       {"CLOCK$", true}, {"A:", false},
      {"CONFIG.SYS", false}, {"LPT4", false},    {"CON\\X", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDeviceName(c.path), c.device) << c.path;
}

}  // namespace
}  // namespace cmd
