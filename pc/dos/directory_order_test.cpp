#include "pc/dos/directory_order.h"

#include <gtest/gtest.h>

namespace pc::dos {
namespace {

using Index = DirectoryOrder::Index;

TEST(DirectoryOrderTest, TheIndexReadsBackAndIgnoresWhatDosCouldNotHold) {
  Index index;
  index.slots = {{"/m/C", {"RKV", "", "COMMAND.COM"}}, {"/m/C/RKV", {"RKV.EXE", "KVOVL0.EXE"}}};
  index.attributes = {{"/m/C", {{"COMMAND.COM", 0x26}}}, {"/m/D", {{"X.DAT", 0x02}}}};
  EXPECT_EQ(DirectoryOrder::Parse(DirectoryOrder::Serialize(index)), index);
  // Lower case, long names, duplicates, entries before any directory,
  // trailing free slots, bad attribute words and bits other than hidden,
  // system and archive are dropped.
  Index parsed = DirectoryOrder::Parse(
      "E STRAY.TXT\nD /x\nE A.TXT\nE a.txt\nE TOOLONGNAME.TXT\nE A.TXT\nE\nE B\nE\nE\n"
      "A A.TXT 37\nA B 2\nA B ZZ\nA b 02\nA\nD\nX junk\n");
  Index want;
  want.slots = {{"/x", {"A.TXT", "", "B"}}};
  want.attributes = {{"/x", {{"A.TXT", 0x26}}}};
  EXPECT_EQ(parsed, want);
  EXPECT_EQ(DirectoryOrder::Parse(std::string(100000, '\n')), Index{});
}

TEST(DirectoryOrderTest, AttributesGoWithTheirEntry) {
  DirectoryOrder order;
  const std::filesystem::path dir = "/no/such/dir";
  order.Add(dir, "A.TXT");
  order.SetAttributes(dir, "A.TXT", 0x02);
  order.Rename(dir, "A.TXT", "B.TXT");
  EXPECT_FALSE(order.Attributes(dir, "A.TXT"));
  EXPECT_EQ(order.Attributes(dir, "B.TXT"), 0x02);
  order.Remove(dir, "B.TXT");
  order.Add(dir, "B.TXT");  // a new file of the same name starts plain
  EXPECT_FALSE(order.Attributes(dir, "B.TXT"));
}

}  // namespace
}  // namespace pc::dos
