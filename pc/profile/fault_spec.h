#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// One injected fault, as written on the command line or in a profile:
// area:kind[:arg...], e.g. "memory:stuck0:0x12345:0x04" or "cmos:absent".
struct FaultSpec {
  std::string area;
  std::string kind;
  std::vector<std::string> args;  // as written (optional ones may be missing); already checked

  // The numeric value of argument i (C syntax: 0x.., 0.., decimal), if it is one.
  std::optional<uint32_t> Number(size_t i) const;
  std::string ToString() const;  // area:kind[:arg...]
};

// What an argument of a fault kind may be: a number in a range, one of a
// list of words, a drive letter, or a DOS file name (8.3, no path).
enum class FaultArgForm : uint8_t { kNumber, kWord, kDriveLetter, kFileName };

struct FaultArg {
  const char* name;                 // shown in help: ADDR, MASK, N
  uint32_t min = 0;                 // numeric arguments: inclusive range
  uint32_t max = 0xFFFFFFFFu;
  std::vector<const char*> words;   // non-empty: one of these words instead of a number
  FaultArgForm form = FaultArgForm::kNumber;  // kWord whenever `words` is set
  bool optional = false;            // may be left off (trailing arguments only)
};

// One row of the table of known faults. Device work adds rows here.
struct FaultKindInfo {
  const char* area;
  const char* kind;
  std::vector<FaultArg> args;
  const char* help;
};

const std::vector<FaultKindInfo>& FaultKinds();

// Parses and checks a fault against the table (area, kind, argument count,
// number syntax and range). On failure returns nullopt and says why in *error.
std::optional<FaultSpec> ParseFaultSpec(std::string_view text, std::string* error);

// The list `rkv --help-faults` prints.
std::string FaultHelp();

}  // namespace pc
