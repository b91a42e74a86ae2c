/*
 * Runs the number writers against a painted test screen and compares the cells they leave behind.
 * The case table pairs a display format with a callback that writes one value and the text
 * expected from it; one parameterised body sets up window and format, runs the callback and reads
 * the cells back. A separate test covers writing twice at the same position.
 */
#include "ui/numbers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/test_machine.h"

namespace kv {
namespace {

struct OutputCase {
  const char* name;
  uint8_t format;
  std::function<void(Screen&)> put;  // at window column 2, row 1
  std::string shown;                 // from that cell on, with the blank after
};

class NumberOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(NumberOutputTest, WritesTheFormattedValue) {
  const OutputCase& c = GetParam();
  testkit::UiMachine m;
  // The '#' fill makes the extent of the field visible: a blank too many on the right or a start
  // one column early would overwrite a '#' that is checked below.
  m.Paint('#', 0x07);
  m.screen.SetCurrentWindow(10, 4, 60, 10);
  SetDisplayFormat(m.screen, c.format);
  c.put(m.screen);
  // The window starts at 10, 4, so its cell 2, 1 is screen cell 12, 5.
  EXPECT_EQ(m.Text(12, 5, int(c.shown.size()) + 1), c.shown + "#");
  EXPECT_EQ(m.Char(11, 5), '#');
}

// Format 2 is decimal for PutHex16 but hexadecimal for PutSegOff, so the two cannot share one test
// for decimal. Bits above the field are dropped: 0x1A5 prints as the binary of A5. The case name
// becomes part of the test name and has to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberOutputTest,
    ::testing::Values(
        OutputCase{"Hex16", 0, [](Screen& s) { PutHex16(s, 2, 1, 0x00AF); }, "00AF "},
        OutputCase{"Dec16", 1, [](Screen& s) { PutHex16(s, 2, 1, 0x00AF); }, "  175"},
        OutputCase{"Dec16Unsigned", 1, [](Screen& s) { PutHex16(s, 2, 1, 0xFFFF); }, "65535"},
        OutputCase{"Ascii16IsDecimal", 2, [](Screen& s) { PutHex16(s, 2, 1, 7); }, "    7"},
        OutputCase{"Hex8", 0, [](Screen& s) { PutHex8(s, 2, 1, 0x7); }, "07 "},
        OutputCase{"Dec8", 1, [](Screen& s) { PutHex8(s, 2, 1, 0xFF); }, "255"},
        OutputCase{"Hex24", 0, [](Screen& s) { PutHex24(s, 2, 1, 0x12ABCDEF); }, "ABCDEF "},
        OutputCase{"Dec24", 1, [](Screen& s) { PutHex24(s, 2, 1, 0x0F4240); }, "1000000"},
        OutputCase{"Hex32", 0, [](Screen& s) { PutHex32(s, 2, 1, 0xDEADBEEF); }, "DEADBEEF "},
        OutputCase{"Dec32", 1, [](Screen& s) { PutHex32(s, 2, 1, 640); }, "      640"},
        // Ten digits do not fit nine columns: they run on, never to the left.
        OutputCase{"Dec32TooLong", 1, [](Screen& s) { PutHex32(s, 2, 1, 0xFFFFFFFF); }, "4294967295"},
        OutputCase{"SegOffHex", 0, [](Screen& s) { PutSegOff(s, 2, 1, 0xF000, 0xFFF0); }, "F000:FFF0 "},
        OutputCase{"SegOffNull", 0, [](Screen& s) { PutSegOff(s, 2, 1, 0, 0); }, "Null       "},
        OutputCase{"SegOffNullDecimal", 1, [](Screen& s) { PutSegOff(s, 2, 1, 0, 0); }, "Null       "},
        OutputCase{"SegOffDecimal", 1, [](Screen& s) { PutSegOff(s, 2, 1, 0x40, 0x17); }, "   64:   23"},
        OutputCase{"SegOffAsciiIsHex", 2, [](Screen& s) { PutSegOff(s, 2, 1, 0x40, 0); }, "0040:0000 "},
        OutputCase{"Binary", 1, [](Screen& s) { PutBinary8(s, 2, 1, 0x1A5); }, "10100101"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumberOutputTest, DecimalFieldIsBlankedFirst) {
  testkit::UiMachine m;
  SetDisplayFormat(m.screen, 1);
  PutHex16(m.screen, 0, 0, 12345);
  // If the field were not blanked, the digits of 12345 would show through as "12349".
  PutHex16(m.screen, 0, 0, 9);
  EXPECT_EQ(m.Text(0, 0, 5), "    9");
  EXPECT_EQ(GetDisplayFormat(m.screen), 1);
}

}  // namespace
}  // namespace kv
