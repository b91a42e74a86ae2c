#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

// Text helpers for command lines as DOS's interpreter reads them. All pure.

std::string Upper(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Blank, tab and the other characters the interpreter treats as separators
// between arguments.
bool IsDelimiter(char c);
std::string_view TrimLeft(std::string_view s);
std::string_view Trim(std::string_view s);

// Arguments separated by delimiters; a switch ("/W") starts a new argument
// even when typed against the previous one ("DIR/W").
std::vector<std::string> Tokenize(std::string_view s);

// The command word and what follows it. The word ends at a delimiter, a
// switch character or a redirection character; for built-in names it also
// ends at '.' or '\' so that "CD.." and "CD\" work as DOS allows.
struct CommandSplit {
  std::string name;  // as typed
  std::string rest;  // everything after the word, as typed
};
CommandSplit SplitCommand(std::string_view line, bool (*isBuiltin)(std::string_view upperName));

// "A:" .. "Z:" alone: a drive change. Returns the drive (0 = A), if any.
std::optional<uint8_t> DriveChange(std::string_view word);

// Redirection of one command: "<in", ">out" or ">>out" taken out of the line.
struct Redirection {
  std::string command;  // the line without the redirections
  std::string input;    // empty: none
  std::string output;
  bool append = false;
  bool pipe = false;    // a '|' was found (not supported: the rest is dropped)
};
Redirection ParseRedirection(std::string_view line);

// The interpreter's own command line: "[dir] [/P] [/E:n] [/C cmd | /K cmd]".
struct ShellSwitches {
  bool permanent = false;
  bool skipAutoexec = false;  // /D: a permanent shell leaves AUTOEXEC.BAT alone
  bool runThenExit = false;   // /C
  bool runThenPrompt = false; // /K
  std::string command;        // after /C or /K
  uint16_t envBytes = 0;      // /E:n, 0 when not given
};
ShellSwitches ParseShellSwitches(std::string_view tail);

// IF [NOT] ERRORLEVEL n | EXIST file | a==b, then the command.
struct IfClause {
  enum class Kind { kErrorLevel, kExist, kCompare } kind = Kind::kCompare;
  bool negate = false;
  std::string left, right;  // ERRORLEVEL: left = number; EXIST: left = file
  std::string command;
};
// Empty when the clause is malformed (DOS says "Syntax error").
std::optional<IfClause> ParseIf(std::string_view rest);

}  // namespace cmd
