#include "modules/command/prompt.h"

#include <cctype>
#include <cstdio>

namespace cmd {

std::string ExpandPrompt(std::string_view spec, const PromptContext& ctx) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string out;
  char buf[32];
  for (size_t i = 0; i < spec.size(); ++i) {
    if (spec[i] != '$') {
      out.push_back(spec[i]);
      continue;
    }
    if (++i >= spec.size()) break;
    switch (std::toupper(static_cast<unsigned char>(spec[i]))) {
      case 'P': out += ctx.cwd; break;
      case 'N': out.push_back(ctx.drive); break;
      case 'G': out.push_back('>'); break;
      case 'L': out.push_back('<'); break;
      case 'B': out.push_back('|'); break;
      case 'Q': out.push_back('='); break;
      case '$': out.push_back('$'); break;
      case '_': out += "\r\n"; break;
      case 'E': out.push_back('\x1B'); break;
      case 'H': out += "\b \b"; break;
      case 'V': out += ctx.version; break;
      case 'T':
        std::snprintf(buf, sizeof buf, "%2u:%02u:%02u.%02u", ctx.hour % 100u, ctx.minute % 100u,
                      ctx.second % 100u, ctx.hundredths % 100u);
        out += buf;
        break;
      case 'D':
        std::snprintf(buf, sizeof buf, "%s %02u-%02u-%04u", kDays[ctx.weekday % 7], ctx.month % 100u,
                      ctx.day % 100u, ctx.year % 10000u);
        out += buf;
        break;
      default: break;
    }
  }
  return out;
}

}  // namespace cmd
