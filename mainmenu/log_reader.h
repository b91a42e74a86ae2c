#pragma once
// Reading the testing log for the viewer: records ended by the byte 16,
// fields a code byte below 32 and their text. Every walk stops at the used
// length (bytes behind it are stale after a restart without a title) and
// at the buffer's size; a buffer of size 0 is an empty log, never memory
// at segment 0.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "overlay/records/log_control.h"
#include "pc/core/memory.h"

namespace kv {

// The log's used bytes.
std::vector<uint8_t> ReadLogBytes(pc::Memory& memory, const LogControl& control);

// Record n (from 0) without its end byte, and the offset of its first
// byte; false when the log ends before it. The record at the used length
// is the empty one the writer leaves there, so a log of k end bytes has
// k + 1 records.
bool ReadLogRecord(std::span<const uint8_t> used, int n, std::string& out, uint16_t* offset = nullptr);
int LogRecordCount(std::span<const uint8_t> used);

struct LogField {
  uint8_t code;
  std::string text;
};
// The fields of a record, up to a code 0 or 16.
std::vector<LogField> LogFields(std::string_view record);

// The key of the nearest record at or above n, down to record 3, whose
// first field is a key (code 15); empty when there is none.
std::string FindRecordKey(std::span<const uint8_t> used, int n);

// A memory error line's address (the 8 hex digits at text position 28)
// and bad bits (the 9 characters at 49); address -1 and "76543210p" for a
// record without one, or with one too short or not in that form.
struct MemoryErrorRef {
  int64_t address = -1;
  std::string bits = "76543210p";
};
MemoryErrorRef MemoryErrorOf(std::string_view record);

// Where the viewer draws a field code, and in which colour role: 'h'
// heading, '1' information 1, 'o' option key; column -1 = not shown.
struct LogFieldPlace {
  int column;
  char colour;
};
LogFieldPlace LogFieldPlaceOf(uint8_t code);

}  // namespace kv
