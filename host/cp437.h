#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/view.h"

namespace host {

// The Unicode character the PC shows for a CP437 byte, control range and
// 7Fh included (00h and FFh show blank).
char32_t Cp437ToUnicode(uint8_t byte);

// Appends the UTF-8 form of a code point (invalid ones as U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);
std::string ToUtf8(char32_t cp);
// Decodes UTF-8; a malformed byte becomes U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view text);

// One text row as UTF-8, exactly `cols` characters (trailing blanks kept);
// empty for a graphics screen or a row outside it.
std::string RowToUtf8(const ScreenView& screen, int row);
// Every row, each followed by a newline.
std::string ScreenToUtf8(const ScreenView& screen);

}  // namespace host
