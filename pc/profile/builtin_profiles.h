#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/profile/profile.h"

namespace pc {

// The machines compiled into the binary. Their source is profiles/*.toml.
constexpr std::string_view kDefaultProfileName = "386";

const std::vector<std::string>& BuiltinProfileNames();
std::optional<Profile> BuiltinProfile(std::string_view name, std::string* error);
// The TOML text a built-in was made from; nullopt for an unknown name.
std::optional<std::string_view> BuiltinProfileText(std::string_view name);
// What `rkv profiles` prints: one line per profile with its description,
// processor, display and memory.
std::string DescribeProfiles();

namespace detail {
std::optional<Profile> BuiltinProfileNested(std::string_view name, std::string* error, int depth);
}  // namespace detail

}  // namespace pc
