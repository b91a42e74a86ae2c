#include "pc/dos/environment.h"

#include <gtest/gtest.h>

#include <string>

namespace pc::dos {
namespace {

constexpr uint16_t kSeg = 0x3001;  // block data; its MCB at 3000h

// A literal with its embedded NULs, without the final one.
template <size_t N>
std::string Lit(const char (&s)[N]) {
  return std::string(s, N - 1);
}

class EnvTest : public ::testing::Test {
 protected:
  // Lays `bytes` into a block of `paras` paragraphs.
  void Place(const std::string& bytes, uint16_t paras) {
    mem.Write8(kSeg - 1, 0, 'M');
    mem.Write16(kSeg - 1, 1, 0x1234);
    mem.Write16(kSeg - 1, 3, paras);
    mem.FillFar(kSeg, 0, 'q', 0x1000);  // what lies past the block's text
    mem.WriteFar(kSeg, 0, bytes.data(), bytes.size());
  }
  Memory mem{640, 0};
};

TEST_F(EnvTest, BlockLayoutCarriesThePathFromDos3On) {
  auto with = BuildEnvironment({"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\;C:\\RKV"},
                               "C:\\RKV\\RKV.EXE", true);
  EXPECT_EQ(std::string(with.begin(), with.end()),
            Lit("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\;C:\\RKV\0\0\1\0C:\\RKV\\RKV.EXE\0"));
  auto without = BuildEnvironment({"A=1"}, "C:\\X.EXE", false);
  EXPECT_EQ(std::string(without.begin(), without.end()), Lit("A=1\0\0"));
  // No strings: the path count follows the empty string at once.
  auto empty = BuildEnvironment({}, "C:\\X.EXE", true);
  EXPECT_EQ(std::string(empty.begin(), empty.end()), Lit("\0\1\0C:\\X.EXE\0"));
  EXPECT_EQ(with.size(), 57u);
  EXPECT_EQ(ParagraphsFor(with.size()), 4);
  EXPECT_EQ(ParagraphsFor(48), 3);
}

TEST_F(EnvTest, ReadersFindValuesAndThePath) {
  auto block = BuildEnvironment({"COMSPEC=D:\\DOS\\COMMAND.COM", "Path=C:\\"}, "C:\\RKV\\RKV.EXE", true);
  Place(std::string(block.begin(), block.end()), ParagraphsFor(block.size()));
  EXPECT_EQ(EnvironmentStrings(mem, kSeg).size(), 2u);
  EXPECT_EQ(EnvironmentValue(mem, kSeg, "comspec"), "D:\\DOS\\COMMAND.COM");
  EXPECT_EQ(EnvironmentValue(mem, kSeg, "PATH"), "C:\\");
  EXPECT_EQ(EnvironmentValue(mem, kSeg, "COMSPE"), std::nullopt);
  EXPECT_EQ(EnvironmentProgramPath(mem, kSeg), "C:\\RKV\\RKV.EXE");
  std::vector<uint8_t> strings;
  ASSERT_EQ(ReadEnvironmentStrings(mem, kSeg, EnvironmentLimit(mem, kSeg), &strings), kErrNone);
  EXPECT_EQ(strings.size(), block.size() - 2 - 15);
}

TEST_F(EnvTest, ReadersStopAtTheEndOfTheBlock) {
  // Strings that run to the end of their 2-paragraph block without the
  // empty string: a bad environment, whatever follows in memory.
  Place("A=0123456789abcdefghijklmnopqrstu", 2);
  std::vector<uint8_t> strings;
  EXPECT_EQ(ReadEnvironmentStrings(mem, kSeg, EnvironmentLimit(mem, kSeg), &strings),
            kErrBadEnvironment);
  EXPECT_TRUE(EnvironmentStrings(mem, kSeg).empty());
  EXPECT_EQ(EnvironmentProgramPath(mem, kSeg), std::nullopt);
  // A path cut off by the block's end is no path.
  Place(Lit("A=1\0\0\1\0C:\\LONGNAME.EXE"), 1);
  EXPECT_EQ(EnvironmentValue(mem, kSeg, "A"), "1");
  EXPECT_EQ(EnvironmentProgramPath(mem, kSeg), std::nullopt);
}

}  // namespace
}  // namespace pc::dos
