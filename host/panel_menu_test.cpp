#include "host/panel_menu.h"

#include <gtest/gtest.h>

#include <curses.h>

namespace host {
namespace {

TEST(PanelMenuTest, ArrowsAndEnterChoose) {
  PanelMenu m;
  EXPECT_FALSE(m.HandleKey({false, '\r'}).has_value());  // closed: ignores keys
  m.Open();
  EXPECT_FALSE(m.HandleKey({true, KEY_DOWN}).has_value());
  EXPECT_EQ(m.HandleKey({false, '\r'}), std::optional<std::string>("reset"));
  EXPECT_FALSE(m.open());
  m.Open();
  m.HandleKey({true, KEY_UP});  // wraps to the last item: Resume
  EXPECT_EQ(m.HandleKey({false, '\r'}), std::optional<std::string>(""));
}

TEST(PanelMenuTest, HotkeysAreUniqueAndEscResumes) {
  PanelMenu m;
  m.Add("Online", "online");
  ASSERT_EQ(m.items().back().label, "Resume");
  std::string letters;
  for (int i = 0; i < int(m.items().size()); ++i) {
    int pos = m.HotkeyPos(i);
    ASSERT_GE(pos, 0);
    char c = char(std::tolower(m.items()[size_t(i)].label[size_t(pos)]));
    EXPECT_EQ(letters.find(c), std::string::npos) << m.items()[size_t(i)].label;
    letters += c;
  }
  const struct {
    int key;
    const char* action;
  } kCases[] = {{'q', "quit"}, {'R', "reset"}, {'o', "online"}, {0x1B, ""}, {0x1D, ""}};
  for (const auto& c : kCases) {
    m.Open();
    EXPECT_EQ(m.HandleKey({false, c.key}), std::optional<std::string>(c.action)) << c.key;
    EXPECT_FALSE(m.open());
  }
  m.Open();
  EXPECT_FALSE(m.HandleKey({false, 'z'}).has_value());
  EXPECT_TRUE(m.open());
}

// A menu of another program's actions: its title, its items and Resume,
// none of the machine's own.
TEST(PanelMenuTest, TitledMenuHoldsOnlyItsItemsAndResume) {
  PanelMenu m("Controller", {{"Hang up", "hangup"}, {"Quit", "quit"}});
  EXPECT_EQ(PanelMenu().title(), "Machine");
  EXPECT_EQ(m.title(), "Controller");
  ASSERT_EQ(m.items().size(), 3u);
  EXPECT_EQ(m.items()[2].label, "Resume");
  m.Open();
  EXPECT_EQ(m.HandleKey({false, '\r'}), std::optional<std::string>("hangup"));
  m.Open();
  EXPECT_EQ(m.HandleKey({false, 'r'}), std::optional<std::string>(""));  // Resume: no Reset here
}

}  // namespace
}  // namespace host
