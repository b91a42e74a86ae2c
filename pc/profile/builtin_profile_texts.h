#pragma once
#include <cstddef>

namespace pc::detail {

// The text of one built-in profile. The table is generated at build time
// from profiles/*.toml (embed_profiles.cmake), in the order the CMakeLists
// lists them.
struct BuiltinProfileSource {
  const char* name;
  const char* text;
};

extern const BuiltinProfileSource kBuiltinProfileSources[];
extern const size_t kBuiltinProfileSourceCount;

}  // namespace pc::detail
