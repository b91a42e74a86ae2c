#pragma once
// The command-line help screen of "RKV /?" and "RKV /H", drawn by overlay 0
// through the main program's services; the program ends right after it, so
// the screen stays as this leaves it, cursor below the window.
#include "overlay/client/service_client.h"

namespace kv {

inline constexpr char kCommandLineHelpWindowTitle[] = "Command Line Help";

// `client` needs a text area for the literals.
void ShowCommandLineHelp(ServiceClient& client);

}  // namespace kv
