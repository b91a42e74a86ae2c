#pragma once
#include <string>
#include <string_view>

namespace cmd {

// DOS 8.3 wildcards, matched the way DOS matches them: both names are laid
// out as an 11-character FCB name (8 name, 3 extension, blank padded); '*'
// fills the rest of its field with '?', and '?' matches any character,
// the padding included. So "*" matches only names without an extension
// and "A?.*" matches "A" as well as "AB.TXT".

bool HasWildcards(std::string_view name);
// The 11-character form, upper case. "." and ".." stay as they are, padded.
std::string ToFcbName(std::string_view name);
// "NAME.EXT" (no dot when the extension is blank) from the 11-character form.
std::string FromFcbName(std::string_view fcb);
bool MatchName(std::string_view pattern, std::string_view name);
// Every position of the pattern that is '?' takes the source's character:
// REN *.TXT *.BAK, COPY A*.C B*.BAK.
std::string RenameByPattern(std::string_view source, std::string_view pattern);

}  // namespace cmd
