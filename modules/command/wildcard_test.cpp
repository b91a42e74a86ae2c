#include "modules/command/wildcard.h"

#include <gtest/gtest.h>

namespace cmd {
namespace {

TEST(MatchName, FollowsDosFieldRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "AUTOEXEC.BAT", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "README.TXT", false},  // '*' alone leaves the extension blank
      {"*.BAT", "autoexec.bat", true},
      {"A?.*", "A", true},         // '?' matches the padding too
      {"A?.*", "ABC.TXT", false},
      {"AB*X.TXT", "ABCDEF.TXT", true},  // everything after '*' in a field is ignored
      {"REPORT.TXT", "REPORT.TX", false},
      {"LONGFILENAME.TXT", "LONGFILE.TXT", true},  // names truncate to 8.3
  };
  for (const Case& c : cases) EXPECT_EQ(MatchName(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(RenameByPattern, TakesSourceCharactersAtQuestionMarks) {
  struct Case {
    const char* source;
    const char* pattern;
    const char* result;
  } cases[] = {
      {"REPORT.TXT", "*.BAK", "REPORT.BAK"},
      {"REPORT.TXT", "NEW.*", "NEW.TXT"},
      {"README", "*.OLD", "README.OLD"},
      {"ABCD.TXT", "X?*.*", "XBCD.TXT"},
      {"A.TXT", "B.DOC", "B.DOC"},
      {"DATA.TXT", "*.*", "DATA.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(RenameByPattern(c.source, c.pattern), c.result) << c.source;
}

}  // namespace
}  // namespace cmd
