/*
 * Table-driven checks of path resolution, device lookup, FCB wildcard matching, host name
 * conversion and packed DOS times. The path cases run ParseDosPath against a fixed PathContext
 * with C: current, so the results depend on no real directory. Host names are held to a stricter
 * rule than typed paths: one that would have to be shortened is expected to have no DOS name.
 */
#include "pc/dos/dos_path.h"

#include <gtest/gtest.h>

#include "pc/dos/host_dir.h"

namespace pc::dos {
namespace {

struct PathCase {
  const char* input;
  bool wild;
  DosError error;
  const char* full;  // when error is kErrNone
};

TEST(DosPathTest, ResolvesInsideTheDrive) {
  std::array<std::string, 26> cur{};
  cur[2] = "\\RKV";
  PathContext ctx{2, &cur};
  // Cut to eight characters this name would be legal, so its row shows that the length limit is
  // applied first.
  const std::string longName(130, 'A');
  std::string deep;
  // 15 pieces of 9 characters make 135, over the 127 allowed, though each component alone is a
  // valid 8-character name.
  for (int i = 0; i < 15; ++i) deep += "\\DIRNAME" + std::to_string(i % 10);
  const PathCase cases[] = {
      {"FOO.TXT", false, kErrNone, "C:\\RKV\\FOO.TXT"},
      {"..\\..\\ETC\\PASSWD", false, kErrNone, "C:\\ETC\\PASSWD"},
      {"C:..\\X", false, kErrNone, "C:\\X"},
      {"D:FOO", false, kErrNone, "D:\\FOO"},
      {"\\A\\.\\B\\..\\C", false, kErrNone, "C:\\A\\C"},
      {"c:/temp/x.txt", false, kErrNone, "C:\\TEMP\\X.TXT"},
      {"LONGFILENAME.TEXT", false, kErrNone, "C:\\RKV\\LONGFILE.TEX"},
      {"*.TXT", true, kErrNone, "C:\\RKV\\*.TXT"},
      {"*.TXT", false, kErrFileNotFound, nullptr},
      {"DIR*\\X", true, kErrPathNotFound, nullptr},
      {"A.B.C", false, kErrFileNotFound, nullptr},
      {"BAD|NAME", false, kErrFileNotFound, nullptr},
      {"BAD NAME", false, kErrFileNotFound, nullptr},
      {"BAD|DIR\\X", false, kErrPathNotFound, nullptr},
      {"A\\\\B", false, kErrPathNotFound, nullptr},
      {"1:\\X", false, kErrInvalidDrive, nullptr},
      {longName.c_str(), false, kErrPathNotFound, nullptr},
      {deep.c_str(), false, kErrPathNotFound, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    DosPath p;
    PathOptions opts;
    opts.allowWildLast = c.wild;
    // A failed ASSERT ends the whole test, so later rows do not run.
    ASSERT_EQ(ParseDosPath(c.input, ctx, opts, &p), c.error);
    if (c.error == kErrNone) {
      EXPECT_EQ(p.Full(), c.full);
    }
  }
}

TEST(DosPathTest, DeviceNamesInAnyDirectoryWithAnyExtension) {
  std::array<std::string, 26> cur{};
  PathContext ctx{2, &cur};
  // CONFIG.SYS shows that the whole base must match, and CON\X.TXT that only the last component
  // counts.
  const std::pair<const char*, DosDevice> cases[] = {
      {"CON", DosDevice::kCon},          {"\\RKV\\con.txt", DosDevice::kCon},
      {"LPT1.DOC", DosDevice::kLpt1},    {"D:\\X\\NUL", DosDevice::kNul},
      {"CLOCK$", DosDevice::kClock},     {"COM4", DosDevice::kCom4},
      {"CONFIG.SYS", DosDevice::kNone},  {"CON\\X.TXT", DosDevice::kNone},
  };
  for (const auto& [text, dev] : cases) {
    DosPath p;
    ASSERT_EQ(ParseDosPath(text, ctx, PathOptions{}, &p), kErrNone) << text;
    EXPECT_EQ(p.device, dev) << text;
  }
}

TEST(DosPathTest, FcbWildcardMatching) {
  struct { const char* pattern; const char* name; bool match; } cases[] = {
      {"*.*", "README.TXT", true}, {"*.*", ".", true},          {"*.TXT", "A.TXT", true},
      {"*.TXT", "A.BAT", false},   {"AUTOEXEC", "AUTOEXEC.BAT", false},
      {"AUTOEXEC.*", "AUTOEXEC", true}, {"A?C", "ABC", true},  {"A?C", "AC", false}, {"A??", "AC", true},
      {"A?C", "ABCD", false},      {"*", "NOEXT", true},        {"*", "X.EXT", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FcbMatch(ToFcbName(c.pattern), ToFcbName(c.name)), c.match) << c.pattern << " " << c.name;
}

TEST(HostDirTest, OnlyHostNamesThatAreAlready83AreShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"readme.txt", "README.TXT"}, {"Makefile", "MAKEFILE"}, {"a", "A"},
      {".profile", nullptr},        {"longfilename.txt", nullptr}, {"a.b.c", nullptr},
      {"with space", nullptr},      {"page.html", nullptr},   {"name.", nullptr},
      {"caf\xc3\xa9.txt", nullptr}, {"a+b.txt", nullptr},
  };
  for (const auto& [host, dos] : cases) {
    auto got = HostNameToDos(host);
    if (dos) {
      EXPECT_EQ(got.value_or("<none>"), dos) << host;
    } else {
      EXPECT_FALSE(got.has_value()) << host;
    }
  }
}

TEST(HostDirTest, DosTimeRoundTrips) {
  uint16_t t = 0, d = 0;
  // Hour 13, minute 45, second 20; year 1980 + 14, month 7, day 21. Seconds are stored halved, so
  // only an even count can survive the round trip exactly.
  std::time_t when = FromDosTime(uint16_t((13 << 11) | (45 << 5) | 10), uint16_t((14 << 9) | (7 << 5) | 21));
  ToDosTime(when, &t, &d);
  EXPECT_EQ(t, (13 << 11) | (45 << 5) | 10);
  EXPECT_EQ(d, (14 << 9) | (7 << 5) | 21);
  ToDosTime(0, &t, &d);  // 1970: before DOS time began
  // Year 0, month 1, day 1 is the earliest valid date the packed form can express.
  EXPECT_EQ(d, (1 << 5) | 1);
}

}  // namespace
}  // namespace pc::dos
