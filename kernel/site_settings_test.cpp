#include "kernel/site_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/options.h"
#include "link/settings_dialog_rig.h"

namespace kv {
namespace {

using namespace testkit::word;

class SiteSettingsTest : public ::testing::Test {
 protected:
  static constexpr int kX = 29, kY = 6;
  SiteSettingsTest() : options(DefaultOptions()) {}
  int Run() {
    const int r = SiteSettingsDialog(m.lists, m.prompt, m.fields, kX, kY, options);
    // Leftover keys mean that the dialog ended earlier than the test intended.
    EXPECT_TRUE(m.script.empty()) << m.script.size() << " keys left";
    return r;
  }
  std::string Cells(int c, int r, int n) { return m.Cells(c, r, n); }
  bool PromptShows(const std::string& text) { return m.Text(0, 24, 80).find(text) != std::string::npos; }

  testkit::DialogRig m;
  OptionsRecord options;
};

TEST_F(SiteSettingsTest, BothFieldsEditAndEnterSaves) {
  // Typing straight away replaces the default name instead of adding to it.
  m.ScriptText("Branch 7");
  m.Script({kDown});
  m.ScriptText("0800-555-0101");
  m.Script({kEnter});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(std::string(options.siteName), "Branch 7");
  EXPECT_EQ(std::string(options.supportPhone), "0800-555-0101");
  // Labels end at column 34, so 17 characters start at 35 - 17 = 18 and 34 characters at column 1.
  EXPECT_EQ(Cells(18, 0, 17), "Remote site name:");
  EXPECT_EQ(Cells(1, 1, 34), "Controller's support phone number:");
  // The ninth cell held the "i" of "Remote Site"; a blank there shows that the old text was
  // cleared.
  EXPECT_EQ(Cells(36, 0, 9), "Branch 7 ");
  EXPECT_TRUE(PromptShows("\263Type in support number\263Enter Save"));
}

TEST_F(SiteSettingsTest, ThePromptFollowsTheLineAndUpSwitchesBack) {
  m.Script({kUp});  // to the phone number
  m.Script({kUp});  // and back
  m.Script({kEsc});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(PromptShows("\263Type in your site name\263Enter Save"));
  EXPECT_EQ(Cells(36, 0, 11), "Remote Site");
}

TEST_F(SiteSettingsTest, ThePhoneNumberTakesTwentyCharactersAndTheNameThirty) {
  m.ScriptText(std::string(35, 'N'));
  m.Script({kDown});
  m.ScriptText(std::string(25, '9'));
  m.Script({kEnter});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(std::string(options.siteName), std::string(30, 'N'));
  EXPECT_EQ(std::string(options.supportPhone), std::string(20, '9'));
}

TEST_F(SiteSettingsTest, EscKeepsTheRecordAfterEdits) {
  const OptionsRecord before = options;
  m.ScriptText("Elsewhere");
  m.Script({kDown});
  m.ScriptText("123");
  m.Script({kEsc});
  EXPECT_EQ(Run(), 0);
  // Compares the whole record, so a stray change outside the two fields fails as well.
  EXPECT_EQ(std::memcmp(&before, &options, sizeof options), 0);
}

}  // namespace
}  // namespace kv
