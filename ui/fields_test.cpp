#include "ui/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/keys_test_rig.h"
#include "ui/numbers.h"

namespace kv {
namespace {

using testkit::InputMachine;
namespace word = testkit::word;

struct EditCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // letters, digits and underscores.
  const char* name;
  std::string before;
  int width;
  std::vector<uint16_t> keys;
  std::string after;
  // The code EditText returns: 13 for Enter, 27 for Esc, 256 plus the scan code for a key like Up
  // (256 + 72 = 328). F10 gives 370 because the reader replaces its raw code.
  int end;
  std::string shown;  // the field's cells, then one more
};

class EditTextTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTextTest, TypedKeys) {
  const EditCase& c = GetParam();
  InputMachine m;
  m.Paint('#', 0x07);
  // The window starts away from the screen's corner because positions are relative to it: column
  // 3, row 2 is cell 13, 6 of the screen, read back below.
  m.screen.SetCurrentWindow(10, 4, 60, 10);
  for (uint16_t k : c.keys) m.Type(k);
  FieldEditor editor(m.keys);
  std::string buffer = c.before;
  EXPECT_EQ(editor.EditText(3, 2, c.width, buffer), c.end);
  EXPECT_EQ(buffer, c.after);
  EXPECT_EQ(m.Text(13, 6, int(c.shown.size())), c.shown);
  EXPECT_EQ(m.keys.PeekKey(), 0);  // every key was read
}

const uint16_t A = word::Char('A');

// In OtherKeyFirstKeeps the refused Tab still counts as the first key, so c is added to AB instead
// of replacing it. In LongBufferCut the Up key stores the text, by then cut to four characters;
// Esc would have left all seven.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditTextTest,
    ::testing::Values(
        EditCase{"TypingReplaces", "C:\\RKV", 10, {A, word::kEnter}, "A", 13, "A         #"},
        EditCase{"BackspaceFirstKeeps", "C:\\RKV", 10, {word::kBackspace, A, word::kEnter}, "C:\\RKA", 13,
                 "C:\\RKA    #"},
        EditCase{"BackspaceOnEmpty", "", 4, {word::kBackspace, word::Char('x'), word::kEnter}, "x", 13, "x   #"},
        EditCase{"OtherKeyFirstKeeps", "AB", 5, {word::kTab, word::Char('c'), word::kEnter}, "ABc", 13, "ABc  #"},
        EditCase{"NeverPastTheWidth", "", 3,
                 {word::Char('x'), word::Char('y'), word::Char('z'), word::Char('w'), word::kEnter}, "xyz", 13,
                 "xyz#"},
        EditCase{"LongBufferCut", "ABCDEFG", 4, {word::kUp}, "ABCD", 328, "ABCD#"},
        EditCase{"EscKeepsTheOriginal", "AB", 4, {word::Char('x'), word::kEsc}, "AB", 27, "AB  #"},
        EditCase{"ArrowEndsAndKeeps", "AB", 4, {word::Char('x'), word::kUp}, "x", 328, "x   #"},
        EditCase{"F10Ends", "", 4, {word::Char('1'), word::kF10}, "1", 370, "1   #"},
        EditCase{"F2Ends", "", 4, {word::kF2}, "", 316, "    #"},
        EditCase{"DelEnds", "Q", 4, {word::kDel}, "Q", 339, "Q   #"},
        EditCase{"F1IsRefused", "", 4, {word::kF1, word::Char('k'), word::kEnter}, "k", 13, "k   #"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditTextTest, MachineBufferGetsNoMoreThanItsWidth) {
  InputMachine m;
  pc::Memory& mem = m.machine.memory();
  const pc::FarPtr buf{.off = 0x0100, .seg = 0x3000};
  // 0xEE marks bytes the editor has not written.
  for (int i = 0; i < 16; ++i) mem.Write8(0x3000, uint16_t(0x100 + i), 0xEE);
  mem.Write8(0x3000, 0x100, 'Q');
  mem.Write8(0x3000, 0x101, 0);
  // A replaces the old Q, B to D fill the width of 4, and E, F and G are refused.
  m.TypeText("ABCDEFG");
  m.Type(word::kEnter);
  FieldEditor editor(m.keys);
  EXPECT_EQ(editor.EditText(0, 0, 4, buf), 13);
  EXPECT_EQ(m.Text(0, 0, 4), "ABCD");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mem.Read8(0x3000, uint16_t(0x100 + i)), "ABCD"[i]);
  // Five bytes may change, the four letters and the NUL; the sixth keeps its mark.
  EXPECT_EQ(mem.Read8(0x3000, 0x104), 0);
  EXPECT_EQ(mem.Read8(0x3000, 0x105), 0xEE);
  // Esc leaves the buffer as it was.
  m.TypeText("zz");
  m.Type(word::kEsc);
  // The edit works on its own copy, so the typed zz never reaches the buffer.
  EXPECT_EQ(editor.EditText(0, 0, 4, buf), 27);
  EXPECT_EQ(mem.Read8(0x3000, 0x100), 'A');
}

struct HexCase {
  const char* name;
  // 0 for hex, 1 for decimal.
  uint8_t format;
  int digits;  // 8, 4 or 2
  // Wide enough for -1, the byte field's "none", and for 32-bit values such as 0xFFFFFF85 as
  // positive numbers.
  int64_t before;
  std::vector<uint16_t> keys;
  int64_t after;
  int end;
  std::string shown;
};

class NumberFieldTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(NumberFieldTest, TypedKeys) {
  const HexCase& c = GetParam();
  InputMachine m;
  m.Paint('#', 0x07);
  SetDisplayFormat(m.screen, c.format);
  for (uint16_t k : c.keys) m.Type(k);
  FieldEditor editor(m.keys);
  int end = 0;
  int64_t after = 0;
  if (c.digits == 8) {
    uint32_t v = uint32_t(c.before);
    end = editor.EditHex32(0, 0, v);
    after = v;
  } else if (c.digits == 4) {
    uint16_t v = uint16_t(c.before);
    end = editor.EditHex16(0, 0, v);
    after = v;
  } else {
    int v = int(c.before);
    end = editor.EditHex8(0, 0, v);
    after = v;
  }
  EXPECT_EQ(end, c.end);
  EXPECT_EQ(after, c.after);
  EXPECT_EQ(m.Text(0, 0, int(c.shown.size())), c.shown);
  EXPECT_EQ(m.keys.PeekKey(), 0);
}

const uint16_t kEnter = word::kEnter, kEsc = word::kEsc;
uint16_t K(char c) { return word::Char(c); }

// Dec16Signed starts from 0xFFFF, edited as "-1": Backspace leaves "-", 5 makes it "-5", and the
// stored value is 0xFFFB. Hex fields show a trailing blank and so fill as many cells as decimal
// ones: 5 for 16 bits, 9 for 32 bits, 3 for a byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberFieldTest,
    ::testing::Values(
        HexCase{"Hex16Esc", 0, 4, 0x1F3A, {K('9'), kEsc}, 0x1F3A, 27, "1F3A #"},
        HexCase{"Hex16Short", 0, 4, 0x1F3A, {K('7'), kEnter}, 0x0007, 13, "0007 #"},
        HexCase{"Hex16LowerCase", 0, 4, 0, {K('a'), K('b'), kEnter}, 0x00AB, 13, "00AB #"},
        HexCase{"Hex16RefusedThenRetried", 0, 4, 0x1F3A, {K('G'), kEnter, K('5'), kEnter}, 0x0005, 13, "0005 #"},
        HexCase{"Hex16EnterKeeps", 0, 4, 0x1F3A, {kEnter}, 0x1F3A, 13, "1F3A #"},
        HexCase{"Hex32PaddedOnTheLeft", 0, 8, 0x00012345, {K('1'), K('F'), K('F'), K('F'), K('F'), kEnter},
                0x0001FFFF, 13, "0001FFFF #"},
        HexCase{"Hex32Arrow", 0, 8, 0, {K('C'), K('0'), word::kUp}, 0xC0, 328, "000000C0 #"},
        HexCase{"Hex8Digit", 0, 2, -1, {K('7'), kEnter}, 0x07, 13, "07 #"},
        HexCase{"Hex8NotHex", 0, 2, 0x10, {K('G'), kEnter}, -1, 13, "-- #"},
        HexCase{"Hex8Empty", 0, 2, 0x10, {word::kBackspace, word::kBackspace, kEnter}, -1, 13, "-- #"},
        HexCase{"Hex8EscKeepsNone", 0, 2, -1, {K('3'), kEsc}, -1, 27, "-- #"},
        HexCase{"Hex8EscKeepsValue", 0, 2, 0xA5, {kEsc}, 0xA5, 27, "A5 #"},
        HexCase{"Dec16", 1, 4, 0, {K('1'), K('2'), K('3'), kEnter}, 123, 13, "  123#"},
        HexCase{"Dec16Signed", 1, 4, 0xFFFF, {word::kBackspace, K('5'), kEnter}, 0xFFFB, 13, "   -5#"},
        HexCase{"Dec16ClampedHigh", 1, 4, 0, {K('9'), K('9'), K('9'), K('9'), K('9'), kEnter}, 32767, 13, "32767#"},
        HexCase{"Dec16StopsAtNonDigit", 1, 4, 0, {K('1'), K('2'), K('x'), K('3'), kEnter}, 12, 13, "   12#"},
        HexCase{"Dec16Esc", 1, 4, 77, {K('1'), kEsc}, 77, 27, "   77#"},
        HexCase{"Dec32Negative", 1, 8, 0, {K('-'), K('1'), K('2'), K('3'), kEnter}, 0xFFFFFF85, 13,
                "     -123#"},
        HexCase{"Dec8Clamped", 1, 2, -1, {K('3'), K('0'), K('0'), kEnter}, 255, 13, "255#"},
        HexCase{"Dec8NegativeClamped", 1, 2, 9, {K('-'), K('5'), kEnter}, 0, 13, "  0#"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseDecimalTest, UsualConversion) {
  const struct {
    const char* text;
    int64_t value;
  } cases[] = {{"", 0}, {"  42", 42}, {"-7x", -7}, {"+8", 8}, {"x1", 0}, {"99999999999999999999999", 1'000'000'000'000'000'000}};
  // The text goes into the message because all cases fail on this same line.
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace kv
