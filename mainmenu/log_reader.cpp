#include "mainmenu/log_reader.h"

#include <algorithm>
#include <cctype>

namespace kv {

std::vector<uint8_t> ReadLogBytes(pc::Memory& memory, const LogControl& control) {
  const uint16_t size = control.bufferSize;
  if (size == 0 || control.bufferSegment == 0) return {};
  const uint16_t used = std::min(control.usedLength, size);
  std::vector<uint8_t> bytes(used);
  memory.ReadFar(control.bufferSegment, 0, bytes.data(), bytes.size());
  return bytes;
}

bool ReadLogRecord(std::span<const uint8_t> used, int n, std::string& out, uint16_t* offset) {
  out.clear();
  if (n < 0) return false;
  size_t at = 0;
  for (int k = 0; k < n; ++k) {
    while (at < used.size() && used[at] != kLogEndOfRecord) ++at;
    if (at >= used.size()) return false;
    ++at;
  }
  if (offset) *offset = uint16_t(at);
  while (at < used.size() && used[at] != kLogEndOfRecord) out.push_back(char(used[at++]));
  return true;
}

int LogRecordCount(std::span<const uint8_t> used) {
  return int(std::count(used.begin(), used.end(), uint8_t(kLogEndOfRecord))) + 1;
}

std::vector<LogField> LogFields(std::string_view record) {
  std::vector<LogField> fields;
  for (size_t i = 0; i < record.size();) {
    const uint8_t code = uint8_t(record[i++]);
    if (code == 0 || code == kLogEndOfRecord) break;
    LogField f{code, {}};
    if (code >= 32) {
      // Text before any code (a damaged record) shows as nothing.
      f.code = 0xFF;
      f.text.push_back(char(code));
    }
    while (i < record.size() && uint8_t(record[i]) >= 32) f.text.push_back(record[i++]);
    fields.push_back(std::move(f));
  }
  return fields;
}

std::string FindRecordKey(std::span<const uint8_t> used, int n) {
  std::string record;
  for (int k = n; k >= 3; --k) {
    if (!ReadLogRecord(used, k, record)) continue;
    const auto fields = LogFields(record);
    if (!fields.empty() && fields[0].code == kLogKey) return fields[0].text;
  }
  return {};
}

MemoryErrorRef MemoryErrorOf(std::string_view record) {
  MemoryErrorRef ref;
  for (const LogField& f : LogFields(record)) {
    if (f.code != kLogErrorLine) continue;
    if (f.text.size() < 58) return ref;
    uint32_t address = 0;
    for (int i = 0; i < 8; ++i) {
      const char ch = f.text[size_t(28 + i)];
      if (!std::isxdigit(static_cast<unsigned char>(ch))) return ref;
      address = address << 4 | uint32_t(std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::toupper(ch) - 'A' + 10));
    }
    const std::string bits = f.text.substr(49, 9);
    static constexpr char kBits[] = "76543210p";
    for (int i = 0; i < 9; ++i)
      if (bits[size_t(i)] != '*' && bits[size_t(i)] != kBits[i]) return ref;
    ref.address = address;
    ref.bits = bits;
    return ref;
  }
  return ref;
}

LogFieldPlace LogFieldPlaceOf(uint8_t code) {
  switch (code) {
    case kLogTitle:
    case kLogGroup: return {1, 'h'};
    case kLogColumn40: return {40, 'h'};
    case kLogColumn60: return {60, 'h'};
    case kLogSubgroup: return {3, 'h'};
    case kLogDeviceLine: return {5, '1'};
    case kLogTestName: return {7, '1'};
    case kLogResult: return {60, 'o'};
    case kLogDetail:
    case kLogErrorLine:
    case kLogInfo: return {9, '1'};
    default: return {-1, 0};
  }
}

}  // namespace kv
