/*
 * Checks the table from both sides: chosen statuses against their exact texts, then the whole byte
 * range for how many have a text at all.
 */
#include "tests/disk_error_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kv {
namespace {

TEST(DiskErrorTextTest, ListedStatusesGiveTheirTexts) {
  const struct {
    uint8_t status;
    const char* text;
  } cases[] = {
      {0x01, "BIOS function not supported"},
      {0x03, "Write protect error"},
      {0x09, "Data boundery error"},
      {0x0A, "Bad sector flag detected"},
      {0x10, "CRC Error"},
      {0x80, "Time-out"},
      {0xBB, "Undefined error occured"},
      {0xE0, "Status error//error register=0"},
      {0xFF, "Sense operation failed"},
  };
  // The status is printed as int because a uint8_t would come out as a character.
  for (const auto& tc : cases) EXPECT_EQ(DiskErrorText(tc.status), tc.text) << int(tc.status);
}

TEST(DiskErrorTextTest, EveryOtherStatusReadsPassed) {
  // 22 statuses have a text of their own, each a different one.
  std::set<std::string> texts;
  int listed = 0;
  // An int counter, since a uint8_t could never reach 256. A text used twice would still count as
  // listed but leave the set smaller.
  for (int s = 0; s < 256; ++s) {
    const std::string text(DiskErrorText(uint8_t(s)));
    if (text == "Passed") continue;
    ++listed;
    texts.insert(text);
  }
  EXPECT_EQ(listed, 22);
  EXPECT_EQ(texts.size(), 22u);
  for (const uint8_t s : {0x00, 0x06, 0x0C, 0x12, 0x21, 0xAA, 0xFE})
    EXPECT_EQ(DiskErrorText(s), "Passed") << int(s);
}

}  // namespace
}  // namespace kv
