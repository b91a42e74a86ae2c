/*
 * Turns raw network bytes into display text and touches no other state. The address functions join
 * their bytes high byte first and share one hex helper; the login time is put together from its
 * seven bytes.
 */
#include "sysinfo/network_formats.h"

namespace kv {
namespace {

// Fills from the last digit backwards, so bits beyond the width are dropped: 0x12345 in 4 digits
// gives "2345".
std::string Hex(uint32_t v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[size_t(i)] = kDigits[v & 15];
  return s;
}

constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// "Febuary" is how the views have always spelt it.
constexpr const char* kMonths[] = {"January", "Febuary", "March",     "April",   "May",      "June",
                                   "July",    "August",  "September", "October", "November", "December"};

}  // namespace

std::string FormatNetworkNumber(std::span<const uint8_t, 4> network) {
  return Hex(uint32_t(network[2]) << 8 | network[3], 4);
}

std::string FormatNodeAddress(std::span<const uint8_t, 6> node) {
  const uint32_t high = uint32_t(node[0]) << 24 | uint32_t(node[1]) << 16 | uint32_t(node[2]) << 8 | node[3];
  return Hex(high, 8) + Hex(uint32_t(node[4]) << 8 | node[5], 4);
}

std::string FormatLoginTime(std::span<const uint8_t, 7> t) {
  // The two-digit year turns over at 80: 79 reads as 2079, 80 as 1980.
  const int year = t[0] < 80 ? 2000 + t[0] : 1900 + t[0];
  // Keeps a byte past 23 on the clock, so 25 becomes 1 am.
  const int hour = t[3] % 24;
  // A 12-hour clock: midnight is 12 am, noon 12 pm.
  const int shown = hour % 12 == 0 ? 12 : hour % 12;
  std::string s = std::to_string(shown) + ":" + (t[4] < 10 ? "0" : "") + std::to_string(t[4]) +
                  (hour < 12 ? " am" : " pm") + " - ";
  s += t[6] < 7 ? kDays[t[6]] : "";
  s += " ";
  s += t[1] >= 1 && t[1] <= 12 ? kMonths[t[1] - 1] : "";
  return s + " " + std::to_string(t[2]) + ", " + std::to_string(year);
}

}  // namespace kv
