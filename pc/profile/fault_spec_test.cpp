/*
 * Checks the fault parser and its help text from the outside, mostly through tables of inputs.
 * Accepted texts must give the right fields and numbers and come back unchanged, while rejected
 * ones must fail with a message that contains a given fragment. The last test walks the fault
 * table itself, so new rows are covered without being listed here.
 */
#include "pc/profile/fault_spec.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

// An empty numbers list means that neither the argument count nor the values are compared, which
// is how the cases with drive letters fit into this table.
struct GoodCase {
  const char* text;
  const char* area;
  const char* kind;
  std::vector<uint32_t> numbers;  // numeric value of each argument
};

TEST(FaultSpecTest, AcceptsKnownFaultsWithTheirArguments) {
  const GoodCase cases[] = {
      {"memory:stuck0:0x12345:0x04", "memory", "stuck0", {0x12345, 4}},
      {"memory:stuck1:65536:255", "memory", "stuck1", {65536, 255}},
      {"memory:dead:0x40FFFFF", "memory", "dead", {0x40FFFFF}},
      {"memory:parity:0", "memory", "parity", {0}},
      {"cmos:stuck:0x10:0xF0:0x01", "cmos", "stuck", {0x10, 0xF0, 1}},
      {"cmos:stuck:017:0:0XFF", "cmos", "stuck", {017, 0, 0xFF}},  // octal, as in C
      {"parallel:status-zero:1", "parallel", "status-zero", {1}},
      {"game:stuck-axis:3", "game", "stuck-axis", {3}},
      {"cmos:absent", "cmos", "absent", {}},
      {"lpt:duplicate", "lpt", "duplicate", {}},
      {"bios:date-at-fff6", "bios", "date-at-fff6", {}},
      {"printer:ready-after:2:500", "printer", "ready-after", {2, 500}},
      {"printer:offline:3", "printer", "offline", {3}},
      {"drive:not-ready:A:3", "drive", "not-ready", {}},  // optional count given
      {"drive:disk-full:d", "drive", "disk-full", {}},    // optional count left off
      {"dos:memory-cap:0x2000", "dos", "memory-cap", {0x2000}},
  };
  for (const auto& c : cases) {
    // Adds the input text to any failure below, since all cases share the same lines.
    SCOPED_TRACE(c.text);
    std::string error;
    auto f = ParseFaultSpec(c.text, &error);
    // ASSERT rather than EXPECT, because the lines below dereference f. A failure here leaves the
    // whole test, so later cases do not run.
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->area, c.area);
    EXPECT_EQ("" + f->kind, c.kind);
    if (!c.numbers.empty()) {
      ASSERT_EQ(f->args.size(), c.numbers.size());
      // Number returns an optional, so a missing value fails the comparison as well. For 017 the
      // text and the C++ literal are both octal, and both mean 15.
      for (size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(f->Number(i), c.numbers[i]);
    }
    // Holds only because arguments are stored as typed: "0XFF" must not come back as 255 or 0xFF.
    EXPECT_EQ(f->ToString(), c.text);
  }
}

TEST(FaultSpecTest, WordArgumentsAreKeptAsWritten) {
  std::string error;
  auto f = ParseFaultSpec("bios:copyright:absent", &error);
  ASSERT_TRUE(f) << error;
  ASSERT_EQ(f->args.size(), 1u);
  EXPECT_EQ(f->args[0], "absent");
  // The 'a' of "absent" decodes to 10, which is no decimal digit, so there is no number.
  EXPECT_FALSE(f->Number(0));

  // Letters, names and code words stay as typed; a code word is still a number.
  f = ParseFaultSpec("exec:error:kvovl2.exe:11", &error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->args, (std::vector<std::string>{"kvovl2.exe", "11"}));
  // The parser matched "11" against a list of words, but Number looks only at the text and still
  // reads it.
  EXPECT_EQ(f->Number(1), 11u);
  f = ParseFaultSpec("drive:read-error:c", &error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->args, (std::vector<std::string>{"c"}));
  EXPECT_FALSE(f->Number(1)) << "a left-off optional argument is simply absent";
}

// The fragment is only part of the message. Those that quote the start of an "expected one of"
// list also fix the order of the first table rows.
struct BadCase {
  const char* text;
  const char* fragment;
};

// Several cases sit right at a limit: 0x4100000 is one above the highest address, 100001 one above
// the largest POLLS, and "RKV.EXEC" has one character too many in its extension.
TEST(FaultSpecTest, RejectsMalformedOrUnknownFaultsSayingWhy) {
  const BadCase cases[] = {
      {"", "empty fault specification"},
      {"cmos", "expected area:kind"},
      {"tape:absent", "unknown fault area \"tape\" (expected one of memory, video, cmos"},
      {"disk:absent", "unknown disk fault \"absent\" (expected one of bad-sector"},
      {"disk:bad-sector:0x80:1:2", "disk:bad-sector takes 4 to 6 arguments"},
      {"disk:bad-track:0:1:1:0x10:twice", "unknown WHEN \"twice\" (expected one of always, once)"},
      {"cmos:missing", "unknown cmos fault \"missing\" (expected one of absent, alias-10-12"},
      {"memory:stuck0:0x100", "memory:stuck0 takes 2 arguments: memory:stuck0:ADDR:MASK"},
      {"cmos:absent:1", "cmos:absent takes 0 arguments"},
      {"memory:dead:0x12G", "ADDR \"0x12G\" is not a number"},
      {"memory:dead:-1", "ADDR \"-1\" is not a number"},
      {"memory:dead:09", "is not a number"},          // 9 is no octal digit
      {"memory:dead:0x", "is not a number"},
      {"memory:dead:", "is not a number"},
      {"memory:dead:0x100000000", "is not a number"},  // beyond 32 bits
      {"memory:dead:0x4100000", "ADDR 0x4100000 out of range (0x0-0x40FFFFF)"},
      {"memory:stuck0:0x400:0", "MASK 0 out of range (0x1-0xFF)"},
      {"memory:stuck1:0x400:0x100", "MASK 0x100 out of range"},
      {"parallel:no-latch:4", "N 4 out of range (0x1-0x3)"},
      {"parallel:no-latch:0", "N 0 out of range"},
      {"game:stuck-axis:4", "N 4 out of range (0x0-0x3)"},
      {"cmos:stuck:0x80:0:0", "REG 0x80 out of range"},
      {"bios:copyright:gone", "bios:copyright: unknown STATE \"gone\" (expected one of absent)"},
      {"Memory:dead:0", "unknown fault area \"Memory\""},  // names are lower case
      {"drive:not-ready", "drive:not-ready takes 1 or 2 arguments: drive:not-ready:LETTER[:TIMES]"},
      {"drive:not-ready:C:1:2", "takes 1 or 2 arguments"},
      {"drive:write-protect:CD", "LETTER \"CD\" is not a drive letter (A to Z)"},
      {"drive:write-protect:1", "is not a drive letter"},
      {"drive:not-ready:C:0", "TIMES 0 out of range (0x1-0xFFFF)"},
      {"printer:busy:4", "N 4 out of range (0x1-0x3)"},
      {"printer:ready-after:1", "printer:ready-after takes 2 arguments"},
      {"printer:ready-after:1:100001", "POLLS 100001 out of range"},
      {"exec:error:KVOVL2.EXE:8", "unknown CODE \"8\" (expected one of 2, 5, 11)"},
      {"exec:error:C\\RKV.EXE:2", "NAME \"C\\RKV.EXE\" is not a DOS file name"},
      {"exec:error:TOOLONGNAME.EXE:2", "is not a DOS file name"},
      {"exec:error:RKV.EXEC:2", "is not a DOS file name"},
      {"exec:error:RKV.:2", "is not a DOS file name"},
      {"exec:error:.EXE:2", "is not a DOS file name"},
      {"dos:memory-cap:0", "PARAS 0 out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh string for each case keeps an earlier message from satisfying a later check.
    std::string error;
    EXPECT_FALSE(ParseFaultSpec(c.text, &error));
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
}

TEST(FaultSpecTest, OverlongAndManyFieldedInputIsRejected) {
  std::string error;
  // This text has no colon either, so the message shows that the length is checked before the
  // fields.
  EXPECT_FALSE(ParseFaultSpec(std::string(300, 'a'), &error));
  EXPECT_NE(error.find("too long"), std::string::npos);
  std::string colons = "memory:dead";
  // Adds 80 characters to 11, so the text stays well under the length limit, but its 42 fields
  // exceed the limit of 16.
  for (int i = 0; i < 40; ++i) colons += ":1";
  EXPECT_FALSE(ParseFaultSpec(colons, &error));
  EXPECT_NE(error.find("too many fields"), std::string::npos) << error;
  // The length 7 is the five characters of "cmos:" and two raw bytes. The area is known, so the
  // bytes reach the message for an unknown kind, where they have to appear as '?'.
  EXPECT_FALSE(ParseFaultSpec(std::string("cmos:\x01\xFF", 7), &error));
  EXPECT_EQ(error.find('\x01'), std::string::npos) << "control bytes must not reach the message";
}

TEST(FaultSpecTest, HelpShowsEveryKindWithItsArgumentsAndEveryEntryParses) {
  std::string help = FaultHelp();
  EXPECT_NE(help.find("memory:stuck0:ADDR:MASK"), std::string::npos);
  EXPECT_NE(help.find("cmos:stuck:REG:STUCK0:STUCK1"), std::string::npos);
  // The trailing space proves that the usage ends there, because the help pads each usage with at
  // least two spaces.
  EXPECT_NE(help.find("bios:copyright:absent "), std::string::npos);  // words are shown as they are typed
  EXPECT_NE(help.find("drive:disk-full:LETTER[:BYTES] "), std::string::npos);
  EXPECT_NE(help.find("exec:error:NAME:2|5|11 "), std::string::npos);
  // Builds one full specification per row, optional arguments included, from the lowest number or
  // the first word. This catches a row whose minimum is above its maximum or that has more
  // arguments than the field limit allows.
  for (const auto& k : FaultKinds()) {
    std::string spec = std::string(k.area) + ":" + k.kind;
    for (const auto& a : k.args) {
      switch (a.form) {
        case FaultArgForm::kDriveLetter: spec += ":C"; break;
        case FaultArgForm::kFileName: spec += ":RKV.EXE"; break;
        // Covers numbers and words. The minimum is written in decimal, so DRIVE with a minimum of
        // 0x80 becomes "128".
        default: spec += ":" + (a.words.empty() ? std::to_string(a.min) : std::string(a.words[0]));
      }
    }
    SCOPED_TRACE(spec);
    EXPECT_NE(help.find(std::string(k.area) + ":" + k.kind), std::string::npos);
    std::string error;
    EXPECT_TRUE(ParseFaultSpec(spec, &error)) << error;
  }
}

}  // namespace
}  // namespace pc
