#pragma once
// The Log menu of the main menu: the viewer of the testing log, with
// printing, the RAM chip lookup from a memory error line and the tips for
// the record under the cursor, and the log settings. Both work on the main
// program's LogControl and buffer in place.
#include <cstdint>
#include <functional>
#include <string>

#include "overlay/client/service_client.h"
#include "pc/core/regs.h"

namespace kv {

inline constexpr char kLogSearching[] = "Searching log, please wait...";
inline constexpr char kLogWindowTitle[] = "Log";
inline constexpr char kLogHeading[] = "Remote KV Internal Testing Log";
inline constexpr char kLogEmpty[] = "Log is empty";
inline constexpr char kLogPromptChip[] = "\263F7 Ram chip lookup";
inline constexpr char kLogPromptTips[] = "\263F8 Tips\263F9 Tips index";
inline constexpr char kLogPromptView[] = "\263\030\031 View log";
inline constexpr char kTipsIndexKey[] = "INDEX";

struct LogViewerHooks {
  // The RAM chip lookup with an address (-1: the user types it) and the
  // bad-bit pattern.
  std::function<void(int64_t address, const std::string& bits)> chipLookup;
  // The tips viewer at a key ("INDEX": the index).
  std::function<void(const std::string& key)> tips;
};

// `logColumn`: the Log pull-down's column.
void ViewLog(ServiceClient& c, pc::FarPtr logControl, int logColumn, const LogViewerHooks& hooks);

// The settings window. Enter stores the settings and restarts the log with
// its title (through `restart`); Esc changes nothing. `block` is the
// overlay's OverlayBlock (link state and the Controller's printers).
void EditLogSettings(ServiceClient& c, pc::FarPtr logControl, pc::FarPtr block, int logColumn,
                     const std::function<void()>& restart);

}  // namespace kv
