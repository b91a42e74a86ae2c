/*
 * Compares the three formatters with exact strings for fixed input bytes, with no screen or
 * network involved.
 */
#include "sysinfo/network_formats.h"

#include <gtest/gtest.h>

#include <array>

namespace kv {
namespace {

TEST(NetworkFormats, NumberAndNode) {
  const std::array<uint8_t, 4> net{0x12, 0x34, 0xAB, 0x0D};
  // The first two bytes are dropped, and 0D must keep its leading zero.
  EXPECT_EQ(FormatNetworkNumber(net), "AB0D");
  const std::array<uint8_t, 6> node{0x00, 0x00, 0x1B, 0x02, 0xC3, 0xD4};
  EXPECT_EQ(FormatNodeAddress(node), "00001B02C3D4");
  const std::array<uint8_t, 6> ones{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(FormatNodeAddress(ones), "FFFFFFFFFFFF");
}

TEST(NetworkFormats, LoginTimes) {
  const struct {
    std::array<uint8_t, 7> time;
    const char* text;
  } cases[] = {
      {{92, 3, 3, 14, 5, 0, 2}, "2:05 pm - Tuesday March 3, 1992"},
      {{91, 2, 28, 12, 30, 0, 4}, "12:30 pm - Thursday Febuary 28, 1991"},
      {{80, 1, 1, 0, 10, 0, 2}, "12:10 am - Tuesday January 1, 1980"},
      {{5, 12, 31, 23, 59, 59, 6}, "11:59 pm - Saturday December 31, 2005"},
      {{99, 9, 9, 9, 9, 9, 4}, "9:09 am - Thursday September 9, 1999"},
      // Reply bytes out of range leave their names out.
      {{92, 13, 1, 8, 0, 0, 9}, "8:00 am -   1, 1992"},
  };
  for (const auto& tc : cases) EXPECT_EQ(FormatLoginTime(tc.time), tc.text);
}

}  // namespace
}  // namespace kv
