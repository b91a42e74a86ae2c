#pragma once
// LogControl: the testing log's state. It is never copied: every overlay
// works on the main program's record in place through its far address, and
// the log text itself sits in a DOS memory block of the main program.
#include <cstddef>
#include <cstdint>

namespace kv {

// The log buffer is tried at 8192 bytes, then 512 bytes less at a time.
inline constexpr uint16_t kLogBufferMaxSize = 8192;
inline constexpr uint16_t kLogBufferStep = 512;
// A record never grows beyond 160 bytes, the end byte included.
inline constexpr uint16_t kLogRecordLimit = 160;

// Field codes of the stored records; any byte below 32 starts a field.
enum LogFieldCode : uint8_t {
  kLogTitle = 1,
  kLogColumn40 = 2,
  kLogColumn60 = 3,
  kLogGroup = 4,
  kLogSubgroup = 5,
  kLogDeviceLine = 6,
  kLogTestName = 7,
  kLogResult = 8,
  kLogDetail = 9,
  kLogErrorLine = 10,
  kLogInfo = 11,
  kLogKey = 15,
  kLogEndOfRecord = 16,
};

// storedInfo values.
enum LogStoredInfo : uint8_t {
  kLogAllInformation = 0,
  kLogTestResultsOnly = 1,
  kLogBenchmarkResultsOnly = 2,
  kLogTestFailuresOnly = 3,
  kLogNothing = 4,
};

// logDevice values.
enum LogDevice : uint8_t {
  kLogDisplayOnly = 0,
  kLogToFile = 1,
  kLogToLpt1 = 2,
  kLogToLpt2 = 3,
  kLogToLpt3 = 4,
};

#pragma pack(push, 1)
struct LogControl {
  uint8_t reserved0[2];
  int16_t errorCode;            // number part of the current test's key
  uint16_t bufferSegment;
  uint16_t bufferSize;          // 0 = no buffer
  uint16_t pendingLength;       // 0..160
  uint16_t readOffset;          // the viewer's position
  uint16_t usedLength;          // the byte at this offset is always 0
  uint8_t restartFlag;
  uint8_t storedInfo;
  uint8_t logDevice;
  uint8_t logSite;              // 0 Remote, 1 Controller
  uint8_t benchmarkMode;
  uint8_t contextWritten;
  char fileName[61];
  char pendingRecord[161];
  char groupText[61];
  char subgroupText[61];
  char deviceText[81];
  char testText[61];
  char resultText[41];
  char keyId[8];
};
#pragma pack(pop)

static_assert(sizeof(LogControl) == 555);
static_assert(offsetof(LogControl, reserved0) == 0);
static_assert(offsetof(LogControl, errorCode) == 2);
static_assert(offsetof(LogControl, bufferSegment) == 4);
static_assert(offsetof(LogControl, bufferSize) == 6);
static_assert(offsetof(LogControl, pendingLength) == 8);
static_assert(offsetof(LogControl, readOffset) == 10);
static_assert(offsetof(LogControl, usedLength) == 12);
static_assert(offsetof(LogControl, restartFlag) == 14);
static_assert(offsetof(LogControl, storedInfo) == 15);
static_assert(offsetof(LogControl, logDevice) == 16);
static_assert(offsetof(LogControl, logSite) == 17);
static_assert(offsetof(LogControl, benchmarkMode) == 18);
static_assert(offsetof(LogControl, contextWritten) == 19);
static_assert(offsetof(LogControl, fileName) == 20);
static_assert(offsetof(LogControl, pendingRecord) == 81);
static_assert(offsetof(LogControl, groupText) == 242);
static_assert(offsetof(LogControl, subgroupText) == 303);
static_assert(offsetof(LogControl, deviceText) == 364);
static_assert(offsetof(LogControl, testText) == 445);
static_assert(offsetof(LogControl, resultText) == 506);
static_assert(offsetof(LogControl, keyId) == 547);

}  // namespace kv
