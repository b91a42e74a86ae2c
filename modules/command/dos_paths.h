#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

// DOS path text: drive letters, '\' separators, 8.3 names. Pure.

// "C:\DOS" + "FORMAT.COM" -> "C:\DOS\FORMAT.COM"; no separator is added
// after "C:" or a trailing '\', nor for an empty directory.
std::string JoinPath(std::string_view dir, std::string_view name);

// Splits at the last '\' or the drive colon: "C:\DOS\X.COM" -> "C:\DOS\",
// "X.COM"; "A:X" -> "A:", "X".
struct PathParts {
  std::string dir;
  std::string name;
};
PathParts SplitPath(std::string_view path);

// 0 = A, or -1 when the path names no drive.
int PathDrive(std::string_view path);

// The full upper-case form "C:\DIR\NAME" with "." and ".." resolved. `cwdOf`
// gives a drive's current directory the way INT 21h 47h does (no drive, no
// leading '\'). ".." at the root stays at the root.
std::string MakeAbsolute(std::string_view path, int defaultDrive,
                         const std::function<std::string(int drive)>& cwdOf);

// Where a command is looked for, in order: in the current directory, then
// in each PATH directory; in each place NAME.COM, NAME.EXE, NAME.BAT. A name
// with a drive or directory is looked for only there; a name with an
// extension only with that extension, which must be one of the three.
std::vector<std::string> SearchCandidates(std::string_view command, std::string_view pathVar);

// True when the path's last part names a character device (CON, PRN, AUX,
// NUL, LPTn, COMn, CLOCK$). DOS finds devices in any directory and ignores
// an extension or a trailing ':' ("CON.TXT", "PRN:").
bool IsDeviceName(std::string_view path);

// PATH's directories, split at ';', empty entries dropped.
std::vector<std::string> SplitPathVariable(std::string_view pathVar);

}  // namespace cmd
