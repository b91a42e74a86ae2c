#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace cmd {

// What the PROMPT codes show.
struct PromptContext {
  std::string cwd;      // "C:\DOS"
  char drive = 'C';
  std::string version;  // "MS-DOS Version 3.30"
  uint16_t year = 1980;
  uint8_t month = 1, day = 1, weekday = 0;  // 0 = Sunday
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

inline constexpr const char* kDefaultPrompt = "$P$G";

// $P path, $N drive, $G > $L < $B | $Q = $$ $, $T time, $D date,
// $V version, $_ new line, $E Esc, $H backspace. Unknown codes show nothing.
std::string ExpandPrompt(std::string_view spec, const PromptContext& ctx);

}  // namespace cmd
