/*
 * Checks the two free functions behind terminal mode's settings and its ASCII display. StepSetting
 * is walked forward from the defaults and then back over the same values, so a cycle has to
 * reverse exactly. ControlName is sampled at a few control bytes and one printable one.
 */
#include "utilities/terminal_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

TEST(TerminalSettingsTest, EachSettingCyclesBothWays) {
  const struct {
    int field;
    uint32_t (*read)(const TerminalSettings&);
    // The first entry is the default itself, and a value repeated at the end shows the wrap: data
    // bits go 8, 5, 6, 7 and 8 again.
    std::vector<uint32_t> forward;  // from the defaults
  } cases[] = {
      {0, [](const TerminalSettings& s) { return s.baud; }, {2400, 4800, 9600, 19200, 38400, 76800, 153600, 150, 300}},
      {1, [](const TerminalSettings& s) { return uint32_t(s.dataBits); }, {8, 5, 6, 7, 8}},
      {2, [](const TerminalSettings& s) { return uint32_t(s.parity); }, {0, 1, 3, 5, 7, 0}},
      {3, [](const TerminalSettings& s) { return uint32_t(s.stopBits); }, {1, 2, 1}},
      {5, [](const TerminalSettings& s) { return uint32_t(s.displayType); }, {3, 4, 0, 1, 2, 3}},
      {7, [](const TerminalSettings& s) { return uint32_t(s.irq); }, {0, 2, 3, 4, 5, 6, 7, 0}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.field);
    TerminalSettings s;
    for (size_t i = 0; i < tc.forward.size(); ++i) {
      EXPECT_EQ(tc.read(s), tc.forward[i]) << i;
      StepSetting(s, tc.field, true);
    }
    // And back again.
    StepSetting(s, tc.field, false);
    for (size_t i = tc.forward.size(); i-- > 0;) {
      EXPECT_EQ(tc.read(s), tc.forward[i]) << i;
      StepSetting(s, tc.field, false);
    }
  }
  // The baud list above ends at 300, so stepping back past the low end is checked here: 150 gives
  // 153600.
  TerminalSettings s;
  s.baud = 150;
  StepSetting(s, 0, false);
  EXPECT_EQ(s.baud, 153600u);
}

TEST(TerminalSettingsTest, ControlBytesHaveTheirNames) {
  EXPECT_EQ(ControlName(0x00), "NUL");
  EXPECT_EQ(ControlName(0x07), "BEL");
  EXPECT_EQ(ControlName(0x1B), "ESC");
  EXPECT_EQ(ControlName(0x1F), "US");
  EXPECT_EQ(ControlName('A'), "A");
}

}  // namespace
}  // namespace kv
