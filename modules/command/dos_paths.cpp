/*
 * Works on DOS paths as plain text, without asking DOS whether anything exists. SplitPath and
 * JoinPath are the base: the command search and the device check take the last part of a path from
 * SplitPath, and the search builds its candidates with JoinPath. MakeAbsolute gets current
 * directories through a callback.
 */
#include "modules/command/dos_paths.h"

#include "modules/command/command_text.h"

namespace cmd {

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // After "C:" a backslash would change the meaning, from the drive's current directory to its
  // root.
  if (!out.empty() && out.back() != '\\' && out.back() != ':') out.push_back('\\');
  out.append(name);
  return out;
}

PathParts SplitPath(std::string_view path) {
  size_t cut = path.find_last_of("\\:");
  if (cut == std::string_view::npos) return {"", std::string(path)};
  return {std::string(path.substr(0, cut + 1)), std::string(path.substr(cut + 1))};
}

int PathDrive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    char c = Upper(path.substr(0, 1))[0];
    if (c >= 'A' && c <= 'Z') return c - 'A';
  }
  return -1;
}

std::string MakeAbsolute(std::string_view path, int defaultDrive,
                         const std::function<std::string(int)>& cwdOf) {
  int drive = PathDrive(path);
  if (drive >= 0) {
    path.remove_prefix(2);
  } else {
    drive = defaultDrive;
  }
  std::vector<std::string> parts;
  auto push = [&parts](std::string_view text) {
    size_t i = 0;
    // The bound includes size() so that empty text takes one pass; the empty part this gives is
    // dropped.
    while (i <= text.size()) {
      size_t j = text.find('\\', i);
      if (j == std::string_view::npos) j = text.size();
      std::string part = Upper(text.substr(i, j - i));
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      i = j + 1;
    }
  };
  // The current directory goes in first, so that ".." in the path can take its parts off:
  // "DOS\SUB" with "..\X" on drive C gives "C:\DOS\X". The callback is not called for a path that
  // starts at the root.
  if (path.empty() || path[0] != '\\') push(cwdOf(drive));
  push(path);
  std::string out = std::string(1, char('A' + drive)) + ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('\\');
    out += parts[i];
  }
  return out;
}

std::vector<std::string> SplitPathVariable(std::string_view pathVar) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= pathVar.size()) {
    size_t j = pathVar.find(';', i);
    if (j == std::string_view::npos) j = pathVar.size();
    std::string_view entry = Trim(pathVar.substr(i, j - i));
    if (!entry.empty()) out.emplace_back(entry);
    i = j + 1;
  }
  return out;
}

std::vector<std::string> SearchCandidates(std::string_view command, std::string_view pathVar) {
  static constexpr const char* kExtensions[] = {".COM", ".EXE", ".BAT"};
  PathParts parts = SplitPath(command);
  std::vector<std::string> exts;
  size_t dot = parts.name.find('.');
  // An empty name, as in "C:\", or one with wildcards cannot be a program, so there is nothing to
  // try.
  if (parts.name.empty() || parts.name.find_first_of("*?") != std::string::npos) return {};
  if (dot != std::string::npos) {
    std::string ext = Upper(parts.name.substr(dot));
    bool known = false;
    for (const char* e : kExtensions) known = known || ext == e;
    if (!known) return {};
    // The name already has its extension, so one empty suffix keeps it as typed.
    exts.push_back("");
  } else {
    exts.assign(std::begin(kExtensions), std::end(kExtensions));
  }
  // For a plain name this first entry is empty and stands for the current directory. "FOO" with
  // PATH "C:\DOS" gives FOO.COM, FOO.EXE, FOO.BAT, then the same three under C:\DOS.
  std::vector<std::string> dirs{parts.dir};
  if (parts.dir.empty())
    for (std::string& d : SplitPathVariable(pathVar)) dirs.push_back(std::move(d));
  std::vector<std::string> out;
  for (const std::string& d : dirs)
    for (const std::string& e : exts) out.push_back(JoinPath(d, parts.name + e));
  return out;
}

}  // namespace cmd

namespace cmd {

bool IsDeviceName(std::string_view path) {
  // "PRN:" is the device; "A:" is a drive.
  if (path.size() > 2 && path.back() == ':') path.remove_suffix(1);
  std::string name = Upper(SplitPath(path).name);
  name = name.substr(0, name.find('.'));
  static constexpr const char* kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "LPT1", "LPT2", "LPT3",
                                             "COM1", "COM2", "COM3", "COM4", "CLOCK$"};
  for (const char* d : kDevices)
    if (name == d) return true;
  return false;
}

}  // namespace cmd
