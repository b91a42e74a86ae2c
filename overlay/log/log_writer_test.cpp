/*
 * Runs the log writer on an emulated PC and compares what it leaves in memory byte by byte: the
 * control record, the log buffer and the lines handed to service PrintLine. The fixture places the
 * record, buffer and line area at fixed far addresses, answers the service interrupt itself and
 * keeps a copy of each print request. A test sets the storing mode and device directly in the
 * record, calls the writer, then reads the log back with Stored(), which also checks the end mark.
 * The mode has to be set after the record is initialised, because initialising zero-fills it.
 * Separate suites cover the device line layout, the default file name and the allocation of the
 * buffer, which need no fixture.
 */
#include "overlay/log/log_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "overlay/records/record_io.h"
#include "overlay/service_numbers.h"
#include "pc/core/clock.h"

namespace kv {
namespace {

using pc::FarPtr;
using pc::Regs;

// FarPtr is written offset first, then segment: this is offset 0010h in segment 1000h. The record,
// the buffer and the line area start in segments 1000h, 2000h and 3000h, 64 KB apart, so a write
// that runs past one of them does not land in the next.
constexpr FarPtr kControl{0x0010, 0x1000};
constexpr uint16_t kBufferSegment = 0x2000;
constexpr FarPtr kLineArea{0x0000, 0x3000};

// One PrintLine request as the service saw it. The texts are copies taken during the call, because
// the writer uses the same line area again for the next record.
struct PrintCall {
  int device;
  bool heading;
  bool atController;
  std::string fileName;
  std::string line;
};

// The main program's side is a stand-in for service FEh that records each
// PrintLine and answers with `printAnswer`.
class LogWriterTest : public ::testing::Test {
 protected:
  // The writer gets the far address of the record and not a copy of it, so whatever a test writes
  // into the record takes effect at the writer's next call.
  LogWriterTest() : cpu(mem, clock, pc::CpuType::k8088), client(cpu, mem), log(mem, kControl, client, kLineArea) {
    clock.SetCpuHz(pc::kOscHz, 3);
    // Arguments arrive in registers: BH device, BL heading flag, CX controller flag, DS:DI file
    // name, ES:SI line. Requests other than PrintLine return without being recorded. The answer is
    // read from printAnswer at call time, so a test can change it after the fixture is built.
    cpu.SetVector(0xFE, cpu.InstallStub(FarPtr{0x0000, 0x0F00}, [this](Regs& r) {
      if (r.Ah() != service::PrintLine) return;
      prints.push_back({r.Bh(), r.Bl() != 0, r.Cx() != 0, CString({r.Di(), r.ds}), CString({r.Si(), r.es})});
      r.SetAx(printAnswer);
    }, cpu.NewOwner()));
    // Must come before SetBuffer: initialising zero-fills the record and would wipe the buffer
    // segment and size again.
    LogInitControl(mem, kControl, "C:\\RKV");
    SetBuffer(kBufferSegment, 1024);
  }

  std::string CString(FarPtr at) {
    std::string s;
    // The bound ends the read when no NUL is found; a text that lacks its NUL then shows up as an
    // over-long string and not as an endless loop.
    for (uint16_t i = 0; i < 400; ++i) {
      const uint8_t b = mem.Read8(at.seg, uint16_t(at.off + i));
      if (b == 0) break;
      s.push_back(char(b));
    }
    return s;
  }
  LogControl Control() { return ReadRecord<LogControl>(mem, kControl); }
  void Set8(size_t field, uint8_t v) { mem.Write8(kControl.seg, uint16_t(kControl.off + field), v); }
  void Set16(size_t field, uint16_t v) { mem.Write16(kControl.seg, uint16_t(kControl.off + field), v); }
  void SetBuffer(uint16_t segment, uint16_t size) {
    Set16(offsetof(LogControl, bufferSegment), segment);
    Set16(offsetof(LogControl, bufferSize), size);
  }
  void SetStored(uint8_t info) { Set8(offsetof(LogControl, storedInfo), info); }
  void SetDevice(uint8_t device) { Set8(offsetof(LogControl, logDevice), device); }
  // The stored log; the byte at usedLength must be the end mark.
  std::string Stored() {
    const LogControl c = Control();
    const uint16_t used = c.usedLength;
    std::string s(used, '\0');
    // The log starts at offset 0 of its segment. Exactly usedLength bytes are read, so bytes left
    // behind from an earlier, longer log do not show up here.
    mem.ReadFar(c.bufferSegment, 0, s.data(), used);
    EXPECT_EQ(mem.Read8(c.bufferSegment, used), 0) << "no end mark at usedLength " << used;
    return s;
  }

  // Declaration order matters, since members are constructed in this order: cpu needs mem and
  // clock, client needs cpu, and log needs mem and client.
  pc::Memory mem{640, 0};
  pc::Clock clock;
  pc::Cpu cpu;
  ServiceClient client;
  LogWriter log;
  std::vector<PrintCall> prints;
  uint16_t printAnswer = 1;
};

// The run of blanks is part of the text: the writer has to store a line that is already laid out
// without changing its spacing.
const std::string kErrorLineText = "Memory error        Address 0009C400, Error bits 7654*210p";

struct RecordCase {
  const char* name;
  std::function<void(LogWriter&)> write;
  std::string stored;
};

TEST_F(LogWriterTest, StoresEachRecordByteForByte) {
  // Several literals are split in two because a \x escape takes in all hex digits that follow:
  // "\x08" "Failed" written as one piece would read the F as part of the number.
  const RecordCase cases[] = {
      {"title and empty line", [](LogWriter& l) { l.LogRestart(true); },
       "\x01Remote KV Testing Log\x10\x10"},
      {"group", [](LogWriter& l) { l.LogGroup("Memory Tests     Pass 1 of 2"); },
       "\x04Memory Tests     Pass 1 of 2\x10"},
      {"subgroup", [](LogWriter& l) { l.LogSubgroup("Base Memory tests"); }, "\x05" "Base Memory tests\x10"},
      {"device line", [](LogWriter& l) { l.LogDeviceLine("Parallel Port LPT1:"); },
       "\x06Parallel Port LPT1:\x10"},
      {"test line",
       [](LogWriter& l) {
         // Leaves the record pending with key and test name; LogResult adds the result field and
         // the end byte. The two calls therefore make one stored record, not two.
         l.LogTestStart("", -1, "Walking 1s test");
         l.LogResult("Failed");
       },
       "\x0f" "0000FFFF\x07Walking 1s test\x08" "Failed\x10"},
      {"failure detail", [](LogWriter& l) { l.LogDetail("CMOS battery is bad."); },
       "\x09" "CMOS battery is bad.\x10"},
      {"memory error line", [](LogWriter& l) { l.LogErrorLine(kErrorLineText); },
       "\x0a" + kErrorLineText + "\x10"},
      {"information line", [](LogWriter& l) { l.LogInfo("Port is currently used for remote diagnostics"); },
       "\x0bPort is currently used for remote diagnostics\x10"},
      {"benchmark line",
       [](LogWriter& l) {
         l.LogSetBenchmarkMode(true);
         l.LogTestStart("INDEX", 0, "Average seek time");
         l.LogResult("28 ms");
       },
       "\x0fINDEX0\x07" "Average seek time\x08" "28 ms\x10"},
      {"short lower-case key padded with 0",
       [](LogWriter& l) {
         // "ab" is padded to "ab00", the number 5 adds "5", and upper case gives "AB005". The code
         // byte 15 in front comes from LogPutKey itself.
         l.LogPutKey("ab", 5);
         l.LogFinishRecord();
       },
       "\x0f" "AB005\x10"},
      {"over-long text keeps the limit and the end byte",
       [](LogWriter& l) { l.LogInfo(std::string(300, 'x')); }, "\x0b" + std::string(158, 'x') + "\x10"},
      {"a text ends at its NUL", [](LogWriter& l) { l.LogDetail(std::string_view("ab\0cd", 5)); },
       "\x09" "ab\x10"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // All cases share one writer and one buffer, so each must start from an empty log or the
    // records of the cases before it would be compared too.
    log.LogRestart(false);
    log.LogSetBenchmarkMode(false);
    tc.write(log);
    EXPECT_EQ(Stored(), tc.stored);
    // The unary + turns the field into a plain integer, so the check receives a value and not a
    // reference into the record.
    EXPECT_EQ(+Control().pendingLength, 0);
  }
}

TEST_F(LogWriterTest, PendingRecordNeverPassesTheLimitAndAlwaysTakesItsEndByte) {
  // One byte is held back for the end byte: 200 characters stop at the limit less one, and further
  // ones are dropped. The first end byte then fills index 159, the second is ignored, and index
  // 160 stays NUL. This is also why 300 characters of information text are stored as 158: code
  // byte, 158 characters and end byte make 160.
  for (int i = 0; i < 200; ++i) log.LogPutCode('a');
  EXPECT_EQ(+Control().pendingLength, kLogRecordLimit - 1);
  log.LogPutCode(kLogEndOfRecord);
  log.LogPutCode(kLogEndOfRecord);
  const LogControl c = Control();
  EXPECT_EQ(+c.pendingLength, kLogRecordLimit);
  EXPECT_EQ(c.pendingRecord[159], '\x10');
  EXPECT_EQ(c.pendingRecord[160], '\0');
}

TEST_F(LogWriterTest, KeyTexts) {
  EXPECT_EQ(LogKeyText("", -1), "0000FFFF");
  EXPECT_EQ(LogKeyText("INDEX", 0), "INDEX0");
  // "mem" is padded to "mem0" and the number adds "A0". The hexadecimal part has no leading zeros
  // of its own, so the 0 in the middle comes from the padding.
  EXPECT_EQ(LogKeyText("mem", 0x0A0), "MEM0A0");
  // The identifier is cut to what keyId holds.
  EXPECT_EQ(LogKeyText("ABCDEFGHIJ", 0x1234), "ABCDEFG1234");
}

TEST_F(LogWriterTest, InformationStoredFiltersEveryFinishedRecord) {
  struct Case {
    uint8_t storedInfo;
    bool benchmark;
    bool kept;
  };
  const Case cases[] = {
      {kLogAllInformation, false, true},       {kLogAllInformation, true, true},
      {kLogTestResultsOnly, false, true},      {kLogTestResultsOnly, true, false},
      {kLogBenchmarkResultsOnly, false, false}, {kLogBenchmarkResultsOnly, true, true},
      {kLogTestFailuresOnly, false, true},     {kLogTestFailuresOnly, true, false},
      {kLogNothing, false, false},             {kLogNothing, true, false},
  };
  // With a device set, the number of print calls shows that a record the filter drops is kept from
  // the device as well as from the buffer.
  SetDevice(kLogToFile);
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << "storedInfo " << int(tc.storedInfo) << " benchmark " << tc.benchmark);
    log.LogRestart(false);
    prints.clear();
    SetStored(tc.storedInfo);
    // Has to follow LogRestart, which clears benchmarkMode.
    log.LogSetBenchmarkMode(tc.benchmark);
    // Set by hand because LogRestart has just cleared it. The check at the end then proves that
    // finishing a record resets the flag, even when the record is filtered out.
    Set8(offsetof(LogControl, restartFlag), 1);
    // Built from the low-level calls so that the filter alone is tested: in failures-only mode
    // LogDetail would bring the group and test context along.
    log.LogPutCode(kLogDetail);
    log.LogPutText("value");
    log.LogFinishRecord();
    EXPECT_EQ(Stored(), tc.kept ? "\x09value\x10" : "");
    EXPECT_EQ(prints.size(), tc.kept ? 1u : 0u);
    const LogControl c = Control();
    EXPECT_EQ(+c.pendingLength, 0);
    EXPECT_EQ(c.pendingRecord[0], '\0');
    EXPECT_EQ(+c.restartFlag, 0);
  }
}

TEST_F(LogWriterTest, RestartWithNothingStoredLeavesNoTitle) {
  // The title passes through the same filter as other records, so a restart in this mode leaves
  // the log empty and sends nothing.
  SetStored(kLogNothing);
  SetDevice(kLogToLpt1);
  log.LogRestart(true);
  EXPECT_EQ(Stored(), "");
  EXPECT_TRUE(prints.empty());
}

TEST_F(LogWriterTest, BenchmarkResultsOnlyStoresNoTitleAndNoTestLines) {
  SetStored(kLogBenchmarkResultsOnly);
  log.LogSetBenchmarkMode(true);
  log.LogRestart(true);  // clears benchmarkMode first, so the title is filtered out
  EXPECT_EQ(+Control().benchmarkMode, 0);
  // Dropped, since benchmarkMode is now 0 and this mode keeps benchmark records alone. Once the
  // mode is switched on again, the INDEX line is the one record that remains.
  log.LogTestStart("", -1, "Parity test");
  log.LogResult("Passed");
  log.LogSetBenchmarkMode(true);
  log.LogTestStart("INDEX", 0, "Average seek time");
  log.LogResult("9");
  EXPECT_EQ(Stored(), "\x0fINDEX0\x07" "Average seek time\x08" "9\x10");
}

TEST_F(LogWriterTest, FailuresOnlyWritesTheContextWhenTheFirstDetailArrives) {
  SetStored(kLogTestFailuresOnly);
  // In this mode group, subgroup and test calls store nothing by themselves; their texts wait in
  // the control record until a detail or error line needs them.
  log.LogGroup("Memory Tests     Pass 1 of 1");
  log.LogSubgroup("Base Memory tests");
  log.LogInfo("never stored in this mode");
  log.LogTestStart("", -1, "Parity test");
  log.LogResult("Passed");
  log.LogTestStart("", -1, "Walking 1s test");
  log.LogResult("Failed");
  EXPECT_EQ(Stored(), "") << "a passing test, or a failure without details, leaves no trace";

  // E1 brings the group, the subgroup and the failed test line with it. E2 belongs to the same
  // test, so it adds its own record and nothing else.
  log.LogErrorLine("E1");
  log.LogErrorLine("E2");
  EXPECT_EQ(+Control().contextWritten, 1);
  // A new device line in the same subgroup does not reopen the context.
  log.LogDeviceLine("Other bank");
  log.LogTestStart("", -1, "Address test");
  log.LogResult("Failed");
  // The group part was already written for this subgroup, so D1 brings only the line of its new
  // test. "Other bank" never reaches the log.
  log.LogDetail("D1");
  const std::string firstSubgroup =
      "\x04Memory Tests     Pass 1 of 1\x10"
      "\x05" "Base Memory tests\x10"
      "\x0f" "0000FFFF\x07Walking 1s test\x08" "Failed\x10"
      "\x0a" "E1\x10"
      "\x0a" "E2\x10"
      "\x0f" "0000FFFF\x07" "Address test\x08" "Failed\x10"
      "\x09" "D1\x10";
  EXPECT_EQ(Stored(), firstSubgroup);

  // The next subgroup writes its whole context again, device line included.
  log.LogSubgroup("Extended Memory tests");
  log.LogDeviceLine("Bank 1");
  log.LogTestStart("", -1, "Walking 0s test");
  log.LogResult("Failed");
  log.LogDetail("D2");
  EXPECT_EQ(Stored(), firstSubgroup +
                          "\x04Memory Tests     Pass 1 of 1\x10"
                          "\x05" "Extended Memory tests\x10"
                          "\x06" "Bank 1\x10"
                          "\x0f" "0000FFFF\x07Walking 0s test\x08" "Failed\x10"
                          "\x09" "D2\x10");
  EXPECT_TRUE(log.groupContextWritten());
}

// In failures-only mode a detail outside any test (after a group or
// subgroup start) brings its context but no empty test line.
TEST_F(LogWriterTest, FailuresOnlyDetailOutsideATestReplaysNoTestLine) {
  SetStored(kLogTestFailuresOnly);
  log.LogGroup("Memory Tests");
  // The group start left no test text to replay, so the context is the group line alone. The error
  // line after it finds that context already written.
  log.LogDetail("No memory to test.");
  log.LogErrorLine("E");
  EXPECT_EQ(Stored(), "\x04Memory Tests\x10\x09No memory to test.\x10\x0a" "E\x10");
  // A test that follows still gets its own line.
  log.LogTestStart("", -1, "Parity test");
  log.LogResult("Failed");
  log.LogDetail("D");
  EXPECT_EQ(Stored(), "\x04Memory Tests\x10\x09No memory to test.\x10\x0a" "E\x10"
                      "\x0f" "0000FFFF\x07Parity test\x08" "Failed\x10\x09" "D\x10");
}

TEST_F(LogWriterTest, RestartWithoutTitleEmptiesTheLogForTheViewer) {
  log.LogGroup("Old group");
  log.LogInfo("old line");
  // Left without a result on purpose: the restart must discard a half-built record too, or its
  // text would run into the first record of the new log.
  log.LogTestStart("", -1, "pending");
  log.LogRestart(false);
  const LogControl c = Control();
  EXPECT_EQ(+c.usedLength, 0);
  // Resetting usedLength does not erase the old bytes. A reader that walks the buffer up to the
  // zero byte needs that byte at offset 0 to see an empty log.
  EXPECT_EQ(mem.Read8(kBufferSegment, 0), 0) << "stale records would still show";
  EXPECT_EQ(+c.pendingLength, 0);
  EXPECT_EQ(+c.restartFlag, 0);
}

TEST_F(LogWriterTest, ARecordThatReachesTheBufferSizeRestartsTheLogAndBecomesItsFirst) {
  struct Case {
    size_t secondLength;  // whole record, code and end byte included
    bool wiped;
  };
  // 64-byte buffer holding a 32-byte record: 31 more bytes still fit (the
  // end mark takes the last byte), 32 reach the size.
  const Case cases[] = {{31, false}, {32, true}};
  SetDevice(kLogToFile);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.secondLength);
    // Only the size and segment change here; usedLength keeps its value from the round before
    // until LogRestart resets it.
    SetBuffer(kBufferSegment, 64);
    log.LogRestart(false);
    prints.clear();
    const std::string first = "\x0b" + std::string(30, 'a') + "\x10";
    // The code byte and the end byte count towards the length: 31 means 29 letters, giving 32 + 31
    // = 63 bytes used with the end mark at offset 63. With 32 the sum is 64, which leaves no room
    // for the mark.
    const std::string second = "\x0b" + std::string(tc.secondLength - 2, 'b') + "\x10";
    log.LogInfo(std::string(30, 'a'));
    log.LogInfo(std::string(tc.secondLength - 2, 'b'));
    EXPECT_EQ(Stored(), tc.wiped ? second : first + second);
    EXPECT_EQ(prints.size(), 2u) << "the record that caused the wipe still goes to the device";
  }
}

TEST_F(LogWriterTest, WithoutABufferNothingIsStoredOrSent) {
  SetBuffer(0, 0);
  // Address 0000:0000 belongs to the interrupt vector table. Emptying a log whose segment is 0
  // would put the end mark there, so a marker byte shows whether the writer checks the buffer size
  // first.
  mem.Write8(0, 0, 0x5A);
  SetDevice(kLogToLpt1);
  log.LogRestart(true);
  log.LogInfo("line");
  EXPECT_EQ(mem.Read8(0, 0), 0x5A) << "segment 0 is no buffer";
  EXPECT_EQ(+Control().usedLength, 0);
  EXPECT_TRUE(prints.empty());
}

TEST_F(LogWriterTest, FinishPendingStoresNoEmptyRecords) {
  log.LogTestStart("", -1, "Parity test");
  log.LogResult("Passed");
  const std::string afterResult = Stored();
  // LogResult has already finished the test line, so nothing is pending and the log must stay as
  // it was.
  EXPECT_FALSE(log.LogFinishPending());
  EXPECT_EQ(Stored(), afterResult);
  // A test that ended without its result word is closed as it stands.
  log.LogTestStart("", -1, "Aborted test");
  EXPECT_TRUE(log.LogFinishPending());
  EXPECT_EQ(Stored(), afterResult + "\x0f" "0000FFFF\x07" "Aborted test\x10");
}

TEST_F(LogWriterTest, TextFieldsAndKeyIdStayInsideTheirFields) {
  // Guard byte directly behind the record; it must still be there after each text field has been
  // given more than it holds.
  mem.Write8(kControl.seg, uint16_t(kControl.off + sizeof(LogControl)), 0xA5);
  log.LogGroup(std::string(100, 'g'));
  log.LogSubgroup(std::string(100, 's'));
  log.LogTestStart(std::string(12, 'k'), 0x12, std::string(100, 't'));
  log.LogDeviceLine(std::string(200, 'd'));
  log.LogResult(std::string(100, 'r'));
  const LogControl c = Control();
  EXPECT_EQ(FieldText(c.groupText), std::string(60, 'g'));
  EXPECT_EQ(FieldText(c.subgroupText), std::string(60, 's'));
  EXPECT_EQ(FieldText(c.deviceText), std::string(80, 'd'));
  EXPECT_EQ(FieldText(c.testText), std::string(60, 't'));
  EXPECT_EQ(FieldText(c.resultText), std::string(40, 'r'));
  EXPECT_EQ(FieldText(c.keyId), std::string(7, 'k'));
  EXPECT_EQ(mem.Read8(kControl.seg, uint16_t(kControl.off + sizeof(LogControl))), 0xA5);
}

TEST_F(LogWriterTest, FailureContextCarriesTheSameKeyAsAStoredTestLine) {
  // Twelve characters, more than keyId holds. The failure context can only use the seven
  // characters kept in the record, so the direct line must cut the identifier the same way, or one
  // test would appear under two keys.
  const std::string longId(12, 'k');
  log.LogTestStart(longId, 0x12, "Test");
  log.LogResult("Failed");
  const std::string direct = Stored();
  log.LogRestart(false);
  SetStored(kLogTestFailuresOnly);
  log.LogGroup("G");
  log.LogTestStart(longId, 0x12, "Test");
  log.LogResult("Failed");
  log.LogDetail("why");
  EXPECT_EQ(Stored(), "\x04G\x10" + direct + "\x09why\x10");
  EXPECT_EQ(direct, "\x0fKKKKKKK12\x07Test\x08" "Failed\x10");
}

struct LineCase {
  const char* name;
  std::string record;
  std::string line;
};

TEST(LogFormatDeviceLineTest, PadsToEachFieldsColumn) {
  // Columns count from 0. A test name from column 8 with 11 characters ends at 19, so 41 blanks
  // follow before the result at 60. A 60-character name covers columns 8 to 67; "Failed"
  // overwrites 60 to 65 and two letters of the name remain behind it. Of 150 characters starting
  // at column 60, 101 fit below the limit of 161.
  const LineCase cases[] = {
      {"test line", "\x0f" "0000FFFF\x07Parity test\x08Passed\x10",
       std::string(8, ' ') + "Parity test" + std::string(60 - 19, ' ') + "Passed"},
      {"result over a long name",
       "\x07" + std::string(60, 'n') + "\x08" "Failed\x10",
       std::string(8, ' ') + std::string(52, 'n') + "Failed" + std::string(2, 'n')},
      {"title", "\x01Remote KV Testing Log\x10", " Remote KV Testing Log"},
      {"empty line", "\x10", ""},
      {"subgroup then info column", "\x05S\x0bI\x10", "    S       I"},
      {"device column", "\x06" "D\x10", std::string(12, ' ') + "D"},
      {"reserved columns 40 and 60", "\x02" "a\x03" "b\x10", std::string(40, ' ') + "a" + std::string(19, ' ') + "b"},
      {"codes 12 to 14 are characters", "\x09" "a\x0c\x0d\x0e" "b\x10", "    a\x0c\x0d\x0e" "b"},
      {"hidden key text up to the next field code", "\x0f" "AB\x0c" "CD\x07x\x10", std::string(8, ' ') + "x"},
      {"line cut at its limit", "\x08" + std::string(150, 'v') + "\x10",
       std::string(60, ' ') + std::string(101, 'v')},
      {"nothing after the end byte", "\x09" "a\x10\x09" "b", "    a"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(LogFormatDeviceLine(tc.record), tc.line);
  }
}

TEST_F(LogWriterTest, SendsEachAcceptedRecordThroughPrintLine) {
  SetDevice(kLogToLpt2);
  // A nonzero logSite reaches the service as a nonzero CX, which the fixture records as
  // atController.
  Set8(offsetof(LogControl, logSite), 1);
  log.LogRestart(true);
  log.LogTestStart("", -1, "Parity test");
  log.LogResult("Passed");
  // Three calls: the title, the empty record after it, and the test line. It is an ASSERT because
  // the checks below index into the list.
  ASSERT_EQ(prints.size(), 3u);
  // The heading flag asks for a new output only with the title's record.
  EXPECT_EQ(prints[0].device, kLogToLpt2);
  EXPECT_TRUE(prints[0].heading);
  EXPECT_TRUE(prints[0].atController);
  EXPECT_EQ(prints[0].fileName, "C:\\RKV\\KV.LOG");
  EXPECT_EQ(prints[0].line, " Remote KV Testing Log");
  EXPECT_FALSE(prints[1].heading);
  EXPECT_EQ(prints[1].line, "");
  EXPECT_FALSE(prints[2].heading);
  EXPECT_EQ(prints[2].line, std::string(8, ' ') + "Parity test" + std::string(41, ' ') + "Passed");
  EXPECT_EQ(Stored(), "\x01Remote KV Testing Log\x10\x10\x0f" "0000FFFF\x07Parity test\x08Passed\x10");
}

TEST_F(LogWriterTest, AFailedPrintLineSwitchesTheDeviceOffAndStoringGoesOn) {
  SetDevice(kLogToFile);
  // An answer of 0 means failure. The first record is sent once and not tried again; the device
  // falls back to display only, so "two" is stored without a print call.
  printAnswer = 0;
  log.LogInfo("one");
  EXPECT_EQ(+Control().logDevice, kLogDisplayOnly);
  log.LogInfo("two");
  EXPECT_EQ(prints.size(), 1u);
  EXPECT_EQ(Stored(), "\x0bone\x10\x0btwo\x10");
}

TEST_F(LogWriterTest, AnUnterminatedFileNameReachesPrintLineCutToItsField) {
  // Fills the whole field and leaves no NUL in it. Without a bound on the copy, the name given to
  // the service would run on into the fields behind.
  const std::string full(sizeof(LogControl::fileName), 'F');
  mem.WriteFar(kControl.seg, uint16_t(kControl.off + offsetof(LogControl, fileName)), full.data(), full.size());
  SetDevice(kLogToFile);
  log.LogInfo("x");
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].fileName, std::string(60, 'F'));
}

TEST(LogInitControlTest, DefaultFileNameInTheProgramsDirectory) {
  struct Case {
    std::string directory;
    std::string fileName;
  };
  const std::string longest(53, 'D');  // + "\" + "KV.LOG" is exactly 60
  const Case cases[] = {
      {"c:\\rkv", "C:\\RKV\\KV.LOG"},
      {"C:\\RKV\\", "C:\\RKV\\KV.LOG"},
      {longest, longest + "\\KV.LOG"},
      {longest + "D", "KV.LOG"},
  };
  pc::Memory mem{640, 0};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.directory);
    // Dirty memory makes sure that the zeros checked below come from LogInitControl. The extra
    // byte behind the record must keep its EEh.
    mem.FillFar(kControl.seg, kControl.off, 0xEE, sizeof(LogControl) + 1);
    LogInitControl(mem, kControl, tc.directory);
    const LogControl c = ReadRecord<LogControl>(mem, kControl);
    EXPECT_EQ(FieldText(c.fileName), tc.fileName);
    EXPECT_EQ(+c.storedInfo, 0);
    EXPECT_EQ(+c.logDevice, 0);
    EXPECT_EQ(+c.usedLength, 0);
    EXPECT_EQ(c.keyId[7], '\0');
    EXPECT_EQ(mem.Read8(kControl.seg, uint16_t(kControl.off + sizeof(LogControl))), 0xEE);
  }
}

TEST(LogAllocateBufferTest, TriesSmallerBlocksIn512ByteSteps) {
  struct Case {
    uint16_t freeParagraphs;
    uint16_t size;
    size_t attempts;
  };
  // Sizes are bytes, DOS counts paragraphs of 16. With 511 free, the request for 512 fails and the
  // next, 480 paragraphs or 7680 bytes, succeeds. With 40 free, the 16th request, 32 paragraphs,
  // is the first to fit; with 31 free even that fails and the size is 0.
  const Case cases[] = {{0x1000, 8192, 1}, {511, 7680, 2}, {40, 512, 16}, {31, 0, 16}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.freeParagraphs);
    pc::Memory mem{640, 0};
    pc::Clock clock;
    pc::Cpu cpu(mem, clock, pc::CpuType::k8088);
    std::vector<uint16_t> requests;
    // Answers DOS function 48h, allocate memory: on success the segment in AX with carry clear,
    // otherwise error 8 with carry set and the largest free block in BX. The expected sizes follow
    // the fixed steps and not that BX value: 511 free paragraphs give 7680 bytes, not 8176.
    cpu.SetVector(0x21, cpu.InstallStub(FarPtr{0x0000, 0x0F00}, [&](Regs& r) {
      if (r.Ah() != 0x48) return;
      requests.push_back(r.Bx());
      if (r.Bx() <= tc.freeParagraphs) {
        r.SetAx(0x4000);
        r.SetCf(false);
      } else {
        r.SetAx(8);
        r.SetBx(tc.freeParagraphs);
        r.SetCf(true);
      }
    }, cpu.NewOwner()));
    LogInitControl(mem, kControl, "C:\\RKV");
    // A nonzero first byte, so that the check for an empty log passes only if the allocation
    // writes the end mark.
    mem.Write8(0x4000, 0, 0x77);
    EXPECT_EQ(LogAllocateBuffer(cpu, mem, kControl), tc.size);
    const LogControl c = ReadRecord<LogControl>(mem, kControl);
    EXPECT_EQ(+c.bufferSize, tc.size);
    EXPECT_EQ(+c.bufferSegment, tc.size ? 0x4000 : 0);
    ASSERT_EQ(requests.size(), tc.attempts);
    EXPECT_EQ(requests.front(), 512);
    // The last request matches the size obtained, or is 32 paragraphs, the smallest one tried,
    // when nothing was free.
    EXPECT_EQ(requests.back(), tc.size ? tc.size / 16 : 32);
    if (tc.size) {
      EXPECT_EQ(mem.Read8(0x4000, 0), 0) << "the new log is empty";
    }
  }
}

}  // namespace
}  // namespace kv
