#include "utilities/file_utilities.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(AllocationFiguresTest, BadSectorsAreWhatIsLeftAndNeverBelowZero) {
  AllocationFigures f;
  f.cluster = 2048;
  f.totalClusters = 100;
  f.availableClusters = 50;
  f.userBytes = 20 * 2048;
  f.directoryBytes = 2048;
  f.hiddenBytes = 4096;
  EXPECT_EQ(f.BadBytes(), 27u * 2048);
  // Big files on a full disk count more than the disk holds.
  f.availableClusters = 0;
  f.userBytes = 200 * 2048;
  EXPECT_EQ(f.BadBytes(), 0u);
}

TEST(AllocationFiguresTest, RoundsToClusters) {
  EXPECT_EQ(RoundToClusters(0, 512), 0u);
  EXPECT_EQ(RoundToClusters(1, 512), 512u);
  EXPECT_EQ(RoundToClusters(1024, 512), 1024u);
  EXPECT_EQ(RoundToClusters(100, 0), 100u);  // no cluster size known
  EXPECT_EQ(RoundToClusters(0xFFFFFFFFu, 4096), 0xFFFFFFFFu);
}

TEST(SplitFileSpecTest, EmptyPartsTakeTheirDefaults) {
  const struct {
    const char* spec;
    const char* name;
    const char* extension;
  } cases[] = {{"", "*", ".BAK"}, {"AUTOEXEC", "AUTOEXEC", ".BAK"}, {"*.TXT", "*", ".TXT"},
               {".TMP", "*", ".TMP"}, {"A.", "A", ".BAK"}};
  for (const auto& tc : cases) {
    std::string name, extension;
    SplitFileSpec(tc.spec, "*", ".BAK", &name, &extension);
    EXPECT_EQ(name, tc.name) << tc.spec;
    EXPECT_EQ(extension, tc.extension) << tc.spec;
  }
}

}  // namespace
}  // namespace kv
