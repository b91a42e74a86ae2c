#pragma once
// Number output at window-relative positions, in the display format the
// screen state keeps: 0 hexadecimal (upper case, zero-padded, one blank
// after), anything else unsigned decimal right-aligned in digits + 1 columns.
#include <cstdint>
#include <string>

#include "ui/screen.h"

namespace kv {

inline constexpr char kNullSegOff[] = "Null       ";

void SetDisplayFormat(Screen& screen, uint8_t format);
uint8_t GetDisplayFormat(const Screen& screen);
inline bool DecimalFormat(const Screen& screen) { return GetDisplayFormat(screen) != 0; }

// `digits` upper-case hex digits, zero-padded (the value is cut to them).
std::string HexText(uint32_t value, int digits);

void PutHex8(Screen& screen, int column, int row, uint8_t value);
void PutHex16(Screen& screen, int column, int row, uint16_t value);
void PutHex24(Screen& screen, int column, int row, uint32_t value);
void PutHex32(Screen& screen, int column, int row, uint32_t value);
// "SSSS:OOOO ", or two 5-column decimal fields around ":" in format 1,
// or "Null       " for 0:0.
void PutSegOff(Screen& screen, int column, int row, uint16_t segment, uint16_t offset);
void PutBinary8(Screen& screen, int column, int row, uint16_t value);

}  // namespace kv
