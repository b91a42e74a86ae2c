#pragma once
// How the network views write a workstation's network number, node address
// and login time, as the NetWare shell and IPX give them (network byte
// order; the login time as year, month, day, hour, minute, second, day of
// week).
#include <cstdint>
#include <span>
#include <string>

namespace kv {

// The last two bytes of the 4-byte network number, as four hex digits.
std::string FormatNetworkNumber(std::span<const uint8_t, 4> network);
// The 6 node bytes as 12 hex digits.
std::string FormatNodeAddress(std::span<const uint8_t, 6> node);
// "2:05 pm - Tuesday March 3, 1992". Hours run 12, 1 .. 11 am, then
// 12, 1 .. 11 pm; a month or weekday out of range leaves its name out.
std::string FormatLoginTime(std::span<const uint8_t, 7> time);

}  // namespace kv
