#include "overlay/client/client_routines.h"

#include <cctype>

#include "dosapi/memory_blocks.h"

namespace kv {
namespace {

void Put(ServiceClient& c, int column, int row, std::string_view text) {
  PutText(c, column, row, c.Text(text));
}

// Right-aligned in a blanked field; too long a text starts at the field.
void PutInField(ServiceClient& c, int column, int row, std::string_view text, int width) {
  if (width > 0) BlankField(c, column, row, width);
  // "-42" in a width of 5 starts two cells in. A width of zero or less skips the blanking and
  // starts at the column itself.
  const int start = column + (int(text.size()) < width ? width - int(text.size()) : 0);
  Put(c, start, row, text);
}

// 100 bytes give 115 / 16 = 7, plus one, so 8; zero bytes still ask for 1.
uint32_t Paragraphs(uint32_t bytes) { return (bytes + 15) / 16 + 1; }

pc::Regs Dos(ServiceClient& c, pc::Regs r) {
  c.cpu().Int(0x21, r);
  return r;
}

std::string Upper(std::string_view text) {
  std::string s(text);
  // toupper is undefined for negative values, which a plain char above 127 can be, hence the cast.
  for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

void BlankField(ServiceClient& c, int column, int row, int width) {
  if (width > 0) RepeatCharAcross(c, column, row, ' ', uint16_t(width));
}

void PutTextRight(ServiceClient& c, int column, int row, std::string_view text) {
  Put(c, column - int(text.size()), row, text);
}

void PutTextCentred(ServiceClient& c, int column, int row, std::string_view text) {
  Put(c, column - int(text.size()) / 2, row, text);
}

void PutLabel(ServiceClient& c, int column, int row, std::string_view text) {
  UseHeadingColor(c);
  if (!text.empty()) PutTextRight(c, column - 1, row, text);
  Put(c, column - 1, row, ":");
}

void PutInt16(ServiceClient& c, int column, int row, int16_t value, int width) {
  PutInField(c, column, row, std::to_string(value), width);
}
void PutInt32(ServiceClient& c, int column, int row, int32_t value, int width) {
  PutInField(c, column, row, std::to_string(value), width);
}
void PutUint32(ServiceClient& c, int column, int row, uint32_t value, int width) {
  PutInField(c, column, row, std::to_string(value), width);
}

void PutSizeK(ServiceClient& c, int column, int row, uint32_t bytes, int width) {
  const uint32_t k = bytes / 1024;
  // 103 rather than 102.4: integer tenths that never reach 10.
  const uint32_t tenths = (bytes % 1024) / 103;
  // 1536 bytes in a width of 7: the "1" is right-aligned in the first 4 cells and ".4K" fills the
  // last 3. Without tenths only the last cell is kept for the "K".
  if (tenths != 0) {
    PutUint32(c, column, row, k, width - 3);
    Put(c, column + width - 3, row, "." + std::to_string(tenths) + "K");
  } else {
    PutUint32(c, column, row, k, width - 1);
    Put(c, column + width - 1, row, "K");
  }
}

bool WriteWholeFile(ServiceClient& c, pc::FarPtr name, pc::FarPtr buffer, uint16_t count) {
  const uint16_t handle = CreateFile(c, name);
  if (handle == 0) return false;
  const bool written = WriteFile(c, handle, buffer, count);
  // The handle is closed after a failed write too, so it does not stay open.
  CloseFile(c, handle);
  return written;
}

bool ReadWholeFile(ServiceClient& c, pc::FarPtr name, pc::FarPtr buffer, uint16_t count) {
  const uint16_t handle = OpenFileRead(c, name);
  if (handle == 0) return false;
  const bool read = ReadFile(c, handle, buffer, count);
  CloseFile(c, handle);
  return read;
}

bool DeleteFile(ServiceClient& c, pc::FarPtr name) {
  pc::Regs r;
  r.SetAh(0x41);
  r.ds = name.seg;
  r.SetDx(name.off);
  return !Dos(c, r).Cf();
}

char CurrentDrive(ServiceClient& c) {
  pc::Regs r;
  r.SetAh(0x19);
  // DOS numbers the drives from 0, so 2 becomes 'C'.
  return char('A' + Dos(c, r).Al());
}

uint16_t AllocateMemory(ServiceClient& c, uint32_t bytes) {
  const uint32_t paragraphs = Paragraphs(bytes);
  if (paragraphs > 0xFFFF) return 0;
  return dosapi::AllocateSegment(c.cpu(), uint16_t(paragraphs));
}

bool ResizeMemory(ServiceClient& c, uint16_t segment, uint32_t bytes) {
  const uint32_t paragraphs = Paragraphs(bytes);
  if (paragraphs > 0xFFFF) return false;
  return dosapi::Resize(c.cpu(), segment, uint16_t(paragraphs)).ok();
}

bool FreeMemory(ServiceClient& c, uint16_t segment) {
  return dosapi::Free(c.cpu(), segment);
}

std::string MakePath(std::string_view drive, std::string_view directory, std::string_view name,
                     std::string_view extension) {
  std::string dir = Upper(directory);
  // An empty directory gets no backslash, which would otherwise turn a relative name into one at
  // the root.
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return std::string(drive) + dir + Upper(name) + Upper(extension);
}

std::string TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 32) --n;
  return std::string(text.substr(0, n));
}

std::string PadTo(std::string_view text, size_t length, char ch) {
  std::string s(text);
  if (s.size() < length) s.append(length - s.size(), ch);
  return s;
}

}  // namespace kv
