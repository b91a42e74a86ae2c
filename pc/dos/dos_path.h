#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos_errors.h"

namespace pc::dos {

// DOS path limits: a full path (drive, colon, backslash, components) fits in
// 128 bytes with its NUL; a current directory in the 64 bytes 47h returns.
inline constexpr size_t kMaxDosPath = 127;
inline constexpr size_t kMaxCurrentDir = 63;

// The character devices DOS opens by name in any directory, with any
// extension.
enum class DosDevice : uint8_t { kNone, kCon, kNul, kPrn, kAux, kLpt1, kLpt2, kLpt3,
                                 kCom1, kCom2, kCom3, kCom4, kClock };

// A path resolved against the current drive and directories: drive 0 = A:,
// components upper case in 8.3 form, "." and ".." already applied.
struct DosPath {
  int drive = 0;
  std::vector<std::string> parts;
  DosDevice device = DosDevice::kNone;  // last component names a device
  bool wild = false;                    // last component holds * or ?

  std::string Dir() const;   // "\\A\\B" style without the drive; "" at the root
  std::string Full() const;  // "C:\\A\\B"
  std::string Last() const { return parts.empty() ? std::string() : parts.back(); }
  DosPath Parent() const;
};

// Upper-cases `name` and checks it is a legal 8.3 name: base 1-8 characters,
// extension 0-3, characters DOS allows. Longer base names and extensions are
// cut as DOS cuts them. `allowWild` permits * and ? (a * fills its field).
// Returns the name as "BASE.EXT" (no dot when the extension is empty).
std::optional<std::string> NormalizeComponent(std::string_view name, bool allowWild);

// "BASE.EXT" in FCB form: 8 + 3 characters, blank padded; '*' becomes '?'s.
std::array<char, 11> ToFcbName(std::string_view name);
std::string FromFcbName(const char* fcb11);
// DOS wildcard rule: '?' in the pattern matches any character, blanks too.
bool FcbMatch(const std::array<char, 11>& pattern, const std::array<char, 11>& name);

DosDevice DeviceNamed(std::string_view component);  // "CON", "LPT1.TXT", ...

struct PathContext {
  int currentDrive = 2;
  // Current directory of each drive, as DosPath::Dir() gives it.
  const std::array<std::string, 26>* currentDirs = nullptr;
};

struct PathOptions {
  bool allowWildLast = false;  // find patterns
  bool allowEmptyLast = false; // "C:\\" (directory operations)
};

// Parses and canonicalises `text`. Errors: 0Fh for a bad drive letter,
// 03h for a bad or over-long path or a wildcard in a directory, 02h for a
// bad last component (a caller creating a directory reports it as 03h).
// Drive validity is the caller's business.
DosError ParseDosPath(std::string_view text, const PathContext& ctx, const PathOptions& opts,
                      DosPath* out);

}  // namespace pc::dos
