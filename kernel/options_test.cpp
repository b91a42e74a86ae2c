/*
 * Checks the options record at the level of file bytes: defaults, version test, repair of bad
 * values and the round trip. Expected offsets and values are written out as literals, so a moved
 * field or changed default shows up even if saving and loading still agree with each other. Most
 * tests make a record or byte vector, spoil or shorten it, pass it through LoadOptions and inspect
 * the result. FileWithVersion builds the input for the version and short-file cases.
 */
#include "kernel/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "overlay/records/record_io.h"

namespace kv {
namespace {

// Copies the record directly instead of calling SaveOptions, so comparisons made with it do not
// depend on a function under test.
std::vector<uint8_t> Bytes(const OptionsRecord& o) {
  std::vector<uint8_t> b(sizeof o);
  std::memcpy(b.data(), &o, sizeof o);
  return b;
}

// Reads a little-endian number, lowest byte first: the bytes 60 09 (hex) give 0x0960, which is
// 2400. The width may be at most 4, the size of the result.
uint32_t At(const std::vector<uint8_t>& b, size_t offset, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= uint32_t(b[offset + i]) << (8 * i);
  return v;
}

// The defaults as the file stores them: offset, width, value.
struct DefaultCase {
  size_t offset;
  size_t width;
  uint32_t value;
};
// The two-byte entries at 419, 421 and 423 are the three elements of reserved419, which have
// nonzero defaults although they are reserved.
constexpr DefaultCase kDefaults[] = {
    {6, 1, 14},  {7, 1, 15},  {8, 1, 7},   {9, 1, 11},  {10, 1, 7},   {11, 1, 14},
    {12, 1, 1},  {13, 1, 0},  {14, 1, 5},  {15, 1, 14}, {16, 1, 11},  {17, 1, 1},
    {18, 1, 0},  {19, 1, 1},  {20, 1, 1},  {21, 1, 1},  {22, 1, 1},   {23, 1, 1},
    {413, 2, 1}, {415, 2, 4}, {417, 2, 1}, {419, 2, 1}, {421, 2, 1},  {423, 2, 6},
    {425, 2, 0}, {427, 4, 2400},
};

TEST(OptionsTest, DefaultsMatchTheTableByteForByte) {
  const std::vector<uint8_t> b = SaveOptions(DefaultOptions());
  ASSERT_EQ(b.size(), 554u);
  // Marks each byte that some expectation accounts for; whatever stays unmarked must be zero, so a
  // default added without a table entry fails the test.
  std::vector<bool> covered(b.size(), false);
  for (const DefaultCase& c : kDefaults) {
    EXPECT_EQ(At(b, c.offset, c.width), c.value) << "offset " << c.offset;
    for (size_t i = 0; i < c.width; ++i) covered[c.offset + i] = true;
  }
  struct Text {
    size_t offset;
    size_t size;
    const char* text;
  };
  // The text fields follow one another: 431 + 41 = 472, and 472 + 61 = 533, where the 21 bytes of
  // the support phone run to the end at 554.
  for (const Text& t : {Text{0, 6, "2.00"}, Text{431, 41, "ATX4E0Q0"}, Text{472, 61, "Remote Site"}}) {
    // Takes the full field width first and lets c_str() stop at the NUL, so reading never runs
    // past the field even if the terminator is lacking.
    std::string field(reinterpret_cast<const char*>(&b[t.offset]), t.size);
    EXPECT_EQ(std::string(field.c_str()), t.text);
    for (size_t i = 0; i < t.size; ++i) covered[t.offset + i] = true;
  }
  // Everything else (reserved bytes, user programs, support phone) is zero.
  for (size_t i = 0; i < b.size(); ++i) {
    if (!covered[i]) {
      EXPECT_EQ(b[i], 0) << "offset " << i;
    }
  }
}

// Starts from a zeroed record, so a speed of 0 and an empty site name show that the display half
// did not touch the other half.
TEST(OptionsTest, DisplayDefaultsLeaveCommunicationAlone) {
  OptionsRecord o{};
  SetDisplayDefaults(o);
  EXPECT_TRUE(HasCurrentVersion(o));
  EXPECT_EQ(o.frameStyle, 1);
  EXPECT_EQ(+o.modemBaud, 0u);
  EXPECT_EQ(FieldText(o.siteName), "");
}

struct VersionCase {
  const char* what;
  std::vector<uint8_t> file;
  bool accepted;
};

class OptionsVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(OptionsVersionTest, OnlyTheProgramsVersionTextIsAccepted) {
  OptionsRecord o{};
  std::memset(&o, 0x5A, sizeof o);  // what was there before must not survive
  bool ok = LoadOptions(GetParam().file, &o);
  EXPECT_EQ(ok, GetParam().accepted);
  if (!ok) {
    // Compares the whole record: neither the 0x5A filling nor the file's infoColor1 of 3 may show
    // through, since the default there is 15.
    EXPECT_EQ(Bytes(o), Bytes(DefaultOptions()));
  }
}

// Builds a file that differs from the defaults in its version text and one colour. The six-byte
// version field is cleared first and at most six characters are copied, so "2.00XY" fills it
// without a terminator. The final resize cuts the file to the wanted length, or pads it with
// zeros.
std::vector<uint8_t> FileWithVersion(const char* text, size_t size = 554) {
  OptionsRecord o = DefaultOptions();
  o.infoColor1 = 3;  // distinguishable from the defaults
  std::memset(o.versionText, 0, sizeof o.versionText);
  std::memcpy(o.versionText, text, std::min(std::strlen(text), sizeof o.versionText));
  std::vector<uint8_t> b = Bytes(o);
  b.resize(size);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, OptionsVersionTest,
    ::testing::Values(VersionCase{"current", FileWithVersion("2.00"), true},
                      VersionCase{"newer", FileWithVersion("2.01"), false},
                      VersionCase{"prefix_only", FileWithVersion("2.0"), false},
                      VersionCase{"longer_text", FileWithVersion("2.000"), false},
                      VersionCase{"unterminated", FileWithVersion("2.00XY"), false},
                      VersionCase{"empty_file", {}, false},
                      VersionCase{"shorter_than_the_text", FileWithVersion("2.00", 3), false},
                      VersionCase{"longer_file_uses_554", [] {
                                    // A lambda called on the spot, because lengthening the vector
                                    // takes a statement of its own. The 46 added bytes lie beyond
                                    // the record and must not affect acceptance.
                                    auto b = FileWithVersion("2.00");
                                    b.resize(600, 0xEE);
                                    return b;
                                  }(), true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(OptionsTest, ShortFileIsAcceptedWithTheRestZero) {
  // "2.00" and the colour bytes only: the Other-menu programs and the modem
  // settings read as empty and 0.
  std::vector<uint8_t> file = FileWithVersion("2.00", 24);
  OptionsRecord o{};
  ASSERT_TRUE(LoadOptions(file, &o));
  EXPECT_EQ(o.infoColor1, 3);
  EXPECT_EQ(o.shadow3d, 1);
  EXPECT_EQ(+o.modemBaud, 0u);
  EXPECT_EQ(+o.modemIrq, 0);
  EXPECT_EQ(+o.modemMode, 0);
  EXPECT_EQ(FieldText(o.userProgram[0]), "");
  EXPECT_EQ(FieldText(o.modemInit), "");
  std::vector<uint8_t> b = Bytes(o);
  // Also shows that the repair step leaves a zero IRQ and speed alone instead of replacing them
  // with 4 and 2400.
  for (size_t i = 24; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST(OptionsTest, HostileFileIsMadeSafe) {
  std::vector<uint8_t> file(554, 0xFF);
  // Five bytes include the terminator, so the version text passes although the sixth byte of its
  // field is still 0xFF. Without a valid version the load would return the defaults and no repair
  // would be tested.
  std::memcpy(file.data(), "2.00", 5);
  // Changes only the lowest byte of the speed; the three above it stay 0xFF.
  file[427] = 0x01;  // modemBaud 0xFFFFFF01
  OptionsRecord o{};
  ASSERT_TRUE(LoadOptions(file, &o));

  for (uint8_t fg : {o.optionKeyColor, o.infoColor1, o.infoColor2, o.headingColor, o.backdropColor,
                     o.frameColor, o.promptColor1, o.promptColor2, o.inactiveForeground})
    EXPECT_EQ(fg, 15);
  for (uint8_t bg : {o.windowBackground, o.backdropBackground, o.highlightColor,
                     o.promptBackground, o.inactiveBackground})
    EXPECT_EQ(bg, 7);
  EXPECT_EQ(o.frameStyle, 3);
  EXPECT_EQ(o.explodingWindows, 1);
  EXPECT_EQ(o.sound, 1);
  EXPECT_EQ(o.shadow3d, 1);
  EXPECT_EQ(+o.modemMode, 1);
  EXPECT_EQ(+o.dialType, 1);
  EXPECT_EQ(+o.modemPort, 0);
  // The port 0xFFFF is first reset to 0 (COM1), and the IRQ fallback then gives 4 - 0 = 4. Derived
  // from the unrepaired odd port, it would have been 3.
  EXPECT_EQ(+o.modemIrq, 4);
  EXPECT_EQ(+o.modemBaud, 2400u);

  // Every text field ends in NUL and reads as its full width less one.
  struct Field {
    std::string_view text;
    size_t size;
  };
  const Field fields[] = {
      {FieldText(o.reserved40), 61},      {FieldText(o.userTitle[0]), 26},
      {FieldText(o.userTitle[3]), 26},    {FieldText(o.userProgram[2]), 26},
      {FieldText(o.userParameters[3]), 26}, {FieldText(o.modemInit), 41},
      {FieldText(o.siteName), 61},        {FieldText(o.supportPhone), 21},
  };
  // No 0xFF byte ends a text, so each one runs up to the NUL that the repair put in the last byte:
  // 41 bytes read as 40 characters.
  for (const Field& f : fields) EXPECT_EQ(f.text.size(), f.size - 1);
  EXPECT_EQ(o.supportPhone[20], '\0');
  EXPECT_EQ(o.userParameters[3][25], '\0');
}

// Each case alters the defaults in one setting, or in a port and IRQ pair, and looks at that
// setting after loading. Cases with valid values guard against a repair that resets too much, such
// as IRQ 5 on COM4 being forced to 3.
TEST(OptionsTest, SanitisingKeepsValidValuesAndFixesOnlyTheBadOnes) {
  struct Case {
    const char* what;
    void (*set)(OptionsRecord&);
    void (*check)(const OptionsRecord&);
  };
  const Case cases[] = {
      {"frame 2 kept", [](OptionsRecord& o) { o.frameStyle = 2; },
       [](const OptionsRecord& o) { EXPECT_EQ(o.frameStyle, 2); }},
      {"frame 9 clamped", [](OptionsRecord& o) { o.frameStyle = 9; },
       [](const OptionsRecord& o) { EXPECT_EQ(o.frameStyle, 3); }},
      {"fg 0x1C masked", [](OptionsRecord& o) { o.headingColor = 0x1C; },
       [](const OptionsRecord& o) { EXPECT_EQ(o.headingColor, 0x0C); }},
      {"bg 9 masked", [](OptionsRecord& o) { o.highlightColor = 9; },
       [](const OptionsRecord& o) { EXPECT_EQ(o.highlightColor, 1); }},
      {"COM2 bad irq", [](OptionsRecord& o) { o.modemPort = 1; o.modemIrq = 12; },
       [](const OptionsRecord& o) { EXPECT_EQ(+o.modemIrq, 3); }},
      {"COM4 irq 5 kept", [](OptionsRecord& o) { o.modemPort = 3; o.modemIrq = 5; },
       [](const OptionsRecord& o) { EXPECT_EQ(+o.modemPort, 3); EXPECT_EQ(+o.modemIrq, 5); }},
      {"offered baud kept", [](OptionsRecord& o) { o.modemBaud = 153600; },
       [](const OptionsRecord& o) { EXPECT_EQ(+o.modemBaud, 153600u); }},
      {"odd baud replaced", [](OptionsRecord& o) { o.modemBaud = 2401; },
       [](const OptionsRecord& o) { EXPECT_EQ(+o.modemBaud, 2400u); }},
      {"dial type 0 kept", [](OptionsRecord& o) { o.dialType = 0; },
       [](const OptionsRecord& o) { EXPECT_EQ(+o.dialType, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OptionsRecord o = DefaultOptions();
    c.set(o);
    OptionsRecord loaded{};
    // SaveOptions copies bad values as they are, so the repair seen here is done by LoadOptions.
    ASSERT_TRUE(LoadOptions(SaveOptions(o), &loaded));
    c.check(loaded);
  }
}

// All values set here lie within the ranges the repair accepts, otherwise loading would alter them
// and the second save would differ. Several are the opposite of the defaults, such as sound 0 and
// mode 0, so a load that fell back to defaults could not pass.
TEST(OptionsTest, SaveThenLoadIsByteForByte) {
  OptionsRecord o = DefaultOptions();
  o.infoColor2 = 12;
  o.inactiveBackground = 6;
  o.frameStyle = 0;
  o.sound = 0;
  o.reserved24[3] = 0x42;  // reserved bytes travel unchanged
  SetFieldText(o.userTitle[1], "Norton");
  SetFieldText(o.userProgram[1], "C:\\NU\\NU.EXE");
  SetFieldText(o.userParameters[1], "/BW");
  o.modemMode = 0;
  o.modemPort = 2;
  o.modemIrq = 5;
  o.modemBaud = 9600;
  SetFieldText(o.supportPhone, "555-0100");

  const std::vector<uint8_t> saved = SaveOptions(o);
  ASSERT_EQ(saved.size(), 554u);
  EXPECT_EQ(At(saved, 427, 4), 9600u);
  // The program names start at offset 205 in entries of 26 bytes, which puts entry 1 at 231.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[205 + 26])), "C:\\NU\\NU.EXE");

  OptionsRecord back{};
  ASSERT_TRUE(LoadOptions(saved, &back));
  // Saving the loaded record again compares all 554 bytes at once, reserved ones included.
  EXPECT_EQ(SaveOptions(back), saved);
}

}  // namespace
}  // namespace kv
