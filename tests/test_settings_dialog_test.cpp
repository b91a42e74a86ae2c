/*
 * Checks the dialog's stepping and range rules by calling them directly on a settings record, with
 * no screen or key input. Within a test the calls build on each other, so later expectations
 * depend on values left by earlier ones.
 */
#include "tests/test_settings_dialog.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv {
namespace {

TEST(TestSettingsDialogTest, PassesStepAndWrap) {
  const struct {
    uint32_t from, left, right;
  } cases[] = {
      {0, 10000, 1}, {1, 0, 2}, {9, 8, 10}, {10, 9, 20}, {11, 1, 21}, {99, 89, 109},
      {100, 90, 200}, {101, 1, 201}, {999, 899, 1099}, {1000, 900, 2000}, {1001, 1, 2001},
      {9999, 8999, 10000}, {10000, 9000, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassesLeft(c.from), c.left) << c.from;
    EXPECT_EQ(PassesRight(c.from), c.right) << c.from;
  }
}

TEST(TestSettingsDialogTest, BaudCyclesBetween300And153600) {
  EXPECT_EQ(BaudLeft(300), 153600u);
  EXPECT_EQ(BaudRight(153600), 300u);
  EXPECT_EQ(BaudRight(9600), 19200u);
  EXPECT_EQ(BaudLeft(9600), 4800u);
  uint32_t b = 300;
  for (int i = 0; i < 10; ++i) b = BaudRight(b);
  EXPECT_EQ(b, 300u);  // ten steps round the cycle
}

TEST(TestSettingsDialogTest, RangesAreNormalisedAndLimited) {
  auto s = std::make_unique<TestSettings>();
  s->baseStartKb = 640;
  s->baseEndKb = 512;
  s->extStartKb = 1030;
  s->extEndKb = 2047;
  s->emsStartKb = 8;
  s->emsEndKb = 4;  // start above end near 0: no wrap below zero
  NormaliseRanges(*s);
  EXPECT_EQ(+s->baseStartKb, 496u);
  EXPECT_EQ(+s->baseEndKb, 512u);
  EXPECT_EQ(+s->extStartKb, 1024u);
  EXPECT_EQ(+s->extEndKb, 2032u);
  EXPECT_EQ(+s->emsStartKb, 0u);
  EXPECT_EQ(+s->emsEndKb, 0u);

  // The flags are indexed from 0, one below the matching kind.
  s->allMemory[kExtendedMemory] = 1;
  ApplyTypedRange(*s, 5, 500, 640);
  EXPECT_EQ(+s->extStartKb, 1024u);
  EXPECT_EQ(+s->allMemory[kExtendedMemory], 0);
  // 1030 is raised to 1040, which is above the start of 1024 and so needs no further change.
  ApplyTypedRange(*s, 6, 1030, 640);
  EXPECT_EQ(+s->extEndKb, 1040u);
  ApplyTypedRange(*s, 4, 900, 640);
  EXPECT_EQ(+s->baseEndKb, 640u);
  ApplyTypedRange(*s, 4, 100, 640);  // not above the start (496): start + 16
  EXPECT_EQ(+s->baseEndKb, 512u);
}

TEST(TestSettingsDialogTest, AllMemoryResetsTheRangeOfItsKind) {
  auto s = std::make_unique<TestSettings>();
  MachineFacts f;
  f.block.cmosBaseMemKb = 512;
  // Zero here makes the extended range collapse to 0 to 0 below, although cmosExtMemKb still gives
  // XMS its 3072.
  f.block.cmosExtMemCfgKb = 0;
  f.block.cmosExtMemKb = 3072;
  f.ems.totalKb = 2048;
  s->baseStartKb = 64;
  s->baseEndKb = 128;
  ToggleAllMemory(*s, f, kBaseKind);
  EXPECT_EQ(+s->baseStartKb, 0u);
  EXPECT_EQ(+s->baseEndKb, 512u);
  EXPECT_EQ(+s->allMemory[kBaseMemory], 1);
  ToggleAllMemory(*s, f, kBaseKind);  // off: the range stays
  EXPECT_EQ(+s->allMemory[kBaseMemory], 0);
  EXPECT_EQ(+s->baseEndKb, 512u);
  s->extStartKb = 1024;
  s->extEndKb = 2048;
  // The flag was off, so this switches it on and replaces the range set just above.
  ToggleAllMemory(*s, f, kExtendedKind);
  EXPECT_EQ(+s->extEndKb, 0u);
  ToggleAllMemory(*s, f, kEmsKind);
  EXPECT_EQ(+s->emsEndKb, 2048u);
  ToggleAllMemory(*s, f, kXmsKind);
  EXPECT_EQ(+s->xmsEndKb, 3072u);
}

}  // namespace
}  // namespace kv
