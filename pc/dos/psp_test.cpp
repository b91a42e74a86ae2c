/*
 * Checks the program segment prefix as a DOS program would see it, by raw offset rather than
 * through the header's constants, so that a wrong constant cannot hide a wrong layout. The layout
 * tests take their parameters from Sample, let BuildPsp write them at kSeg and read the memory
 * back. The FCB name parser is also driven directly, with no memory involved.
 */
#include "pc/dos/psp.h"

#include <gtest/gtest.h>

#include <string>

namespace pc::dos {
namespace {

constexpr uint16_t kSeg = 0x2000;

std::string Bytes(Memory& mem, uint16_t off, size_t n) {
  std::string s(n, '\0');
  mem.ReadFar(kSeg, off, s.data(), n);
  return s;
}

PspParams Sample(DosVersion v) {
  PspParams p;
  p.memTop = 0x9FFF;
  p.parent = 0x1234;
  p.environment = 0x1F00;
  p.int22 = {0x0011, 0x2222};
  p.int23 = {0x0033, 0x4444};
  p.int24 = {0x0055, 0x6666};
  p.jft = kFirstProcessJft;
  // One more open handle than the default table has, so a build that ignored the caller's table
  // would be noticed.
  p.jft[5] = 7;
  p.tail = " A:FOO.TXT b:*.c /X";
  p.version = v;
  return p;
}

TEST(Psp, FieldsSitWhereProgramsReadThem) {
  Memory mem(640, 0);
  // With AAh everywhere first, the zero words expected at 2Eh and 30h show that BuildPsp writes
  // them.
  mem.FillFar(kSeg, 0, 0xAA, 0x100);
  PspParams p = Sample(DosVersion::k500);
  p.major = 5;
  p.minor = 0;
  BuildPsp(mem, kSeg, p);
  // Words are little-endian: the bytes CD 20 (INT 20h) read back as 20CDh, and version 5.0 as
  // 0005h with the major number in the low byte. 34h and 36h together form a far pointer to the
  // handle table at 18h of this same PSP.
  struct Word {
    uint16_t off;
    uint16_t value;
  } words[] = {
      {0x00, 0x20CD}, {0x02, 0x9FFF}, {0x0A, 0x0011}, {0x0C, 0x2222}, {0x0E, 0x0033},
      {0x10, 0x4444}, {0x12, 0x0055}, {0x14, 0x6666}, {0x16, 0x1234}, {0x2C, 0x1F00},
      {0x2E, 0x0000}, {0x30, 0x0000}, {0x32, 20},     {0x34, 0x0018}, {0x36, kSeg},
      {0x38, 0xFFFF}, {0x3A, 0xFFFF}, {0x40, 0x0005}, {0x50, 0x21CD},
  };
  for (const Word& w : words) EXPECT_EQ(mem.Read16(kSeg, w.off), w.value) << std::hex << w.off;
  EXPECT_EQ(mem.Read8(kSeg, 0x05), 0x9A);  // CALL FAR
  EXPECT_EQ(mem.Read8(kSeg, 0x52), 0xCB);  // RETF
  EXPECT_EQ(Bytes(mem, 0x18, 20), std::string("\0\0\0\1\2\7", 6) + std::string(14, '\xFF'));
  // FCBs from the first two arguments; the switch is the third.
  EXPECT_EQ(Bytes(mem, 0x5C, 16), std::string("\1FOO     TXT") + std::string(4, '\0'));
  EXPECT_EQ(Bytes(mem, 0x6C, 16), std::string("\2????????C  ") + std::string(4, '\0'));
  EXPECT_EQ(mem.Read8(kSeg, 0x80), 19);
  EXPECT_EQ(Bytes(mem, 0x81, 20), " A:FOO.TXT b:*.c /X\r");
}

TEST(Psp, OlderVersionsLackTheLaterFields) {
  struct Case {
    DosVersion v;
    uint16_t jftSize;  // at 32h
    uint16_t version;  // at 40h
  } cases[] = {
      {DosVersion::k211, 0, 0},
      {DosVersion::k330, 20, 0},
      {DosVersion::k401, 20, 0},
  };
  for (const Case& k : cases) {
    // Fresh memory for each version, so no field written for the previous one can linger.
    Memory mem(640, 0);
    BuildPsp(mem, kSeg, Sample(k.v));
    EXPECT_EQ(mem.Read16(kSeg, 0x32), k.jftSize) << int(k.v);
    EXPECT_EQ(mem.Read16(kSeg, 0x40), k.version) << int(k.v);
  }
}

TEST(Psp, GivenFcbsAreCopiedAndLongTailsCut) {
  Memory mem(640, 0);
  PspParams p = Sample(DosVersion::k330);
  uint8_t fcb1[16], fcb2[16];
  // The two patterns differ in every byte, so swapped FCBs would fail.
  for (int i = 0; i < 16; ++i) fcb1[i] = uint8_t(0x40 + i), fcb2[i] = uint8_t(0x60 + i);
  p.fcb1 = fcb1;
  p.fcb2 = fcb2;
  // The tail is only a view, so this string has to outlive the BuildPsp call.
  std::string longTail(200, 'x');
  p.tail = longTail;
  BuildPsp(mem, kSeg, p);
  EXPECT_EQ(Bytes(mem, 0x5C, 16), std::string(reinterpret_cast<char*>(fcb1), 16));
  EXPECT_EQ(Bytes(mem, 0x6C, 16), std::string(reinterpret_cast<char*>(fcb2), 16));
  EXPECT_EQ(mem.Read8(kSeg, 0x80), 126);
  // The text starts at 81h, so after 126 characters the CR lands on FFh, the last byte of the PSP.
  EXPECT_EQ(mem.Read8(kSeg, 0xFF), 0x0D);
  EXPECT_EQ(ReadPspTail(mem, kSeg), std::string(126, 'x'));
}

// The used count includes skipped separators and cut characters: "=x.y" uses 4, and
// "longfilename.text" uses all 17 though 11 are kept. A switch stops the parser at once, with 0
// used.
TEST(Psp, FcbNamesParseAsDosDoes) {
  struct Case {
    const char* text;
    const char* fcb;  // drive byte as a digit, then 11 name characters
    size_t used;
  } cases[] = {
      {"A:FOO.TXT", "1FOO     TXT", 9},
      {"  readme", "0README     ", 8},
      {"*.c", "0????????C  ", 3},
      {"FO*.B*", "0FO??????B??", 6},
      {"longfilename.text", "0LONGFILETEX", 17},
      {"/S:18016", "0           ", 0},
      {"b:", "2           ", 2},
      {"=x.y", "0X       Y  ", 4},
      {"", "0           ", 0},
  };
  for (const Case& k : cases) {
    uint8_t out[12];
    size_t used = ParseFcbName(k.text, out);
    std::string got(reinterpret_cast<char*>(out), 12);
    got[0] = char('0' + got[0]);
    EXPECT_EQ(got, k.fcb) << k.text;
    EXPECT_EQ(used, k.used) << k.text;
  }
}

}  // namespace
}  // namespace pc::dos
