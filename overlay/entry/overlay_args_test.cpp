#include "overlay/entry/overlay_args.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(OverlayArgsTest, BlockAddressFromTheCommandTail) {
  const struct {
    const char* tail;
    uint16_t seg, off;
  } cases[] = {
      {" /S:18016 /O:21472", 18016, 21472},
      {"\t/S:1\t\t/O:0  ", 1, 0},           // tabs and extra blanks separate too
      {" xxx65535 yyy65535", 65535, 65535},  // the prefix is not examined
      {" /S:123abc /O:7;", 123, 7},          // the number ends at the first non-digit
      {" /S:0 /O:0", 0, 0},
      {" /S:000018016 /O:00", 18016, 0},     // leading zeros are no overflow
      // Not started by the main program: both 0.
      {"", 0, 0},
      {" /S:18016", 0, 0},
      {" /S:1 /O:2 /X:3", 0, 0},
      {" /S /O:5", 0, 0},                     // too short to hold a number
      {" /S: /O:5", 0, 0},
      {" /S:x /O:5", 0, 0},                   // no digits
      {" /S:65536 /O:5", 0, 0},               // over 16 bits
      {" /S:5 /O:99999999999999999999", 0, 0},
      {" /S:4294967297 /O:5", 0, 0},          // would wrap to 1 in 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    pc::FarPtr p = ParseOverlayArgs(c.tail);
    EXPECT_EQ(p.seg, c.seg);
    EXPECT_EQ(p.off, c.off);
  }
}

TEST(OverlayArgsTest, ShortArgumentsAreNotReadPast) {
  // Arguments that end right after their prefix, taken from a larger
  // buffer: nothing beyond the view may count as a digit.
  const std::string buffer = " /S: /O:123";
  EXPECT_TRUE(ParseOverlayArgs(std::string_view(buffer).substr(0, 8)).IsNull());
  const std::string tail = " /S:1 /O";
  EXPECT_TRUE(ParseOverlayArgs(tail).IsNull());
}

TEST(OverlayArgsTest, CommandTailStopsAtTheCarriageReturnAndTheField) {
  pc::Memory mem(640, 0);
  const uint16_t psp = 0x1000;
  const char tail[] = " /S:1 /O:2\rjunk";
  mem.Write8(psp, 0x80, sizeof tail - 1);
  mem.WriteFar(psp, 0x81, tail, sizeof tail - 1);
  EXPECT_EQ(ReadCommandTail(mem, psp), " /S:1 /O:2");

  // A count past the field is cut at the field's 127 bytes.
  mem.Write8(psp, 0x80, 0xFF);
  mem.FillFar(psp, 0x81, 'a', 127);
  mem.Write8(psp, 0x100, 'z');  // the first byte after the PSP
  EXPECT_EQ(ReadCommandTail(mem, psp), std::string(127, 'a'));
}

}  // namespace
}  // namespace kv
