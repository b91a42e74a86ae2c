#pragma once
// The options file: the 554 bytes of the OptionsRecord and nothing else.
// Loading and saving are pure here; the main program's file services do
// the DOS I/O.
#include <cstdint>
#include <vector>

#include "overlay/records/options_record.h"

namespace kv {

inline constexpr char kOptionsFileName[] = "RKV.OPT";

// The version text and the display options (offsets 0..23), the rest zero:
// what the kernel stores when no valid options file was read.
void SetDisplayDefaults(OptionsRecord& options);
// The modem and site settings the start-up adds in that case.
void SetCommunicationDefaults(OptionsRecord& options);
// Both of the above on a zeroed record.
OptionsRecord DefaultOptions();

// True when the record's version text is this program's.
bool HasCurrentVersion(const OptionsRecord& options);

// Makes a record from a file safe to use: every text field terminated in its
// last byte, frame style 0..3, foregrounds 0..15, backgrounds 0..7, on/off
// flags 0 or 1, modem port COM1..COM4, and an IRQ or speed the serial code
// cannot use replaced by its default (0 stays 0: a short file reads as 0).
void SanitiseOptions(OptionsRecord& options);

// Takes the bytes read from the options file (up to 554 are used; a shorter
// file leaves the rest zero). Returns true with the sanitised record when the
// version text is this program's; otherwise false with DefaultOptions().
bool LoadOptions(const std::vector<uint8_t>& fileBytes, OptionsRecord* out);

// The 554 bytes to write.
std::vector<uint8_t> SaveOptions(const OptionsRecord& options);

}  // namespace kv
