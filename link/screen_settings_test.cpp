#include "link/screen_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "link/link_test_rig.h"
#include "link/protocol/screen_encoder.h"
#include "link/settings_dialog_rig.h"

namespace kv {
namespace {

using namespace testkit::word;

TEST(StepRefreshTicksTest, RightWrapsModulo41AndLeftFromContinuousGives41) {
  struct Case {
    uint8_t ticks;
    int step;
    uint8_t want;
  };
  const Case cases[] = {{0, +1, 1}, {40, +1, 0}, {41, +1, 1}, {0, -1, 41}, {1, -1, 0}, {41, -1, 40}};
  for (const Case& c : cases) EXPECT_EQ(StepRefreshTicks(c.ticks, c.step), c.want) << +c.ticks << " " << c.step;
}

class ScreenSettingsTest : public ::testing::Test {
 protected:
  static constexpr int kX = 25, kY = 6;
  ScreenSettingsTest() {
    session.screenColours = 1;
    session.remoteKeyboard = 1;
    session.refreshTicks = 0;
  }
  int Run() {
    const int r = ScreenSettingsDialog(m.lists, m.prompt, kX, kY, session, [this] { ++shadowClears; });
    // Keys left over mean that the dialog returned earlier than the script expects.
    EXPECT_TRUE(m.script.empty()) << m.script.size() << " keys left";
    return r;
  }
  std::string Cells(int c, int r, int n) { return m.Cells(c, r, n); }

  testkit::DialogRig m;
  LinkSession session;
  int shadowClears = 0;
};

TEST_F(ScreenSettingsTest, LeftOnContinuousShows2050MsAndEnterStoresTheValues) {
  // The selection goes from 0 round to 2, then to 1 and 0 for the colours, then 1, 2, 1, 0 and
  // round to 2. Enter is pressed on the refresh line, so the stored colours show that it saves
  // more than the current line.
  m.Script({kUp, kLeft,                 // refresh: Continuous -> 41
            kUp, kUp, kRight,           // colours off
            kDown, kDown, kUp, kUp, kUp,  // around the three lines
            kEnter});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Cells(26, 2, 8), "2050 MS.");
  EXPECT_EQ(Cells(26, 0, 3), "Off");
  EXPECT_EQ(Cells(26, 1, 3), "On ");
  // The labels end at column 24: 11 + 14, 9 + 16 and 12 + 13 all give 25.
  EXPECT_EQ(Cells(11, 0, 14), "Screen colors:");
  EXPECT_EQ(Cells(9, 1, 16), "Remote keyboard:");
  EXPECT_EQ(Cells(12, 2, 13), "Refresh Rate:");
  EXPECT_EQ(session.screenColours, 0);
  EXPECT_EQ(session.remoteKeyboard, 1);
  EXPECT_EQ(session.refreshTicks, 41);
  EXPECT_EQ(shadowClears, 1) << "colours changed: the next update is a whole screen";
}

TEST_F(ScreenSettingsTest, RightFrom40ShowsContinuousAndKeepingTheColoursKeepsTheShadow) {
  session.refreshTicks = 40;
  m.Script({kDown, kRight, kDown, kRight, kEnter});  // keyboard off, 40 -> Continuous
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Cells(26, 2, 10), "Continuous");
  EXPECT_EQ(session.remoteKeyboard, 0);
  EXPECT_EQ(session.refreshTicks, 0);
  EXPECT_EQ(shadowClears, 0);
}

TEST_F(ScreenSettingsTest, EscKeepsTheSessionValues) {
  // All three values are edited before Esc, so a write of any one of them would show.
  m.Script({kRight, kDown, kRight, kDown, kLeft, kEsc});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(session.screenColours, 1);
  EXPECT_EQ(session.remoteKeyboard, 1);
  EXPECT_EQ(session.refreshTicks, 0);
  EXPECT_EQ(shadowClears, 0);
}

// Colours off and saved during a session: the next update is the whole
// screen, characters only.
TEST(ScreenSettingsSessionTest, ColoursOffBringsAWholeScreenWithoutAttributes) {
  testkit::LinkRig m;
  ASSERT_TRUE(m.Establish());
  for (int i = 0; i < 2000; ++i)
    m.machine.memory().Write16(0xB800, uint16_t(i * 2), uint16_t(('a' + i % 26) | 0x1700));
  m.link.session().screenEnabled = 1;
  m.link.LinkExchange();  // the Controller has it all
  ASSERT_EQ(m.link.session().screenColours, 1);

  OverlayFields block(m.machine.memory(), m.block);
  PickLists lists(m.screen, m.windows, block);
  MenuHooks hooks;
  hooks.getKey = [&] { return m.keys.GetKey(); };
  lists.SetHooks(hooks);
  std::deque<uint16_t> script = {kRight, kEnter};
  m.onIdle = [&] {
    if (script.empty()) return;
    m.Type(script.front());
    script.pop_front();
  };
  EXPECT_EQ(ScreenSettingsDialog(lists, m.prompt, 25, 6, m.link.session(), [&] { m.link.ClearShadow(); }), 1);
  EXPECT_EQ(m.link.session().screenColours, 0);

  std::array<uint8_t, protocol::kScreenBytes> now{};
  m.machine.memory().ReadFar(0xB800, 0, now.data(), now.size());
  const std::array<uint8_t, protocol::kScreenBytes> nothing{};
  std::vector<uint8_t> whole = protocol::EncodeScreenUpdate(now, nothing, false, std::nullopt);
  whole.pop_back();  // the end code: a cursor may come before it
  m.link.LinkExchange();
  const testkit::Bytes& p = m.far.packets.back();
  ASSERT_GE(p.size(), whole.size());
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), p.begin()));
}

}  // namespace
}  // namespace kv
