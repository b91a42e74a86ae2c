#pragma once
// The library's routines built from other services, or straight on DOS:
// aligned texts and labels, numbers in fields, sizes in K, whole-file
// reads and writes, paths and the overlay's own memory blocks. Texts given
// as string_view go through text slot 0 of the client, so the client needs
// its text area for them.
#include <cstdint>
#include <string>
#include <string_view>

#include "overlay/client/service_client.h"

namespace kv {

// Blanks `width` cells from (column, row).
void BlankField(ServiceClient& c, int column, int row, int width);
// Ends just before `column`.
void PutTextRight(ServiceClient& c, int column, int row, std::string_view text);
// Starts at column - length / 2.
void PutTextCentred(ServiceClient& c, int column, int row, std::string_view text);
// Heading colour; the text ends before column - 1 and ":" sits at column - 1.
void PutLabel(ServiceClient& c, int column, int row, std::string_view text);

// Right-aligned in a blanked field of `width` from `column`; a number
// longer than the field starts at the field's first column.
void PutInt16(ServiceClient& c, int column, int row, int16_t value, int width);
void PutInt32(ServiceClient& c, int column, int row, int32_t value, int width);
void PutUint32(ServiceClient& c, int column, int row, uint32_t value, int width);
// A byte count as K with one decimal of tenths: 1536 shows as 1.4K,
// 1024 as 1K, right-aligned in `width`.
void PutSizeK(ServiceClient& c, int column, int row, uint32_t bytes, int width);

// CreateFile, WriteFile, CloseFile: true when the write succeeded.
bool WriteWholeFile(ServiceClient& c, pc::FarPtr name, pc::FarPtr buffer, uint16_t count);
// OpenFileRead, ReadFile, CloseFile: true when bytes were read.
bool ReadWholeFile(ServiceClient& c, pc::FarPtr name, pc::FarPtr buffer, uint16_t count);
// DOS delete, no service: true on success.
bool DeleteFile(ServiceClient& c, pc::FarPtr name);
// The current drive letter, from DOS.
char CurrentDrive(ServiceClient& c);
// DOS blocks of the overlay's own: `bytes` rounded up to paragraphs plus
// one. AllocateMemory gives the segment, or 0.
uint16_t AllocateMemory(ServiceClient& c, uint32_t bytes);
bool ResizeMemory(ServiceClient& c, uint16_t segment, uint32_t bytes);
bool FreeMemory(ServiceClient& c, uint16_t segment);

// Drive, directory (upper-cased, "\" added when missing), name, extension.
std::string MakePath(std::string_view drive, std::string_view directory, std::string_view name,
                     std::string_view extension);
// Drops trailing characters with codes up to 32.
std::string TrimRight(std::string_view text);
// Appends `ch` until the text is `length` long.
std::string PadTo(std::string_view text, size_t length, char ch);

}  // namespace kv
