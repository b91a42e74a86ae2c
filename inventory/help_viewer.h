#pragma once
// The F1 help viewer of overlay 0: the topic of the key the current screen
// left in helpTopic, in a scrolling window, and the index of all topics,
// read from "<program directory><id>.HLP" through the main program's file
// services and drawn through its screen services.
#include <string>
#include <string_view>

#include "overlay/client/service_client.h"
#include "overlay/entry/overlay_entry.h"
#include "pc/dos/program.h"

namespace kv {

inline constexpr char kHelpWindowTitle[] = "Help";
inline constexpr char kHelpIndexTitle[] = "Help Index";
inline constexpr char kHelpTopicPrompt[] = "\263F1 Help index\263\030\031 View help text";
inline constexpr char kHelpIndexPrompt[] = "\263\030\031 Select help topic\263Enter View help\263";
inline constexpr char kHelpOpenError[] = "Error opening help file ";
inline constexpr char kHelpReadError[] = "Error reading Help file";
inline constexpr char kHelpKeyError[] = "Help error, Key=";

// `client` needs its text area. Ends when the user leaves with Esc, when
// the help file cannot be read, or at once when memory or the file is
// missing (nothing shown then).
void RunHelpViewer(ServiceClient& client, std::string_view programDirectory, std::string_view helpTopic);

// Overlay 0's action 253: the viewer on the block's helpTopic and
// programDirectory, with texts in a block of the overlay's own.
void RunHelpViewerAction(pc::ProgramEnv& env, ServiceClient& client, OverlayEntry& entry);

// "<directory>\<id>.HLP", upper case.
std::string HelpFileName(std::string_view programDirectory, std::string_view idString);

}  // namespace kv
