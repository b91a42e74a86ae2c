/*
 * Drives PanelMenu one key at a time and checks the returned action together with the mode, the
 * status and whether the menu is still open. Results are compared as optionals, because an empty
 * action (resume) must stay distinct from no action yet. Most tests reopen the same menu several
 * times, which also shows that Open clears what the last round left behind.
 */
#include "host/panel_menu.h"

#include <gtest/gtest.h>

#include <curses.h>

namespace host {
namespace {

// Char makes a character key and Fn a curses key code, so Enter can arrive as either '\r' or
// KEY_ENTER and both need testing.
HostKey Char(int c) { return {false, c}; }
HostKey Fn(int code) { return {true, code}; }

TEST(PanelMenuTest, ArrowsAndEnterChoose) {
  PanelMenu m;
  EXPECT_FALSE(m.HandleKey(Char('\r')).has_value());  // closed: ignores keys
  // It opens on Resume: Ctrl-] and Enter change nothing.
  m.Open();
  EXPECT_EQ(m.items()[size_t(m.selected())].label, "Resume");
  EXPECT_EQ(m.HandleKey(Char('\r')), std::optional<std::string>(""));
  EXPECT_FALSE(m.open());
  m.Open();
  EXPECT_FALSE(m.HandleKey(Fn(KEY_DOWN)).has_value());  // wraps to Quit
  EXPECT_FALSE(m.HandleKey(Fn(KEY_DOWN)).has_value());
  EXPECT_EQ(m.HandleKey(Char('\r')), std::optional<std::string>("reset"));
  EXPECT_FALSE(m.open());
  m.Open();
  // Up from Resume lands on the item just before it, Break.
  m.HandleKey(Fn(KEY_UP));
  EXPECT_EQ(m.HandleKey(Fn(KEY_ENTER)), std::optional<std::string>("key CtrlBreak"));
}

TEST(PanelMenuTest, HotkeysAreUniqueAndEscResumes) {
  PanelMenu m;
  // Added before Resume, Online takes o, so the letters in order are q, r, c, b, o and e.
  m.Add("Online", "online");
  ASSERT_EQ(m.items().back().label, "Resume");
  std::string letters;
  for (int i = 0; i < int(m.items().size()); ++i) {
    int pos = m.HotkeyPos(i);
    // Must stop the test on -1, since pos indexes the label next.
    ASSERT_GE(pos, 0);
    char c = char(std::tolower(m.items()[size_t(i)].label[size_t(pos)]));
    EXPECT_EQ(letters.find(c), std::string::npos) << m.items()[size_t(i)].label;
    letters += c;
  }
  // The capital R shows that case is ignored. It finds Reset, not Resume, as the earlier item owns
  // the letter.
  const struct {
    int key;
    const char* action;
  } kCases[] = {{'R', "reset"}, {'o', "online"}, {0x1B, ""}, {0x1D, ""}};
  for (const auto& c : kCases) {
    m.Open();
    EXPECT_EQ(m.HandleKey(Char(c.key)), std::optional<std::string>(c.action)) << c.key;
    EXPECT_FALSE(m.open());
  }
  m.Open();
  // No label has z as its hotkey, so the key is swallowed and the menu stays open.
  EXPECT_FALSE(m.HandleKey(Char('z')).has_value());
  EXPECT_TRUE(m.open());
}

TEST(PanelMenuTest, QuitAsksFirstAndOnlyYesQuits) {
  // Each answer but Y goes back to the list, the menu still open.
  for (HostKey no : {Char('n'), Char('\r'), Fn(KEY_ENTER), Char(0x1B), Char('q')}) {
    PanelMenu m;
    m.Open();
    // The first q is Quit's hotkey and only raises the question. A second q, among the answers
    // above, counts as a no because hotkeys are not looked up in this mode.
    EXPECT_FALSE(m.HandleKey(Char('q')).has_value());
    EXPECT_EQ(m.mode(), PanelMenu::Mode::kQuestion);
    EXPECT_EQ(m.status(), "Really quit? (Y/N)");
    EXPECT_FALSE(m.HandleKey(no).has_value()) << no.code;
    EXPECT_TRUE(m.open());
    EXPECT_EQ(m.mode(), PanelMenu::Mode::kList);
    EXPECT_EQ(m.status(), "");
  }
  PanelMenu m;
  m.Open();
  // Home moves from Resume to Quit, so the question is reached here by Enter instead of the
  // hotkey.
  m.HandleKey(Fn(KEY_HOME));
  EXPECT_FALSE(m.HandleKey(Char('\r')).has_value());
  EXPECT_EQ(m.HandleKey(Char('Y')), std::optional<std::string>("quit"));
  EXPECT_FALSE(m.open());
}

TEST(PanelMenuTest, AFieldAddsItsTextToTheAction) {
  PanelMenu m;
  m.Add("Modem online", kModemOnlineAction);
  // Fetched after the Add, and nothing is added later, so the pointer stays valid to the end of
  // the test.
  PanelMenu::Item* item = m.Find(kModemOnlineAction);
  ASSERT_NE(item, nullptr);
  item->field = "Number to dial:";
  item->offers = {"555-0100", "555-0199"};
  // m is free for this label because the items before it hold q, r, c and b.
  auto open = [&] {
    m.Open();
    EXPECT_FALSE(m.HandleKey(Char('m')).has_value());
    EXPECT_EQ(m.mode(), PanelMenu::Mode::kField);
  };
  // In the second case 12 loses its 2 to Delete and gains a 3, giving 13. In the third, the second
  // backspace meets an empty field and does nothing, and the blank and the control character are
  // dropped. Typing after an offer extends it, so 555-0100 becomes 555-01009.
  const struct {
    std::vector<HostKey> keys;
    const char* action;  // after the keys and Enter
  } kCases[] = {
      {{}, "modem online"},
      {{Char('1'), Char('2'), Char(0x7F), Char('3')}, "modem online 13"},
      {{Char('9'), Fn(KEY_BACKSPACE), Char(0x08), Char(' '), Char(0x01), Char('7')}, "modem online 7"},
      {{Fn(KEY_DOWN)}, "modem online 555-0100"},
      {{Fn(KEY_DOWN), Fn(KEY_DOWN)}, "modem online 555-0199"},
      {{Fn(KEY_UP)}, "modem online 555-0199"},
      {{Fn(KEY_DOWN), Fn(KEY_DOWN), Fn(KEY_DOWN)}, "modem online 555-0100"},
      {{Fn(KEY_DOWN), Char('9')}, "modem online 555-01009"},
      {{Char('x'), Char(0x15), Char('4')}, "modem online 4"},
  };
  for (const auto& c : kCases) {
    open();
    for (const HostKey& k : c.keys) EXPECT_FALSE(m.HandleKey(k).has_value());
    EXPECT_EQ(m.HandleKey(Char('\r')), std::optional<std::string>(c.action)) << c.action;
    EXPECT_FALSE(m.open());
  }
  // The field holds kMaxFieldText characters; Esc goes back to the list.
  open();
  // The first 40 keys are kept and the other 60 are ignored without closing the field.
  for (int i = 0; i < 100; ++i) m.HandleKey(Char('5'));
  EXPECT_EQ(m.fieldText(), std::string(PanelMenu::kMaxFieldText, '5'));
  EXPECT_FALSE(m.HandleKey(Char(0x1B)).has_value());
  EXPECT_TRUE(m.open());
  EXPECT_EQ(m.mode(), PanelMenu::Mode::kList);
  // Without a field (a ringing call) the item acts at once.
  item->field.clear();
  m.Open();
  EXPECT_EQ(m.HandleKey(Char('m')), std::optional<std::string>("modem online"));
}

// A menu of another program's actions: its title, its items and Resume,
// none of the machine's own.
TEST(PanelMenuTest, TitledMenuHoldsOnlyItsItemsAndResume) {
  // Two items are given and the constructor appends Resume, hence the count of 3 below.
  PanelMenu m("Controller", {{"Hang up", "hangup"}, {"Quit", "quit"}});
  EXPECT_EQ(PanelMenu().title(), "Machine");
  EXPECT_EQ(m.title(), "Controller");
  ASSERT_EQ(m.items().size(), 3u);
  EXPECT_EQ(m.items()[2].label, "Resume");
  m.Open();
  EXPECT_EQ(m.HandleKey({false, '\r'}), std::optional<std::string>(""));  // it opens on Resume
  m.Open();
  m.HandleKey({true, KEY_HOME});
  EXPECT_EQ(m.HandleKey({false, '\r'}), std::optional<std::string>("hangup"));
  m.Open();
  EXPECT_EQ(m.HandleKey({false, 'r'}), std::optional<std::string>(""));  // Resume: no Reset here
}

}  // namespace
}  // namespace host
