#include "inventory/help_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kv {
namespace {

HelpByteReader Reader(const std::vector<uint8_t>& bytes, size_t& pos) {
  return [&bytes, &pos](uint8_t* out, uint16_t n) {
    if (bytes.size() - pos < n) {
      pos = bytes.size();
      return false;
    }
    std::memcpy(out, bytes.data() + pos, n);
    pos += n;
    return true;
  };
}

HelpLoad Load(const std::vector<uint8_t>& bytes, HelpTable& table) {
  size_t pos = 0;
  return LoadHelpTable(Reader(bytes, pos), table);
}

std::vector<uint8_t> File(std::vector<HelpSourceTopic> topics) { return FormatHelpFile(topics); }

TEST(HelpFileTest, LookupTakesTheFirstMatchWithWildcardsAndFollowsTwoRedirects) {
  HelpTable table;
  ASSERT_EQ(Load(File({{"MEMT1One", {}},
                       {"MEMT?Any", {}},
                       {"MEMT2Two", {}},
                       {"CHN10~CHN20", {}},
                       {"CHN20~CHN30", {}},
                       {"CHN30~MEMT2", {}},
                       {"CHN40~CHN10", {}},
                       {"LOOP0~LOOP0", {}}}),
                 table),
            HelpLoad::kOk);
  const struct {
    const char* key;
    int slot;
    const char* failed;
  } cases[] = {
      {"MEMT1", 0, ""},      // the lower slot wins over the later "?"
      {"MEMT2", 1, ""},      // "?" in slot 1 answers before slot 2
      {"MEMT7", 1, ""},
      {"CHN30", 1, ""},      // one redirect
      {"CHN20", 1, ""},      // two
      {"CHN10", -1, "MEMT2"},  // a third is refused, naming where it stopped
      {"CHN40", -1, "CHN30"},
      {"LOOP0", -1, "LOOP0"},
      {"XXXX0", -1, "XXXX0"},
      {"", -1, ""},          // an empty key never matches an empty slot
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.key);
    std::string failed = "unset";
    EXPECT_EQ(FindHelpTopic(table, tc.key, &failed), tc.slot);
    if (tc.slot < 0) {
      EXPECT_EQ(failed, tc.failed);
    }
  }
}

TEST(HelpFileTest, TrailingRedirectsLeaveTheIndexButStayFindable) {
  HelpTable table;
  ASSERT_EQ(Load(File({{"AAAA0First", {}}, {"BBBB0~AAAA0", {}}, {"CCCC0Mid", {}}, {"DDDD0~CCCC0", {}},
                       {"EEEE0~AAAA0", {}}}),
                 table),
            HelpLoad::kOk);
  EXPECT_EQ(table.count, 3);  // the redirect in the middle stays listed
  EXPECT_EQ(FindHelpTopic(table, "EEEE0"), 0);
  EXPECT_EQ(FindHelpTopic(table, "DDDD0"), 2);
}

TEST(HelpFileTest, TableIsBoundedByItsSlotsAndNames) {
  std::vector<HelpSourceTopic> many;
  for (int i = 0; i < 200; ++i) many.push_back({"T" + std::to_string(1000 + i).substr(1) + "0Topic", {"x"}});
  const std::string longName = "LONG0" + std::string(100, 'n');
  many[5].name = longName;
  HelpTable table;
  ASSERT_EQ(Load(File(many), table), HelpLoad::kOk);
  EXPECT_EQ(table.count, kHelpTopicLimit);
  EXPECT_EQ(HelpName(table, 5), longName.substr(0, kHelpNameLimit));
  // The rest of the long name was read past, so the next record is whole.
  EXPECT_EQ(HelpName(table, 6), "T0060Topic");
  EXPECT_EQ(FindHelpTopic(table, "T1270"), 127);
  EXPECT_EQ(FindHelpTopic(table, "T1280"), -1);
}

TEST(HelpFileTest, FileEndingInsideTheTableIsDamaged) {
  const std::vector<uint8_t> whole = File({{"AAAA0First", {"line"}}, {"BBBB0Second", {"line"}}});
  HelpTable table;
  for (size_t cut : {size_t(0), size_t(3), size_t(4), size_t(9), size_t(15), size_t(30)}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(Load(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), table), HelpLoad::kDamaged);
  }
  EXPECT_EQ(Load(whole, table), HelpLoad::kOk);
}

TEST(HelpFileTest, LineReaderStopsAtTheNulAt256BytesAndAtTheBufferEnd) {
  std::vector<uint8_t> buffer;
  const std::string a = "first", b(300, 'b');
  buffer.insert(buffer.end(), a.begin(), a.end());
  buffer.push_back(0);
  buffer.insert(buffer.end(), b.begin(), b.end());
  buffer.push_back(0);
  buffer.insert(buffer.end(), {'e', 'n', 'd'});  // no NUL before the end
  uint16_t pos = 0;
  EXPECT_EQ(NextHelpLine(buffer, pos).size(), 5u);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(NextHelpLine(buffer, pos).size(), 256u);  // cut, and the rest is the next line
  EXPECT_EQ(NextHelpLine(buffer, pos).size(), 44u);
  EXPECT_EQ(NextHelpLine(buffer, pos).size(), 3u);
  EXPECT_EQ(pos, buffer.size());
  EXPECT_TRUE(NextHelpLine(buffer, pos).empty());
  EXPECT_EQ(pos, buffer.size());
  uint16_t past = 60000;
  EXPECT_TRUE(NextHelpLine(buffer, past).empty());
  EXPECT_EQ(past, buffer.size());
}

std::string Runs(const std::vector<uint8_t>& line, int& end, bool blankOthers = false) {
  std::string out;
  for (const auto& r : HelpLineRuns(line, end, 80, blankOthers)) {
    if (r.colour) out += "{" + std::to_string(r.colour) + "}";
    if (!r.text.empty()) out += std::to_string(r.column) + ":" + r.text + ";";
  }
  return out;
}

TEST(HelpFileTest, LineRunsFollowTheByteTable) {
  const struct {
    std::vector<uint8_t> line;
    std::string runs;
    int end;
    bool blankOthers = false;
  } cases[] = {
      {{'a', 'b'}, "1:ab;", 3},
      {{'a' | 0x80, 'b'}, "1:a b;", 4},  // bit 7 adds a blank
      {{2, 'H', 1, 'x'}, "{2}1:H;{1}2:x;", 3},  // colour codes take no column
      {{'a', 7, 'b'}, "1:a;3:b;", 4},  // other codes move on, write nothing
      {{'a', 7, 'b'}, "1:a b;", 4, true},  // ...or a blank in the tips file
      {{'a', 9, 'b'}, "1:a      b;", 9},  // tab from column 2 to 8
      {std::vector<uint8_t>(7, 'x'), "1:xxxxxxx;", 8},
      {[] { std::vector<uint8_t> v(7, 'x'); v.push_back(9); v.push_back('y'); return v; }(),
       "1:xxxxxxx        y;", 17},  // a tab on column 8 writes 8 blanks
      {{' '}, "", 2},  // a blank is a code that only moves on
  };
  for (const auto& tc : cases) {
    int end = 0;
    EXPECT_EQ(Runs(tc.line, end, tc.blankOthers), tc.runs);
    EXPECT_EQ(end, tc.end);
  }
  int end = 0;
  const auto runs = HelpLineRuns(std::vector<uint8_t>(255, 'z'), end, 80);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text.size(), 79u);
  EXPECT_EQ(end, 80);
}

}  // namespace
}  // namespace kv
