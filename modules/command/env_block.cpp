#include "modules/command/env_block.h"

#include "modules/command/command_text.h"

namespace cmd {
namespace {

bool NameIs(const std::string& var, std::string_view name) {
  size_t eq = var.find('=');
  return eq != std::string::npos && EqualsNoCase(std::string_view(var).substr(0, eq), name);
}

}  // namespace

EnvironmentBlock ParseEnvironment(const std::vector<uint8_t>& bytes) {
  EnvironmentBlock env;
  size_t i = 0;
  bool ended = false;
  while (i < bytes.size()) {
    size_t j = i;
    while (j < bytes.size() && bytes[j] != 0) ++j;
    if (j == bytes.size()) break;  // unterminated: dropped
    if (j == i) {
      ended = true;
      i = j + 1;
      break;
    }
    env.vars.emplace_back(reinterpret_cast<const char*>(bytes.data() + i), j - i);
    i = j + 1;
  }
  if (ended && i + 2 <= bytes.size()) {
    uint16_t count = uint16_t(bytes[i] | (bytes[i + 1] << 8));
    if (count >= 1) {
      size_t j = i + 2;
      while (j < bytes.size() && bytes[j] != 0) ++j;
      if (j < bytes.size()) env.trailer.assign(bytes.begin() + long(i), bytes.begin() + long(j) + 1);
    }
  }
  return env;
}

std::vector<uint8_t> SerializeEnvironment(const EnvironmentBlock& env, bool withTrailer) {
  std::vector<uint8_t> out;
  for (const std::string& v : env.vars) {
    out.insert(out.end(), v.begin(), v.end());
    out.push_back(0);
  }
  out.push_back(0);
  bool trailer = withTrailer && !env.trailer.empty();
  if (trailer) out.insert(out.end(), env.trailer.begin(), env.trailer.end());
  // With neither strings nor a path, a second NUL keeps the classic "two
  // NULs end the block" scan from running off its end.
  if (env.vars.empty() && !trailer) out.push_back(0);
  return out;
}

std::optional<std::string> GetVar(const EnvironmentBlock& env, std::string_view name) {
  for (const std::string& v : env.vars)
    if (NameIs(v, name)) return v.substr(v.find('=') + 1);
  return std::nullopt;
}

void SetVar(EnvironmentBlock& env, std::string_view name, std::string_view value) {
  for (size_t i = 0; i < env.vars.size();) {
    if (NameIs(env.vars[i], name)) {
      env.vars.erase(env.vars.begin() + long(i));
    } else {
      ++i;
    }
  }
  if (!value.empty()) env.vars.push_back(Upper(name) + "=" + std::string(value));
}

std::optional<std::vector<uint8_t>> FitEnvironment(const EnvironmentBlock& env, size_t capacity) {
  std::vector<uint8_t> bytes = SerializeEnvironment(env, true);
  if (bytes.size() <= capacity) return bytes;
  bytes = SerializeEnvironment(env, false);
  if (bytes.size() <= capacity) return bytes;
  return std::nullopt;
}

}  // namespace cmd
