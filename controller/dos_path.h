#pragma once
// The Remote names Controller files as DOS paths. A host directory is shown
// to it as drive C:\; only names that already are 8.3 names are visible,
// and every path it sends is checked here before any host call sees it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ctl {

// Path fields on the wire are 61 bytes with their NUL.
inline constexpr size_t kDosPathField = 61;
inline constexpr size_t kMaxDosPath = kDosPathField - 1;

// DOS error numbers the Remote shows as texts.
namespace dos_error {
inline constexpr uint8_t kCannotOpen = 0x02;
inline constexpr uint8_t kPathNotFound = 0x03;
inline constexpr uint8_t kInvalidDrive = 0x0F;
inline constexpr uint8_t kComplete = 0x12;
inline constexpr uint8_t kWriteProtect = 0x13;
inline constexpr uint8_t kBadDataLength = 0x18;
inline constexpr uint8_t kWriteError = 0x1D;
inline constexpr uint8_t kReadError = 0x1E;
}  // namespace dos_error

struct DosPath {
  std::vector<std::string> dirs;  // upper-case 8.3 components below C:\ .
  std::string name;               // last component; empty for a directory path
  // "C:\DIR\" for the directories alone.
  std::string DirText() const;
  std::string Text() const { return DirText() + name; }
};

// A valid 8.3 component ("NAME.EXT"), upper-cased; wildcards only when
// allowed. Device names (CON, LPT1, ...) are refused whatever their extension.
std::optional<std::string> NormaliseComponent(const std::string& text, bool wildcards);

// Parses the text the Remote sent. `lastIsName`: the last component is a
// file name (or a pattern when `wildcards`), otherwise every component is a
// directory. Fails with a DOS error: invalid drive, or path not found for
// anything else (.., over-long, bad characters, device names).
struct ParsedPath {
  std::optional<DosPath> path;
  uint8_t error = 0;
};
ParsedPath ParseDosPath(const std::string& text, bool lastIsName, bool wildcards);

// DOS wildcard match of an 8.3 name against a pattern, both normalised.
bool MatchesPattern(const std::string& name, const std::string& pattern);

// A NUL-terminated field of the Remote's data at `at`, advancing past it.
// Nothing when it has no NUL within the field or the data; `at` then moves
// to the NUL or the end so parsing stays in step.
std::optional<std::string> TakeField(std::span<const uint8_t> data, size_t& at);

}  // namespace ctl
