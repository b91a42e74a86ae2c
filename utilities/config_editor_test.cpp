/*
 * Checks IntermediateName on paths with and without an extension, with a dot in a directory name,
 * and with the temporary extension already in use.
 */
#include "utilities/config_editor.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(IntermediateNameTest, ReplacesTheExtensionOfTheLastNameOnly) {
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"C:\\CONFIG.SYS", "C:\\CONFIG.SN$"},
      {"C:\\DOS.D\\CONFIG.SYS", "C:\\DOS.D\\CONFIG.SN$"},  // not C:\DOS.SN$
      {"C:\\DOS.D\\README", "C:\\DOS.D\\README.SN$"},      // no extension: appended
      {"C:NAME.TXT", "C:NAME.SN$"},
      {"C:\\X.SN$", "C:\\X.SN%"},                          // never the file itself
      {"c:\\x.sn$", "c:\\x.SN%"},
  };
  for (const auto& tc : cases) EXPECT_EQ(IntermediateName(tc.path), tc.want) << tc.path;
  // A caller's own extension replaces the default, as SaveLineChange needs for its backup name.
  EXPECT_EQ(IntermediateName("C:\\A.B", ".SN%"), "C:\\A.SN%");
}

}  // namespace
}  // namespace kv
