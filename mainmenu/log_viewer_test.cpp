/*
 * Checks the record reader on byte strings built in the tests, then runs the log viewer and the
 * settings window against a simulated main program. The fixture writes a LogControl and a log
 * buffer into simulated memory, queues keys and calls the window code, then looks at screen rows,
 * opened windows, prompts and hook calls. Because the dialogs work in place, stored results are
 * read back from that same memory. The settings tests reuse the fixture with an OverlayBlock and a
 * restart counter.
 */
#include "mainmenu/log_viewer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "mainmenu/log_reader.h"
#include "overlay/key_codes.h"
#include "overlay/records/log_control.h"
#include "overlay/records/overlay_block.h"
#include "overlay/records/record_io.h"
#include "sysinfo/fake_main_program.h"

namespace kv {
namespace {

using testkit::FakeMainProgram;

// Builds one record: each field is its code byte followed by the text, with no length, and a
// single end byte closes the record. Rec({}) is therefore a lone end byte, a blank record.
std::string Rec(std::initializer_list<std::pair<uint8_t, std::string>> fields) {
  std::string r;
  for (const auto& [code, text] : fields) {
    r.push_back(char(code));
    r += text;
  }
  r.push_back(char(kLogEndOfRecord));
  return r;
}

// Title and blank take record numbers 0 and 1, so the first record a test appends is number 2.
const std::string kTitle = Rec({{kLogTitle, "Remote KV Testing Log"}}) + Rec({});
// The positions matter: the label fills 20 characters, the eight address digits stand at 28 to 35
// and the nine bit characters at 49 to 57, 58 characters in all.
const std::string kErrorText = std::string("Memory error        ") + "Address 0009C400, Error bits 7654*210p";

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(LogReaderTest, RecordsEndAtTheUsedLengthNotAtStaleBytes) {
  const std::string used = kTitle + Rec({{kLogGroup, "Memory Tests"}});
  const std::string stale = Rec({{kLogGroup, "old"}}) + Rec({{kLogGroup, "older"}});
  const auto bytes = Bytes(used);
  EXPECT_EQ(LogRecordCount(bytes), 4);  // title, blank, group, the empty record at the end
  std::string r;
  EXPECT_TRUE(ReadLogRecord(bytes, 2, r));
  EXPECT_EQ(r, std::string("\004Memory Tests"));
  // The empty last record still counts as read, so the return value, not an empty text, tells the
  // end of the log.
  EXPECT_TRUE(ReadLogRecord(bytes, 3, r));
  EXPECT_EQ(r, "");
  EXPECT_FALSE(ReadLogRecord(bytes, 4, r));

  pc::Memory mem(640, 0);
  LogControl control{};
  control.bufferSegment = 0x3000;
  control.bufferSize = 8192;
  control.usedLength = uint16_t(used.size());
  // The stale records are well formed, so it is the used length that has to stop the reader.
  const std::string all = used + std::string(1, '\0') + stale;
  mem.WriteFar(0x3000, 0, all.data(), all.size());
  EXPECT_EQ(ReadLogBytes(mem, control), bytes);
  // A used length past the buffer is cut at its size.
  control.bufferSize = 10;
  EXPECT_EQ(ReadLogBytes(mem, control).size(), 10u);
  // No buffer is an empty log, whatever lies at segment 0.
  mem.WriteFar(0, 0, all.data(), all.size());
  control.bufferSize = 0;
  control.bufferSegment = 0;
  control.usedLength = 100;
  EXPECT_TRUE(ReadLogBytes(mem, control).empty());
  // The count is the number of end bytes plus one: none here gives 1, the three in the log above
  // gave 4.
  EXPECT_EQ(LogRecordCount({}), 1);
}

TEST(LogReaderTest, RecordKeyIsSearchedUpwardsDownToRecordThree) {
  const std::string log = kTitle + Rec({{kLogKey, "EARLY0"}, {kLogTestName, "x"}}) +  // record 2
                          Rec({{kLogGroup, "Group"}}) +                             // 3
                          Rec({{kLogKey, "MEMT1"}, {kLogTestName, "Walking 1s test"}}) +  // 4
                          Rec({{kLogErrorLine, kErrorText}});                        // 5
  const auto bytes = Bytes(log);
  EXPECT_EQ(FindRecordKey(bytes, 5), "MEMT1");
  EXPECT_EQ(FindRecordKey(bytes, 4), "MEMT1");
  EXPECT_EQ(FindRecordKey(bytes, 3), "");  // record 2's key is below the search
  EXPECT_EQ(FindRecordKey(bytes, 90), "MEMT1");
}

TEST(LogReaderTest, MemoryErrorLineGivesAddressAndBits) {
  // A line that fails in one place loses both values: the G replaces the third address digit, yet
  // the bits also fall back to the full pattern.
  const struct {
    std::string record;
    int64_t address;
    std::string bits;
  } cases[] = {
      {Rec({{kLogErrorLine, kErrorText}}), 0x9C400, "7654*210p"},
      {Rec({{kLogErrorLine, kErrorText.substr(0, 57)}}), -1, "76543210p"},  // too short
      {Rec({{kLogDetail, kErrorText}}), -1, "76543210p"},                    // not an error line
      {Rec({{kLogErrorLine, std::string(kErrorText).replace(30, 1, "G")}}), -1, "76543210p"},
  };
  for (const auto& tc : cases) {
    // Rec adds the end byte, which ReadLogRecord leaves out of its result, so it is cut off here.
    const MemoryErrorRef ref = MemoryErrorOf(std::string_view(tc.record).substr(0, tc.record.size() - 1));
    EXPECT_EQ(ref.address, tc.address);
    EXPECT_EQ(ref.bits, tc.bits);
  }
}

class LogViewerTest : public ::testing::Test {
 protected:
  static constexpr pc::FarPtr kControl{0, 0x1000};
  static constexpr pc::FarPtr kBlock{0, 0x1100};
  LogViewerTest() : client(rig.cpu, rig.mem, {0, 0x2000}) { SetLog(kTitle); }
  void SetLog(const std::string& log) {
    LogControl control{};
    control.bufferSegment = 0x4000;
    control.bufferSize = 8192;
    control.usedLength = uint16_t(log.size());
    SetFieldText(control.fileName, "C:\\RKV\\KV.LOG");
    WriteRecord(rig.mem, kControl, control);
    rig.mem.WriteFar(0x4000, 0, log.data(), log.size());
    rig.mem.Write8(0x4000, uint16_t(log.size()), 0);
  }
  // The log list takes its keys from scrollKeys; the settings window takes rig.keys, and its text
  // field rig.edits.
  void View(std::initializer_list<uint16_t> keys) {
    rig.scrollKeys = keys;
    ViewLog(client, kControl, 20, hooks);
  }
  LogControl Control() { return ReadRecord<LogControl>(rig.mem, kControl); }
  // Interior of the log window (opened at 0, 1).
  std::string Row(int row) { return rig.Row(2 + row).substr(1); }
  // rig must stay declared before client, whose constructor is given rig's processor and memory.
  FakeMainProgram rig;
  ServiceClient client;
  LogViewerHooks hooks;
  std::vector<std::pair<int64_t, std::string>> lookups;
  std::vector<std::string> tips;
  void Hook() {
    hooks.chipLookup = [this](int64_t a, const std::string& b) { lookups.push_back({a, b}); };
    hooks.tips = [this](const std::string& k) { tips.push_back(k); };
  }
};

TEST_F(LogViewerTest, EmptyLogSaysSo) {
  View({key::kEsc});
  ASSERT_EQ(rig.windows.size(), 2u);
  EXPECT_EQ(rig.windows[0].width, 32);
  EXPECT_EQ(rig.windows[1].title, kLogWindowTitle);
  EXPECT_EQ(rig.windows[1].width, 78);
  EXPECT_EQ(rig.windows[1].height, 16);
  EXPECT_EQ(Row(0).substr(1, 30), kLogHeading);
  EXPECT_EQ(Row(2).substr(1, 12), kLogEmpty);
  // This log has three records, counting the empty one at the end. Record 0 gives its place to the
  // heading, which leaves two rows to scroll in 15 of the window's 16 rows.
  EXPECT_EQ(rig.scrollCalls[0].total, 2);
  EXPECT_EQ(rig.scrollCalls[0].rows, 15);
}

TEST_F(LogViewerTest, RecordsShowAtTheirColumnsAndF7LooksUpTheErrorLine) {
  Hook();
  SetLog(kTitle + Rec({{kLogGroup, "Memory Tests     Pass 1 of 1"}}) + Rec({{kLogSubgroup, "Base Memory tests"}}) +
         Rec({{kLogKey, "0000FFFF"}, {kLogTestName, "Walking 1s test"}, {kLogResult, "Failed"}}) +
         Rec({{kLogErrorLine, kErrorText}}));
  // Rows 1.. show records 1..: the blank after the title first.
  View({key::kDown, key::kDown, key::kF7, key::kEsc});
  EXPECT_EQ(Row(2).substr(0, 30), " Memory Tests     Pass 1 of 1 ");
  EXPECT_EQ(Row(3).substr(0, 21), "   Base Memory tests ");
  EXPECT_EQ(Row(4).substr(0, 23), "       Walking 1s test ");
  EXPECT_EQ(Row(4).substr(60, 6), "Failed");
  EXPECT_EQ(rig.AttrAt(61, 6), testkit::kColourOptionKey);
  EXPECT_EQ(Row(5).substr(9, kErrorText.size()), kErrorText);
  EXPECT_EQ(Row(4).find("0000FFFF"), std::string::npos);  // the key is never shown
  // The fake leaves the cursor where it was: F7 on row 1, the blank
  // record, passes "no address".
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].first, -1);
  EXPECT_EQ(lookups[0].second, "76543210p");
}

TEST_F(LogViewerTest, F7OnAMemoryErrorLinePassesItsAddressAndBits) {
  Hook();
  SetLog(kTitle + Rec({{kLogErrorLine, kErrorText}}));
  rig.scrollCursorOverride = 1;  // list row 1 is record 2
  View({key::kF7, key::kEsc});
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].first, 0x9C400);
  EXPECT_EQ(lookups[0].second, "7654*210p");
  // After the lookup the log's window is opened again and drawn in.
  ASSERT_EQ(rig.windows.size(), 3u);
  EXPECT_EQ(rig.windows[2].title, kLogWindowTitle);
  EXPECT_EQ(Row(2).substr(9, 12), "Memory error");
}

TEST_F(LogViewerTest, TipsKeysOnlyWhenNotOnlineAndWithTheRecordKey) {
  Hook();
  SetLog(kTitle + Rec({{kLogGroup, "G"}}) + Rec({{kLogKey, "MEMT1"}, {kLogTestName, "Walking 1s test"}}) +
         Rec({{kLogErrorLine, kErrorText}}));
  // The error line has no key of its own, so F8 takes MEMT1 from record 3, the lowest number the
  // search looks at.
  rig.scrollCursorOverride = 3;  // record 4, the error line below the test
  View({key::kF8, key::kF9, key::kEsc});
  EXPECT_EQ(tips, (std::vector<std::string>{"MEMT1", "INDEX"}));
  // F9 ran after F8 yet left keyId alone: INDEX goes to the hook and is not stored.
  EXPECT_EQ(std::string(FieldText(Control().keyId)), "MEMT1");
  EXPECT_NE(rig.prompts.back().find("F8 Tips"), std::string::npos);
  tips.clear();
  rig.online = true;
  View({key::kF8, key::kF9, key::kEsc});
  EXPECT_TRUE(tips.empty());
  EXPECT_EQ(rig.prompts.back(), std::string(kLogPromptChip) + kLogPromptView);
}

TEST_F(LogViewerTest, F10PrintsEveryRecordAsTheViewerShowsIt) {
  SetLog(kTitle + Rec({{kLogGroup, "Memory Tests"}}) +
         Rec({{kLogKey, "0000FFFF"}, {kLogTestName, "Walking 1s test"}, {kLogResult, "Failed"}}));
  View({key::kF10, key::kEsc});
  EXPECT_EQ(rig.printTitles, std::vector<std::string>{"Log"});
  // Each record starts with a blank at column 0, and its fields follow at the viewer's columns.
  // The five blanks belong to the title, the blank record, the group, the test and the empty last
  // record; the key 0000FFFF is not printed.
  std::vector<std::pair<int, std::string>> want = {
      {0, " "}, {1, "Remote KV Testing Log"}, {0, " "}, {0, " "}, {1, "Memory Tests"},
      {0, " "}, {7, "Walking 1s test"}, {60, "Failed"}, {0, " "}};
  EXPECT_EQ(rig.printedAt, want);
}

class LogSettingsTest : public LogViewerTest {
 protected:
  // The Controller gets LPT1 and LPT3, and `link` decides whether the window has a site row.
  void Settings(std::initializer_list<uint16_t> keys, bool link = false) {
    OverlayBlock block{};
    block.linkActive = link ? 1 : 0;
    block.controllerPrinters[0] = 1;
    block.controllerPrinters[2] = 1;
    WriteRecord(rig.mem, kBlock, block);
    rig.keys = keys;
    EditLogSettings(client, kControl, kBlock, 20, [this] { ++restarts; });
  }
  int restarts = 0;
};

TEST_F(LogSettingsTest, DevicesSkipPrintersTheSiteLacks) {
  // LPT1 and LPT3 at the Remote, no LPT2.
  rig.mem.Write16(0x40, 0x08, 0x378);
  rig.mem.Write16(0x40, 0x0A, 0);
  rig.mem.Write16(0x40, 0x0C, 0x278);
  const struct {
    std::vector<uint16_t> keys;
    uint8_t device;
  } cases[] = {
      {{key::kDown, key::kRight, key::kRight, key::kEnter}, kLogToLpt1},
      {{key::kDown, key::kRight, key::kRight, key::kRight, key::kEnter}, kLogToLpt3},  // LPT2 skipped
      {{key::kDown, key::kLeft, key::kEnter}, kLogToLpt3},
      {{key::kDown, key::kLeft, key::kLeft, key::kLeft, key::kLeft, key::kEnter}, kLogDisplayOnly},
  };
  // Without LPT2 the ring is display, file, LPT1, LPT3: two steps right reach LPT1, three reach
  // LPT3, one step left wraps to LPT3, and four steps left come round to the start.
  for (const auto& tc : cases) {
    rig.keys.assign(tc.keys.begin(), tc.keys.end());
    EditLogSettings(client, kControl, kBlock, 20, [this] { ++restarts; });
    EXPECT_EQ(Control().logDevice, tc.device);
    // The steps are counted from display only, so the device goes back to 0 before the next case.
    LogControl reset = Control();
    reset.logDevice = 0;
    WriteRecord(rig.mem, kControl, reset);
  }
}

TEST_F(LogSettingsTest, EnterRestartsEvenUnchangedAndEscChangesNothing) {
  Settings({key::kRight, key::kEsc});
  EXPECT_EQ(Control().storedInfo, 0);
  EXPECT_EQ(restarts, 0);
  Settings({key::kEnter});
  EXPECT_EQ(restarts, 1);
  Settings({key::kLeft, key::kEnter});
  EXPECT_EQ(Control().storedInfo, kLogNothing);
  EXPECT_EQ(rig.windows.back().height, 3);
}

TEST_F(LogSettingsTest, SiteRowInASessionAndAPrinterTheOtherSiteLacksGivesWay) {
  rig.mem.Write16(0x40, 0x08, 0x378);
  rig.mem.Write16(0x40, 0x0A, 0x3BC);
  // LPT2 at the Remote, then the Controller, which has only LPT1 and LPT3.
  Settings({key::kDown, key::kRight, key::kRight, key::kRight, key::kDown, key::kRight, key::kEnter}, true);
  EXPECT_EQ(rig.windows.back().height, 4);
  // Three steps right had chosen LPT2; moving to site 1 replaces it with LPT3, a printer the
  // Controller has.
  EXPECT_EQ(Control().logSite, 1);
  EXPECT_EQ(Control().logDevice, kLogToLpt3);
}

TEST_F(LogSettingsTest, FileNameRowOnlyForTheFileDevice) {
  // The Enter that ends the edit also stores the settings and leaves the window, so no further key
  // is queued.
  rig.edits = {testkit::Edit{key::kEnter, "C:\\LOGS\\A.LOG", 0, true}};
  Settings({key::kDown, key::kRight, key::kDown});
  EXPECT_EQ(Control().logDevice, kLogToFile);
  EXPECT_EQ(std::string(FieldText(Control().fileName)), "C:\\LOGS\\A.LOG");
  EXPECT_EQ(restarts, 1);
  ASSERT_EQ(rig.editCalls.size(), 1u);
  EXPECT_EQ(rig.editCalls[0].column, 21);
  EXPECT_EQ(rig.editCalls[0].row, 2);
}

}  // namespace
}  // namespace kv
