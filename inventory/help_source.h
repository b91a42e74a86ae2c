#pragma once
// The text source of RKV.HLP and TIPS.SPL, as kept in data/: a topic starts
// with "@KEY5 Title" (four name characters and the item character, a hex
// digit or "?"), "@KEY5 ~OTHER" makes a redirect; the lines after it are
// the topic's text. "^1".."^5" switch colour, "^t" is a tab, "^^" and "^#"
// stand for "^" and "#"; a line starting with "#" is a comment. Blank lines
// at the end of a topic are dropped.
#include <string>
#include <string_view>
#include <vector>

#include "inventory/help_file.h"

namespace kv {

struct HelpSourceError {
  int line = 0;
  std::string why;
};

// Topics in file order; an error names the first line that does not fit
// the file format (a key, a title or a line too long, too many topics).
// `nameLimit` bounds key and title together.
std::vector<HelpSourceTopic> ParseHelpSource(std::string_view text, std::vector<HelpSourceError>& errors,
                                             size_t nameLimit = kHelpNameLimit);

// The order the help file ships in: topics by title, so a letter in the
// index lands on the first title with it, and redirects last, where they
// leave the index but stay findable.
std::vector<HelpSourceTopic> HelpShippingOrder(std::vector<HelpSourceTopic> topics);

}  // namespace kv
