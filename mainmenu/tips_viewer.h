#pragma once
// The tips viewer: short texts about tests and results from TIPS.SPL in the
// program directory, chosen by a 5-character key, and their index.
#include <string_view>

#include "overlay/client/service_client.h"

namespace kv {

inline constexpr char kTipsNoMemory[] = "Not enough memory to load tips.";
inline constexpr char kTipsLoadError[] = "Error loading tips file";
inline constexpr char kTipsOpenError[] = "Error opening tips file ";
inline constexpr char kTipsReadError[] = "Error reading Tips file";
inline constexpr char kTipsNoText[] = "No Tips Text available for this selection, Key=";
inline constexpr char kTipsWindowTitle[] = "Tips";
inline constexpr char kTipsIndexTitle[] = "Tips Index";
inline constexpr char kTipsTextPrompt[] = "\263F1 Tips Index\263Arrows View Tips text";
inline constexpr char kTipsIndexPrompt[] = "\263Enter View Tips Text\263Arrows Select Tips section";

// "INDEX" opens the index first; any other key that tip. `client` needs
// its text area.
void ShowTips(ServiceClient& client, std::string_view programDirectory, std::string_view key);

}  // namespace kv
