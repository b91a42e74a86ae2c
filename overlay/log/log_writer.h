#pragma once
// The testing log writer every logging overlay carries. It works on the main
// program's LogControl in place, through its far address (the record is
// never copied), and stores finished records in the main program's log
// buffer. Accepted records are also formatted into one line each and sent to
// the log device through service PrintLine.
//
// Stored record: fields (a code byte below 32, then text bytes of 32 and
// above) ended by the byte 16; the byte at usedLength is always 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "overlay/client/service_client.h"
#include "overlay/records/log_control.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/regs.h"

namespace kv {

inline constexpr char kLogTitleText[] = "Remote KV Testing Log";
// A formatted device line holds at most 161 characters, plus its NUL.
inline constexpr uint16_t kLogLineLimit = 161;
inline constexpr uint16_t kLogLineAreaSize = kLogLineLimit + 1;

// The key text: the identifier (cut to what keyId holds) padded on the right
// with "0" to 4 characters, then the number in hexadecimal as an unsigned
// 16-bit value, all upper case: ("", -1) gives "0000FFFF", ("INDEX", 0)
// "INDEX0".
std::string LogKeyText(std::string_view id, int16_t number);

// The device line of one record (the bytes before and including the end
// byte 16; anything after it is ignored): field codes 1 to 11 pad to their
// column and move the write position there, code 15 hides its text up to
// the next field code, other bytes are characters. Characters that would
// land past kLogLineLimit are dropped.
std::string LogFormatDeviceLine(std::string_view record);

class LogWriter {
 public:
  // `control`: the main program's LogControl. `lineArea`: kLogLineAreaSize
  // bytes of the overlay's own memory, where each device line is put for
  // PrintLine. `client` reaches the main program's services.
  LogWriter(pc::Memory& memory, pc::FarPtr control, ServiceClient& client, pc::FarPtr lineArea);

  // Every operation answers 1, as the overlays' contract has it.
  int LogPutCode(uint8_t byte);
  int LogPutText(std::string_view text);
  int LogPutKey(std::string_view id, int16_t number);
  int LogFinishRecord();
  int LogRestart(bool withTitle);
  int LogSetBenchmarkMode(bool on);
  int LogGroup(std::string_view text);
  int LogSubgroup(std::string_view text);
  int LogDeviceLine(std::string_view text);
  int LogTestStart(std::string_view id, int16_t number, std::string_view text);
  int LogResult(std::string_view text);
  int LogInfo(std::string_view text);
  int LogDetail(std::string_view text);
  int LogErrorLine(std::string_view text);
  int LogWriteFailureContext();

  // Finishes the pending record only when it holds a field, so a caller
  // that closes "whatever is still open" (the end of a test group) never
  // stores an empty line. True when a record was finished.
  bool LogFinishPending();

  // The overlay's private failures-only flag (0 when the overlay starts).
  bool groupContextWritten() const { return groupContextWritten_; }

 private:
  uint8_t Get8(size_t field);
  uint16_t Get16(size_t field);
  void Set8(size_t field, uint8_t value);
  void Set16(size_t field, uint16_t value);
  // Bounded copy into a text field of `size` bytes, zero-filled behind.
  void SetText(size_t field, size_t size, std::string_view text);
  std::string GetText(size_t field, size_t size);
  uint16_t BufferSize();
  void ClearPending();
  // Empties the stored log; the byte at offset 0 becomes the end mark.
  void EmptyBuffer();
  void SendToDevice(std::string_view record);
  void WriteField(uint8_t code, std::string_view text);
  bool FailuresOnly() { return Get8(offsetof(LogControl, storedInfo)) == kLogTestFailuresOnly; }

  pc::Memory& memory_;
  pc::FarPtr control_;
  ServiceClient& client_;
  pc::FarPtr lineArea_;
  bool groupContextWritten_ = false;
};

// Main program start-up: zero-fills the record and sets the default file
// name, the program's directory (upper case, "\" added when missing) +
// "KV.LOG". A directory too long for the 60-character field gives "KV.LOG"
// alone (the current directory) rather than a cut path.
void LogInitControl(pc::Memory& memory, pc::FarPtr control, std::string_view programDirectory);

// Main program start-up: a DOS block of 8192 bytes, then 512 bytes less at
// a time down to 512; sets bufferSegment and bufferSize (0 when not even
// 512 bytes could be had) and answers bufferSize. The block is never freed.
uint16_t LogAllocateBuffer(pc::Cpu& cpu, pc::Memory& memory, pc::FarPtr control);

}  // namespace kv
