/*
 * Pins the wire form of the Hello blocks and the BIOS codes made from keyboard scan bytes. The
 * Hello tests place fields by literal offsets, so a changed layout constant shows up as a failure.
 * The key test runs a table of strokes through BiosKeysFor and compares the full list of codes.
 */
#include "controller/hello.h"

#include <gtest/gtest.h>

#include <vector>

#include "controller/bios_keys.h"

namespace ctl {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Hello, ControllerHelloIsByteExact) {
  HelloSettings s;
  s.siteName = "Support";
  s.lines = {"Line one", "", std::string(40, 'x')};
  s.printers = 0xFD;  // only the three printer bits go out
  s.colours = false;
  s.remoteKeyboard = true;
  s.refreshTicks = 200;  // above what the Remote can honour
  const auto h = BuildControllerHello(s);
  Bytes want(112, 0);
  want[0] = 0x40;
  want[1 + 9] = 0x05;
  want[1 + 10] = 0;
  want[1 + 11] = 1;
  // The 200 set above is clamped to the maximum, which this literal fixes at 41.
  want[1 + 12] = 41;
  auto put = [&](size_t at, const std::string& t) { std::copy(t.begin(), t.end(), want.begin() + long(1 + at)); };
  put(13, "Support");
  put(44, "Line one");
  // The third line starts at 44 + 2 * 21 = 86; 20 characters fit before its NUL.
  put(86, std::string(20, 'x'));  // cut to leave the terminator
  EXPECT_EQ(Bytes(h.begin(), h.end()), want);
}

TEST(Hello, RemoteHello) {
  Bytes body(kHelloBodyBytes, 0);
  std::copy(kHelloTag.begin(), kHelloTag.end(), body.begin());
  // A name filling its field without a terminator.
  std::fill(body.begin() + 13, body.begin() + 44, 'N');
  // The owner follows the name directly (13 + 31 = 44), so reading past the name would pick up
  // this R.
  body[44] = 'R';
  auto h = ParseRemoteHello(body);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->siteName, std::string(31, 'N'));
  EXPECT_EQ(h->owner[0], 'R');
  EXPECT_FALSE(ParseRemoteHello(std::span<const uint8_t>(body).first(110)));
  // The length is valid again, so only the tag check can reject this body.
  body[3] = '1';
  EXPECT_FALSE(ParseRemoteHello(body));
}

TEST(BiosKeys, StrokesGiveBiosCodes) {
  struct Case {
    const char* name;
    Bytes scan;
    std::vector<uint16_t> codes;
  };
  // A scan byte with 0x80 added is a release: 0x1E presses a, 0x9E lets it go. A code holds the
  // character in its low byte, zero for keys without one, such as F1.
  const Case cases[] = {
      {"a", {0x1E, 0x9E}, {0x1E61}},
      {"Shift+a", {0x2A, 0x1E, 0x9E, 0xAA}, {0x1E41}},
      {"Enter", {0x1C, 0x9C}, {0x1C0D}},
      {"Esc", {0x01, 0x81}, {0x011B}},
      {"F1", {0x3B, 0xBB}, {0x3B00}},
      {"Alt+F10", {0x38, 0x44, 0xC4, 0xB8}, {0x7100}},
      {"Ctrl+C chat", {0x1D, 0x2E, 0xAE, 0x9D}, {0x2E03}},
      {"Ctrl+D hang up", {0x1D, 0x20, 0xA0, 0x9D}, {0x2004}},
      {"Ctrl+S pause", {0x1D, 0x1F, 0x9F, 0x9D}, {0x1F13}},
      {"Ctrl+R reboot", {0x1D, 0x13, 0x93, 0x9D}, {0x1312}},
      {"grey Up", {0xE0, 0x48, 0xE0, 0xC8}, {0x4800}},
      {"keypad 8 shifted", {0x2A, 0x48, 0xC8, 0xAA}, {0x4838}},
      {"Shift+1", {0x2A, 0x02, 0x82, 0xAA}, {0x0221}},
      {"Ctrl alone", {0x1D, 0x9D}, {}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(BiosKeysFor(c.scan), c.codes) << c.name;
}

}  // namespace
}  // namespace ctl
