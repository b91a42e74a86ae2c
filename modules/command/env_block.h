#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

// An environment block: "NAME=value" strings, each NUL-terminated, an empty
// string to end them, then (DOS 3 and later) the word 0001h and a program
// path. Pure: the shell reads and writes the bytes through DOS.
struct EnvironmentBlock {
  std::vector<std::string> vars;  // "NAME=value", in block order
  std::vector<uint8_t> trailer;   // the count word and path after the strings, if any
};

EnvironmentBlock ParseEnvironment(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> SerializeEnvironment(const EnvironmentBlock& env, bool withTrailer);

// NAME matched without regard to case.
std::optional<std::string> GetVar(const EnvironmentBlock& env, std::string_view name);
// The name is stored upper case; the old string goes and the new one is
// added at the end, as DOS's SET does. An empty value only removes.
void SetVar(EnvironmentBlock& env, std::string_view name, std::string_view value);

// The bytes the new block needs, and whether it fits in `capacity`: the
// trailer is kept when there is room for it and dropped otherwise.
std::optional<std::vector<uint8_t>> FitEnvironment(const EnvironmentBlock& env, size_t capacity);

}  // namespace cmd
