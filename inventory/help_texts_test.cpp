// The shipped help texts against the keys the suite's screens ask for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "inventory/help_file.h"
#include "inventory/help_keys.h"
#include "inventory/help_source.h"
#include "kernel/session_menus.h"
#include "mainmenu/main_menu.h"
#include "sysinfo/config_menu.h"
#include "sysinfo/memory_map_view.h"

namespace kv {
namespace {

// Returns an empty string both when the variable is unset and when the file cannot be opened;
// SetUp skips the test in either case.
std::string Source() {
  const char* root = std::getenv("RKV_SOURCE_DIR");
  if (!root) return {};
  std::ifstream in(std::string(root) + "/data/help.txt");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Short names are padded and long ones cut to four characters: ("DOS", 1) gives "DOS01", ("NET",
// 15) "NET0F" and ("ABORT", 2) "ABOR2".
std::string Key(std::string_view name, int item) {
  std::string key(name.substr(0, 4));
  key.resize(4, '0');
  key += "0123456789ABCDEF"[item & 15];
  return key;
}

int Items(std::string_view items) {
  int n = 0;
  for (char ch : items) n += ch == '$';
  return n;
}

// Compares at most four characters, as keys do, so "ABORT" and "ABOR" are the same name. An
// unknown name yields the static empty entry, whose 0 items fail the caller's check with no null
// to handle.
const HelpKeyName& Named(std::string_view name) {
  for (const auto& k : kSuiteHelpKeys)
    if (k.name.substr(0, 4) == name.substr(0, 4)) return k;
  static const HelpKeyName none{};
  return none;
}

// Runs the shipped text through parse, order, format and load before each test. `bytes` is kept
// because the text offsets in the table point into it.
class HelpTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = Source();
    if (text.empty()) GTEST_SKIP() << "RKV_SOURCE_DIR not set (run through CTest)";
    std::vector<HelpSourceError> errors;
    const auto topics = HelpShippingOrder(ParseHelpSource(text, errors));
    for (const auto& e : errors) ADD_FAILURE() << "help.txt:" << e.line << ": " << e.why;
    bytes = FormatHelpFile(topics);
    size_t pos = 0;
    ASSERT_EQ(LoadHelpTable(
                  [&](uint8_t* out, uint16_t n) {
                    if (bytes.size() - pos < n) return false;
                    std::memcpy(out, bytes.data() + pos, n);
                    pos += n;
                    return true;
                  },
                  table),
              HelpLoad::kOk);
    // Taken from the topic list because table.count leaves out trailing redirects, which still sit
    // in their slots and must be checked for orphans.
    slots = int(topics.size());
  }
  std::vector<uint8_t> bytes;
  HelpTable table{};
  int slots = 0;
};

TEST_F(HelpTextsTest, EveryKeyTheSuiteAsksForHasATopicAndNoTopicIsOrphaned) {
  std::set<int> reached;
  for (const auto& name : kSuiteHelpKeys) {
    for (int item = 0; item < name.items; ++item) {
      const std::string key = Key(name.name, item);
      std::string failed;
      const int slot = FindHelpTopic(table, key, &failed);
      EXPECT_GE(slot, 0) << key << " (" << name.screen << ") has no topic";
      if (slot >= 0) reached.insert(slot);
      // The redirect records on the way count as reached too.
      for (int i = 0; i < slots; ++i) {
        const std::string_view n = HelpName(table, i);
        // A redirect is credited when its own key fits the one asked for, with "?" fitting any
        // item, and it ends at the same slot.
        if (n.size() > 5 && n[5] == '~' && FindHelpTopic(table, std::string(n.substr(0, 5))) == slot &&
            (n.substr(0, 4) == key.substr(0, 4)) && (n[4] == '?' || n[4] == key[4]))
          reached.insert(i);
      }
    }
  }
  for (int i = 0; i < slots; ++i)
    EXPECT_TRUE(reached.count(i)) << HelpName(table, i) << " is reached by no key the suite asks for";
}

TEST_F(HelpTextsTest, KeyTableCountsMatchTheListsTheScreensShow) {
  EXPECT_EQ(Named("RKV").items, Items(kOfflineMenuItems));
  EXPECT_EQ(Named("QUIT").items, Items(kQuitItems));
  // The four user programs are not in the fixed list: 2 fixed items and 4 programs make the 6 in
  // the key table.
  EXPECT_EQ(Named("USER").items, Items(kOtherFixedItems) + 4);
  EXPECT_EQ(Named(kQuitHelpName).items, Items(kQuitItems));
  EXPECT_EQ(Named(kOtherHelpName).items, 6);
  EXPECT_EQ(Named(kDosInformationHelp).items, Items(kDosInformationItems));
  EXPECT_EQ(Named(kMemoryHelpTopic).items, 3);
}

// Screens name their help in constants (k...Help, k...HelpName,
// k...HelpTopic); a new one must be in the key table, and so in the file.
TEST_F(HelpTextsTest, EveryHelpNameConstantInTheSuiteIsInTheKeyTable) {
  // Only a literal made wholly of capitals and digits matches, so mixed-case prompts and messages
  // are passed over. The "re" delimiter is needed because the pattern itself holds a parenthesis
  // followed by a quote.
  const std::regex constant(R"re(constexpr char k\w*Help\w*\[\] = "([A-Z0-9]+)")re");
  // The variable is set here: without it SetUp has already skipped the test, so no null pointer
  // reaches the path.
  const std::filesystem::path root(std::getenv("RKV_SOURCE_DIR"));
  int found = 0;
  for (const char* folder : {"kernel", "ui", "mainmenu", "sysinfo", "inventory", "tests", "utilities"}) {
    if (!std::filesystem::is_directory(root / folder)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / folder)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      // The regex iterators point into this string, so it has to be a named object that outlives
      // the loop.
      const std::string body = text.str();
      for (std::sregex_iterator m(body.begin(), body.end(), constant), end; m != end; ++m) {
        ++found;
        EXPECT_GT(Named((*m)[1].str()).items, 0) << (*m)[1] << " in " << e.path() << " is not in kSuiteHelpKeys";
      }
    }
  }
  // Without a floor, a scan that matched nothing would pass.
  EXPECT_GE(found, 4);
}

TEST_F(HelpTextsTest, TheIndexIsInTitleOrderAndEveryTextLineFitsTheWindow) {
  for (int i = 1; i < table.count; ++i) {
    std::string a(HelpTitle(table, i - 1)), b(HelpTitle(table, i));
    for (auto* s : {&a, &b})
      for (char& ch : *s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_LE(a, b);
  }
  for (int i = 0; i < table.count; ++i) {
    EXPECT_LE(HelpTitle(table, i).size(), 34u) << HelpName(table, i) << ": wider than the index";
    std::span<const uint8_t> text(bytes.data() + table.textOffsets[i], bytes.size() - table.textOffsets[i]);
    uint16_t pos = 0;
    for (int l = 0; l < table.lineCounts[i]; ++l) {
      int end = 0;
      // A limit of 200 in place of 80 lets the real width of an overlong line show in the failure.
      // Seventy plain characters fill columns 1 to 70 and give 71, which passes; one more fails.
      HelpLineRuns(NextHelpLine(text, pos), end, 200);
      EXPECT_LE(end, 71) << HelpName(table, i) << " line " << l << " is wider than the help window";
    }
  }
}

}  // namespace
}  // namespace kv
