/*
 * Collects log records byte by byte in a LogControl record in simulated memory and appends the
 * finished ones to a text buffer in a segment of its own. The field methods put a code and text
 * into the pending record; LogFinishRecord then filters it, sends it to a file or printer if one
 * is chosen, and stores it. In failures-only mode the headings are just remembered in LogControl,
 * and the first detail or error line replays them. LogInitControl has to run before
 * LogAllocateBuffer, because it zeroes the buffer's segment and size.
 */
#include "overlay/log/log_writer.h"

#include <algorithm>
#include <array>

#include "dosapi/memory_blocks.h"

namespace kv {
namespace {

using pc::FarPtr;

// Device column of each field code 1..11; index 0 unused.
constexpr std::array<uint8_t, 12> kDeviceColumn = {0, 1, 40, 60, 1, 4, 12, 8, 60, 4, 4, 12};

constexpr size_t kKeyIdChars = sizeof(LogControl::keyId) - 1;

bool IsPositionCode(uint8_t b) { return b >= kLogTitle && b <= kLogInfo; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// A text argument ends at its first NUL, as a C string would.
std::string_view UpToNul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

// The id is cut to keyId's width, put in capitals and padded on the right with '0' to four
// characters; the number follows in hexadecimal without leading zeros. Id ab with 26 gives AB001A,
// -1 ends in FFFF, and 0 still gives one digit because the loop runs before it tests.
std::string LogKeyText(std::string_view id, int16_t number) {
  id = UpToNul(id);
  std::string key(id.substr(0, std::min(id.size(), kKeyIdChars)));
  for (char& c : key) c = Upper(c);
  if (key.size() < 4) key.append(4 - key.size(), '0');
  static constexpr char kHex[] = "0123456789ABCDEF";
  const uint16_t value = uint16_t(number);
  char digits[4];
  int n = 0;
  uint16_t v = value;
  do {
    digits[n++] = kHex[v & 0xF];
    v = uint16_t(v >> 4);
  } while (v != 0 && n < 4);
  while (n > 0) key.push_back(digits[--n]);
  return key;
}

// Turns position codes into columns counted from 0: code 5 has column 4, so its text starts after
// four spaces. A key code hides what follows until the next position code, so LogPutKey needs one
// after it for later text to show.
std::string LogFormatDeviceLine(std::string_view record) {
  std::string line;
  size_t pos = 0;
  bool hiding = false;
  for (const char ch : record) {
    const uint8_t b = uint8_t(ch);
    if (IsPositionCode(b)) {
      const size_t column = kDeviceColumn[b];
      if (line.size() < column) line.resize(column, ' ');
      pos = column;  // later text overwrites what lies from here on
      hiding = false;
      continue;
    }
    if (b == kLogKey) {
      hiding = true;
      continue;
    }
    if (b == kLogEndOfRecord) break;
    // Codes 12 to 14 and the rest are plain characters.
    if (hiding || pos >= kLogLineLimit) continue;
    // pos is at most line.size() here: a position code first pads the line up to its column, and
    // each stored character moves pos by one. So push_back lands exactly at pos.
    if (pos < line.size()) {
      line[pos] = ch;
    } else {
      line.push_back(ch);
    }
    ++pos;
  }
  return line;
}

LogWriter::LogWriter(pc::Memory& memory, FarPtr control, ServiceClient& client, FarPtr lineArea)
    : memory_(memory), control_(control), client_(client), lineArea_(lineArea) {}

uint8_t LogWriter::Get8(size_t field) {
  return memory_.Read8(control_.seg, uint16_t(control_.off + field));
}
uint16_t LogWriter::Get16(size_t field) {
  return memory_.Read16(control_.seg, uint16_t(control_.off + field));
}
void LogWriter::Set8(size_t field, uint8_t value) {
  memory_.Write8(control_.seg, uint16_t(control_.off + field), value);
}
void LogWriter::Set16(size_t field, uint16_t value) {
  memory_.Write16(control_.seg, uint16_t(control_.off + field), value);
}

// Stores at most size - 1 characters and zeroes the rest, so the field ends in a 0 and keeps
// nothing of a longer earlier text. size must be at least 1.
void LogWriter::SetText(size_t field, size_t size, std::string_view text) {
  text = UpToNul(text);
  const size_t len = std::min(text.size(), size - 1);
  const uint16_t at = uint16_t(control_.off + field);
  memory_.WriteFar(control_.seg, at, text.data(), len);
  memory_.FillFar(control_.seg, uint16_t(at + len), 0, size - len);
}

std::string LogWriter::GetText(size_t field, size_t size) {
  std::string text;
  // A field that lost its terminator still reads as at most size - 1.
  for (size_t i = 0; i + 1 < size; ++i) {
    const uint8_t b = Get8(field + i);
    if (b == 0) break;
    text.push_back(char(b));
  }
  return text;
}

uint16_t LogWriter::BufferSize() {
  return std::min(Get16(offsetof(LogControl, bufferSize)), kLogBufferMaxSize);
}

void LogWriter::ClearPending() {
  Set16(offsetof(LogControl, pendingLength), 0);
  memory_.FillFar(control_.seg, uint16_t(control_.off + offsetof(LogControl, pendingRecord)), 0,
                  sizeof(LogControl::pendingRecord));
}

// Without a buffer the segment may be 0, and the write would then hit the interrupt vector table;
// hence the size check.
void LogWriter::EmptyBuffer() {
  Set16(offsetof(LogControl, usedLength), 0);
  // The viewer reads up to the first 0: without it the old records show.
  if (BufferSize() > 0) memory_.Write8(Get16(offsetof(LogControl, bufferSegment)), 0, 0);
}

int LogWriter::LogPutCode(uint8_t byte) {
  if (byte == 0) return 1;  // would end the record early for every reader
  const uint16_t len = Get16(offsetof(LogControl, pendingLength));
  // The last place is kept for the end byte, so a record always ends with
  // 16 and never exceeds the limit.
  const uint16_t limit = byte == kLogEndOfRecord ? kLogRecordLimit : kLogRecordLimit - 1;
  if (len >= limit) return 1;
  // The highest len that gets here is kLogRecordLimit - 1, so with the closing 0 pendingRecord
  // needs kLogRecordLimit + 1 bytes.
  const size_t at = offsetof(LogControl, pendingRecord) + len;
  Set8(at, byte);
  Set8(at + 1, 0);
  Set16(offsetof(LogControl, pendingLength), uint16_t(len + 1));
  return 1;
}

int LogWriter::LogPutText(std::string_view text) {
  for (const char ch : UpToNul(text)) LogPutCode(uint8_t(ch));
  return 1;
}

int LogWriter::LogPutKey(std::string_view id, int16_t number) {
  LogPutCode(kLogKey);
  LogPutText(LogKeyText(id, number));
  return 1;
}

int LogWriter::LogFinishRecord() {
  const uint8_t stored = Get8(offsetof(LogControl, storedInfo));
  const bool benchmark = Get8(offsetof(LogControl, benchmarkMode)) != 0;
  // The filter goes by the mode in force when the record is finished, not when it was begun: the
  // two test settings drop records in benchmark mode, and the benchmark setting drops those
  // outside it.
  const bool rejected = stored == kLogNothing ||
                        ((stored == kLogTestResultsOnly || stored == kLogTestFailuresOnly) && benchmark) ||
                        (stored == kLogBenchmarkResultsOnly && !benchmark);
  if (rejected) {
    ClearPending();
    Set8(offsetof(LogControl, restartFlag), 0);
    return 1;
  }
  LogPutCode(kLogEndOfRecord);
  const uint16_t len = std::min(Get16(offsetof(LogControl, pendingLength)), kLogRecordLimit);
  const uint16_t size = BufferSize();
  uint16_t used = Get16(offsetof(LogControl, usedLength));
  // Full: the log starts again from empty, and the record that did not fit
  // becomes its first one.
  if (uint32_t(used) + len >= size) {
    // Equality counts as full because the closing 0 needs a place too: with 90 of 100 bytes used,
    // a record of 9 fits with its 0 at offset 99, while one of 10 empties the log.
    EmptyBuffer();
    used = 0;
  }
  if (len >= size) {
    // No buffer: nothing is stored and nothing is sent.
    ClearPending();
    Set8(offsetof(LogControl, restartFlag), 0);
    return 1;
  }
  std::array<char, kLogRecordLimit + 1> record{};
  memory_.ReadFar(control_.seg, uint16_t(control_.off + offsetof(LogControl, pendingRecord)),
                  record.data(), len);
  record[len] = 0;
  const uint8_t device = Get8(offsetof(LogControl, logDevice));
  // Comes before restartFlag is cleared below, since SendToDevice passes that flag on to
  // PrintLine.
  if (device >= kLogToFile && device <= kLogToLpt3) SendToDevice(std::string_view(record.data(), len));
  memory_.WriteFar(Get16(offsetof(LogControl, bufferSegment)), used, record.data(), size_t(len) + 1);
  // The 0 is written but not counted, so the next record starts on top of it and the records form
  // one unbroken string.
  Set16(offsetof(LogControl, usedLength), uint16_t(used + len));
  ClearPending();
  Set8(offsetof(LogControl, restartFlag), 0);
  return 1;
}

void LogWriter::SendToDevice(std::string_view record) {
  const std::string line = LogFormatDeviceLine(record);
  memory_.WriteFar(lineArea_.seg, lineArea_.off, line.c_str(), line.size() + 1);
  // The file name is handed over by address: keep it terminated inside its
  // field whatever was stored there.
  Set8(offsetof(LogControl, fileName) + sizeof(LogControl::fileName) - 1, 0);
  const FarPtr fileName{uint16_t(control_.off + offsetof(LogControl, fileName)), control_.seg};
  const bool delivered =
      PrintLine(client_, Get8(offsetof(LogControl, logDevice)), Get8(offsetof(LogControl, restartFlag)) != 0,
                fileName, Get8(offsetof(LogControl, logSite)) != 0, lineArea_);
  // An unreachable device is dropped; the user chooses it again.
  if (!delivered) Set8(offsetof(LogControl, logDevice), kLogDisplayOnly);
}

int LogWriter::LogRestart(bool withTitle) {
  EmptyBuffer();
  ClearPending();
  Set8(offsetof(LogControl, restartFlag), withTitle ? 1 : 0);
  if (!withTitle) return 1;
  // Has to come before the title: under kLogTestResultsOnly, a benchmark mode left on would make
  // LogFinishRecord drop it.
  Set8(offsetof(LogControl, benchmarkMode), 0);
  const uint16_t size = BufferSize();
  if (size > 0) memory_.FillFar(Get16(offsetof(LogControl, bufferSegment)), 0, 0, size);
  LogPutCode(kLogTitle);
  LogPutText(kLogTitleText);
  LogFinishRecord();
  LogFinishRecord();  // the empty line under the title
  return 1;
}

int LogWriter::LogSetBenchmarkMode(bool on) {
  Set8(offsetof(LogControl, benchmarkMode), on ? 1 : 0);
  return 1;
}

// Adds to whatever is pending, so after LogTestStart the result joins the key and the test name in
// one record.
void LogWriter::WriteField(uint8_t code, std::string_view text) {
  LogPutCode(code);
  LogPutText(text);
  LogFinishRecord();
}

// The lower levels are cleared so that a later failure cannot replay a subgroup, device or test
// from the group before. The fields are filled in failures-only mode too, as
// LogWriteFailureContext reads them.
int LogWriter::LogGroup(std::string_view text) {
  SetText(offsetof(LogControl, groupText), sizeof(LogControl::groupText), text);
  SetText(offsetof(LogControl, subgroupText), sizeof(LogControl::subgroupText), {});
  SetText(offsetof(LogControl, deviceText), sizeof(LogControl::deviceText), {});
  SetText(offsetof(LogControl, testText), sizeof(LogControl::testText), {});
  SetText(offsetof(LogControl, resultText), sizeof(LogControl::resultText), {});
  SetText(offsetof(LogControl, keyId), sizeof(LogControl::keyId), {});
  Set16(offsetof(LogControl, errorCode), 0);
  Set8(offsetof(LogControl, contextWritten), 0);
  groupContextWritten_ = false;
  if (!FailuresOnly()) WriteField(kLogGroup, text);
  return 1;
}

int LogWriter::LogSubgroup(std::string_view text) {
  SetText(offsetof(LogControl, subgroupText), sizeof(LogControl::subgroupText), text);
  SetText(offsetof(LogControl, deviceText), sizeof(LogControl::deviceText), {});
  SetText(offsetof(LogControl, testText), sizeof(LogControl::testText), {});
  SetText(offsetof(LogControl, resultText), sizeof(LogControl::resultText), {});
  SetText(offsetof(LogControl, keyId), sizeof(LogControl::keyId), {});
  Set16(offsetof(LogControl, errorCode), 0);
  Set8(offsetof(LogControl, contextWritten), 0);
  groupContextWritten_ = false;
  if (!FailuresOnly()) {
    WriteField(kLogSubgroup, text);
    // The headings are out now, so a failure after a change to failures-only mode does not repeat
    // them.
    groupContextWritten_ = true;
  }
  return 1;
}

int LogWriter::LogDeviceLine(std::string_view text) {
  SetText(offsetof(LogControl, deviceText), sizeof(LogControl::deviceText), text);
  if (!FailuresOnly()) WriteField(kLogDeviceLine, text);
  return 1;
}

// contextWritten starts again with each test, but groupContextWritten_ does not: a second failing
// test in the same subgroup replays its own line without the group's. errorCode holds the test
// number here.
int LogWriter::LogTestStart(std::string_view id, int16_t number, std::string_view text) {
  SetText(offsetof(LogControl, testText), sizeof(LogControl::testText), text);
  SetText(offsetof(LogControl, keyId), sizeof(LogControl::keyId), id);
  Set16(offsetof(LogControl, errorCode), uint16_t(number));
  SetText(offsetof(LogControl, resultText), sizeof(LogControl::resultText), {});
  Set8(offsetof(LogControl, contextWritten), 0);
  if (!FailuresOnly()) {
    LogPutKey(id, number);
    LogPutCode(kLogTestName);
    LogPutText(text);
    // Left pending: the result word lands on the same line.
  }
  return 1;
}

// Kept in both modes. The replay shows the result stored at that moment, so it has to be set
// before the test's first detail or error line.
int LogWriter::LogResult(std::string_view text) {
  SetText(offsetof(LogControl, resultText), sizeof(LogControl::resultText), text);
  if (!FailuresOnly()) WriteField(kLogResult, text);
  return 1;
}

int LogWriter::LogInfo(std::string_view text) {
  if (!FailuresOnly()) WriteField(kLogInfo, text);
  return 1;
}

// In failures-only mode the first detail or error of a test brings out the context, and the count
// this leaves above 0 keeps later ones from repeating it.
int LogWriter::LogDetail(std::string_view text) {
  if (FailuresOnly() && Get8(offsetof(LogControl, contextWritten)) == 0) LogWriteFailureContext();
  WriteField(kLogDetail, text);
  return 1;
}

int LogWriter::LogErrorLine(std::string_view text) {
  if (FailuresOnly() && Get8(offsetof(LogControl, contextWritten)) == 0) LogWriteFailureContext();
  WriteField(kLogErrorLine, text);
  return 1;
}

int LogWriter::LogWriteFailureContext() {
  if (!groupContextWritten_) {
    WriteField(kLogGroup, GetText(offsetof(LogControl, groupText), sizeof(LogControl::groupText)));
    const std::string subgroup = GetText(offsetof(LogControl, subgroupText), sizeof(LogControl::subgroupText));
    if (!subgroup.empty()) WriteField(kLogSubgroup, subgroup);
    const std::string device = GetText(offsetof(LogControl, deviceText), sizeof(LogControl::deviceText));
    if (!device.empty()) WriteField(kLogDeviceLine, device);
    groupContextWritten_ = true;
  }
  // A detail written outside any test has no test line to replay: an
  // empty one would show as a nameless test with a made-up key.
  const std::string test = GetText(offsetof(LogControl, testText), sizeof(LogControl::testText));
  if (!test.empty()) {
    LogPutKey(GetText(offsetof(LogControl, keyId), sizeof(LogControl::keyId)),
              int16_t(Get16(offsetof(LogControl, errorCode))));
    LogPutCode(kLogTestName);
    LogPutText(test);
    LogPutCode(kLogResult);
    LogPutText(GetText(offsetof(LogControl, resultText), sizeof(LogControl::resultText)));
    LogFinishRecord();
  }
  const uint8_t written = Get8(offsetof(LogControl, contextWritten));
  // The count stops at 255: wrapping to 0 would read as not written and bring the context out
  // again.
  if (written < 0xFF) Set8(offsetof(LogControl, contextWritten), uint8_t(written + 1));
  return 1;
}

// Without the check an empty pending record would be finished as a blank line, as LogRestart does
// under its title. The result is true even when the filter dropped the record.
bool LogWriter::LogFinishPending() {
  if (Get16(offsetof(LogControl, pendingLength)) == 0) return false;
  LogFinishRecord();
  return true;
}

// Builds the log's path in capitals and adds a backslash where the directory lacks one: c:\kv
// gives C:\KV\KV.LOG. An empty directory, or a path too long for fileName, gives the bare name
// instead of a cut-off path. Until a buffer is allocated its size is 0, and LogFinishRecord stores
// nothing.
void LogInitControl(pc::Memory& memory, FarPtr control, std::string_view programDirectory) {
  memory.FillFar(control.seg, control.off, 0, sizeof(LogControl));
  programDirectory = UpToNul(programDirectory);
  std::string name;
  for (const char c : programDirectory) name.push_back(Upper(c));
  if (!name.empty() && name.back() != '\\') name.push_back('\\');
  name += "KV.LOG";
  if (name.size() > sizeof(LogControl::fileName) - 1) name = "KV.LOG";
  memory.WriteFar(control.seg, uint16_t(control.off + offsetof(LogControl, fileName)), name.c_str(),
                  name.size() + 1);
}

// Asks for the largest buffer first and goes down by kLogBufferStep until DOS grants one; sizes
// are passed in paragraphs, so 4096 bytes are 256. If none is granted, segment and size are both
// 0, which the writer treats as having no buffer, and the 0 that marks an empty log is not
// written.
uint16_t LogAllocateBuffer(pc::Cpu& cpu, pc::Memory& memory, FarPtr control) {
  uint16_t segment = 0;
  uint16_t size = kLogBufferMaxSize;
  for (; size >= kLogBufferStep; size = uint16_t(size - kLogBufferStep)) {
    segment = dosapi::AllocateSegment(cpu, uint16_t(size / 16));
    if (segment != 0) break;
  }
  if (segment == 0) size = 0;
  memory.Write16(control.seg, uint16_t(control.off + offsetof(LogControl, bufferSegment)), segment);
  memory.Write16(control.seg, uint16_t(control.off + offsetof(LogControl, bufferSize)), size);
  if (size > 0) memory.Write8(segment, 0, 0);  // an empty log
  return size;
}

}  // namespace kv
