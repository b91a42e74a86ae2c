#include "pc/dos/directory_order.h"

#include <gtest/gtest.h>

namespace pc::dos {
namespace {

TEST(DirectoryOrderTest, TheIndexReadsBackAndIgnoresWhatDosCouldNotHold) {
  std::map<std::string, std::vector<std::string>> dirs = {
      {"/m/C", {"RKV", "", "COMMAND.COM"}},
      {"/m/C/RKV", {"RKV.EXE", "KVOVL0.EXE"}},
  };
  EXPECT_EQ(DirectoryOrder::Parse(DirectoryOrder::Serialize(dirs)), dirs);
  // Lower case, long names, duplicates, entries before any directory and
  // trailing free slots are dropped.
  auto parsed = DirectoryOrder::Parse(
      "E STRAY.TXT\nD /x\nE A.TXT\nE a.txt\nE TOOLONGNAME.TXT\nE A.TXT\nE\nE B\nE\nE\nD\nX junk\n");
  EXPECT_EQ(parsed, (std::map<std::string, std::vector<std::string>>{{"/x", {"A.TXT", "", "B"}}}));
  EXPECT_TRUE(DirectoryOrder::Parse(std::string(100000, '\n')).empty());
}

}  // namespace
}  // namespace pc::dos
